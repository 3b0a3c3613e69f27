#pragma once
// The WAV layout every writer here produces: one 44-byte canonical header
// ("RIFF", a 16-byte "fmt " chunk, "data"), then the samples, little-endian.
// Float files use format tag 3 with the same 16-byte format chunk; PCM files are
// 24-bit. Shared by the whole-buffer writers and StreamingWavWriter.

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace oxa {

static_assert(std::endian::native == std::endian::little,
              "WAV samples are stored little-endian and copied as they are");

inline constexpr std::size_t kWavHeaderBytes = 44;
// Both size fields are 32-bit and the RIFF size is 36 + data bytes, so this is the
// most sample data one file can state.
inline constexpr std::uint64_t kMaxWavDataBytes = 0xFFFFFFFFull - 36;

inline constexpr int kPcm24Max = 8388607;

// Float sample to 24-bit PCM: symmetric full scale (+-8388607), ties to even,
// NaN becomes 0, no dither.
inline std::int32_t pcm24FromSample(float x) {
    if (std::isnan(x)) return 0;
    if (x < -1.0f) return -kPcm24Max;
    if (x > 1.0f) x = 1.0f;
    return static_cast<std::int32_t>(std::lrintf(x * static_cast<float>(kPcm24Max)));
}

// Converts `count` samples into 3 bytes each, least significant first.
inline void encodePcm24(const float* samples, std::size_t count, unsigned char* out) {
    for (std::size_t i = 0; i < count; ++i) {
        const auto v = static_cast<std::uint32_t>(pcm24FromSample(samples[i]));
        out[3 * i] = static_cast<unsigned char>(v);
        out[3 * i + 1] = static_cast<unsigned char>(v >> 8);
        out[3 * i + 2] = static_cast<unsigned char>(v >> 16);
    }
}

inline int wavBytesPerSample(bool isFloat) { return isFloat ? 4 : 3; }

inline void putLe16(unsigned char* at, std::uint32_t v) {
    at[0] = static_cast<unsigned char>(v);
    at[1] = static_cast<unsigned char>(v >> 8);
}

inline void putLe32(unsigned char* at, std::uint32_t v) {
    putLe16(at, v);
    putLe16(at + 2, v >> 16);
}

// The header for `dataBytes` bytes of samples; dataBytes must not exceed kMaxWavDataBytes.
inline std::array<unsigned char, kWavHeaderBytes> makeWavHeader(int sampleRate, int channels,
                                                               bool isFloat,
                                                               std::uint64_t dataBytes) {
    const auto bytesPerSample = static_cast<std::uint32_t>(wavBytesPerSample(isFloat));
    const auto blockAlign = static_cast<std::uint32_t>(channels) * bytesPerSample;
    const auto data = static_cast<std::uint32_t>(dataBytes);
    std::array<unsigned char, kWavHeaderBytes> h{};
    auto tag = [&](std::size_t at, const char* fourCc) {
        for (std::size_t i = 0; i < 4; ++i) h[at + i] = static_cast<unsigned char>(fourCc[i]);
    };
    tag(0, "RIFF");
    putLe32(&h[4], 36 + data);
    tag(8, "WAVE");
    tag(12, "fmt ");
    putLe32(&h[16], 16);
    putLe16(&h[20], isFloat ? 3 : 1);
    putLe16(&h[22], static_cast<std::uint32_t>(channels));
    putLe32(&h[24], static_cast<std::uint32_t>(sampleRate));
    putLe32(&h[28], static_cast<std::uint32_t>(sampleRate) * blockAlign);
    putLe16(&h[32], blockAlign);
    putLe16(&h[34], bytesPerSample * 8);
    tag(36, "data");
    putLe32(&h[40], data);
    return h;
}

} // namespace oxa
