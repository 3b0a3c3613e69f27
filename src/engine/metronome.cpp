#include "engine/metronome.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace oxa {

namespace {

constexpr double kClickSec = 0.04;      // long enough to hear a pitch, short against any beat
constexpr double kDecaySec = 0.006;     // exponential decay time
constexpr double kAccentHz = 1760.0;    // beat one: an octave above the others
constexpr double kBeatHz = 880.0;
constexpr float kBeatGain = 0.5f;       // the other beats 6 dB below beat one

std::vector<float> clickSound(int sampleRate, double hz, float peak) {
    const int frames = std::max(1, static_cast<int>(std::lround(kClickSec * sampleRate)));
    const int taper = std::max(1, sampleRate / 1000); // the last millisecond fades to nothing
    std::vector<float> sound(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        // Starts one step into the cycle, so the onset frame itself sounds.
        double v = std::sin(2.0 * std::numbers::pi * hz * (i + 1) / sampleRate) * std::exp(-t / kDecaySec);
        if (i >= frames - taper) v *= static_cast<double>(frames - i) / taper;
        sound[static_cast<std::size_t>(i)] = peak * static_cast<float>(v);
    }
    return sound;
}

double beatFramesAt(int sampleRate, double bpm) noexcept {
    if (!(bpm >= 20.0 && bpm <= 400.0)) bpm = 120.0;
    return 60.0 * std::max(sampleRate, 1) / bpm;
}

// floor(a / b) for b > 0, also for negative a.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) noexcept OXA_NONBLOCKING {
    const std::int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

} // namespace

void Metronome::prepare(int sampleRate, double bpm) {
    sampleRate = std::max(sampleRate, 1);
    beatFrames_ = beatFramesAt(sampleRate, bpm);
    if (sampleRate == sampleRate_) return; // the same sounds
    sampleRate_ = sampleRate;
    accent_ = clickSound(sampleRate, kAccentHz, 1.0f);
    beat_ = clickSound(sampleRate, kBeatHz, kBeatGain);
}

std::int64_t Metronome::barFramesAt(int sampleRate, double bpm) noexcept {
    Metronome grid; // no sounds: only the grid
    grid.beatFrames_ = beatFramesAt(sampleRate, bpm);
    return grid.barFrames();
}

std::int64_t Metronome::beatOnsetFrame(std::int64_t beat) const noexcept {
    return static_cast<std::int64_t>(std::floor(static_cast<double>(beat) * beatFrames_ + 0.5));
}

std::int64_t Metronome::barFrames() const noexcept {
    return static_cast<std::int64_t>(std::floor(kBeatsPerBar * beatFrames_ + 0.5));
}

void Metronome::addClicks(std::int64_t startFrame, int frames, float* left, float* right, float gain,
                          std::int64_t onsetLimitFrame) const noexcept OXA_NONBLOCKING {
    if (frames <= 0 || accent_.empty() || !(gain > 0.0f)) return;
    const std::int64_t endFrame = startFrame + frames;
    const auto length = static_cast<std::int64_t>(accent_.size());
    // The earliest beat whose click may still sound at startFrame (one early
    // for the rounding of onsets).
    std::int64_t beat = static_cast<std::int64_t>(std::floor(static_cast<double>(startFrame - length) / beatFrames_)) - 1;
    for (;; ++beat) {
        const std::int64_t onset = beatOnsetFrame(beat);
        if (onset >= endFrame || onset >= onsetLimitFrame) break;
        const std::int64_t from = std::max(onset, startFrame);
        const std::int64_t to = std::min(onset + length, endFrame);
        if (from >= to) continue;
        const bool accent = beat - floorDiv(beat, kBeatsPerBar) * kBeatsPerBar == 0;
        const float* sound = accent ? accent_.data() : beat_.data();
        for (std::int64_t t = from; t < to; ++t) {
            const float v = gain * sound[t - onset];
            left[t - startFrame] += v;
            right[t - startFrame] += v;
        }
    }
}

} // namespace oxa
