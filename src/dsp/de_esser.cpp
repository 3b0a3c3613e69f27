/*
 * Removes sibilance by band-passing each channel, following the louder band with a fast-attack
 * envelope, and subtracting a share of the band from the signal. Prepare designs the sections and
 * the envelope coefficients, so it must precede process; setAmountDb only scales the cut. Filter
 * states and the envelope persist in members between blocks until reset clears them.
 */
#include "dsp/de_esser.h"

#include <algorithm>
#include <cmath>

#include "dsp/fast_math.h"

namespace oxa::dsp {

namespace {
constexpr float kBandThreshold = 0.063095726f; // −24 dBFS
}

void DeEsser::prepare(double sampleRate) noexcept {
    sampleRate_ = sampleRate;
    const BiquadCoeffs c = bandpassCoeffs(sampleRate, kDeEsserHz, kDeEsserQ);
    bandLeft_.setCoeffs(c);
    bandRight_.setCoeffs(c);
    const float fs = static_cast<float>(sampleRate);
    // At 48000 Hz the attack spans 48 samples and the release 1920. The max with 1 keeps each time
    // constant at one sample or more at very low rates.
    attackCoeff_ = std::exp(-1.0f / std::max(1.0f, 0.001f * fs));
    releaseCoeff_ = std::exp(-1.0f / std::max(1.0f, 0.04f * fs));
}

void DeEsser::setAmountDb(float amountDb) noexcept {
    amountDb_ = std::clamp(amountDb, 0.0f, 24.0f);
}

void DeEsser::reset() noexcept {
    bandLeft_.reset();
    bandRight_.reset();
    envelope_ = 0.0f;
}

// The band filters and the envelope run frame by frame into chunk buffers;
// the reduction and the subtraction then run four frames at a time.
void DeEsser::process(float* left, float* right, int frames) noexcept {
    constexpr int kChunk = 64;
    alignas(16) float bandL[kChunk + 3], bandR[kChunk + 3], envelopes[kChunk + 3];
    // At full amount (24 dB) the share is 1. With the envelope at twice the threshold (about
    // 0.126), the cut is 1 × (1 − 0.5) = 0.5 of the band; at 12 dB the share is 0.5 and the cut
    // 0.25.
    const Vec4 share = Vec4::splat(std::clamp(amountDb_ / 24.0f, 0.0f, 1.0f));
    const Vec4 threshold = Vec4::splat(kBandThreshold);
    const Vec4 one = Vec4::splat(1.0f);
    StereoBiquad band(bandLeft_, bandRight_);
    const EnvelopeCoeffs follower(attackCoeff_, releaseCoeff_);
    float env = envelope_;
    for (int start = 0; start < frames; start += kChunk) {
        const int n = std::min(kChunk, frames - start);
        float* l = left + start;
        float* r = right + start;
        for (int i = 0; i < n; ++i) {
            // Both channels go through the band sections together, one frame at a time, because
            // each output depends on the previous one.
            const Vec4 b = band.process(Vec4::pair(l[i], r[i]));
            b.storePair(bandL + i, bandR + i);
            const float level = std::max(std::fabs(bandL[i]), std::fabs(bandR[i]));
            env = follower.follow(level, env);
            envelopes[i] = env;
        }
        const auto cutOf = [&](int i) {
            const Vec4 e = Vec4::load(envelopes + i);
            // A flushed (0) or quiet envelope gives no reduction.
            return share * select(e > threshold, one - threshold / e, Vec4::zero());
        };
        int i = 0;
        for (; i + 4 <= n; i += 4) {
            const Vec4 cut = cutOf(i);
            (Vec4::load(l + i) - cut * Vec4::load(bandL + i)).store(l + i);
            (Vec4::load(r + i) - cut * Vec4::load(bandR + i)).store(r + i);
        }
        // The chunk buffers carry three spare slots, so zeroing the lanes from n up to i+3 stays
        // in bounds. A zero envelope gives those lanes no cut, and only the real tail frames are
        // copied back into l and r.
        if (i < n) { // the last one to three frames, through a padded copy
            alignas(16) float tailL[4] = {}, tailR[4] = {};
            for (int k = 0; i + k < n; ++k) {
                tailL[k] = l[i + k];
                tailR[k] = r[i + k];
            }
            for (int k = n - i; k < 4; ++k) envelopes[i + k] = bandL[i + k] = bandR[i + k] = 0.0f;
            const Vec4 cut = cutOf(i);
            (Vec4::load(tailL) - cut * Vec4::load(bandL + i)).store(tailL);
            (Vec4::load(tailR) - cut * Vec4::load(bandR + i)).store(tailR);
            for (int k = 0; i + k < n; ++k) {
                l[i + k] = tailL[k];
                r[i + k] = tailR[k];
            }
        }
    }
    // The section states advanced over the block are written back so the next call continues the
    // filters without a jump.
    band.storeStates(bandLeft_, bandRight_);
    envelope_ = env;
}

} // namespace oxa::dsp
