// The mixer engine: real-time share of processBlock, offline render speed
// beside the cost of the chains alone, and the cost of a graph rebuild.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "engine/mixer_engine.h"

namespace {

constexpr int kRate = 48000;

oxa::AudioBuffer voiceLike(double seconds, int channels, double hz) {
    oxa::AudioBuffer b;
    b.sampleRate = kRate;
    b.channels = channels;
    b.frames = static_cast<int>(seconds * kRate);
    b.samples.resize(static_cast<std::size_t>(b.frames) * static_cast<std::size_t>(channels));
    for (int i = 0; i < b.frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const float v = static_cast<float>(0.2 * std::sin(2 * M_PI * hz * t) + 0.05 * std::sin(2 * M_PI * 5 * hz * t));
        for (int c = 0; c < channels; ++c) b.samples[static_cast<std::size_t>(i * channels + c)] = v;
    }
    return b;
}

// `tracks` vocal tracks, each with clips covering `seconds` of the timeline.
oxa::Project project(int tracks, double seconds, const std::string& preset) {
    oxa::Project p;
    for (int t = 0; t < tracks; ++t) {
        oxa::Track track;
        track.fx = oxa::dsp::presetByName(preset);
        track.pan = -0.8f + 1.6f * static_cast<float>(t) / static_cast<float>(std::max(1, tracks - 1));
        for (double start = 0.0; start < seconds; start += 10.0) {
            oxa::Clip clip;
            clip.assetId = "a" + std::to_string(t % 4);
            clip.timelineStartSec = start;
            clip.lengthSec = std::min(10.0, seconds - start);
            clip.sourceOffsetSec = 0.37;
            clip.fadeInSec = 0.01;
            clip.fadeOutSec = 0.01;
            track.clips.push_back(clip);
        }
        p.tracks.push_back(track);
    }
    return p;
}

oxa::AssetTable assets(double secondsEach) {
    oxa::AssetTable table;
    for (int i = 0; i < 4; ++i)
        table["a" + std::to_string(i)] = oxa::shareAudio(voiceLike(secondsEach, 2, 110.0 * (i + 1)));
    return table;
}

double threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// Share of the real-time budget of one 128-frame period (2.67 ms at 48 kHz).
void BM_ProcessBlock128(benchmark::State& state) {
    const int tracks = static_cast<int>(state.range(0));
    oxa::MixerEngine engine;
    engine.prepare(project(tracks, 60.0, "vocal_studio"), 256);
    engine.setAssets(assets(11.0));
    engine.transport.playing = true;
    std::vector<float> outL(128), outR(128);
    // Every block's own CPU time (this thread's, so that other programs on a
    // busy machine do not count), for the spread: p99 against the median.
    std::vector<double> blockNs;
    blockNs.reserve(1 << 20);
    for (auto _ : state) {
        if (engine.transport.playheadFrames > 55 * kRate) engine.transport.playheadFrames = 0;
        const double begin = threadCpuNs();
        engine.processBlock(128, outL.data(), outR.data(), nullptr, nullptr);
        benchmark::DoNotOptimize(outL.data());
        if (blockNs.size() < blockNs.capacity()) blockNs.push_back(threadCpuNs() - begin);
    }
    const double blockSeconds = 128.0 / kRate;
    state.counters["budget_pct"] = benchmark::Counter(blockSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate |
                                                                                benchmark::Counter::kInvert);
    state.counters["tracks_per_core"] = benchmark::Counter(static_cast<double>(tracks) * blockSeconds,
                                                           benchmark::Counter::kIsIterationInvariantRate);
    if (!blockNs.empty()) {
        std::sort(blockNs.begin(), blockNs.end());
        const double median = blockNs[blockNs.size() / 2];
        state.counters["median_us"] = median / 1000.0;
        state.counters["p99_us"] = blockNs[blockNs.size() * 99 / 100] / 1000.0;
        state.counters["p99_over_median"] = blockNs[blockNs.size() * 99 / 100] / median;
    }
}
BENCHMARK(BM_ProcessBlock128)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

// A 3-minute, 8-track render as a real-time factor.
void BM_Render3Min8Tracks(benchmark::State& state) {
    const oxa::Project p = project(8, 180.0, "vocal_studio");
    const oxa::AssetTable table = assets(11.0);
    for (auto _ : state) {
        oxa::MixerEngine engine;
        engine.prepare(p, 256);
        oxa::AudioBuffer out;
        benchmark::DoNotOptimize(engine.render(table, out));
    }
    state.counters["realtime_x"] = benchmark::Counter(180.0, benchmark::Counter::kIsIterationInvariantRate);
}
// Real time: the render spreads the tracks over one thread per core. The CPU
// column is that of all threads together.
BENCHMARK(BM_Render3Min8Tracks)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime()->MeasureProcessCPUTime();

// The same 8 chains over the same 3 minutes alone: what the render costs
// without clip mixing, panning, the master chain and the meters.
void BM_Chains3Min8Tracks(benchmark::State& state) {
    const oxa::AudioBuffer source = voiceLike(11.0, 2, 220.0);
    std::vector<oxa::dsp::EffectsChain> chains(8);
    for (auto& chain : chains) {
        chain.prepare(kRate, 256);
        chain.setParams(oxa::dsp::presetByName("vocal_studio"));
    }
    std::vector<float> l(256), r(256);
    const int totalFrames = 180 * kRate;
    for (auto _ : state) {
        for (auto& chain : chains) {
            for (int pos = 0; pos < totalFrames; pos += 256) {
                const int at = (pos % (10 * kRate)) * 2;
                for (int i = 0; i < 256; ++i) {
                    l[static_cast<std::size_t>(i)] = source.samples[static_cast<std::size_t>(at + 2 * i)];
                    r[static_cast<std::size_t>(i)] = source.samples[static_cast<std::size_t>(at + 2 * i + 1)];
                }
                chain.process(l.data(), r.data(), 256);
            }
        }
        benchmark::DoNotOptimize(l.data());
    }
    state.counters["realtime_x"] = benchmark::Counter(180.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Chains3Min8Tracks)->Unit(benchmark::kMillisecond)->Iterations(2);

// A graph rebuild of a project holding 30 minutes of stereo audio: the
// decoded audio is shared, so only pointers are copied.
void BM_PrepareAndSetAssets30Min(benchmark::State& state) {
    const oxa::Project p = project(8, 450.0, "vocal_studio");
    const oxa::AssetTable table = assets(450.0); // 4 × 7.5 min of stereo
    oxa::MixerEngine engine;
    for (auto _ : state) {
        engine.prepare(p, 256);
        engine.setAssets(table);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PrepareAndSetAssets30Min)->Unit(benchmark::kMicrosecond);

// A rebuild while playing: three seconds are played between rebuilds (not
// timed), so every delay, reverb and modulation line is full when it comes.
void BM_RebuildWhilePlaying8Tracks(benchmark::State& state) {
    const oxa::Project p = project(8, 60.0, "vocal_studio");
    const oxa::AssetTable table = assets(11.0);
    oxa::MixerEngine engine;
    engine.prepare(p, 256);
    engine.setAssets(table);
    engine.transport.playing = true;
    std::vector<float> outL(256), outR(256);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 3 * kRate / 256; ++i) engine.processBlock(256, outL.data(), outR.data(), nullptr, nullptr);
        state.ResumeTiming();
        engine.prepare(p, 256);
        engine.setAssets(table);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RebuildWhilePlaying8Tracks)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace
