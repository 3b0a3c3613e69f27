// The session: what structural edits cost the audio thread while a device
// thread runs (the length of its blocks, and silent ones), the real-time share of processAudio with 8 tracks
// playing, monitoring and recording, and opening 60 minutes of takes beside
// reading the same files.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio/wav_file.h"
#include "project/project_file.h"
#include "session/session.h"

namespace {

constexpr int kRate = 48000;
using Clock = std::chrono::steady_clock;

oxa::AudioBuffer voiceLike(double seconds, int rate, int channels, double hz) {
    oxa::AudioBuffer b;
    b.sampleRate = rate;
    b.channels = channels;
    b.frames = static_cast<int>(seconds * rate);
    b.samples.resize(static_cast<std::size_t>(b.frames) * static_cast<std::size_t>(channels));
    for (int i = 0; i < b.frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const auto v = static_cast<float>(0.2 * std::sin(2 * std::numbers::pi * hz * t) +
                                          0.05 * std::sin(2 * std::numbers::pi * 5 * hz * t));
        for (int c = 0; c < channels; ++c) b.samples[static_cast<std::size_t>(i * channels + c)] = v;
    }
    return b;
}

struct ScratchDir {
    std::filesystem::path path;
    explicit ScratchDir(const std::string& name)
        : path(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(std::random_device{}()))) {
        std::filesystem::create_directories(path);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// A session of 8 vocal tracks holding 10 minutes of audio in all (75 s per
// track, in 15 s clips), every track with the studio vocal chain.
void fillEightTracks(oxa::Session& session) {
    session.setDeviceBlock(kRate, 128);
    session.editProject([](oxa::Project& project, oxa::AssetTable& audio) {
        project.tracks.clear();
        project.assets.clear();
        audio.clear();
        for (int t = 0; t < 8; ++t) {
            const std::string asset = "take_" + std::to_string(t);
            audio[asset] = oxa::shareAudio(voiceLike(75.0, kRate, 1, 110.0 * (t + 1)));
            project.assets.push_back({asset, oxa::relAudio(asset + ".wav"), "take"});
            oxa::Track track;
            track.id = oxa::makeId("trk");
            track.name = "Vocal " + std::to_string(t + 1);
            track.fx = oxa::dsp::presetByName("vocal_studio");
            track.recordArmed = t == 0;
            for (int c = 0; c < 5; ++c)
                track.clips.push_back(oxa::Clip{"clip_" + std::to_string(t) + "_" + std::to_string(c), asset,
                                                15.0 * c, 15.0 * c, 15.0, 0.01, 0.03, 0.0f});
            project.tracks.push_back(track);
        }
    });
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

// Move, split, delete and trim on the 8-track session while a device thread
// runs 128-frame blocks at the real-time pace. Each edit builds a new engine
// on the user-interface thread, which the audio thread adopts at a block
// boundary (taking over the playhead and the effect tails) without waiting
// for anything. Reported: p50, p99 and the longest processAudio block during
// the edits (a block must stay well inside its 2.67 ms), the blocks that came
// out silent (none should: every track plays throughout), and p99 of the
// edit operations' own duration on the user-interface thread.
void BM_StructuralEditWhileDeviceRuns(benchmark::State& state) {
    oxa::Session session;
    fillEightTracks(session);
    session.startPlayback();
    std::atomic<bool> running{true};
    std::atomic<long> blocks{0}, silentBlocks{0};
    std::vector<double> blockUs;
    blockUs.reserve(100000);
    std::thread device([&] {
        std::vector<float> in(128, 0.1f), outL(128), outR(128);
        auto next = Clock::now();
        while (running.load(std::memory_order_relaxed)) {
            const auto now = Clock::now();
            if (now < next) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                continue;
            }
            session.processAudio(128, in.data(), in.data(), outL.data(), outR.data());
            blockUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - now).count());
            ++blocks;
            if (std::all_of(outL.begin(), outL.end(), [](float v) { return v == 0.0f; })) ++silentBlocks;
            next += std::chrono::microseconds(2667);
        }
    });

