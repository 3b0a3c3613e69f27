// The analysis and vocal tools on three minutes of 48 kHz audio, each beside a
// command-line tool doing comparable work on the same file, timed in the same
// run (wall clock, since the tools run as child processes):
//   analyzeSong                     vs  aubiopitch -p yinfast -B 2048 -H 1024
//                                   and aubio tempo (its default onset tracking)
//   measureLoudness (BS.1770-4)     vs  ffmpeg -af ebur128=peak=true
//   PitchCorrector::process (mono)  vs  rubberband -2 -p 2
//   SpectralDenoiser::process       vs  ffmpeg -af afftdn
// and one YIN window through the transform against the direct double loop.
// x_realtime is seconds of audio per second of work. The machine may be shared,
// so the tools' processor time (tool_cpu_ms, from the children's usage) is
// reported beside their wall-clock time; compare it with our CPU column.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "../tests/dsp/yin_reference.h"
#include "audio/audio_buffer.h"
#include "audio/wav_file.h"
#include "dsp/demo_karaoke.h"
#include "dsp/pitch_corrector.h"
#include "dsp/song_analysis.h"
#include "dsp/spectral_denoiser.h"
#include "dsp/yin_detector.h"
#include "engine/loudness_meter.h"

namespace {

constexpr int kRate = 48000;
constexpr int kSeconds = 180;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A sung-like line: six harmonics with a 5.5 Hz vibrato, a new note every
// second and a short breath between notes.
oxa::AudioBuffer sungTake() {
    oxa::AudioBuffer take;
    take.channels = 1;
    take.frames = kRate * kSeconds;
    take.samples.resize(static_cast<std::size_t>(take.frames));
    const double notes[] = {60.3, 62.2, 63.9, 65.1, 67.2, 64.8, 62.4, 59.7};
    double phase = 0.0;
    for (int i = 0; i < take.frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const int second = i / kRate;
        const double within = t - second;
        const double hz = 440.0 * std::pow(2.0, (notes[second % 8] - 69.0) / 12.0) *
                          std::pow(2.0, 0.3 / 12.0 * std::sin(kTwoPi * 5.5 * t));
        phase += kTwoPi * hz / kRate;
        const double envelope = within < 0.9 ? std::min(1.0, within / 0.03) : 0.0;
        double v = 0.0;
        for (int h = 1; h <= 6; ++h) v += std::sin(h * phase) / h;
        take.samples[static_cast<std::size_t>(i)] = static_cast<float>(0.25 * envelope * v);
    }
    return take;
}

struct Inputs {
    std::filesystem::path dir;
    oxa::AudioBuffer bed;    // the demo bed repeated to three minutes
    oxa::AudioBuffer vocal;  // mono sung line
    oxa::AudioBuffer noisy;  // bed plus vocal plus hiss, stereo
    std::filesystem::path bedWav, vocalWav, noisyWav;

