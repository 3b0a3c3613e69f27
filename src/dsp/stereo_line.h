#pragma once
// Two circular delay lines of one length that share a write position: the
// storage behind the chorus, the flanger and the echo.

#include <algorithm>
#include <vector>

namespace oxa::dsp {

struct StereoLine {
    std::vector<float> left;
    std::vector<float> right;
    int writePos = 0;

    // Allocates and zeroes both lines; not on the audio thread.
    void allocate(int lengthSamples) {
        left.assign(static_cast<std::size_t>(lengthSamples), 0.0f);
        right.assign(static_cast<std::size_t>(lengthSamples), 0.0f);
        writePos = 0;
    }
    // Zeroes both lines and rewinds; allocates nothing.
    void clear() noexcept {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        writePos = 0;
    }
    int length() const noexcept { return static_cast<int>(left.size()); }
    bool empty() const noexcept { return left.empty(); }
};

} // namespace oxa::dsp
