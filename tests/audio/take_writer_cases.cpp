// BackgroundWavWriter: the take's file holds exactly the samples that fitted, in
// order, whatever the block size; full rings, full disks and the size limit are
// reported; the header is refreshed while recording.

#include "audio/background_wav_writer.h"
#include "audio/wav_file.h"
#include "support/file_faults.h"
#include "support/wait_until.h"
#include "wav_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace oxa {
namespace {

// Sample k is k (exact in float below 2^24), so offsets and losses show as wrong integers.
std::vector<float> staircase(std::size_t count, std::size_t first = 0) {
    std::vector<float> v(count);
    for (std::size_t k = 0; k < count; ++k) v[k] = static_cast<float>(first + k);
    return v;
}

// Pushes everything in blocks, retrying the part that did not fit.
void pushAll(BackgroundWavWriter& w, const std::vector<float>& samples, std::size_t block) {
    std::size_t done = 0;
    while (done < samples.size()) {
        const std::size_t n = std::min(block, samples.size() - done);
        const std::uint64_t left = w.pushInterleaved(samples.data() + done, n);
        done += n - static_cast<std::size_t>(left);
        if (left > 0) std::this_thread::yield();
    }
}

void expectFileHolds(const std::filesystem::path& path, const std::vector<float>& expected, int channels) {
    const AudioBuffer b = readWav(path);
    EXPECT_EQ(b.channels, channels);
    ASSERT_EQ(b.samples.size(), expected.size()) << path;
    for (std::size_t k = 0; k < expected.size(); ++k)
        ASSERT_EQ(b.samples[k], expected[k]) << "first differing sample " << k << " of " << path;
    const test::Bytes bytes = test::readBytes(path);
    EXPECT_EQ(bytes.size(), 44 + test::le32At(bytes, 40));
    EXPECT_EQ(test::le32At(bytes, 4), 36 + test::le32At(bytes, 40));
}

TEST(BackgroundWavWriter, FileHoldsEverySamplePushedInOrder) {
    test::TempDir dir;
    for (const int channels : {1, 2}) {
        for (const std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{128}, std::size_t{1000}, std::size_t{5000}}) {
            const auto path = dir / "take.wav";
            BackgroundWavWriter w;
            ASSERT_TRUE(w.start(path, 48000, channels));
            EXPECT_TRUE(w.isRecording());
            const std::vector<float> samples = staircase(100000);
            pushAll(w, samples, block);
            w.stop();
            EXPECT_FALSE(w.isRecording());
            EXPECT_FALSE(w.writeFailed());
            EXPECT_FALSE(w.limitReached());
            SCOPED_TRACE(testing::Message() << channels << " ch, block " << block);
            expectFileHolds(path, samples, channels);
        }
    }
}

TEST(BackgroundWavWriter, FullRingDropsTheSurplusAndCountsIt) {
    test::TempDir dir;
    struct Case {
        int channels;
        std::uint64_t expectedLeft; // the ring holds 65535 samples; stereo takes whole frames
    };
    for (const Case c : {Case{1, 4465}, Case{2, 4466}}) {
        BackgroundWavWriter w;
        const auto path = dir / "full.wav";
        ASSERT_TRUE(w.start(path, 48000, c.channels));
        const std::vector<float> samples = staircase(70000);
        EXPECT_EQ(w.pushInterleaved(samples.data(), samples.size()), c.expectedLeft);
        EXPECT_EQ(w.droppedSamples(), c.expectedLeft);
        w.stop();
        EXPECT_EQ(w.droppedSamples(), c.expectedLeft);
        expectFileHolds(path, staircase(70000 - c.expectedLeft), c.channels);
        // The count belongs to one take.
        ASSERT_TRUE(w.start(path, 48000, c.channels));
        EXPECT_EQ(w.droppedSamples(), 0u);
        w.stop();
    }
}

// A frame is never split: a block of 2047 stereo samples then one more sample gives
// 1024 intact frames, and the channels never swap.
TEST(BackgroundWavWriter, PartFramesWaitForTheirOtherHalf) {
    test::TempDir dir;
    const auto path = dir / "stereo.wav";
    // A ring of 2047 samples: the 2047 fill it, so the last sample fits only once
    // the worker has taken the whole frames and left the odd sample behind.
    BackgroundWavWriter w(2048);
    ASSERT_TRUE(w.start(path, 48000, 2));
    const std::vector<float> samples = staircase(2048);
    EXPECT_EQ(w.pushInterleaved(samples.data(), 2047), 0u);
    EXPECT_EQ(w.pushInterleaved(samples.data() + 2047, 1), 1u); // full until the worker drains it
    std::uint64_t refusedTries = 1;
    ASSERT_TRUE(test::waitUntil([&] {
        if (w.pushInterleaved(samples.data() + 2047, 1) == 0) return true;
        ++refusedTries;
        return false;
    })) << "the worker never took the whole frames";
    EXPECT_EQ(w.droppedSamples(), refusedTries); // the tries before the drain, one sample each
    w.stop();
    expectFileHolds(path, samples, 2);

    // At the end of a take a trailing part-frame is all that is lost.
    ASSERT_TRUE(w.start(path, 48000, 2));
    EXPECT_EQ(w.pushInterleaved(samples.data(), 2047), 0u);
    w.stop();
    expectFileHolds(path, staircase(2046), 2);
}

