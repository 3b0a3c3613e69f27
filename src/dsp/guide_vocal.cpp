/*
 * Builds the guide voice in two passes over a mono mix of the song. The first is a YIN pitch track
 * with one snapped target per hop. The second is a per-frame synthesiser whose level, pitch glide
 * and phase carry from frame to frame.
 */
#include "dsp/guide_vocal.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "dsp/pitch_corrector.h"
#include "dsp/yin_detector.h"

namespace oxa::dsp {

namespace {

constexpr int kHop = 512;
constexpr int kWindow = 2048;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

float noteHz(float midi) { return 440.0f * std::pow(2.0f, (midi - 69.0f) / 12.0f); }

} // namespace

AudioBuffer makeGuideVocal(const AudioBuffer& song, const SongAnalysis& analysis) {
    AudioBuffer out;
    out.sampleRate = song.sampleRate;
    out.channels = 1;
    out.frames = std::max(0, song.frames);
    out.samples.assign(static_cast<std::size_t>(out.frames), 0.0f);
    if (song.frames <= 0 || song.samples.empty()) return out;

    const long long frames = song.frames;
    const auto channels = static_cast<std::size_t>(std::max(1, song.channels));
    const std::size_t available = song.samples.size();
    // Averages the first two channels. Frames outside the song or past the sample vector read as
    // 0, so windows may run past either end.
    auto mono = [&](long long f) -> float {
        if (f < 0 || f >= frames) return 0.0f;
        const std::size_t i = static_cast<std::size_t>(f) * channels;
        if (channels >= 2) return i + 1 < available ? 0.5f * (song.samples[i] + song.samples[i + 1]) : 0.0f;
        return i < available ? song.samples[i] : 0.0f;
    };

    // Pitch track: one target per hop, the window centred on the hop's first frame.
    const int rate = song.sampleRate;
    YinDetector yin;
    yin.prepare(rate, kWindow);
    std::vector<float> track(static_cast<std::size_t>(frames / kHop + 2), 0.0f);
    std::vector<float> window(kWindow);
    for (long long h = 0;; ++h) {
        // The first window starts 1024 frames before the song and reads silence there.
        const long long start = kHop * h - kWindow / 2;
        for (int j = 0; j < kWindow; ++j) window[static_cast<std::size_t>(j)] = mono(start + j);
        const float hz = yin.detectHz(window.data(), kWindow);
        float target = 0.0f;
        if (hz > 70.0f) {
            // Folding by octaves: 100 Hz gives MIDI 43.35, raised to 67.35, and 1000 Hz gives
            // 83.21, lowered to 71.21.
            float n = 69.0f + 12.0f * std::log2(hz / 440.0f);
            if (n < 57.0f) {
                while (n < 57.0f) n += 12.0f;
            } else {
                while (n > 76.0f) n -= 12.0f;
            }
            n = PitchCorrector::snapMidi(n, analysis.scale, analysis.rootMidi);
            target = noteHz(n);
        }
        if (h < static_cast<long long>(track.size())) track[static_cast<std::size_t>(h)] = target;
        // Stops after the hop holding the last frame. For 1000 frames, hops 0 and 1 are written,
        // within the three entries.
        if (kHop * h + kHop >= frames) break;
    }

    // Voice: level follower, glide, vibrato phase, saw-and-sine waveform.
    float level = 0.0f;
    float pitchHz = 220.0f;
    double phase = 0.0;
    const double twoPi = 2.0 * std::numbers::pi;
    const float rateF = static_cast<float>(std::max(1, rate)); // a rate below 1 counts as 1
    for (long long m = 0; m < frames; ++m) {
        const float target = track[static_cast<std::size_t>(std::min<long long>(m / kHop, static_cast<long long>(track.size()) - 1))];
        const float x = std::fabs(mono(m));
        // One-pole level follower on 8 × |x|, capped at 1.
        level = 0.995f * level + 0.005f * std::min(8.0f * x, 1.0f);
        // A target of 0 (unvoiced) leaves pitchHz unchanged, so the voice holds its last note.
        if (target > 70.0f) pitchHz += (target - pitchHz) * 0.01f;
        const float vibrato = 1.0f + 0.008f * std::sin(kTwoPi * 5.4f * static_cast<float>(m) / rateF);
        phase += static_cast<double>(vibrato * pitchHz * kTwoPi / rateF);
        // Wrapping by whole cycles changes neither the sine terms nor the fractional part the saw
        // uses.
        if (phase > 8.0 * twoPi) phase -= 8.0 * twoPi;
        const double q = phase / twoPi;
        const float saw = static_cast<float>(2.0 * (q - std::floor(q)) - 1.0);
        const float voice = 0.12f * saw + 0.55f * static_cast<float>(std::sin(phase)) + 0.25f * static_cast<float>(std::sin(2.0 * phase));
        const float gain = target > 70.0f ? 1.0f : 0.15f;
        out.samples[static_cast<std::size_t>(m)] = voice * 0.22f * level * gain;
    }
    return out;
}

} // namespace oxa::dsp
