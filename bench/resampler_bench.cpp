// Sample-rate conversion of one minute of stereo: libsoxr (the Linux build's)
// beside the windowed-sinc resampler (the Windows build's), for the common
// pairs. The import of a backing track pays this once.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "dsp/resampler.h"
#include "dsp/sinc_resampler.h"

namespace {

oxa::AudioBuffer minuteOfStereo(int rate) {
    oxa::AudioBuffer b;
    b.sampleRate = rate;
    b.channels = 2;
    b.frames = rate * 60;
    b.samples.resize(static_cast<std::size_t>(b.frames) * 2);
    for (int i = 0; i < b.frames; ++i) {
        const float v = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * i / rate));
        b.samples[static_cast<std::size_t>(2 * i)] = v;
        b.samples[static_cast<std::size_t>(2 * i + 1)] = -v;
    }
    return b;
}

template <oxa::AudioBuffer (*Convert)(oxa::AudioBuffer, int)>
void convertMinute(benchmark::State& state) {
    const oxa::AudioBuffer in = minuteOfStereo(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Convert(in, static_cast<int>(state.range(1))).frames);
    state.SetItemsProcessed(state.iterations() * in.frames);
}

BENCHMARK(convertMinute<oxa::dsp::resampleTo>)->Name("Resample/libsoxr")->Args({44100, 48000})->Args({48000, 44100})->Unit(benchmark::kMillisecond);
BENCHMARK(convertMinute<oxa::dsp::sincResampleTo>)->Name("Resample/sinc")->Args({44100, 48000})->Args({48000, 44100})->Unit(benchmark::kMillisecond);

} // namespace
