// WAV throughput beside a plain copy of the same number of bytes on the same disk
// (fread/fwrite of one block), which is the limit for any WAV code. All files live in
// one temporary folder; reads come from the page cache once warm, writes go to it.
// Bytes processed are file bytes, so the MB/s figures compare directly; times are wall
// clock, since writing is mostly kernel time.

#include "audio/audio_buffer.h"
#include "audio/wav_file.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kSampleRate = 48000;
constexpr int kChannels = 2;
constexpr int kFrames = kSampleRate * 20; // 20 s of stereo: 7.7 MB float, 5.8 MB 24-bit

struct Files {
    std::filesystem::path dir;
    oxa::AudioBuffer buffer;
    std::filesystem::path float32;
    std::filesystem::path pcm24;
    std::filesystem::path plain;
    std::vector<char> bytes; // as many as the bigger WAV file

    Files() {
        dir = std::filesystem::temp_directory_path() / "oxa_wav_bench";
        std::filesystem::create_directories(dir);
        buffer.sampleRate = kSampleRate;
        buffer.channels = kChannels;
        buffer.frames = kFrames;
        buffer.samples.resize(static_cast<std::size_t>(kFrames) * kChannels);
        for (std::size_t k = 0; k < buffer.samples.size(); ++k)
            buffer.samples[k] = static_cast<float>(
                0.7 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(k / kChannels) / kSampleRate));
        float32 = dir / "float32.wav";
        pcm24 = dir / "pcm24.wav";
        plain = dir / "plain.bin";
        oxa::writeWavFloat32(float32, buffer);
        oxa::writeWavPcm24(pcm24, buffer);
        bytes.assign(std::filesystem::file_size(float32), 'x');
    }
    ~Files() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Files& files() {
    static Files f;
    return f;
}

std::size_t fileBytes(const std::filesystem::path& p) { return static_cast<std::size_t>(std::filesystem::file_size(p)); }

// state.range(0): 0 = as many bytes as the float file, 1 = as many as the 24-bit file.
std::size_t plainBytes(const benchmark::State& state) {
    return fileBytes(state.range(0) == 0 ? files().float32 : files().pcm24);
}

void BM_PlainCopyWrite(benchmark::State& state) {
    Files& f = files();
    const std::size_t n = plainBytes(state);
    for (auto _ : state) {
        std::FILE* out = std::fopen(f.plain.string().c_str(), "wb");
        std::fwrite(f.bytes.data(), 1, n, out);
        std::fclose(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

void BM_PlainCopyRead(benchmark::State& state) {
    Files& f = files();
    const std::size_t n = plainBytes(state);
    {
        std::FILE* out = std::fopen(f.plain.string().c_str(), "wb");
        std::fwrite(f.bytes.data(), 1, n, out);
        std::fclose(out);
    }
    std::vector<char> in(n);
    for (auto _ : state) {
        std::FILE* file = std::fopen(f.plain.string().c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(in.data(), 1, n, file));
        std::fclose(file);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

void BM_WriteWavFloat32(benchmark::State& state) {
    Files& f = files();
    const auto path = f.dir / "write_float32.wav";
    for (auto _ : state) oxa::writeWavFloat32(path, f.buffer);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileBytes(path)));
}

void BM_WriteWavPcm24(benchmark::State& state) {
    Files& f = files();
    const auto path = f.dir / "write_pcm24.wav";
    for (auto _ : state) oxa::writeWavPcm24(path, f.buffer);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileBytes(path)));
}

void BM_ReadWavFloat32(benchmark::State& state) {
    Files& f = files();
    for (auto _ : state) {
        oxa::AudioBuffer b = oxa::readWav(f.float32);
        benchmark::DoNotOptimize(b.samples.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileBytes(f.float32)));
}

void BM_ReadWavPcm24(benchmark::State& state) {
    Files& f = files();
    for (auto _ : state) {
        oxa::AudioBuffer b = oxa::readWav(f.pcm24);
        benchmark::DoNotOptimize(b.samples.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileBytes(f.pcm24)));
}

} // namespace

BENCHMARK(BM_PlainCopyWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteWavFloat32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteWavPcm24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainCopyRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadWavFloat32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadWavPcm24)->Unit(benchmark::kMillisecond)->UseRealTime();
