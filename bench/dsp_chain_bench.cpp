// Cost of one track's effects chain per preset and of the master chain, at
// 48000 Hz in 256-frame blocks, as ns per stereo frame and as the number of
// such chains one core runs in real time.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "dsp/effect_params.h"
#include "dsp/effects_chain.h"
#include "engine/master_chain.h"

namespace {

constexpr double kSampleRate = 48000.0;
constexpr int kBlock = 256;

// A voice-like test signal: a few harmonics with some noise, around −12 dBFS,
// so the gate stays open and the compressor and de-esser work.
void fillSignal(std::vector<float>& left, std::vector<float>& right, std::size_t frames) {
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    left.resize(frames);
    right.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const double v = 0.15 * std::sin(2 * std::numbers::pi * 220 * t) + 0.08 * std::sin(2 * std::numbers::pi * 660 * t) +
                         0.04 * std::sin(2 * std::numbers::pi * 5500 * t);
        left[i] = static_cast<float>(v) + noise(rng);
        right[i] = static_cast<float>(0.9 * v) + noise(rng);
    }
}

void reportCounters(benchmark::State& state, std::int64_t frames) {
    state.SetItemsProcessed(frames);
    // ns per frame and tracks per core: a frame arrives every 1e9/48000 ns.
    state.counters["per_frame"] = benchmark::Counter(
        static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["tracks_per_core"] = benchmark::Counter(static_cast<double>(frames) / kSampleRate,
                                                             benchmark::Counter::kIsRate);
}

// Feeds 256-frame blocks of the test signal through `process` until the
// benchmark has enough samples.
template <typename Process>
void runBlocks(benchmark::State& state, const std::vector<float>& srcL, const std::vector<float>& srcR,
               Process&& process) {
    std::vector<float> l(kBlock), r(kBlock);
    std::size_t pos = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        std::copy_n(srcL.begin() + static_cast<long>(pos), kBlock, l.begin());
        std::copy_n(srcR.begin() + static_cast<long>(pos), kBlock, r.begin());
        process(l.data(), r.data(), kBlock);
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
        pos += kBlock;
        if (pos + kBlock > srcL.size()) pos = 0;
        frames += kBlock;
    }
    reportCounters(state, frames);
}

void BM_TrackChain(benchmark::State& state, const std::string& preset) {
    std::vector<float> srcL, srcR;
    fillSignal(srcL, srcR, 48000);
    oxa::dsp::EffectsChain chain;
    chain.prepare(kSampleRate, kBlock);
    chain.setParams(oxa::dsp::presetByName(preset));
    runBlocks(state, srcL, srcR, [&](float* l, float* r, int n) { chain.process(l, r, n); });
}

void BM_MasterChain(benchmark::State& state) {
    std::vector<float> srcL, srcR;
    fillSignal(srcL, srcR, 48000);
    for (float& v : srcL) v *= 4.0f; // a summed mix, hot enough for the limiter
    for (float& v : srcR) v *= 4.0f;
    oxa::dsp::MasterChain master;
    master.prepare(kSampleRate, kBlock);
    master.setMaster(oxa::MasterSettings{});
    runBlocks(state, srcL, srcR, [&](float* l, float* r, int n) { master.process(l, r, n); });
}

BENCHMARK_CAPTURE(BM_TrackChain, vocal_studio, std::string("vocal_studio"));
BENCHMARK_CAPTURE(BM_TrackChain, pop, std::string("pop"));
BENCHMARK_CAPTURE(BM_TrackChain, hall, std::string("hall"));
BENCHMARK_CAPTURE(BM_TrackChain, dry, std::string("dry"));
BENCHMARK(BM_MasterChain);

} // namespace