TEST(BackgroundWavWriter, StartAndStopAreSafeInEveryState) {
    test::TempDir dir;
    BackgroundWavWriter w;
    w.stop(); // never started
    w.stop();
    const std::vector<float> samples = staircase(1000);
    // Nothing is queued while idle, and nothing counts as dropped.
    EXPECT_EQ(w.pushInterleaved(samples.data(), 1000), 1000u);
    EXPECT_EQ(w.droppedSamples(), 0u);

    EXPECT_FALSE(w.start(dir / "missing" / "take.wav", 48000, 1));
    EXPECT_FALSE(w.isRecording());
    w.stop();

    // Starting while a take runs completes the first file, then records the second.
    ASSERT_TRUE(w.start(dir / "one.wav", 48000, 1));
    pushAll(w, staircase(5000), 128);
    ASSERT_TRUE(w.start(dir / "two.wav", 44100, 0)); // 0 channels count as 1
    pushAll(w, staircase(3000, 5000), 128);
    w.stop();
    w.stop();
    expectFileHolds(dir / "one.wav", staircase(5000), 1);
    expectFileHolds(dir / "two.wav", staircase(3000, 5000), 1);
    EXPECT_EQ(readWav(dir / "two.wav").sampleRate, 44100);
}

// While recording, the header is rewritten after every second of audio, so the file
// on disk is a valid WAV of everything but the last second; the final sizes are exact.
TEST(BackgroundWavWriter, HeaderIsRefreshedWhileRecording) {
    test::TempDir dir;
    for (const int sampleRate : {8000, 16000}) {
        const auto path = dir / "live.wav";
        BackgroundWavWriter w;
        ASSERT_TRUE(w.start(path, sampleRate, 1));
        const std::size_t pushed = static_cast<std::size_t>(sampleRate) * 5 / 2; // 2.5 s
        const std::vector<float> samples = staircase(pushed);
        pushAll(w, samples, 128);

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        AudioBuffer onDisk;
        while (std::chrono::steady_clock::now() < deadline) {
            onDisk = readWav(path);
            if (onDisk.frames >= 2 * sampleRate) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(w.isRecording());
        ASSERT_GE(onDisk.frames, 2 * sampleRate) << "header not refreshed at " << sampleRate << " Hz";
        ASSERT_LE(static_cast<std::size_t>(onDisk.frames), pushed);
        for (int k = 0; k < onDisk.frames; ++k) ASSERT_EQ(onDisk.samples[static_cast<std::size_t>(k)], samples[static_cast<std::size_t>(k)]) << k;

        w.stop();
        expectFileHolds(path, samples, 1);
    }
}

TEST(BackgroundWavWriter, StopsAtTheSizeLimitAndSaysSo) {
    test::TempDir dir;
    const auto path = dir / "limit.wav";
    BackgroundWavWriter w;
    w.setMaxDataBytes(4000); // 1000 mono float frames
    ASSERT_TRUE(w.start(path, 48000, 1));
    pushAll(w, staircase(3000), 128);
    w.stop();
    EXPECT_TRUE(w.limitReached());
    EXPECT_FALSE(w.writeFailed());
    expectFileHolds(path, staircase(1000), 1);

    ASSERT_TRUE(w.start(path, 48000, 1)); // the flag belongs to one take
    EXPECT_FALSE(w.limitReached());
    w.stop();
}

TEST(BackgroundWavWriter, FullDiskIsRemembered) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    BackgroundWavWriter w;
    ASSERT_TRUE(w.start("/dev/full", 48000, 1));
    pushAll(w, staircase(200000), 128); // the worker keeps draining after the failure
    w.stop();
    EXPECT_TRUE(w.writeFailed());

    test::TempDir dir;
    ASSERT_TRUE(w.start(dir / "fine.wav", 48000, 1));
    EXPECT_FALSE(w.writeFailed());
    w.stop();
    EXPECT_FALSE(w.writeFailed());
}

// A disk that fills up in the middle of a take: the writer says so, and the file
// keeps every sample that reached the disk, in order, under a header that states
// exactly them.
TEST(BackgroundWavWriter, FullDiskMidTakeKeepsWhatWasWritten) {
    test::TempDir dir;
    const auto path = dir / "take.wav";
    const std::vector<float> samples = staircase(96000);
    constexpr std::uint64_t kSpace = 44 + 4 * 50001; // room for 50001 samples
    BackgroundWavWriter w;
    {
        test::FileFaults faults;
        faults.diskFullAfter(kSpace);
        ASSERT_TRUE(w.start(path, 48000, 1));
        pushAll(w, samples, 128);
        w.stop();
    }
    EXPECT_TRUE(w.writeFailed());
    expectFileHolds(path, std::vector<float>(samples.begin(), samples.begin() + 50001), 1);
}

} // namespace
} // namespace oxa
