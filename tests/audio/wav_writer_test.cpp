// writeWavPcm24 / writeWavFloat32: the exact header, the 24-bit conversion rule,
// round trips through readWav, and failures that must not pass as success.

#include "audio/wav_file.h"
#include "wav_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace oxa {
namespace {

using test::Bytes;
using test::le16At;
using test::le32At;

// k % 2000001 − 1000000 runs from −1000000 to 1000000 and repeats after 2000001 samples. Dividing
// by 2^20 gives values within ±0.954 with no rounding.
AudioBuffer staircase(int sampleRate, int channels, int frames) {
    AudioBuffer b;
    b.sampleRate = sampleRate;
    b.channels = channels;
    b.frames = frames;
    b.samples.resize(static_cast<std::size_t>(frames) * channels);
    // Distinct, exactly representable values in -1..1 (multiples of 2^-20).
    for (std::size_t k = 0; k < b.samples.size(); ++k)
        b.samples[k] = static_cast<float>(static_cast<int>(k % 2000001) - 1000000) / 1048576.0f;
    return b;
}

// A successful write returns the text "(no exception)", so a failure that passes as success shows
// up as a mismatch in the text comparison.
std::string writeError(bool isFloat, const std::filesystem::path& path, const AudioBuffer& b) {
    try {
        isFloat ? writeWavFloat32(path, b) : writeWavPcm24(path, b);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no exception)";
}

struct Layout {
    int sampleRate;
    int channels;
    int frames;
};
// The layouts include zero frames, a single frame, odd frame counts and six channels.
const std::vector<Layout> kLayouts = {
    {8000, 1, 0}, {22050, 1, 1}, {44100, 2, 1001}, {48000, 2, 4800}, {96000, 6, 333}, {192000, 1, 7777},
};

TEST(WavWriter, HeaderIsTheCanonical44Bytes) {
    test::TempDir dir;
    for (const bool isFloat : {true, false}) {
        for (const Layout& l : kLayouts) {
            const auto path = dir / "h.wav";
            // Each pass writes to the same path, replacing the previous file.
            isFloat ? writeWavFloat32(path, staircase(l.sampleRate, l.channels, l.frames))
                    : writeWavPcm24(path, staircase(l.sampleRate, l.channels, l.frames));
            const Bytes b = test::readBytes(path);
            const std::uint32_t bytesPerSample = isFloat ? 4 : 3;
            const std::uint32_t blockAlign = static_cast<std::uint32_t>(l.channels) * bytesPerSample;
            const std::uint32_t dataBytes = blockAlign * static_cast<std::uint32_t>(l.frames);
            SCOPED_TRACE(testing::Message() << (isFloat ? "float " : "pcm24 ") << l.sampleRate << " Hz, "
                                            << l.channels << " ch, " << l.frames << " frames");
            // For 44100 Hz, 2 channels, 1001 frames in PCM24: blockAlign is 6, data is 6006 bytes,
            // the file is 6050 bytes and the RIFF size is 6042.
            ASSERT_EQ(b.size(), 44u + dataBytes);
            EXPECT_EQ(std::memcmp(&b[0], "RIFF", 4), 0);
            EXPECT_EQ(le32At(b, 4), 36u + dataBytes);
            EXPECT_EQ(std::memcmp(&b[8], "WAVEfmt ", 8), 0);
            // A fmt size of 16 means the plain layout with no extension.
            EXPECT_EQ(le32At(b, 16), 16u);
            // The format tag is 3 for IEEE float and 1 for integer PCM.
            EXPECT_EQ(le16At(b, 20), isFloat ? 3u : 1u);
            EXPECT_EQ(le16At(b, 22), static_cast<std::uint32_t>(l.channels));
            EXPECT_EQ(le32At(b, 24), static_cast<std::uint32_t>(l.sampleRate));
            EXPECT_EQ(le32At(b, 28), static_cast<std::uint32_t>(l.sampleRate) * blockAlign);
            EXPECT_EQ(le16At(b, 32), blockAlign);
            EXPECT_EQ(le16At(b, 34), bytesPerSample * 8);
            EXPECT_EQ(std::memcmp(&b[36], "data", 4), 0);
            EXPECT_EQ(le32At(b, 40), dataBytes);
        }
    }
}

TEST(WavWriter, Pcm24ConversionIsSymmetricAndRoundsToEven) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float in;
        std::int32_t out;
    };
    // The scale is 8388607, so +1 and −1 map symmetrically and −8388608 is never produced. Values
    // beyond ±1, and infinities, are clamped, NaN becomes 0, and halves round to even: 0.5 ×
    // 8388607 = 4194303.5 becomes 4194304.
    const std::vector<Case> cases = {
        {1.5f, 8388607},   {1.0f, 8388607},     {0.5f, 4194304}, // 4194303.5 -> even
        {-1.0f, -8388607}, {-2.0f, -8388607},   {0.0f, 0},       {-0.5f, -4194304},
        {inf, 8388607},    {-inf, -8388607},    {nan, 0},        {1.0f / 8388607.0f, 1},
        {0.25f, 2097152},  // 2097151.75
        {-1e-9f, 0},
    };
    AudioBuffer b;
    b.channels = 1;
    b.frames = static_cast<int>(cases.size());
    for (const Case& c : cases) b.samples.push_back(c.in);
    test::TempDir dir;
    writeWavPcm24(dir / "p.wav", b);
    const Bytes bytes = test::readBytes(dir / "p.wav");
    ASSERT_EQ(bytes.size(), 44 + 3 * cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(test::s24At(bytes, 44 + 3 * i), cases[i].out) << "input " << cases[i].in;
}

