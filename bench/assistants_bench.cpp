// The assistants on a session with a 3-minute backing track and three
// 3-minute vocal takes on three vocal tracks, each beside the analysis and
// vocal tools that do the comparable work on the same audio. The target is
// under 1 s per minute of audio processed, and Auto Tune on the three takes
// under 3 s. Times are wall-clock: the assistants write WAV and project files,
// and each runs as the session's background task, timed from its start to the
// end of its save (the plain forms wait for it).

#include <benchmark/benchmark.h>

#include <chrono>

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio/wav_file.h"
#include "dsp/guide_vocal.h"
#include "dsp/pitch_corrector.h"
#include "dsp/song_analysis.h"
#include "dsp/spectral_denoiser.h"
#include "engine/asset_table.h"
#include "engine/mixer_engine.h"
#include "engine/offline_vocal_tools.h"
#include "session/session.h"

namespace {

constexpr int kRate = 48000;
constexpr double kSongSec = 180.0;

double hzOfNote(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

// A stereo backing: a bass note and a two-note pad per half-second beat in A
// minor, struck and decaying.
oxa::AudioBuffer backing() {
    const double roots[] = {45, 48, 52, 43, 41, 48, 50, 40};
    oxa::AudioBuffer b;
    b.sampleRate = kRate;
    b.channels = 2;
    b.frames = static_cast<int>(kSongSec * kRate);
    b.samples.resize(static_cast<std::size_t>(b.frames) * 2);
    const int beat = kRate / 2;
    for (int i = 0; i < b.frames; ++i) {
        const int n = i / beat;
        const double t = static_cast<double>(i - n * beat) / kRate;
        const double root = roots[n % 8];
        const double env = 0.3 + 0.7 * std::exp(-t / 0.08);
        const double tt = static_cast<double>(i) / kRate;
        const double v = env * (0.25 * std::sin(2 * std::numbers::pi * hzOfNote(root) * tt) +
                                0.12 * std::sin(2 * std::numbers::pi * hzOfNote(root + 12) * tt) +
                                0.08 * std::sin(2 * std::numbers::pi * hzOfNote(root + 19) * tt));
        b.samples[static_cast<std::size_t>(i) * 2] = static_cast<float>(0.96 * v);
        b.samples[static_cast<std::size_t>(i) * 2 + 1] = static_cast<float>(1.04 * v);
    }
    return b;
}

// A mono sung line: a note per 0.8 s, slightly off pitch, with vibrato, a few
// harmonics, breaths between phrases and a little hiss.
oxa::AudioBuffer take(int voice) {
    const double melody[] = {57.3, 59.8, 60.2, 64.4, 62.1, 60.3, 59.6, 57.2};
    std::mt19937 noise(static_cast<unsigned>(voice + 1));
    std::normal_distribution<float> hiss(0.0f, 0.003f);
    oxa::AudioBuffer b;
    b.sampleRate = kRate;
    b.channels = 1;
    b.frames = static_cast<int>(kSongSec * kRate);
    b.samples.resize(static_cast<std::size_t>(b.frames));
    const int noteFrames = kRate * 4 / 5;
    double phase = 0.0;
    for (int i = 0; i < b.frames; ++i) {
        const int n = i / noteFrames;
        const double t = static_cast<double>(i) / kRate;
        const bool breath = n % 8 == 7;
        const double hz = hzOfNote(melody[n % 8] + 3.0 * voice) * (1.0 + 0.006 * std::sin(2 * std::numbers::pi * 5.5 * t));
        phase += 2 * std::numbers::pi * hz / kRate;
        const double v = breath ? 0.0 : 0.3 * std::sin(phase) + 0.1 * std::sin(2 * phase) + 0.04 * std::sin(3 * phase);
        b.samples[static_cast<std::size_t>(i)] = static_cast<float>(v) + hiss(noise);
    }
    return b;
}

struct Material {
    oxa::SharedAudio karaoke = oxa::shareAudio(backing());
    oxa::SharedAudio takes[3] = {oxa::shareAudio(take(0)), oxa::shareAudio(take(1)), oxa::shareAudio(take(2))};
};

const Material& material() {
    static const Material m;
    return m;
}

// A session folder with the backing on track 0 and one take on each of three
// vocal tracks; the decoded audio is shared, not copied.
class BenchSession {
public:
    BenchSession() {
        dir_ = std::filesystem::temp_directory_path() / ("oxa_assistants_bench_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir_ / "audio");
        session.useFolder(dir_);
        session.editProject([](oxa::Project& project, oxa::AssetTable& audio) {
            audio["karaoke"] = material().karaoke;
            project.assets.push_back({"karaoke", "audio/karaoke.wav", "karaoke"});
            addClip(project, 0, "karaoke");
            project.tracks.push_back(project.tracks.at(2));
            project.tracks.back().id = oxa::makeId("trk");
            project.tracks.back().name = "Vocal 3";
            for (int t = 0; t < 3; ++t) {
                const std::string id = "take_" + std::to_string(t);
                audio[id] = material().takes[t];
                project.assets.push_back({id, "audio/" + id + ".wav", "take"});
                addClip(project, static_cast<std::size_t>(t + 1), id);
            }
            project.tracks.at(2).fx.nrAmount = 0.3f;
        });
    }
    ~BenchSession() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    oxa::Session session;

private:
    static void addClip(oxa::Project& project, std::size_t track, const std::string& assetId) {
        oxa::Clip c;
        c.id = oxa::makeId("clip");
        c.assetId = assetId;
        c.lengthSec = kSongSec;
        project.tracks.at(track).clips.push_back(c);
    }
    std::filesystem::path dir_;
};

// Runs one assistant per iteration on a fresh session (built outside the timing).
template <typename Run>
void runAssistant(benchmark::State& state, Run run) {
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<BenchSession>();
        state.ResumeTiming();
        std::string err;
        if (!run(s->session, err)) state.SkipWithError(err.c_str());
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
}

void BM_AutoTune_ThreeTakes(benchmark::State& state) {
    runAssistant(state, [](oxa::Session& s, std::string& e) { return s.autoTune(e); });
}
// The same work through the tools directly: the key, then per take the
// corrector (and on the second take, whose track has noise reduction set,
// the denoiser first).
void BM_Tools_AnalyzeAndCorrectThreeTakes(benchmark::State& state) {
    for (auto _ : state) {
        const oxa::dsp::SongAnalysis a = oxa::dsp::analyzeSong(*material().karaoke);
        for (int t = 0; t < 3; ++t) {
            oxa::dsp::PitchCorrector::Settings settings;
            settings.scale = a.scale;
            settings.root = a.rootMidi;
            settings.strength = 0.82f;
            settings.shiftAtFullSize = true;
            if (t == 1) {
                oxa::dsp::SpectralDenoiser::Settings nr;
                nr.amount = 0.3f;
                const oxa::AudioBuffer clean = oxa::dsp::SpectralDenoiser{}.process(*material().takes[t], nr);
                benchmark::DoNotOptimize(oxa::dsp::PitchCorrector{}.process(clean, settings));
            } else {
                benchmark::DoNotOptimize(oxa::dsp::PitchCorrector{}.process(*material().takes[t], settings));
            }
        }
    }
}

void BM_PitchAndNr_OneTake(benchmark::State& state) {
    runAssistant(state, [](oxa::Session& s, std::string& e) { return s.applyOfflinePitchAndNr(2, e); });
}
void BM_Tools_DenoiseOneTake(benchmark::State& state) {
    for (auto _ : state) {
        oxa::dsp::SpectralDenoiser::Settings settings;
        settings.amount = 0.3f;
        benchmark::DoNotOptimize(oxa::dsp::SpectralDenoiser{}.process(*material().takes[1], settings));
    }
}

void BM_AutoMix(benchmark::State& state) {
    runAssistant(state, [](oxa::Session& s, std::string& e) { return s.autoMix(e); });
}
void BM_Tools_LevelOfFourAssets(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(oxa::dsp::rmsDbOf(*material().karaoke));
        for (const auto& t : material().takes) benchmark::DoNotOptimize(oxa::dsp::rmsDbOf(*t));
    }
}

void BM_AutoMaster(benchmark::State& state) {
    runAssistant(state, [](oxa::Session& s, std::string& e) { return s.autoMaster(e); });
}
void BM_Tools_RenderMix(benchmark::State& state) {
    BenchSession s;
    const oxa::Project project = s.session.project();
    const oxa::AssetTable audio = s.session.assetAudio();
    for (auto _ : state) {
        oxa::MixerEngine engine;
        engine.prepare(project, 256);
        oxa::AudioBuffer out;
        benchmark::DoNotOptimize(engine.render(audio, out));
    }
}

void BM_AutoTempo(benchmark::State& state) {
    runAssistant(state, [](oxa::Session& s, std::string& e) { return s.autoTempo(e); });
}
void BM_Tools_AnalyzeSong(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(oxa::dsp::analyzeSong(*material().karaoke));
}

void BM_AutoSing(benchmark::State& state) {
    runAssistant(state, [](oxa::Session& s, std::string& e) { return s.autoSing(e); });
}
void BM_Tools_AnalyzeAndGuide(benchmark::State& state) {
    for (auto _ : state) {
        const oxa::dsp::SongAnalysis a = oxa::dsp::analyzeSong(*material().karaoke);
        benchmark::DoNotOptimize(oxa::dsp::makeGuideVocal(*material().karaoke, a));
    }
}

// The longest the user-interface thread is held up by any one operation on
// the 3-minute session widened to 8 tracks: every assistant, the export and
// an import are started (they run on the task thread, whose waiting is not
// counted), and saves, edits, settings and scene reads run in between.
// Reported: the longest call in milliseconds (target: under 20 ms).
void BM_UiThreadLongestBlock(benchmark::State& state) {
    double longestMs = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<BenchSession>();
        oxa::Session& session = s->session;
        session.editProject([](oxa::Project& project, oxa::AssetTable&) {
            while (project.tracks.size() < 8) {
                oxa::Track copy = project.tracks.at(1);
                copy.id = oxa::makeId("trk");
                for (oxa::Clip& clip : copy.clips) clip.id = oxa::makeId("clip");
                project.tracks.push_back(copy);
            }
        });
        const auto importFile = std::filesystem::temp_directory_path() / "oxa_ui_bench_backing.wav";
        oxa::writeWavFloat32(importFile, *material().karaoke);
        state.ResumeTiming();
        std::string err;
        const auto timed = [&](auto&& op) {
            const auto start = std::chrono::steady_clock::now();
            op();
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            longestMs = std::max(longestMs, ms);
        };
        const auto waitTask = [&] {
            while (session.taskRunning()) {
                timed([&] { benchmark::DoNotOptimize(session.scene()); });
                timed([&] { benchmark::DoNotOptimize(session.status()); });
                std::this_thread::sleep_for(std::chrono::milliseconds(16));
            }
            std::string ignored;
            session.waitForTask(ignored);
        };
        for (auto begin : {&oxa::Session::beginAutoTune, &oxa::Session::beginAutoMix, &oxa::Session::beginAutoMaster,
                           &oxa::Session::beginAutoTempo, &oxa::Session::beginAutoSing}) {
            timed([&] { (session.*begin)(err); });
            waitTask();
            timed([&] { session.save(err); });
            timed([&] { session.setTrackVolume(2, -3.0f); });
            timed([&] { session.addVocalTrack(); });
            timed([&] { session.selectClip(1, session.scene()->project->tracks.at(1).clips.at(0).id); });
            timed([&] { session.moveSelectedClip(1.0); });
            timed([&] { session.splitAtPlayhead(); });
        }
        timed([&] { session.beginExportMaster(std::filesystem::temp_directory_path() / "oxa_ui_bench.wav", err); });
        waitTask();
        timed([&] { session.beginImportKaraoke(importFile, err); });
        waitTask();
        state.PauseTiming();
        s.reset();
        std::filesystem::remove(importFile);
        std::filesystem::remove(std::filesystem::temp_directory_path() / "oxa_ui_bench.wav");
        state.ResumeTiming();
    }
    state.counters["longest_ms"] = longestMs;
}
BENCHMARK(BM_UiThreadLongestBlock)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

#define OXA_ASSISTANT_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)

OXA_ASSISTANT_BENCH(BM_AutoTune_ThreeTakes);
OXA_ASSISTANT_BENCH(BM_Tools_AnalyzeAndCorrectThreeTakes);
OXA_ASSISTANT_BENCH(BM_PitchAndNr_OneTake);
OXA_ASSISTANT_BENCH(BM_Tools_DenoiseOneTake);
OXA_ASSISTANT_BENCH(BM_AutoMix);
OXA_ASSISTANT_BENCH(BM_Tools_LevelOfFourAssets);
OXA_ASSISTANT_BENCH(BM_AutoMaster);
OXA_ASSISTANT_BENCH(BM_Tools_RenderMix);
OXA_ASSISTANT_BENCH(BM_AutoTempo);
OXA_ASSISTANT_BENCH(BM_Tools_AnalyzeSong);
OXA_ASSISTANT_BENCH(BM_AutoSing);
OXA_ASSISTANT_BENCH(BM_Tools_AnalyzeAndGuide);

} // namespace