    std::vector<double> heldUs;
    const auto timed = [&](auto&& operation) {
        const auto t0 = Clock::now();
        const bool done = operation();
        heldUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        return done;
    };
    int round = 0;
    for (auto _ : state) {
        const std::size_t track = static_cast<std::size_t>(round % 8);
        const int slot = (round / 8) % 5;
        const std::string clipId = "clip_" + std::to_string(track) + "_" + std::to_string(slot);
        const double start = 15.0 * slot + (round % 2 == 0 ? 0.5 : 0.0);
        session.selectClip(track, clipId);
        timed([&] { return session.moveSelectedClip(start); });
        session.seekSeconds(start + 7.0);
        const bool split = timed([&] { return session.splitAtPlayhead(); });
        if (split) {
            // Delete the right-hand piece and trim the left one back to full
            // length, so the session keeps its size.
            session.selectClip(track, session.scene()->project->tracks[track].clips.back().id);
            timed([&] { return session.deleteSelectedClip(); });
            session.selectClip(track, clipId);
            timed([&] { return session.trimSelectedClip(15.0 * slot, 15.0); });
        }
        ++round;
        std::this_thread::sleep_for(std::chrono::milliseconds(3)); // let the device run between edits
    }
    running = false;
    device.join();
    state.counters["block_p50_us"] = percentile(blockUs, 0.50);
    state.counters["block_p99_us"] = percentile(blockUs, 0.99);
    state.counters["block_max_us"] = percentile(blockUs, 1.0);
    state.counters["edit_p99_us"] = percentile(heldUs, 0.99);
    state.counters["device_blocks"] = static_cast<double>(blocks.load());
    state.counters["silent_blocks"] = static_cast<double>(silentBlocks.load());
}
BENCHMARK(BM_StructuralEditWhileDeviceRuns)->Iterations(300)->Unit(benchmark::kMicrosecond)->UseRealTime();

// processAudio with 8 tracks playing, the armed track monitoring its input
// and the take writer recording it. budget_share is the time per block
// divided by the 2.67 ms a 128-frame block lasts at 48 kHz.
void BM_ProcessAudio8TracksRecording(benchmark::State& state) {
    ScratchDir dir("oxa_bench_process");
    oxa::Session session;
    std::string err;
    if (!session.createNew(dir.path, "Bench", err)) state.SkipWithError(err.c_str());
    fillEightTracks(session);
    if (!session.startRecording(err)) state.SkipWithError(err.c_str());
    std::vector<float> in(128), outL(128), outR(128);
    for (int i = 0; i < 128; ++i) in[static_cast<std::size_t>(i)] = 0.1f * std::sin(0.05f * static_cast<float>(i));
    long blocks = 0;
    for (auto _ : state) {
        session.processAudio(128, in.data(), in.data(), outL.data(), outR.data());
        benchmark::DoNotOptimize(outL.data());
        // Rewind now and then so that the take stays within the writer's pace.
        if (++blocks % 4096 == 0) {
            state.PauseTiming();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            state.ResumeTiming();
        }
    }
    session.stopRecording(err);
    state.counters["budget_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * 128.0 / kRate,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProcessAudio8TracksRecording)->Unit(benchmark::kMicrosecond);

// Opening a session of 60 minutes of mono takes (24 takes of 150 s; the
// argument says how many of them are at 44.1 kHz and converted on the way
// in), beside reading the same files with cat. open_over_cat is the ratio;
// the target is at most 3.
void BM_Open60MinutesOfTakes(benchmark::State& state) {
    ScratchDir dir("oxa_bench_open");
    const auto project = dir.path / "project.oxaproj";
    {
        oxa::Session session;
        std::string err;
        if (!session.createNew(dir.path, "Bench", err)) state.SkipWithError(err.c_str());
        oxa::Project p = session.project();
        for (int i = 0; i < 24; ++i) { // 24 takes of 150 s
            const int rate = i < state.range(0) ? 44100 : kRate;
            const std::string id = "take_" + std::to_string(i);
            oxa::writeWavFloat32(dir.path / "audio" / (id + ".wav"), voiceLike(150.0, rate, 1, 100.0 + i));
            p.assets.push_back({id, oxa::relAudio(id + ".wav"), "take"});
            p.tracks[1 + i % 2].clips.push_back(oxa::Clip{"c" + std::to_string(i), id, 150.0 * (i / 2), 0, 150, 0, 0, 0});
        }
        oxa::saveProjectFile(project, p);
    }
    double openSeconds = 0, catSeconds = 0;
    for (auto _ : state) {
        const std::string command = "cat '" + (dir.path / "audio").string() + "'/*.wav > /dev/null";
        const auto c0 = Clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("cat failed");
        const auto c1 = Clock::now();
        oxa::Session session;
        std::string err;
        const auto t0 = Clock::now();
        if (!session.open(project, err)) state.SkipWithError(err.c_str());
        const auto t1 = Clock::now();
        openSeconds += std::chrono::duration<double>(t1 - t0).count();
        catSeconds += std::chrono::duration<double>(c1 - c0).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["cat_s"] = catSeconds / static_cast<double>(state.iterations());
    state.counters["open_s"] = openSeconds / static_cast<double>(state.iterations());
    state.counters["open_over_cat"] = openSeconds / std::max(1e-9, catSeconds);
}
BENCHMARK(BM_Open60MinutesOfTakes)->Arg(0)->Arg(6)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