TEST(WavWriter, FloatRoundTripIsExact) {
    test::TempDir dir;
    for (const Layout& l : kLayouts) {
        AudioBuffer in = staircase(l.sampleRate, l.channels, l.frames);
        // Infinity and NaN are placed at the two ends to show the float path stores any bit
        // pattern. memcmp compares bits, so NaN matches even though it never compares equal with
        // ==.
        if (!in.samples.empty()) {
            in.samples[0] = std::numeric_limits<float>::infinity();
            in.samples.back() = std::numeric_limits<float>::quiet_NaN();
        }
        writeWavFloat32(dir / "f.wav", in);
        const AudioBuffer out = readWav(dir / "f.wav");
        EXPECT_EQ(out.sampleRate, in.sampleRate);
        EXPECT_EQ(out.channels, in.channels);
        ASSERT_EQ(out.frames, in.frames);
        ASSERT_EQ(out.samples.size(), in.samples.size());
        // memcmp must not be given the null data() of empty vectors, even for 0 bytes.
        if (!in.samples.empty()) {
            EXPECT_EQ(std::memcmp(out.samples.data(), in.samples.data(), in.samples.size() * sizeof(float)), 0)
                << l.channels << " ch, " << l.frames << " frames";
        }
    }
}

TEST(WavWriter, Pcm24RoundTripIsWithinOneStep) {
    test::TempDir dir;
    for (const Layout& l : kLayouts) {
        const AudioBuffer in = staircase(l.sampleRate, l.channels, l.frames);
        writeWavPcm24(dir / "p.wav", in);
        const AudioBuffer out = readWav(dir / "p.wav");
        EXPECT_EQ(out.sampleRate, in.sampleRate);
        EXPECT_EQ(out.channels, in.channels);
        ASSERT_EQ(out.frames, in.frames);
        float worst = 0.0f;
        for (std::size_t k = 0; k < in.samples.size(); ++k)
            worst = std::max(worst, std::fabs(out.samples[k] - in.samples[k]));
        // Written with 8388607 steps, read with 8388608: at most a little over one step.
        EXPECT_LE(worst, 1.5f / 8388608.0f) << l.channels << " ch, " << l.frames << " frames";
    }
}

TEST(WavWriter, FailuresThrowCannotWrite) {
    test::TempDir dir;
    // One second of stereo audio, large enough that writing to /dev/full fails after the header.
    const AudioBuffer good = staircase(48000, 2, 48000);
    AudioBuffer noChannels = good;
    noChannels.channels = 0;
    AudioBuffer noRate = good;
    noRate.sampleRate = 0;
    struct Case {
        const char* name;
        std::filesystem::path path;
        const AudioBuffer* buffer;
    };
    std::vector<Case> cases = {
        {"folder missing", dir / "gone" / "x.wav", &good},
        {"path is a folder", dir.path(), &good},
        {"zero channels", dir / "c.wav", &noChannels},
        {"zero rate", dir / "r.wav", &noRate},
    };
    // Writes to /dev/full fail with "no space left", like a full disk.
    if (std::filesystem::exists("/dev/full")) cases.push_back({"disk full", "/dev/full", &good});
    for (const Case& c : cases) {
        for (const bool isFloat : {true, false}) {
            // Every failure, whether from the path, the buffer or the device, must give the same
            // message with the path in it.
            EXPECT_EQ(writeError(isFloat, c.path, *c.buffer), "WAV: cannot write " + c.path.string())
                << c.name << (isFloat ? " (float)" : " (pcm24)");
        }
    }
}

// A buffer whose vector is shorter than frames * channels must not be read past its end;
// the header then states what was written.
TEST(WavWriter, ShortSampleVectorWritesWhatItHolds) {
    // The vector holds 100 frames while the buffer claims 150. The file must declare the 100 that
    // exist.
    AudioBuffer b = staircase(48000, 2, 100);
    b.frames = 150;
    test::TempDir dir;
    writeWavFloat32(dir / "s.wav", b);
    const AudioBuffer out = readWav(dir / "s.wav");
    EXPECT_EQ(out.frames, 100);
}

} // namespace
} // namespace oxa
