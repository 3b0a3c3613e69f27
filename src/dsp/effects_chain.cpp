/*
 * Runs one track's stereo effects in place. prepare brings the rate into range, designs every unit
 * for it and pushes the stored parameters into them. Echo and reverb lines may be left out at
 * first and allocated later by provideLines once settings switch those units on. Each block is
 * scrubbed of non-finite samples on entry and after every stateful unit, and a unit that produced
 * them is reset. Parameters set before the first prepare are kept and applied when it runs.
 */
#include "dsp/effects_chain.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "dsp/drive.h"
#include "dsp/fast_math.h"
#include "dsp/finite_guard.h"
#include "dsp/stereo_width.h"

namespace oxa::dsp {

// NaN fails both comparisons inside std::clamp and would pass through unchanged, so it is caught
// first; infinities clamp to the limits, e.g. 1e6 gives 384000.
double usableSampleRate(double sampleRate) noexcept {
    if (std::isnan(sampleRate)) return 48000.0;
    return std::clamp(sampleRate, 8000.0, 384000.0);
}

void EffectsChain::prepare(double sampleRate, int maxBlock) {
    prepareWithoutLines(sampleRate, maxBlock);
    delay_.allocateLines();
    reverb_.allocateLines();
}

void EffectsChain::prepareWithoutLines(double sampleRate, int /*maxBlock*/) {
    sampleRate_ = usableSampleRate(sampleRate);
    equalizer_.prepare(sampleRate_);
    gate_.prepare(sampleRate_);
    compressor_.prepare(sampleRate_);
    deEsser_.prepare(sampleRate_);
    enhancer_.prepare(sampleRate_);
    doubler_.prepare(sampleRate_);
    chorus_.prepare(sampleRate_);
    flanger_.prepare(sampleRate_);
    phaser_.prepare(sampleRate_);
    delay_.prepareWithoutLines(sampleRate_);
    reverb_.prepareWithoutLines(sampleRate_);
    prepared_ = true;
    // Re-applies the stored parameters so every rate-dependent setting is recomputed at the new
    // rate, then reset clears filter and line state left from the old rate.
    setParams(params_);
    reset();
}

bool EffectsChain::provideLines(const EffectParams& p) noexcept {
    // Before the first prepare there is no rate to size lines for, so nothing is allocated and
    // success is reported.
    if (!prepared_) return true;
    try {
        // The same switch-on test as in the header: not bypassed and mix above 0; a unit whose
        // lines already exist keeps them.
        if (!p.bypassDelay && p.delayMix > 0.0f) delay_.allocateLines();
        if (!p.bypassReverb && p.reverbMix > 0.0f) reverb_.allocateLines();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void EffectsChain::setParams(const EffectParams& p) noexcept {
    params_ = p;
    equalizer_.setSettings({p.highpassHz, p.lowShelfDb, p.midHz, p.midDb, p.midQ, p.presenceHz, p.presenceDb,
                            p.highShelfDb});
    gate_.setParams(p.gateThresholdDb, p.gateFloorDb);
    compressor_.setParams(
        {p.compThresholdDb, p.compRatio, p.compAttackMs, p.compReleaseMs, p.compMakeupDb, p.compKneeDb});
    deEsser_.setAmountDb(p.deessDb);
    enhancer_.setAmount(p.enhance);
    drive_ = std::clamp(p.drive, 0.0f, 1.0f);
    doubler_.setAmount(p.doubleMix);
    chorus_.setMix(p.chorusMix);
    flanger_.setMix(p.flangerMix);
    phaser_.setMix(p.phaserMix);
    width_ = std::clamp(p.width, 0.0f, 1.0f);
    delay_.setParams(p.delayMs, p.delayFeedback, p.delayMix, p.delayPingPong);
    reverb_.setParams(p.reverbRoom, p.reverbDamp, p.reverbMix);
}

void EffectsChain::reset() noexcept {
    dcInLeft_ = dcOutLeft_ = dcInRight_ = dcOutRight_ = 0.0f;
    equalizer_.reset();
    gate_.reset();
    compressor_.reset();
    deEsser_.reset();
    enhancer_.reset();
    doubler_.reset();
    chorus_.reset();
    flanger_.reset();
    phaser_.reset();
    delay_.reset();
    reverb_.reset();
}

// The pole 0.995 gives a cutoff near (1 − 0.995)·fs/2π, about 38 Hz at 48 kHz. The previous input
// and output of each channel carry over between blocks.
void EffectsChain::processDcBlocker(float* left, float* right, int frames) noexcept {
    // Both channels in one register: y = 0.995·y + x − x_prev, flushed.
    const Vec4 pole = Vec4::splat(0.995f);
    Vec4 x = Vec4::pair(dcInLeft_, dcInRight_);
    Vec4 y = Vec4::pair(dcOutLeft_, dcOutRight_);
    for (int i = 0; i < frames; ++i) {
        const Vec4 in = Vec4::pair(left[i], right[i]);
        y = flushTinyPair(pole * y + in - x);
        x = in;
        y.storePair(left + i, right + i);
    }
    dcInLeft_ = x.lane0();
    dcInRight_ = x.lane1();
    dcOutLeft_ = y.lane0();
    dcOutRight_ = y.lane1();
}

void EffectsChain::process(float* left, float* right, int frames) noexcept {
    if (frames <= 0 || !prepared_) return;
    const EffectParams& p = params_;
    // Every unit gets finite input; one that still puts out a NaN or an
    // infinity is reset and its block's bad samples become silence.
    scrubNonFinite(left, right, frames);
    // Generic lambda, so one wrapper serves every unit type.
    const auto guarded = [&](auto& unit) {
        unit.process(left, right, frames);
        if (scrubNonFinite(left, right, frames)) unit.reset();
    };
    processDcBlocker(left, right, frames);
    // A non-finite result here would otherwise stay in the blocker's saved state and poison every
    // following block.
    if (scrubNonFinite(left, right, frames)) dcInLeft_ = dcOutLeft_ = dcInRight_ = dcOutRight_ = 0.0f;
    if (!p.bypassEq) guarded(equalizer_);
    if (!p.bypassGate) guarded(gate_);
    if (!p.bypassComp) guarded(compressor_);
    if (!p.bypassDeess && deEsser_.amountDb() > 0.01f) guarded(deEsser_);
    if (!p.bypassEnhance && enhancer_.amount() > 0.001f) guarded(enhancer_);
    if (drive_ > 0.001f) processDrive(left, right, frames, drive_);
    // These units run only when their amount clears the threshold and ready() also holds.
    if (doubler_.amount() > 0.001f && doubler_.ready()) guarded(doubler_);
    if (chorus_.mix() > 0.001f && chorus_.ready()) guarded(chorus_);
    if (flanger_.mix() > 0.001f && flanger_.ready()) guarded(flanger_);
    if (phaser_.mix() > 0.001f) guarded(phaser_);
    if (width_ > 0.001f) processWidth(left, right, frames, width_);
    // Delay and reverb are skipped while their lines are missing; a zero mix is left to the unit
    // itself.
    if (!p.bypassDelay && delay_.ready()) guarded(delay_);
    if (!p.bypassReverb && reverb_.ready()) guarded(reverb_);
    // Drive and width are not wrapped in guarded because there is nothing to reset, so this last
    // pass catches their non-finite output.
    scrubNonFinite(left, right, frames); // drive and width hold no state
}

} // namespace oxa::dsp
