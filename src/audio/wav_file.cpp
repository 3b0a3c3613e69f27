#include "audio/wav_file.h"

#include "audio/wav_format.h"
#include "base/file_io.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace oxa {
namespace {

constexpr std::uint16_t kTagPcm = 1;
constexpr std::uint16_t kTagFloat = 3;
constexpr std::uint16_t kTagExtensible = 0xFFFE;

// Bytes 2..15 of every KSDATAFORMAT_SUBTYPE_* GUID whose first two bytes are a plain
// format tag: xxxxxxxx-0000-0010-8000-00AA00389B71.
constexpr unsigned char kSubFormatGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                  0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

std::uint32_t le16(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}

std::uint32_t le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }

enum class SampleKind { Pcm, Float, Unknown };

struct FormatInfo {
    SampleKind kind = SampleKind::Unknown;
    int channels = 0;
    std::int64_t sampleRate = 0;
    int bitsPerSample = 0;
};

FormatInfo readFormatChunk(File& file, std::uint32_t chunkBytes) {
    // Fewer than 16 bytes cannot hold the fields every format carries.
    unsigned char f[16];
    if (chunkBytes < sizeof f || !file.readExact(f, sizeof f)) fail("WAV: unexpected EOF");
    FormatInfo info;
    const std::uint32_t tag = le16(f);
    info.channels = static_cast<int>(le16(f + 2));
    info.sampleRate = le32(f + 4);
    info.bitsPerSample = static_cast<int>(le16(f + 14));
    if (tag == kTagPcm) {
        info.kind = SampleKind::Pcm;
    } else if (tag == kTagFloat) {
        info.kind = SampleKind::Float;
    } else if (tag == kTagExtensible) {
        // The extension (cbSize, valid bits, channel mask, sub-format GUID) names the
        // real sample format; ffmpeg writes every float file this way.
        unsigned char ext[24];
        if (chunkBytes < 40) {
            info.kind = SampleKind::Pcm; // no sub-format given: the common meaning
        } else {
            if (!file.readExact(ext, sizeof ext)) fail("WAV: unexpected EOF");
            const unsigned char* guid = ext + 8;
            const bool standardGuid = std::memcmp(guid + 2, kSubFormatGuidTail, 14) == 0;
            const std::uint32_t subFormat = le16(guid);
            if (standardGuid && subFormat == kTagPcm) info.kind = SampleKind::Pcm;
            if (standardGuid && subFormat == kTagFloat) info.kind = SampleKind::Float;
        }
    }
    // Any other tag (ADPCM, A-law, MP3 ...) is compressed: decoding it as PCM would
    // give noise, so it stays Unknown and is refused below.
    return info;
}

void decodePcm(File& file, int bytesPerSample, float* out, std::size_t sampleCount) {
    constexpr std::size_t kBlockSamples = 16384;
    // One spare byte in front: a 24-bit sample is then read as the top three bytes of a
    // 4-byte load starting one byte early, and an arithmetic shift sign-extends it.
    std::vector<unsigned char> raw(1 + kBlockSamples * static_cast<std::size_t>(bytesPerSample));
    unsigned char* const data = raw.data() + 1;
    std::size_t done = 0;
    while (done < sampleCount) {
        const std::size_t want = std::min(kBlockSamples, sampleCount - done);
        const std::size_t bytes = file.read(data, want * static_cast<std::size_t>(bytesPerSample));
        const std::size_t got = bytes / static_cast<std::size_t>(bytesPerSample);
        float* const to = out + done;
        if (bytesPerSample == 2) {
            for (std::size_t i = 0; i < got; ++i) {
                std::int16_t s;
                std::memcpy(&s, data + 2 * i, 2);
                to[i] = static_cast<float>(s) * (1.0f / 32768.0f);
            }
        } else {
            for (std::size_t i = 0; i < got; ++i) {
                std::uint32_t word;
                std::memcpy(&word, raw.data() + 3 * i, 4); // = data + 3i - 1
                to[i] = static_cast<float>(static_cast<std::int32_t>(word) >> 8) * (1.0f / 8388608.0f);
            }
        }
        done += got;
        if (got < want) return; // the file ended early: the rest stays silent
    }
}

