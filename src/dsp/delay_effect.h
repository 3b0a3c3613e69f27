#pragma once
// Stereo echo of up to two seconds: linearly interpolated read, 200 Hz
// high-pass in the feedback path (each repeat loses more low end; the audible
// echo itself is unfiltered), optional ping-pong crossing of the feedback.

#include "base/nonblocking.h"
#include "dsp/biquad.h"
#include "dsp/stereo_line.h"

namespace oxa::dsp {

class DelayEffect {
public:
    // Allocates and zeroes both lines (2 s + 8 samples), then resets.
    void prepare(double sampleRate);
    // Takes the rate and resets, but frees the lines (or never allocates them):
    // until allocateLines, process does nothing.
    void prepareWithoutLines(double sampleRate);
    // Allocates the lines for the prepared rate when there are none (silent, as
    // after a reset). Not on the audio thread.
    void allocateLines();
    // delayMs is kept as given and limited when read: below one sample reads
    // one sample back, beyond the line reads the line length less 2.
    void setParams(float delayMs, float feedback, float mix, bool pingPong) noexcept;
    // Silences the lines and designs and clears the feedback filters. The
    // lines are not rewritten: samples older than the reset read as zero, so
    // a reset costs the same however long the lines are.
    void reset() noexcept;
    // Audio thread; in place. Does nothing before prepare.
    void process(float* left, float* right, int frames) noexcept OXA_NONBLOCKING;

    bool ready() const noexcept { return !line_.empty(); }
    int lineLength() const noexcept { return line_.length(); }

    // The read position for the current delay time: whole samples and the
    // fraction towards the next older sample.
    struct ReadOffset {
        int samples;
        float fraction;
    };
    ReadOffset readOffset() const noexcept;

private:
    double sampleRate_ = 48000.0;
    StereoLine line_;
    float delayMs_ = 165.0f;
    float feedback_ = 0.0f;
    float mix_ = 0.0f;
    bool pingPong_ = false;
    int filled_ = 0; // frames written since the last reset, at most the line length
    Biquad feedbackLeft_;
    Biquad feedbackRight_;
};

} // namespace oxa::dsp
