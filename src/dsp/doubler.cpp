/*
 * Makes a double from one mono line. Each frame writes the channel average, then reads it back at
 * two fixed distances behind the write position, one per channel, and blends that with the dry
 * input. Prepare sizes the line and must come first.
 */
#include "dsp/doubler.h"

#include <algorithm>

namespace oxa::dsp {

void Doubler::prepare(double sampleRate) {
    sampleRate_ = sampleRate;
    line_.assign(static_cast<std::size_t>(std::max(64, static_cast<int>(0.04 * sampleRate))), 0.0f);
    writePos_ = 0;
}

void Doubler::setAmount(float amount) noexcept {
    amount_ = std::clamp(amount, 0.0f, 1.0f);
}

void Doubler::reset() noexcept {
    std::fill(line_.begin(), line_.end(), 0.0f);
    writePos_ = 0;
}

int Doubler::leftDelaySamples() const noexcept {
    // At 48000 Hz the delays are 864 samples (left) and 1104 (right) in a 1920-sample line.
    return std::min(static_cast<int>(0.018 * sampleRate_), lineLength() - 2);
}

int Doubler::rightDelaySamples() const noexcept {
    return std::min(static_cast<int>(0.023 * sampleRate_), lineLength() - 2);
}

void Doubler::process(float* left, float* right, int frames) noexcept {
    if (line_.empty()) return;
    const int n = lineLength();
    const int dL = leftDelaySamples();
    const int dR = rightDelaySamples();
    const float wet = 0.5f * amount_;
    const float dry = 1.0f - 0.5f * amount_;
    float* line = line_.data();
    int w = writePos_;
    for (int i = 0; i < frames; ++i) {
        // The write comes before the reads, so a delay of d reads the average written exactly d
        // frames earlier.
        line[w] = 0.5f * (left[i] + right[i]);
        int rL = w - dL;
        if (rL < 0) rL += n;
        int rR = w - dR;
        if (rR < 0) rR += n;
        left[i] = wet * line[rL] + dry * left[i];
        right[i] = wet * line[rR] + dry * right[i];
        if (++w == n) w = 0;
    }
    writePos_ = w;
}

} // namespace oxa::dsp
