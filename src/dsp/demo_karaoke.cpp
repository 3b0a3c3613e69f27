/*
 * Synthesises the demo bed sample by sample from t = i / sampleRate, so each frame depends only on
 * its index and the rate.
 */
#include "dsp/demo_karaoke.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace oxa {

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

constexpr std::array<std::array<int, 3>, 4> kChordNotes{{
    {48, 52, 55}, // C major
    {53, 57, 60}, // F major
    {55, 59, 62}, // G major
    {48, 52, 55}, // C major
}};

float midiToHz(int note) { return 440.0f * std::pow(2.0f, static_cast<float>(note - 69) / 12.0f); }

} // namespace

AudioBuffer makeDemoKaraoke(int sampleRate, float lengthSec) {
    AudioBuffer out;
    out.sampleRate = sampleRate;
    out.channels = 2;
    const double wanted = std::floor(static_cast<double>(lengthSec) * sampleRate);
    // A NaN, zero or negative length makes the wanted > 0 test fail and falls back to one second.
    // The cap at 1073741823 frames keeps frames × 2 within int. For example, 10 s at 48000 Hz
    // gives 480000 frames.
    out.frames = std::max(sampleRate, wanted > 0.0 ? static_cast<int>(std::min(wanted, 2147483647.0 / 2)) : 0);
    out.samples.assign(static_cast<std::size_t>(out.frames) * 2, 0.0f);

    std::array<std::array<float, 3>, 4> chordHz{};
    for (std::size_t c = 0; c < kChordNotes.size(); ++c)
        for (std::size_t n = 0; n < 3; ++n) chordHz[c][n] = midiToHz(kChordNotes[c][n]);

    const float rate = static_cast<float>(sampleRate);
    for (int i = 0; i < out.frames; ++i) {
        const float t = static_cast<float>(i) / rate;
        // At t = 5 s, 0.5 t is 2.5, which selects chord 2, the G triad. The & 3 keeps the index
        // within the table.
        const int chord = static_cast<int>(std::fmod(0.5f * t, 4.0f)) & 3;
        float pad = 0.0f;
        for (float hz : chordHz[static_cast<std::size_t>(chord)]) pad += 0.11f * std::sin(kTwoPi * hz * t);
        const float beatPos = std::fmod(2.0f * t, 1.0f); // a beat lasts 0.5 s
        // The kick sounds only during the first 0.06 of each beat (30 ms), its amplitude falling
        // linearly from 0.22 to 0.
        if (beatPos < 0.06f) pad += (1.0f - beatPos / 0.06f) * 0.22f * std::sin(kTwoPi * 55.0f * t);
        out.samples[static_cast<std::size_t>(i) * 2] = 0.55f * pad * 0.96f;
        out.samples[static_cast<std::size_t>(i) * 2 + 1] = 0.55f * pad * 1.04f;
    }
    return out;
}

} // namespace oxa
