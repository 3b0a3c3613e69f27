// Undo history and saving as you go on a large session: 8 tracks of a
// 30-minute song, 100 clips each.
//   BM_UndoHistoryMemory   the history's memory after 1000 steps (target: under 50 MB),
//                          as its own estimate and as the growth of the process
//   BM_Undo                one undo through the session, mixer and scene included (target: under 5 ms)
//   BM_AutosaveWrite       one save of that project to disk
//   BM_EditsDuringAutosave the longest edit on the user-interface thread while
//                          the autosaves run elsewhere (/1), and without saving
//                          (/0): what the saves add is the difference (target:
//                          under 1 ms)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "project/project_file.h"
#include "project/project_history.h"
#include "session/session.h"

namespace {

oxa::Project bigProject() {
    oxa::Project project;
    for (int t = 0; t < 8; ++t) {
        oxa::Track track;
        track.id = oxa::makeId("trk");
        track.name = "Vocal " + std::to_string(t + 1);
        for (int c = 0; c < 100; ++c) {
            oxa::Clip clip;
            clip.id = oxa::makeId("clip");
            clip.assetId = oxa::makeId("take");
            clip.timelineStartSec = c * 18.0;
            clip.lengthSec = 17.5;
            track.clips.push_back(clip);
            if (t == 0) project.assets.push_back(oxa::AssetRef{clip.assetId, "audio/" + clip.assetId + ".wav", "take"});
        }
        project.tracks.push_back(track);
    }
    return project;
}

double residentMb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

void BM_UndoHistoryMemory(benchmark::State& state) {
    double estimateMb = 0.0, growthMb = 0.0;
    for (auto _ : state) {
        oxa::Project project = bigProject();
        const double before = residentMb();
        oxa::ProjectHistory history;
        history.reset(project);
        std::mt19937 random(1);
        for (int step = 0; step < 1000; ++step) {
            oxa::Track& track = project.tracks[random() % 8];
            if (step % 3 == 0) track.volumeDb = -static_cast<float>(random() % 200) / 10.0f;
            else track.clips[random() % 100].timelineStartSec += 0.5;
            history.record(project, "move clip");
        }
        estimateMb = static_cast<double>(history.bytes()) / (1024.0 * 1024.0);
        growthMb = residentMb() - before;
        benchmark::DoNotOptimize(history);
    }
    state.counters["estimate_mb"] = estimateMb;
    state.counters["rss_growth_mb"] = growthMb;
}
BENCHMARK(BM_UndoHistoryMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Undo(benchmark::State& state) {
    oxa::Session session;
    session.adoptProject(bigProject(), {});
    std::string err;
    long undone = 0;
    for (auto _ : state) {
        state.PauseTiming();
        session.selectClip(3, session.scene()->project->tracks[3].clips[50].id);
        session.moveSelectedClip(905.0); // it starts at 900 s
        state.ResumeTiming();
        if (session.undo(err)) ++undone;
    }
    state.counters["undone"] = static_cast<double>(undone);
    if (undone == 0) state.SkipWithError(("undo failed: " + err).c_str());
}
BENCHMARK(BM_Undo)->Unit(benchmark::kMicrosecond);

void BM_AutosaveWrite(benchmark::State& state) {
    const oxa::Project project = bigProject();
    const auto file = std::filesystem::temp_directory_path() / "oxa_history_bench.oxaproj";
    for (auto _ : state) oxa::saveProjectFile(file, project);
    std::filesystem::remove(file);
}
BENCHMARK(BM_AutosaveWrite)->Unit(benchmark::kMillisecond);

void BM_EditsDuringAutosave(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / "oxa_history_bench";
    std::filesystem::create_directories(folder);
    double longestMs = 0.0;
    for (auto _ : state) {
        oxa::Session session;
        if (state.range(0) == 1) session.useFolder(folder); // without a folder nothing is saved: the baseline
        session.adoptProject(bigProject(), {});
        // Two seconds of a fader and clip drags at 60 moves a second: the
        // autosaves run on their own thread meanwhile.
        for (int move = 0; move < 120; ++move) {
            const auto start = std::chrono::steady_clock::now();
            if (move % 2 == 0) session.setTrackVolume(2, -static_cast<float>(move % 40));
            else {
                session.selectClip(1, session.scene()->project->tracks[1].clips[10].id);
                session.moveSelectedClip(100.0 + move);
            }
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            longestMs = std::max(longestMs, ms);
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    }
    std::filesystem::remove_all(folder);
    state.counters["longest_ms"] = longestMs;
}
BENCHMARK(BM_EditsDuringAutosave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
