#pragma once
// Test signals of the loudness tests: silence, sines placed in time, and
// seeded pink noise, as interleaved AudioBuffers.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>

#include "audio/audio_buffer.h"

namespace oxa::test {

inline AudioBuffer silenceOf(int rate, int channels, double seconds) {
    AudioBuffer b;
    b.sampleRate = rate;
    b.channels = channels;
    b.frames = static_cast<int>(std::lround(seconds * rate));
    b.samples.assign(static_cast<std::size_t>(b.frames) * static_cast<std::size_t>(channels), 0.0f);
    return b;
}

// Adds a sine of peak `levelDbfs` over [fromSec, toSec) to channel `only`
// (every channel when it is -1), with raised-cosine fades of `fadeSec`.
inline void addSine(AudioBuffer& b, double hz, double levelDbfs, double fromSec, double toSec, double phase = 0.0,
                    int only = -1, double fadeSec = 0.0) {
    const double amplitude = std::pow(10.0, levelDbfs / 20.0);
    const int from = static_cast<int>(std::lround(fromSec * b.sampleRate));
    const int to = std::min(b.frames, static_cast<int>(std::lround(toSec * b.sampleRate)));
    const double fadeFrames = fadeSec * b.sampleRate;
    for (int i = from; i < to; ++i) {
        double gain = 1.0;
        const double edge = std::min(i - from, to - 1 - i);
        if (edge < fadeFrames) gain = 0.5 - 0.5 * std::cos(M_PI * edge / fadeFrames);
        const auto v = static_cast<float>(gain * amplitude * std::sin(2.0 * M_PI * hz * i / b.sampleRate + phase));
        for (int c = 0; c < b.channels; ++c)
            if (only < 0 || c == only) b.samples[static_cast<std::size_t>(i * b.channels + c)] += v;
    }
}

inline AudioBuffer sine(int rate, int channels, double hz, double levelDbfs, double seconds) {
    AudioBuffer b = silenceOf(rate, channels, seconds);
    addSine(b, hz, levelDbfs, 0.0, seconds);
    return b;
}

// Pink noise (Paul Kellet's filter over seeded white noise), independent per
// channel, added to channel `only` (every channel when it is -1).
inline void addPinkNoise(AudioBuffer& b, double gain, unsigned seed = 20, int only = -1) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> white(-1.0, 1.0);
    for (int c = 0; c < b.channels; ++c) {
        if (only >= 0 && c != only) continue;
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
        for (int i = 0; i < b.frames; ++i) {
            const double w = white(random);
            b0 = 0.99886 * b0 + w * 0.0555179;
            b1 = 0.99332 * b1 + w * 0.0750759;
            b2 = 0.96900 * b2 + w * 0.1538520;
            b3 = 0.86650 * b3 + w * 0.3104856;
            b4 = 0.55000 * b4 + w * 0.5329522;
            b5 = -0.7616 * b5 - w * 0.0168980;
            const double pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
            b6 = w * 0.115926;
            b.samples[static_cast<std::size_t>(i * b.channels + c)] += static_cast<float>(gain * pink);
        }
    }
}

inline AudioBuffer pinkNoise(int rate, int channels, double seconds, double gain) {
    AudioBuffer b = silenceOf(rate, channels, seconds);
    addPinkNoise(b, gain);
    return b;
}

} // namespace oxa::test
