#pragma once
// The master bus: fixed-shape equaliser (30 Hz high-pass and the user's low
// and high shelves), bus compressor (15 ms / 120 ms, 4 dB knee), stereo width,
// output gain, and a peak limiter with a 64-frame look-ahead and a hard clamp
// to ±1. While the limiter is enabled it delays the mix by 64 frames.
//
// Threads: prepare and reset run off the audio thread or under the same lock
// as process; setMaster allocates nothing and may run between any two
// process calls; process runs on the audio thread. No internal locking.

#include <array>

#include "base/nonblocking.h"
#include "dsp/compressor.h"
#include "dsp/equalizer.h"
#include "project/project_model.h"

namespace oxa::dsp {

// Peak limiter with a 64-frame look-ahead: each output frame is the input of
// 64 frames before, scaled by a gain that moves 5 % per frame towards
// ceiling / (largest peak of the newest 64 frames) when that is lower, and
// recovers 0.2 % per frame otherwise; the output is then clamped to ±1.
class LookaheadLimiter {
public:
    static constexpr int kLookaheadFrames = 64;

    void setCeilingDb(float ceilingDb) noexcept;
    // Rings zeroed, position 0, gain 1.
    void reset() noexcept;
    // Audio thread; in place.
    void process(float* left, float* right, int frames) noexcept OXA_NONBLOCKING;

    float gain() const noexcept { return gain_; }
    float ceiling() const noexcept { return ceiling_; }

private:
    int writePos_ = 0;
    float gain_ = 1.0f;
    float ceiling_ = 1.0f; // linear
    std::array<float, kLookaheadFrames> ringLeft_{};
    std::array<float, kLookaheadFrames> ringRight_{};
    std::array<float, kLookaheadFrames> ringPeak_{};
    static constexpr std::size_t kGroupFrames = 8;
    std::array<float, kLookaheadFrames / kGroupFrames> groupPeak_{}; // maximum of each 8 ring entries and 0
    // While the write position crosses one group: the maximum of the other
    // groups, of the group's entries written so far, and of its old entries
    // from each position on (suffixPeak_[8] = 0).
    float othersPeak_ = 0.0f;
    float newPeak_ = 0.0f;
    std::array<float, kGroupFrames + 1> suffixPeak_{};
};

class MasterChain {
public:
    static constexpr int kLookaheadFrames = LookaheadLimiter::kLookaheadFrames;

    // Sets the sample rate, clears every state (rings zeroed, limiter gain 1)
    // and applies the stored settings. maxBlock does not change the output.
    void prepare(double sampleRate, int maxBlock) noexcept;
    // Configures every stage from the settings; filter states, the compressor
    // envelope and the limiter's rings, position and gain stay as they are.
    void setMaster(const MasterSettings& settings) noexcept;
    // Clears filter states, the compressor envelope and the limiter rings;
    // write position 0, limiter gain 1. Settings stay. Used before a render.
    void reset() noexcept;
    // Audio thread. In place over two distinct arrays; frames < 1 does nothing.
    void process(float* left, float* right, int frames) noexcept OXA_NONBLOCKING;

    const MasterSettings& settings() const noexcept { return settings_; }
    double sampleRate() const noexcept { return sampleRate_; }
    float width() const noexcept { return width_; }
    float limiterGain() const noexcept { return limiter_.gain(); }
    float outputGain() const noexcept { return outputGain_; }
    // Frames by which the output trails the input (64 with the limiter on).
    int latencyFrames() const noexcept { return limiterEnabled_ ? kLookaheadFrames : 0; }

private:
    MasterSettings settings_;
    double sampleRate_ = 48000.0;
    Equalizer equalizer_;
    Compressor compressor_;
    float width_ = 0.0f;
    LookaheadLimiter limiter_;
    float outputGain_ = 1.0f; // linear
    bool limiterEnabled_ = true;
};

} // namespace oxa::dsp