    Inputs() {
        const oxa::AudioBuffer once = oxa::makeDemoKaraoke(kRate, 16.0f);
        bed.sampleRate = kRate;
        bed.channels = 2;
        bed.frames = kRate * kSeconds;
        bed.samples.resize(static_cast<std::size_t>(bed.frames) * 2);
        for (std::size_t i = 0; i < bed.samples.size(); ++i) bed.samples[i] = once.samples[i % once.samples.size()];
        vocal = sungTake();
        noisy = bed;
        std::mt19937 rng(3);
        std::normal_distribution<float> hiss(0.0f, 0.01f);
        for (std::size_t i = 0; i < noisy.samples.size(); ++i) noisy.samples[i] = 0.5f * noisy.samples[i] + vocal.samples[i / 2] + hiss(rng);

        dir = std::filesystem::temp_directory_path() / ("oxa_analysis_bench_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir);
        bedWav = dir / "bed.wav";
        vocalWav = dir / "vocal.wav";
        noisyWav = dir / "noisy.wav";
        oxa::writeWavPcm24(bedWav, bed);
        oxa::writeWavPcm24(vocalWav, vocal);
        oxa::writeWavPcm24(noisyWav, noisy);
    }
    ~Inputs() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Inputs& inputs() {
    static Inputs in;
    return in;
}

void realtimeCounter(benchmark::State& state) {
    state.counters["x_realtime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

double childCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) * 1e-3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Runs a shell command per iteration; skips when the tool is missing.
void runTool(benchmark::State& state, const std::string& tool, const std::string& command) {
    if (std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) != 0) {
        state.SkipWithError((tool + " is not installed (make bench installs it)").c_str());
        return;
    }
    const double before = childCpuMs();
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError((tool + " failed").c_str());
            return;
        }
    }
    state.counters["tool_cpu_ms"] = (childCpuMs() - before) / static_cast<double>(state.iterations());
    realtimeCounter(state);
}

std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

void BM_AnalyzeSong(benchmark::State& state) {
    const auto& bed = inputs().bed;
    for (auto _ : state) benchmark::DoNotOptimize(oxa::dsp::analyzeSong(bed));
    realtimeCounter(state);
}

void BM_AubioTempo(benchmark::State& state) {
    runTool(state, "aubio", "aubio tempo -i " + quoted(inputs().bedWav) + " >/dev/null");
}

// Integrated loudness and true peak of three minutes of stereo.
void BM_MeasureLoudness(benchmark::State& state) {
    const auto& noisy = inputs().noisy;
    for (auto _ : state) benchmark::DoNotOptimize(oxa::measureLoudness(noisy));
    realtimeCounter(state);
}

void BM_FfmpegEbur128(benchmark::State& state) {
    runTool(state, "ffmpeg", "ffmpeg -nostdin -nostats -hide_banner -loglevel error -i " + quoted(inputs().noisyWav) +
                                 " -af ebur128=peak=true -f null - >/dev/null 2>&1");
}

void BM_Aubiopitch(benchmark::State& state) {
    runTool(state, "aubiopitch", "aubiopitch -p yinfast -B 2048 -H 1024 -i " + quoted(inputs().bedWav) + " >/dev/null");
}

void BM_PitchCorrectorMono(benchmark::State& state) {
    const auto& vocal = inputs().vocal;
    const oxa::dsp::PitchCorrector corrector;
    const oxa::dsp::PitchCorrector::Settings settings{oxa::dsp::ScaleType::Major, 0, 0.82f, 0.0f, false};
    for (auto _ : state) benchmark::DoNotOptimize(corrector.process(vocal, settings));
    realtimeCounter(state);
}

void BM_Rubberband(benchmark::State& state) {
    runTool(state, "rubberband",
            "rubberband -q -2 -p 2 " + quoted(inputs().vocalWav) + " " + quoted(inputs().dir / "shifted.wav") + " >/dev/null 2>&1");
}

void BM_SpectralDenoiserStereo(benchmark::State& state) {
    const auto& noisy = inputs().noisy;
    const oxa::dsp::SpectralDenoiser denoiser;
    for (auto _ : state) benchmark::DoNotOptimize(denoiser.process(noisy, {0.6f, 0.2f, -24.0f}));
    realtimeCounter(state);
}

void BM_FfmpegAfftdn(benchmark::State& state) {
    runTool(state, "ffmpeg",
            "ffmpeg -nostdin -v error -y -i " + quoted(inputs().noisyWav) + " -af afftdn " + quoted(inputs().dir / "denoised.wav"));
}

std::vector<float> yinWindow() {
    std::vector<float> x(2048);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        double v = 0.0;
        for (int h = 1; h <= 6; ++h) v += std::sin(kTwoPi * 196.0 * h * t) / h;
        x[i] = static_cast<float>(0.3 * v);
    }
    return x;
}

void BM_YinDirectWindow(benchmark::State& state) {
    const auto x = yinWindow();
    for (auto _ : state) benchmark::DoNotOptimize(oxa::dsp::test::directYin(x.data(), 2048, 2048, kRate));
}

void BM_YinTransformWindow(benchmark::State& state) {
    const auto x = yinWindow();
    oxa::dsp::YinDetector yin;
    yin.prepare(kRate, 2048);
    for (auto _ : state) benchmark::DoNotOptimize(yin.detectHz(x.data(), 2048));
}

} // namespace

BENCHMARK(BM_AnalyzeSong)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Aubiopitch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AubioTempo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MeasureLoudness)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfmpegEbur128)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PitchCorrectorMono)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Rubberband)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SpectralDenoiserStereo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfmpegAfftdn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_YinDirectWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_YinTransformWindow)->Unit(benchmark::kMicrosecond);