AudioBuffer decodeData(File& file, const FormatInfo& fmt, std::uint32_t dataBytes,
                       std::uint64_t dataStart, std::uint64_t maxDecodedBytes) {
    int bytesPerSample = 0;
    if (fmt.kind == SampleKind::Float && fmt.bitsPerSample == 32) bytesPerSample = 4;
    if (fmt.kind == SampleKind::Pcm && fmt.bitsPerSample == 16) bytesPerSample = 2;
    if (fmt.kind == SampleKind::Pcm && fmt.bitsPerSample == 24) bytesPerSample = 3;
    if (bytesPerSample == 0) fail("WAV: unsupported format (use 16/24 PCM or 32-bit float)");

    const std::uint64_t blockAlign = static_cast<std::uint64_t>(fmt.channels) * bytesPerSample;
    // Never trust the announced size beyond what the file holds: a 44-byte file that
    // claims 4 GiB must not make us allocate 4 GiB.
    const auto size = file.size();
    const std::uint64_t present = size && *size > dataStart ? *size - dataStart : 0;
    const bool isFloat = fmt.kind == SampleKind::Float;
    std::uint64_t usableBytes = dataBytes;
    if (present < usableBytes) {
        if (isFloat && present / blockAlign < usableBytes / blockAlign)
            fail("WAV: truncated float data");
        usableBytes = present;
    }
    std::uint64_t frames = usableBytes / blockAlign;
    if (frames > static_cast<std::uint64_t>(INT_MAX)) frames = 0;
    const std::uint64_t decodedBytes = frames * static_cast<std::uint64_t>(fmt.channels) * sizeof(float);
    if (decodedBytes > maxDecodedBytes)
        throw WavTooLarge("WAV: needs " + std::to_string((decodedBytes + (1u << 20) - 1) >> 20) +
                              " MB of memory to decode",
                          decodedBytes);

    AudioBuffer buffer;
    buffer.sampleRate = static_cast<int>(fmt.sampleRate);
    buffer.channels = fmt.channels;
    buffer.frames = static_cast<int>(frames);
    const std::size_t sampleCount = static_cast<std::size_t>(frames) * fmt.channels;
    buffer.samples.assign(sampleCount, 0.0f);
    if (isFloat) {
        if (!file.readExact(buffer.samples.data(), sampleCount * sizeof(float)))
            fail("WAV: truncated float data");
    } else {
        decodePcm(file, bytesPerSample, buffer.samples.data(), sampleCount);
    }
    return buffer;
}

void writeWhole(const std::filesystem::path& path, const AudioBuffer& buffer, bool isFloat) {
    const std::string cannotWrite = "WAV: cannot write " + pathToUtf8(path);
    // A header cannot describe these; writing one anyway would give a file nobody reads.
    if (buffer.channels < 1 || buffer.channels > 0xFFFF || buffer.sampleRate <= 0)
        fail(cannotWrite);
    const auto channels = static_cast<std::size_t>(buffer.channels);
    // Producers keep samples.size() == frames * channels; never read past the vector
    // if one did not.
    const std::size_t frames =
        std::min(static_cast<std::size_t>(std::max(buffer.frames, 0)), buffer.samples.size() / channels);
    const std::size_t sampleCount = frames * channels;
    const std::uint64_t dataBytes =
        static_cast<std::uint64_t>(sampleCount) * static_cast<std::uint64_t>(wavBytesPerSample(isFloat));
    if (dataBytes > kMaxWavDataBytes)
        fail("WAV: too long for one file (4 GiB of samples at most): " + pathToUtf8(path));

    // Written beside the target and renamed over it: a failed export or render leaves
    // no half file, and the file it would have replaced stays as it was.
    const bool written = replaceFile(path, [&](File& file) {
        const auto header = makeWavHeader(buffer.sampleRate, buffer.channels, isFloat, dataBytes);
        bool ok = file.write(header.data(), header.size());
        if (ok && isFloat) {
            ok = file.write(buffer.samples.data(), sampleCount * sizeof(float));
        } else if (ok) {
            constexpr std::size_t kBlockSamples = 16384;
            std::vector<unsigned char> raw(kBlockSamples * 3);
            for (std::size_t done = 0; ok && done < sampleCount; done += kBlockSamples) {
                const std::size_t n = std::min(kBlockSamples, sampleCount - done);
                encodePcm24(buffer.samples.data() + done, n, raw.data());
                ok = file.write(raw.data(), n * 3);
            }
        }
        return ok;
    });
    if (!written) fail(cannotWrite);
}

} // namespace

AudioBuffer readWav(const std::filesystem::path& path, std::uint64_t maxDecodedBytes) {
    File file = File::openForReading(path);
    if (!file) fail("WAV: cannot open " + pathToUtf8(path));

    unsigned char riff[12];
    if (!file.readExact(riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        fail("WAV: not a RIFF/WAVE file");

    std::uint64_t chunkStart = sizeof riff;
    FormatInfo fmt;
    bool formatSeen = false;
    for (;;) {
        unsigned char id[4];
        unsigned char sizeField[4];
        if (!file.readExact(id, sizeof id)) fail("WAV: missing fmt/data");
        if (!file.readExact(sizeField, sizeof sizeField)) fail("WAV: unexpected EOF");
        const std::uint32_t chunkBytes = le32(sizeField);
        const std::uint64_t bodyStart = chunkStart + 8;

        if (std::memcmp(id, "fmt ", 4) == 0) {
            fmt = readFormatChunk(file, chunkBytes);
            formatSeen = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            if (!formatSeen || fmt.channels == 0 || fmt.sampleRate <= 0) fail("WAV: missing fmt/data");
            if (!isSupportedSampleRate(fmt.sampleRate))
                fail("WAV: unsupported sample rate " + std::to_string(fmt.sampleRate) + " Hz");
            if (fmt.bitsPerSample < 8) fail("WAV: bad bit depth");
            return decodeData(file, fmt, chunkBytes, bodyStart, maxDecodedBytes);
        }
        // Chunks are word-aligned: an odd-sized chunk is followed by one pad byte.
        chunkStart = bodyStart + chunkBytes + (chunkBytes & 1u);
        if (!file.seek(chunkStart)) fail("WAV: missing fmt/data");
    }
}

void writeWavPcm24(const std::filesystem::path& path, const AudioBuffer& buffer) {
    writeWhole(path, buffer, false);
}

void writeWavFloat32(const std::filesystem::path& path, const AudioBuffer& buffer) {
    writeWhole(path, buffer, true);
}

} // namespace oxa
