/*
 * Both analyses read the audio through MonoReader, which down-mixes one frame at a time and yields
 * silence past the last sample. analyzeSong returns a default SongAnalysis for an empty buffer.
 * Otherwise it stores detectTempo's BPM and then lets detectKey fill the root, scale and key name.
 * detectTempo reduces the audio to one value per hop, keeps only the rises, and picks the lag
 * whose autocorrelation is largest. detectKey counts one pitch class per window and scores the
 * counts against each of the twelve rotations of both profiles.
 */
#pragma once
// The studio's first song analysis, kept verbatim for the accuracy comparison
// in bench/analysis_accuracy.cpp: tempo from the autocorrelation of a 10 ms
// amplitude-difference envelope (lags 33 … 100, folded into 70 … 168 BPM),
// key from a histogram of the single YIN pitch per 2048-frame window weighed
// against the Krumhansl–Kessler profiles.

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "audio/audio_buffer.h"
#include "dsp/song_analysis.h"
#include "dsp/yin_detector.h"

namespace oxa::baseline {

using dsp::ScaleType;
using dsp::SongAnalysis;
using dsp::YinDetector;

// Krumhansl–Kessler probe-tone profiles: weight of the pitch class i semitones above the root.
constexpr std::array<float, 12> kMaj = {6.35f, 2.23f, 3.48f, 2.33f, 4.38f, 4.09f, 2.52f, 5.19f, 2.39f, 3.66f, 2.29f, 2.88f};
constexpr std::array<float, 12> kMin = {6.33f, 2.68f, 3.52f, 5.38f, 2.60f, 3.53f, 2.54f, 4.75f, 3.98f, 2.69f, 3.34f, 3.17f};
constexpr int kKeyWindow = 2048;
constexpr int kKeyHop = 1024;
constexpr int kMinLag = 33;   // 181.8 BPM at a 10 ms hop
constexpr int kMaxLag = 100;  // 60 BPM

inline bool isEmpty(const AudioBuffer& b) { return b.frames <= 0 || b.samples.empty(); }

// Mono value of frame f: the mean of the first two channels, or the sample itself.
struct MonoReader {
    const AudioBuffer& buffer;
    std::size_t available;
    // Channel counts below 1 are treated as 1, and only the first two channels are used. A stereo
    // frame whose second sample lies past available reads as 0.
    float operator()(long long frame) const {
        const auto channels = static_cast<std::size_t>(std::max(1, buffer.channels));
        const std::size_t i = static_cast<std::size_t>(frame) * channels;
        if (channels >= 2) {
            if (i + 1 >= available) return 0.0f;
            return 0.5f * (buffer.samples[i] + buffer.samples[i + 1]);
        }
        return i < available ? buffer.samples[i] : 0.0f;
    }
};

inline float detectTempo(const AudioBuffer& buffer) {
    const int rate = std::max(1, buffer.sampleRate);
    // At rates of 200 Hz and up, a hop is 1/100 s, so lags are in 10 ms steps. Below that, a hop
    // is one frame.
    const int hop = rate >= 200 ? rate / 100 : 1;
    const MonoReader mono{buffer, buffer.samples.size()};
    std::vector<float> envelope;
    envelope.reserve(static_cast<std::size_t>(buffer.frames / hop + 1));
    // The loop stops before a hop that would reach the last frame, so the trailing partial hop is
    // dropped.
    for (long long start = 0; start + hop < buffer.frames; start += hop) {
        double sum = 0.0;
        for (long long f = start; f < start + hop; ++f) sum += std::fabs(mono(f));
        envelope.push_back(static_cast<float>(sum / hop));
    }
    const int n = static_cast<int>(envelope.size());
    // Eight or fewer envelope values are too short to search, so the default 120 is returned.
    if (n <= 8) return 120.0f;

    std::vector<float> onset(envelope.size(), 0.0f);
    // Rectified first difference: only increases in level count, and onset[0] stays 0.
    for (int i = 1; i < n; ++i) onset[static_cast<std::size_t>(i)] = std::max(0.0f, envelope[static_cast<std::size_t>(i)] - envelope[static_cast<std::size_t>(i) - 1]);

    // When n/2 is below kMinLag the loop never runs, and bestLag stays 33.
    const int maxLag = std::min(n / 2, kMaxLag);
    int bestLag = kMinLag;
    float best = -1.0f;
    for (int lag = kMinLag; lag <= maxLag; ++lag) {
        double r = 0.0;
        for (int i = 0; i < n - lag; ++i) r += static_cast<double>(onset[static_cast<std::size_t>(i)]) * onset[static_cast<std::size_t>(i + lag)];
        const auto rf = static_cast<float>(r);
        // Strict > means a tie keeps the shorter lag.
        if (rf > best) bestLag = lag;
        best = std::max(best, rf);
    }
    // There are 100 envelope values per second, so BPM = 60 × 100 / lag. For example, lag 50 gives
    // 120.
    const float candidate = 6000.0f / static_cast<float>(bestLag);
    float tempo = 120.0f;
    // Lags 33 … 100 give candidates of 181.8 … 60. For example, 181.8 is clamped to 180 and halved
    // to 90, while lag 100 gives 60, which is doubled to 120.
    if (candidate >= 60.0f) {
        tempo = std::min(candidate, 180.0f);
        if (tempo < 70.0f) tempo *= 2.0f;
        else if (tempo > 170.0f) tempo *= 0.5f;
    }
    return std::min(tempo, 168.0f);
}

inline void detectKey(const AudioBuffer& buffer, SongAnalysis& result) {
    std::array<float, 12> histogram{};
    // A buffer of 2048 frames or fewer leaves the histogram at zero. Every score is then 0, and
    // the first rotation (root 0, major) wins against the starting best of -1.
    if (buffer.frames > kKeyWindow) {
        YinDetector yin;
        yin.prepare(std::max(1, buffer.sampleRate), kKeyWindow);
        const MonoReader mono{buffer, buffer.samples.size()};
        std::vector<float> window(kKeyWindow);
        for (long long start = 0; start + kKeyWindow < buffer.frames; start += kKeyHop) {
            for (int j = 0; j < kKeyWindow; ++j) window[static_cast<std::size_t>(j)] = mono(start + j);
            const float hz = yin.detectHz(window.data(), kKeyWindow);
            // Pitches under 70 Hz add nothing to the histogram.
            if (hz < 70.0f) continue;
            // For example, 220 Hz gives MIDI 57, and pitch class 57 − 48 = 9. Rounding with +0.5
            // and % 12 sends 11.6 to 0.
            const float midi = 69.0f + 12.0f * std::log2(hz / 440.0f);
            float pc = midi - 12.0f * std::floor(midi / 12.0f);
            if (pc < 0.0f) pc += 12.0f;
            const int k = static_cast<int>(pc + 0.5f) % 12;
            histogram[static_cast<std::size_t>(k)] += 1.0f;
        }
    }
    float best = -1.0f;
    int root = 0;
    ScaleType scale = ScaleType::Major;
    for (int r = 0; r < 12; ++r) {
        float major = 0.0f;
        float minor = 0.0f;
        for (int i = 0; i < 12; ++i) {
            // degree is pitch class i counted in semitones above the candidate root r.
            const auto degree = static_cast<std::size_t>((i - r + 12) % 12);
            major += histogram[static_cast<std::size_t>(i)] * kMaj[degree];
            minor += histogram[static_cast<std::size_t>(i)] * kMin[degree];
        }
        // Major is tested before minor and both comparisons are strict, so on a tie the earlier
        // root and major are kept.
        if (major > best) {
            best = major;
            root = r;
            scale = ScaleType::Major;
        }
        if (minor > best) {
            best = minor;
            root = r;
            scale = ScaleType::Minor;
        }
    }
    result.rootMidi = root;
    result.scale = scale;
    result.keyName = oxa::dsp::keyName(root, scale);
}


inline SongAnalysis analyzeSong(const AudioBuffer& buffer) {
    SongAnalysis result;
    if (isEmpty(buffer)) return result;
    result.bpm = detectTempo(buffer);
    detectKey(buffer, result);
    return result;
}

} // namespace oxa::baseline
