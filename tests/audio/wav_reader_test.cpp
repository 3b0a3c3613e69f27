// readWav on hand-made files: sample conversion, the chunk walk, every error text,
// and data chunks that announce more than the file holds.

#include "audio/wav_file.h"
#include "wav_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace oxa {
namespace {

using test::Bytes;
using test::chunk;
using test::extensibleFmtBody;
using test::fmtBody;
using test::riffWave;

// Returns the runtime_error's text, or "(no exception)" when readWav succeeds, so cases compare
// plain strings. Other exception types are not caught.
std::string readError(const std::filesystem::path& path) {
    try {
        readWav(path);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no exception)";
}

// 16-bit staircase: sample k is k * 37 - 5000, wrapping in 16 bits.
std::vector<int> staircase16(int count) {
    // For example, k = 1 gives -4963 and k = 300 gives 6100.
    std::vector<int> v;
    for (int k = 0; k < count; ++k) v.push_back(static_cast<std::int16_t>(k * 37 - 5000));
    return v;
}

// Integer samples are divided by 32768 (16-bit) or 2^23 (24-bit). The most negative code therefore
// maps to exactly -1.0, and the most positive to one step below 1.0.
TEST(WavReader, IntegerPcmFullScaleIsAsymmetric) {
    test::TempDir dir;
    const auto p16 = dir / "pcm16.wav";
    test::writeBytes(p16, riffWave({chunk("fmt ", fmtBody(1, 1, 44100, 16)),
                                    chunk("data", test::pcm16Data({32767, -32768, 0, 1}))}));
    const AudioBuffer b16 = readWav(p16);
    ASSERT_EQ(b16.frames, 4);
    EXPECT_EQ(b16.channels, 1);
    EXPECT_EQ(b16.sampleRate, 44100);
    EXPECT_FLOAT_EQ(b16.samples[0], 32767.0f / 32768.0f);
    EXPECT_EQ(b16.samples[1], -1.0f);
    EXPECT_EQ(b16.samples[2], 0.0f);
    EXPECT_EQ(b16.samples[3], 1.0f / 32768.0f);

    const auto p24 = dir / "pcm24.wav";
    const Bytes data24 = {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF};
    test::writeBytes(p24, riffWave({chunk("fmt ", fmtBody(1, 2, 96000, 24)), chunk("data", data24)}));
    const AudioBuffer b24 = readWav(p24);
    ASSERT_EQ(b24.frames, 2);
    EXPECT_EQ(b24.channels, 2);
    EXPECT_EQ(b24.sampleRate, 96000);
    EXPECT_EQ(b24.samples[0], 8388607.0f / 8388608.0f);
    EXPECT_EQ(b24.samples[1], -1.0f);
    EXPECT_EQ(b24.samples[2], 1.0f / 8388608.0f);
    EXPECT_EQ(b24.samples[3], -1.0f / 8388608.0f);
}

// Infinities, 3.0 and 1e-30 must come back unchanged, so float data is neither clamped nor
// rescaled. The same check runs with a plain fmt and an extensible fmt.
TEST(WavReader, FloatSamplesAreKeptBitForBit) {
    test::TempDir dir;
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> values = {0.25f, -1.5f, inf, -inf, 1e-30f, 3.0f};
    for (const bool extensible : {false, true}) {
        const auto path = dir / (extensible ? "ext.wav" : "plain.wav");
        const Bytes fmt = extensible ? extensibleFmtBody(3, 2, 48000, 32) : fmtBody(3, 2, 48000, 32);
        Bytes data = test::floatData(values);
        test::put32(data, 0x7FC00001u); // a NaN with a payload
        // The six values plus these two words make 8 samples, which is 4 stereo frames.
        test::put32(data, 0);
        test::writeBytes(path, riffWave({chunk("fmt ", fmt), chunk("data", data)}));
        const AudioBuffer b = readWav(path);
        ASSERT_EQ(b.frames, 4) << "extensible=" << extensible;
        ASSERT_EQ(b.samples.size(), 8u);
        for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(b.samples[i], values[i]) << i;
        // NaN never compares equal, so only its NaN-ness is checked.
        EXPECT_TRUE(std::isnan(b.samples[6]));
    }
}

TEST(WavReader, ExtensibleIntegerPcmReadsBySubFormat) {
    test::TempDir dir;
    const auto path = dir / "ext24.wav";
    const Bytes data = {0x00, 0x00, 0x40, 0x00, 0x00, 0xC0}; // +0.5, -0.5
    test::writeBytes(path, riffWave({chunk("fmt ", extensibleFmtBody(1, 1, 48000, 24)), chunk("data", data)}));
    const AudioBuffer b = readWav(path);
    ASSERT_EQ(b.frames, 2);
    EXPECT_EQ(b.samples[0], 0.5f);
    EXPECT_EQ(b.samples[1], -0.5f);
}

// Other chunks, pad bytes and extra format bytes must not disturb the samples.
TEST(WavReader, ChunkWalkSkipsWhatItDoesNotNeed) {
    // chunk() pads odd bodies, so the 5-byte LIST and the 7-byte JUNK each carry a pad byte the
    // walk must step over.
    const std::vector<int> samples = staircase16(301);
    const Bytes fmt = fmtBody(1, 1, 22050, 16);
    Bytes fmt18 = fmt;
    // Appending cbSize makes an 18-byte fmt body, whose extra bytes must be skipped before the
    // next chunk.
    test::put16(fmt18, 0); // cbSize
    const Bytes data = chunk("data", test::pcm16Data(samples));
    const Bytes list5 = chunk("LIST", Bytes{'I', 'N', 'F', 'O', 'x'});
    const Bytes junk7 = chunk("JUNK", Bytes(7, 0xEE));
    const Bytes fact = chunk("fact", Bytes{1, 2, 3, 4});
    struct Case {
        const char* name;
        std::vector<Bytes> chunks;
    };
    // "garbage after data" shows that reading stops at the first data chunk. "second fmt wins"
    // shows that a later fmt replaces an earlier one: the float stereo 8000 Hz fmt would give
    // other samples.
    const std::vector<Case> cases = {
        {"plain", {chunk("fmt ", fmt), data}},
        {"odd LIST between fmt and data", {chunk("fmt ", fmt), list5, data}},
        {"odd chunk before fmt", {junk7, chunk("fmt ", fmt), fact, data}},
        {"18-byte fmt", {chunk("fmt ", fmt18), list5, data}},
        {"garbage after data", {chunk("fmt ", fmt), data, chunk("data", Bytes(9, 0x55))}},
        {"second fmt wins", {chunk("fmt ", fmtBody(3, 2, 8000, 32)), chunk("fmt ", fmt), data}},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        const auto path = dir / "walk.wav";
        test::writeBytes(path, riffWave(c.chunks));
        const AudioBuffer b = readWav(path);
        ASSERT_EQ(b.frames, 301) << c.name;
        EXPECT_EQ(b.sampleRate, 22050) << c.name;
        for (int k = 0; k < b.frames; ++k) {
            // Exact equality holds because k / 32768 is exactly representable in float.
            ASSERT_EQ(b.samples[k], static_cast<float>(samples[k]) / 32768.0f)
                << c.name << ": first differing sample " << k;
        }
    }
}

TEST(WavReader, EveryFailureHasItsText) {
    const Bytes pcm16 = fmtBody(1, 1, 48000, 16);
    const Bytes someData = chunk("data", test::pcm16Data({1, 2, 3, 4}));
    Bytes riffOnly = riffWave({});
    // The file ends right after a chunk id, before its 4-byte size.
    Bytes idWithoutSize = riffWave({chunk("fmt ", pcm16)});
    test::putTag(idWithoutSize, "data");
    // The fmt header announces 16 bytes, but only 10 follow.
    Bytes shortFmt = riffWave({});
    test::putTag(shortFmt, "fmt ");
    test::put32(shortFmt, 16);
    test::append(shortFmt, Bytes(10, 0));
    Bytes notWave = riffWave({chunk("fmt ", pcm16), someData});
    // Bytes 8 to 11 of a RIFF file hold the form type, so overwriting them leaves a RIFF file that
    // is not WAVE.
    std::memcpy(&notWave[8], "AVI ", 4);
    const Bytes floatFmt = fmtBody(3, 2, 48000, 32);

    const std::string unsupported = "WAV: unsupported format (use 16/24 PCM or 32-bit float)";
    struct Case {
        const char* name;
        Bytes file;
        std::string message;
    };
    // "data before fmt", zero channels and zero rate all report missing fmt/data rather than a
    // format error. The accepted rate range is 8000 to 384000 Hz, and a rate with the top bit set
    // is printed unsigned. The third chunk() argument overrides the announced size: 8000 bytes is
    // 1000 stereo float frames, while 800 floats hold only 400.
    const std::vector<Case> cases = {
        {"empty file", {}, "WAV: not a RIFF/WAVE file"},
        {"11 bytes", Bytes(riffOnly.begin(), riffOnly.begin() + 11), "WAV: not a RIFF/WAVE file"},
        {"not WAVE", notWave, "WAV: not a RIFF/WAVE file"},
        {"no chunks", riffOnly, "WAV: missing fmt/data"},
        {"fmt but no data", riffWave({chunk("fmt ", pcm16)}), "WAV: missing fmt/data"},
        {"data before fmt", riffWave({someData, chunk("fmt ", pcm16)}), "WAV: missing fmt/data"},
        {"zero channels", riffWave({chunk("fmt ", fmtBody(1, 0, 48000, 16)), someData}), "WAV: missing fmt/data"},
        {"zero rate", riffWave({chunk("fmt ", fmtBody(1, 1, 0, 16)), someData}), "WAV: missing fmt/data"},
        {"4 Hz", riffWave({chunk("fmt ", fmtBody(1, 1, 4, 16)), someData}), "WAV: unsupported sample rate 4 Hz"},
        {"40 Hz float", riffWave({chunk("fmt ", fmtBody(3, 1, 40, 32)), chunk("data", test::floatData({0.5f}))}),
         "WAV: unsupported sample rate 40 Hz"},
        {"7999 Hz", riffWave({chunk("fmt ", fmtBody(1, 1, 7999, 16)), someData}), "WAV: unsupported sample rate 7999 Hz"},
        {"384001 Hz", riffWave({chunk("fmt ", fmtBody(1, 1, 384001, 16)), someData}),
         "WAV: unsupported sample rate 384001 Hz"},
        {"rate with the top bit set", riffWave({chunk("fmt ", fmtBody(1, 1, 0x80000000u, 16)), someData}),
         "WAV: unsupported sample rate 2147483648 Hz"},
        {"chunk size cut off", idWithoutSize, "WAV: unexpected EOF"},
        {"fmt fields cut off", shortFmt, "WAV: unexpected EOF"},
        {"fmt chunk too small", riffWave({chunk("fmt ", Bytes(pcm16.begin(), pcm16.begin() + 14)), someData}), "WAV: unexpected EOF"},
        {"4 bits", riffWave({chunk("fmt ", fmtBody(1, 1, 48000, 4)), someData}), "WAV: bad bit depth"},
        {"8-bit PCM", riffWave({chunk("fmt ", fmtBody(1, 1, 48000, 8)), someData}), unsupported},
        {"20-bit PCM", riffWave({chunk("fmt ", fmtBody(1, 1, 48000, 20)), someData}), unsupported},
        {"32-bit PCM", riffWave({chunk("fmt ", fmtBody(1, 1, 48000, 32)), someData}), unsupported},
        {"16-bit float", riffWave({chunk("fmt ", fmtBody(3, 1, 48000, 16)), someData}), unsupported},
        {"64-bit float", riffWave({chunk("fmt ", fmtBody(3, 1, 48000, 64)), someData}), unsupported},
        {"A-law", riffWave({chunk("fmt ", fmtBody(6, 1, 8000, 8)), someData}), unsupported},
        {"MP3 tag with 16 bits", riffWave({chunk("fmt ", fmtBody(0x55, 1, 48000, 16)), someData}), unsupported},
        {"extensible 64-bit float", riffWave({chunk("fmt ", extensibleFmtBody(3, 1, 48000, 64)), someData}), unsupported},
        {"extensible 32-bit PCM", riffWave({chunk("fmt ", extensibleFmtBody(1, 1, 48000, 32)), someData}), unsupported},
        {"extensible ADPCM", riffWave({chunk("fmt ", extensibleFmtBody(2, 1, 48000, 16)), someData}), unsupported},
        {"float announces 1000 frames, holds 400",
         riffWave({chunk("fmt ", floatFmt), chunk("data", test::floatData(std::vector<float>(800, 0.5f)), 8000)}),
         "WAV: truncated float data"},
        {"44-byte float file announcing 4 GiB",
         riffWave({chunk("fmt ", floatFmt), chunk("data", {}, 0xFFFFFFFF)}), "WAV: truncated float data"},
    };
    test::TempDir dir;
    // Each case overwrites the same path before reading it back.
    for (const Case& c : cases) {
        const auto path = dir / "bad.wav";
        test::writeBytes(path, c.file);
        EXPECT_EQ(readError(path), c.message) << c.name;
    }
    const auto missing = dir / "no such file.wav";
    // The message carries the path as given, spaces included.
    EXPECT_EQ(readError(missing), "WAV: cannot open " + missing.string());
}

// The lowest and highest rates the studio reads are read as they are.
TEST(WavReader, RatesAtTheLimitsAreRead) {
    test::TempDir dir;
    // Both ends of the range are inclusive. 16384 / 32768 gives exactly 0.5.
    for (const std::uint32_t rate : {8000u, 384000u}) {
        const auto path = dir / "edge.wav";
        test::writeBytes(path, riffWave({chunk("fmt ", fmtBody(1, 1, rate, 16)), chunk("data", test::pcm16Data({16384, -16384}))}));
        const AudioBuffer b = readWav(path);
        EXPECT_EQ(b.sampleRate, static_cast<int>(rate));
        EXPECT_EQ(b.frames, 2);
        EXPECT_EQ(b.samples, (std::vector<float>{0.5f, -0.5f}));
    }
}

// An integer data chunk that announces more than the file holds reads the whole frames
// present and allocates nothing beyond them; a 4 GiB announcement in a 44-byte file
// reads as empty instead of allocating gigabytes.
TEST(WavReader, ShortIntegerDataReadsTheFramesPresent) {
    // Unlike float data, short integer data is not an error. Frames are whole frames of present
    // samples, capped by the announcement. For example, 401 stereo 16-bit samples give 200 frames,
    // and 500 samples under a 600-byte announcement give 300.
    struct Case {
        const char* name;
        int bits;
        int channels;
        int samplesPresent;
        std::uint32_t declaredBytes;
        int expectedFrames;
    };
    const std::vector<Case> cases = {
        {"16-bit mono 1000 announced, 400 held", 16, 1, 400, 2000, 400},
        {"24-bit mono 1000 announced, 400 held", 24, 1, 400, 3000, 400},
        {"16-bit stereo, half a frame at the end", 16, 2, 401, 4000, 200},
        {"24-bit 6 channels", 24, 6, 600, 0x10000, 100},
        {"16-bit mono, 4 GiB announced, nothing held", 16, 1, 0, 0xFFFFFFFF, 0},
        {"24-bit stereo, 4 GiB announced", 24, 2, 10, 0xFFFFFFFF, 5},
        {"file longer than the announcement", 16, 1, 500, 600, 300},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        Bytes data;
        for (int k = 0; k < c.samplesPresent; ++k) {
            // Consecutive indices across all channels, so k also indexes b.samples below.
            const std::uint32_t v = static_cast<std::uint32_t>(k * 101 - 3000);
            // For 24 bits, v << 8 makes put16 write a zero byte and then v's low byte, and the
            // push adds v's next byte. This puts the 16-bit value in the upper two bytes.
            test::put16(data, c.bits == 24 ? v << 8 : v);
            if (c.bits == 24) data.push_back(static_cast<unsigned char>(v >> 8));
        }
        // Build by hand: chunk() would pad and would state the real size.
        Bytes file = riffWave({chunk("fmt ", fmtBody(1, static_cast<std::uint32_t>(c.channels), 48000,
                                                     static_cast<std::uint32_t>(c.bits)))});
        test::putTag(file, "data");
        test::put32(file, c.declaredBytes);
        test::append(file, data);
        const auto path = dir / "short.wav";
        test::writeBytes(path, file);

        const AudioBuffer b = readWav(path);
        ASSERT_EQ(b.frames, c.expectedFrames) << c.name;
        // The sample count equals frames * channels, so a partial frame at the end is dropped.
        ASSERT_EQ(b.samples.size(), static_cast<std::size_t>(c.expectedFrames * c.channels)) << c.name;
        for (std::size_t k = 0; k < b.samples.size(); ++k) {
            // The 16-bit value is recomputed from k, wrapping exactly as it did when written.
            const auto v16 = static_cast<std::int16_t>(static_cast<int>(k) * 101 - 3000);
            // 24-bit samples hold the 16-bit value shifted up by one byte.
            const float expected = static_cast<float>(v16) / 32768.0f;
            ASSERT_EQ(b.samples[k], expected) << c.name << ": first differing sample " << k;
        }
    }
}

} // namespace
} // namespace oxa
