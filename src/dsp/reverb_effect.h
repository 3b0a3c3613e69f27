#pragma once
// Stereo reverb: per channel eight damped comb filters in parallel, then four
// all-passes in series, with the classic comb and all-pass tunings (1116 …
// 1617 and 556 … 225 samples at 44100 Hz, scaled to the sample rate; the
// right channel's lines 23 samples longer). Each input feeds only its own
// tank; the stereo image of the tail comes from the offset lines.

#include <array>
#include <vector>

#include "base/nonblocking.h"

namespace oxa::dsp {

inline constexpr int kReverbCombs = 8;
inline constexpr int kReverbAllpasses = 4;
inline constexpr int kCombTuning[kReverbCombs] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
inline constexpr int kAllpassTuning[kReverbAllpasses] = {556, 441, 341, 225};
inline constexpr int kStereoSpread = 23;

class ReverbEffect {
public:
    // Allocates and zeroes every line.
    void prepare(double sampleRate);
    // Takes the rate and resets, but frees the lines (or never allocates them):
    // until allocateLines, process does nothing.
    void prepareWithoutLines(double sampleRate);
    // Allocates the lines for the prepared rate when there are none (silent, as
    // after a reset). Not on the audio thread.
    void allocateLines();
    // room < 0 gives comb feedback 0.7; otherwise 0.7 + 0.28 × min(1, room).
    // damp and mix are clamped to 0 … 1.
    void setParams(float room, float damp, float mix) noexcept;
    // Clears the tank; costs the same however long the lines are.
    void reset() noexcept;
    // Audio thread; in place. Does nothing before prepare.
    void process(float* left, float* right, int frames) noexcept OXA_NONBLOCKING;

    bool ready() const noexcept { return !combs_[0].line.empty(); }
    float combFeedback() const noexcept { return combs_[0].feedback; }
    // Comb k of the left (0 … 7) and right (8 … 15) tank; all-pass k likewise.
    int combLength(int k) const noexcept { return static_cast<int>(combs_[k].line.size()); }
    int allpassLength(int k) const noexcept { return static_cast<int>(allpasses_[k].line.size()); }

private:
    // A line reads the sample written one line length ago. Until its position
    // has gone round once since the last reset (primed), what it reads is
    // silence, whatever the memory still holds: reset rewrites no line.
    struct Comb {
        std::vector<float> line;
        int pos = 0;
        float feedback = 0.0f;
        float damp = 0.0f;
        float store = 0.0f; // one-pole low-pass state
        bool primed = false;
    };
    struct Allpass {
        std::vector<float> line;
        int pos = 0;
        bool primed = false;
    };

    double sampleRate_ = 48000.0;
    float room_ = 0.0f;
    float damp_ = 0.0f;
    float mix_ = 0.0f;
    std::array<Comb, 2 * kReverbCombs> combs_;
    std::array<Allpass, 2 * kReverbAllpasses> allpasses_;
};

} // namespace oxa::dsp
