#pragma once
// Doubler: the mono sum goes into one 40 ms line and comes back 18 ms late on
// the left and 23 ms late on the right. At amount 1 each channel is half dry,
// half a delayed copy of the mono sum.

#include <vector>

#include "base/nonblocking.h"

namespace oxa::dsp {

class Doubler {
public:
    // Allocates and zeroes the line: max(64, 0.04 × sampleRate) samples.
    void prepare(double sampleRate);
    // amount is clamped to 0 … 1.
    void setAmount(float amount) noexcept;
    void reset() noexcept;
    // Audio thread; in place. Does nothing before prepare.
    void process(float* left, float* right, int frames) noexcept OXA_NONBLOCKING;

    bool ready() const noexcept { return !line_.empty(); }
    float amount() const noexcept { return amount_; }
    int lineLength() const noexcept { return static_cast<int>(line_.size()); }
    int leftDelaySamples() const noexcept;
    int rightDelaySamples() const noexcept;

private:
    double sampleRate_ = 48000.0;
    std::vector<float> line_;
    int writePos_ = 0;
    float amount_ = 0.0f;
};

} // namespace oxa::dsp
