// StreamingWavWriter: header sizes at close, block size independence, header refresh
// while writing, the data limit, and failures reported through its results.

#include "audio/streaming_wav_writer.h"
#include "audio/wav_file.h"
#include "wav_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace oxa {
namespace {

using test::Bytes;
using test::le32At;

// Values step by 1/4096 from −0.5 and repeat every 4096 samples, so they stay inside [−0.5, 0.5)
// and neighbouring samples differ; an offset or a lost block then shows up as wrong bytes.
std::vector<float> staircase(std::size_t count) {
    std::vector<float> v(count);
    for (std::size_t k = 0; k < count; ++k) v[k] = static_cast<float>(k % 4096) / 4096.0f - 0.5f;
    return v;
}

TEST(StreamingWavWriter, CloseWritesTheExactSizes) {
    test::TempDir dir;
    StreamingWavWriter w;
    ASSERT_TRUE(w.open(dir / "a.wav", 48000, 2, true));
    const std::vector<float> s = staircase(200);
    // 100 stereo frames take the first 200 samples; as 4-byte floats that is 800 data bytes.
    EXPECT_TRUE(w.writeInterleaved(s.data(), 100));
    EXPECT_EQ(w.framesWritten(), 100u);
    EXPECT_TRUE(w.close());
    const Bytes a = test::readBytes(dir / "a.wav");
    // 44 header bytes plus 800 data bytes; offset 4 holds the RIFF size, which is the file size
    // less 8 (836), and offset 40 holds the data size.
    ASSERT_EQ(a.size(), 44u + 800u);
    EXPECT_EQ(le32At(a, 4), 836u);
    EXPECT_EQ(le32At(a, 40), 800u);

    // The same writer is reused after close for a second file; a take with no frames still closes
    // to a full 44-byte header that readWav accepts as 0 frames at the rate it was opened with.
    ASSERT_TRUE(w.open(dir / "empty.wav", 44100, 1, false));
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(w.close()); // twice is harmless
    const Bytes e = test::readBytes(dir / "empty.wav");
    ASSERT_EQ(e.size(), 44u);
    EXPECT_EQ(le32At(e, 4), 36u);
    EXPECT_EQ(le32At(e, 40), 0u);
    const AudioBuffer read = readWav(dir / "empty.wav");
    EXPECT_EQ(read.frames, 0);
    EXPECT_EQ(read.sampleRate, 44100);
}

// Streaming in any block size gives the same bytes as the whole-buffer writers.
TEST(StreamingWavWriter, BlockSizeDoesNotMatter) {
    test::TempDir dir;
    const int frames = 5000;
    for (const bool isFloat : {true, false}) {
        for (const int channels : {1, 2, 3}) {
            AudioBuffer whole;
            whole.sampleRate = 44100;
            whole.channels = channels;
            whole.frames = frames;
            whole.samples = staircase(static_cast<std::size_t>(frames) * channels);
            // The whole-buffer writer's output for the same samples is the reference, so the
            // headers and the sample encoding must match byte for byte.
            isFloat ? writeWavFloat32(dir / "whole.wav", whole) : writeWavPcm24(dir / "whole.wav", whole);
            const Bytes expected = test::readBytes(dir / "whole.wav");
            for (const int block : {1, 7, 128, 4096, frames}) {
                StreamingWavWriter w;
                ASSERT_TRUE(w.open(dir / "s.wav", 44100, channels, isFloat));
                // min trims the last block: with block 7, 5000 frames are 714 full blocks and a
                // final block of 2. The pointer advances by frames times channels.
                for (int done = 0; done < frames; done += block) {
                    const int n = std::min(block, frames - done);
                    ASSERT_TRUE(w.writeInterleaved(whole.samples.data() + static_cast<std::size_t>(done) * channels, n));
                }
                ASSERT_TRUE(w.close());
                EXPECT_TRUE(test::readBytes(dir / "s.wav") == expected)
                    << (isFloat ? "float" : "pcm24") << ", " << channels << " ch, block " << block;
            }
        }
    }
}

TEST(StreamingWavWriter, RefusesWhatItCannotWrite) {
    test::TempDir dir;
    StreamingWavWriter w;
    const std::vector<float> s = staircase(16);
    EXPECT_FALSE(w.writeInterleaved(s.data(), 4)); // nothing open
    // The parent directory does not exist, so the open fails and leaves the writer closed.
    EXPECT_FALSE(w.open(dir / "missing" / "x.wav", 48000, 1, true));
    EXPECT_FALSE(w.isOpen());
    EXPECT_FALSE(w.open(dir / "c.wav", 48000, 0, true));
    EXPECT_FALSE(w.open(dir / "r.wav", 0, 1, true));
    // 70000 channels exceed what the 16-bit channel count of a WAV fmt chunk can hold.
    EXPECT_FALSE(w.open(dir / "c.wav", 48000, 70000, true));
    ASSERT_TRUE(w.open(dir / "ok.wav", 48000, 1, true));
    // Zero and negative frame counts are refused even while a file is open.
    EXPECT_FALSE(w.writeInterleaved(s.data(), 0));
    EXPECT_FALSE(w.writeInterleaved(s.data(), -3));
    EXPECT_TRUE(w.close());
}

// The destructor completes a file its owner forgot to close.
TEST(StreamingWavWriter, DestructorCompletesTheFile) {
    test::TempDir dir;
    const std::vector<float> s = staircase(300);
    {
        StreamingWavWriter w;
        // Three channels of 24-bit PCM: 100 frames use 300 samples. The writer is destroyed at the
        // closing brace without a call to close.
        ASSERT_TRUE(w.open(dir / "d.wav", 48000, 3, false));
        ASSERT_TRUE(w.writeInterleaved(s.data(), 100));
    }
    EXPECT_EQ(readWav(dir / "d.wav").frames, 100);
}

// While a take is written, refreshHeader makes the file on disk a valid WAV of what was
// written so far, and writing continues at the end.
TEST(StreamingWavWriter, RefreshedHeaderDescribesTheFileSoFar) {
    test::TempDir dir;
    for (const bool isFloat : {true, false}) {
        const auto path = dir / "r.wav";
        const std::vector<float> s = staircase(3000);
        StreamingWavWriter w;
        ASSERT_TRUE(w.open(path, 32000, 2, isFloat));
        ASSERT_TRUE(w.writeInterleaved(s.data(), 1000));
        ASSERT_TRUE(w.refreshHeader());
        const AudioBuffer mid = readWav(path); // the file is still open for writing
        EXPECT_EQ(mid.frames, 1000);
        // 1000 stereo frames at 4 bytes (float) or 3 bytes (PCM) per sample give 8000 or 6000 data
        // bytes after the header, so the refresh pushed the samples to disk as well as the header.
        EXPECT_EQ(test::readBytes(path).size(), 44u + 1000u * 2 * (isFloat ? 4 : 3));
        // Sample 2000 starts frame 1000 of the stereo staircase, so the finished file should hold
        // samples 0 to 2999 in one run, which the loop below checks.
        ASSERT_TRUE(w.writeInterleaved(s.data() + 2000, 500));
        ASSERT_TRUE(w.close());
        const AudioBuffer done = readWav(path);
        ASSERT_EQ(done.frames, 1500);
        for (std::size_t k = 0; k < 3000; ++k) {
            ASSERT_NEAR(done.samples[k], s[k], 1e-6f) << (isFloat ? "float" : "pcm24") << " sample " << k;
        }
    }
}

// At the data limit the writer keeps the frames that fit, reports it and never states
// more than it wrote (the real limit is what 32-bit header sizes can hold).
TEST(StreamingWavWriter, StopsAtTheDataLimit) {
    struct Case {
        bool isFloat;
        int channels;
        std::uint64_t maxBytes;
        int expectedFrames;
    };
    // The frames kept are the limit divided by the frame size, rounded down: 1000/4 = 250 mono
    // float frames, 1000/6 = 166 stereo PCM24 frames (996 bytes), and 7 bytes hold no 8-byte
    // stereo float frame.
    const std::vector<Case> cases = {{true, 1, 1000, 250}, {false, 2, 1000, 166}, {true, 2, 7, 0}};
    test::TempDir dir;
    const std::vector<float> s = staircase(2000);
    for (const Case& c : cases) {
        const auto path = dir / "limit.wav";
        StreamingWavWriter w;
        w.setMaxDataBytes(c.maxBytes);
        ASSERT_TRUE(w.open(path, 48000, c.channels, c.isFloat));
        bool ok = true;
        int blocks = 0;
        // Blocks of 7 frames never land exactly on the limit (250 = 35×7 + 5), so the last
        // accepted block is cut short and returns false. The 100-block cap ends the loop if the
        // limit is never reached.
        while (ok && blocks < 100) {
            ok = w.writeInterleaved(s.data(), 7);
            ++blocks;
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(w.limitReached());
        EXPECT_FALSE(w.failed());
        EXPECT_EQ(w.framesWritten(), static_cast<std::uint64_t>(c.expectedFrames));
        EXPECT_FALSE(w.writeInterleaved(s.data(), 1));
        EXPECT_TRUE(w.close());
        const AudioBuffer b = readWav(path);
        EXPECT_EQ(b.frames, c.expectedFrames) << c.maxBytes << " bytes, " << c.channels << " ch";
        const Bytes bytes = test::readBytes(path);
        // The file ends right after the stated data, so the part of the limit too small for a
        // whole frame is never written.
        EXPECT_EQ(bytes.size(), 44u + le32At(bytes, 40));
    }
}

TEST(StreamingWavWriter, FullDiskIsReported) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    for (const bool isFloat : {true, false}) {
        StreamingWavWriter w;
        // /dev/full accepts the open but fails writes for lack of space, so the error may show up
        // in a write or only at close.
        ASSERT_TRUE(w.open("/dev/full", 48000, 2, isFloat));
        const std::vector<float> s = staircase(2 * 48000);
        bool ok = true;
        // The call comes before && ok, so every write is still tried after one has failed; ok ends
        // false if any step failed.
        for (int i = 0; i < 4; ++i) ok = w.writeInterleaved(s.data(), 48000) && ok;
        ok = w.close() && ok;
        EXPECT_FALSE(ok) << (isFloat ? "float" : "pcm24");
        EXPECT_TRUE(w.failed());
    }
}

} // namespace
} // namespace oxa
