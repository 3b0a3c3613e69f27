/*
 * Runs a stereo feedback echo over one circular line per channel. Process reads the delayed pair
 * before writing the current frame, sends that read through the high-pass sections into the line
 * with the input, and mixes the unfiltered read with the dry signal. filled_ replaces clearing the
 * lines: slots older than the last reset read as zero. The rate must be set before reset, because
 * reset designs the feedback filter at that rate.
 */
#include "dsp/delay_effect.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "dsp/fast_math.h"

namespace oxa::dsp {

void DelayEffect::prepare(double sampleRate) {
    sampleRate_ = sampleRate;
    line_.allocate(std::max(4, static_cast<int>(2.0 * sampleRate) + 8));
    reset();
}

void DelayEffect::prepareWithoutLines(double sampleRate) {
    sampleRate_ = sampleRate;
    line_ = StereoLine{};
    reset();
}

void DelayEffect::allocateLines() {
    if (!line_.empty()) return;
    StereoLine line; // both or neither: a failed allocation leaves the unit without lines
    line.allocate(std::max(4, static_cast<int>(2.0 * sampleRate_) + 8));
    line_ = std::move(line);
    reset();
}

void DelayEffect::setParams(float delayMs, float feedback, float mix, bool pingPong) noexcept {
    delayMs_ = delayMs;
    feedback_ = std::clamp(feedback, 0.0f, 0.95f);
    mix_ = std::clamp(mix, 0.0f, 1.0f);
    pingPong_ = pingPong;
}

void DelayEffect::reset() noexcept {
    line_.writePos = 0;
    filled_ = 0;
    const BiquadCoeffs hp = highpassCoeffs(sampleRate_, 200.0, 0.707);
    feedbackLeft_.setCoeffs(hp);
    feedbackRight_.setCoeffs(hp);
    feedbackLeft_.reset();
    feedbackRight_.reset();
}

DelayEffect::ReadOffset DelayEffect::readOffset() const noexcept {
    // At 48000 Hz, 10.4 ms gives d = 499.2, which is 499 whole samples and fraction 0.2. Capping
    // at the line length less 2 keeps both i0 and the older i1 off the slot about to be written.
    const float d = 0.001f * delayMs_ * static_cast<float>(sampleRate_);
    // Written so that NaN also lands on one sample.
    if (!(d >= 1.0f)) return {1, 0.0f};
    const float c = std::min(d, static_cast<float>(lineLength() - 2));
    const int whole = static_cast<int>(c);
    return {whole, c - static_cast<float>(whole)};
}

void DelayEffect::process(float* left, float* right, int frames) noexcept {
    if (line_.empty()) return;
    const int n = lineLength();
    const auto [delaySamples, fraction] = readOffset();
    const float dry = 1.0f - mix_;
    float* lineL = line_.left.data();
    float* lineR = line_.right.data();
    StereoBiquad hp(feedbackLeft_, feedbackRight_);
    int w = line_.writePos;
    int filled = filled_;
    for (int i = 0; i < frames; ++i) {
        int i0 = w - delaySamples;
        if (i0 < 0) i0 += n;
        const int i1 = i0 == 0 ? n - 1 : i0 - 1;
        float l0 = 0.0f, l1 = 0.0f, r0 = 0.0f, r1 = 0.0f; // what was there before the reset is silence
        // i0 was written delaySamples frames ago and i1 one frame before that; each is read only
        // once it has been written since the reset. With delay 3 and filled 3, i0 is real and i1
        // still reads zero.
        if (filled > delaySamples) {
            l0 = lineL[i0];
            l1 = lineL[i1];
            r0 = lineR[i0];
            r1 = lineR[i1];
        } else if (filled == delaySamples) {
            l0 = lineL[i0];
            r0 = lineR[i0];
        }
        // The count stops at the line length, so it cannot overflow on long runs; beyond that
        // point every slot holds data written since the reset.
        if (filled < n) ++filled;
        const float yL = l0 + (l1 - l0) * fraction;
        const float yR = r0 + (r1 - r0) * fraction;
        const Vec4 h = hp.process(Vec4::pair(yL, yR));
        const float hL = h.lane0();
        const float hR = h.lane1();
        // Ping-pong writes each channel's filtered echo into the other line, so repeats alternate
        // sides.
        if (pingPong_) {
            lineL[w] = flushTiny(feedback_ * hR + left[i]);
            lineR[w] = flushTiny(feedback_ * hL + right[i]);
        } else {
            lineL[w] = flushTiny(feedback_ * hL + left[i]);
            lineR[w] = flushTiny(feedback_ * hR + right[i]);
        }
        if (++w == n) w = 0;
        left[i] = dry * left[i] + mix_ * yL;
        right[i] = dry * right[i] + mix_ * yR;
    }
    line_.writePos = w;
    filled_ = filled;
    hp.storeStates(feedbackLeft_, feedbackRight_);
}

} // namespace oxa::dsp
