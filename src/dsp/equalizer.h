#pragma once
// Five-band stereo equaliser: high-pass (Q 0.707), low shelf at 180 Hz, mid
// peaking band, presence peaking band (Q 1.1) and high shelf at 9000 Hz, in
// that order on each channel. Used by the track chains and the master chain.

#include "base/nonblocking.h"
#include "dsp/biquad.h"

namespace oxa::dsp {

struct EqualizerSettings {
    float highpassHz = 80.0f;
    float lowShelfDb = 0.0f;
    float midHz = 1200.0f;
    float midDb = 0.0f;
    float midQ = 0.8f;
    float presenceHz = 3500.0f;
    float presenceDb = 1.5f;
    float highShelfDb = 0.5f;
};

inline constexpr double kLowShelfHz = 180.0;
inline constexpr double kHighShelfHz = 9000.0;
inline constexpr double kHighpassQ = 0.707;
inline constexpr double kPresenceQ = 1.1;

class Equalizer {
public:
    // Designs both channels at sampleRate from the stored settings; states stay.
    void prepare(double sampleRate) noexcept;
    // Stores the settings and redesigns the coefficients; states stay.
    void setSettings(const EqualizerSettings& settings) noexcept;
    void reset() noexcept;
    // Audio thread; in place.
    void process(float* left, float* right, int frames) noexcept OXA_NONBLOCKING;

    const EqualizerSettings& settings() const noexcept { return settings_; }
    double sampleRate() const noexcept { return sampleRate_; }

private:
    void design() noexcept;

    EqualizerSettings settings_;
    double sampleRate_ = 48000.0;
    Biquad left_[5];
    Biquad right_[5];
};

} // namespace oxa::dsp
