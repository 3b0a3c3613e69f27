#pragma once
// The WAV layout every writer here produces: one 44-byte canonical header
// ("RIFF", a 16-byte "fmt " chunk, "data"), then the samples, little-endian.
// Float files use format tag 3 with the same 16-byte format chunk; PCM files are
// 24-bit. Shared by the whole-buffer writers and StreamingWavWriter.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace oxa {

static_assert(std::endian::native == std::endian::little,
              "WAV samples are stored little-endian and copied as they are");

inline constexpr std::size_t kWavHeaderBytes = 44;
// Both size fields are 32-bit and the RIFF size is 36 + data bytes, so this is the
// most sample data one file can state.
inline constexpr std::uint64_t kMaxWavDataBytes = 0xFFFFFFFFull - 36;

inline constexpr int kPcm24Max = 8388607;

// Float sample to 24-bit PCM: symmetric full scale (+-8388607), round to nearest with
// ties to even (as lrintf in the default rounding mode), NaN becomes 0, no dither.
// Works on the magnitude's bits with integer selects and rounds by adding and removing
// 2^23 (exact below 2^23): float compares and lrintf keep the compiler from
// vectorising the conversion loop.
inline std::int32_t pcm24FromSample(float x) {
    const auto bits = std::bit_cast<std::uint32_t>(x);
    const std::uint32_t negative = bits >> 31;
    std::uint32_t magnitudeBits = bits & 0x7FFFFFFFu;
    const std::uint32_t nanMask = magnitudeBits > 0x7F800000u ? 0u : 0xFFFFFFFFu;
    magnitudeBits = magnitudeBits > 0x3F800000u ? 0x3F800000u : magnitudeBits; // at most 1.0
    magnitudeBits &= nanMask;
    const float scaled = std::bit_cast<float>(magnitudeBits) * static_cast<float>(kPcm24Max);
    const auto rounded = static_cast<std::int32_t>((scaled + 8388608.0f) - 8388608.0f);
    return negative != 0 ? -rounded : rounded;
}

// Converts `count` samples into 3 bytes each, least significant first. Converts a
// run to integers first (a loop the compiler vectorises), then packs every 4 samples
// into 3 little-endian words.
inline void encodePcm24(const float* samples, std::size_t count, unsigned char* out) {
    constexpr std::size_t kRun = 256;
    std::int32_t v[kRun];
    while (count > 0) {
        const std::size_t n = count < kRun ? count : kRun;
        if (n == kRun) {
            // A fixed trip count lets -O2 vectorise it too.
            for (std::size_t i = 0; i < kRun; ++i) v[i] = pcm24FromSample(samples[i]);
        } else {
            for (std::size_t i = 0; i < n; ++i) v[i] = pcm24FromSample(samples[i]);
        }
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4, out += 12) {
            const auto a = static_cast<std::uint32_t>(v[i]) & 0xFFFFFFu;
            const auto b = static_cast<std::uint32_t>(v[i + 1]) & 0xFFFFFFu;
            const auto c = static_cast<std::uint32_t>(v[i + 2]) & 0xFFFFFFu;
            const auto d = static_cast<std::uint32_t>(v[i + 3]) & 0xFFFFFFu;
            // Three separate 4-byte stores: one 12-byte copy from a local array reads
            // back freshly written words and stalls on store forwarding.
            const std::uint32_t w0 = a | b << 24;
            const std::uint32_t w1 = b >> 8 | c << 16;
            const std::uint32_t w2 = c >> 16 | d << 8;
            std::memcpy(out, &w0, 4);
            std::memcpy(out + 4, &w1, 4);
            std::memcpy(out + 8, &w2, 4);
        }
        for (; i < n; ++i, out += 3) {
            const auto u = static_cast<std::uint32_t>(v[i]);
            out[0] = static_cast<unsigned char>(u);
            out[1] = static_cast<unsigned char>(u >> 8);
            out[2] = static_cast<unsigned char>(u >> 16);
        }
        samples += n;
        count -= n;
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
