// One producer thread plays the audio device: it pushes minutes of audio in 128-frame
// blocks while the worker drains the ring. PushRecord under ThreadSanitizer by
// `make test-tsan`. Every sample that fitted must be in the file, in order, and the
// push must never allocate (this executable counts every operator new).

#include "audio/background_wav_writer.h"
#include "audio/wav_file.h"
#include "support/allocation_counter.h"
#include "wav_test_support.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace oxa {
namespace {

constexpr int kSampleRate = 48000;
constexpr std::size_t kBlockFrames = 128; // a typical device period

// Frame f carries f on the left and -f - 0.5 on the right (exact below 2^22).
float stressValue(std::size_t frame, int channel) {
    const auto f = static_cast<float>(frame % 4194304);
    return channel == 0 ? f : -f - 0.5f;
}

struct PushRecord {
    std::vector<float> accepted; // what the producer got into the ring, in order
    std::uint64_t dropped = 0;
};

// The producer thread: pushes `seconds` of audio. With retry it resends what did not
// fit (nothing is lost); without, it records what the ring took from every block.
PushRecord produce(BackgroundWavWriter& w, int channels, int seconds, bool retry) {
    PushRecord run; // `dropped` counts only what was given up (without retry)
    const std::size_t totalFrames = static_cast<std::size_t>(kSampleRate) * seconds;
    run.accepted.reserve(totalFrames * channels);
    std::thread producer([&] {
        std::vector<float> block(kBlockFrames * channels);
        for (std::size_t first = 0; first < totalFrames; first += kBlockFrames) {
            const std::size_t frames = std::min(kBlockFrames, totalFrames - first);
            for (std::size_t i = 0; i < frames; ++i)
                for (int c = 0; c < channels; ++c) block[i * channels + c] = stressValue(first + i, c);
            const std::size_t count = frames * channels;
            std::size_t done = 0;
            while (done < count) {
                std::uint64_t left = 0;
                {
                    test::CountAllocations counting;
                    left = w.pushInterleaved(block.data() + done, count - done);
                }
                const std::size_t taken = count - done - static_cast<std::size_t>(left);
                run.accepted.insert(run.accepted.end(), block.begin() + static_cast<std::ptrdiff_t>(done),
                                    block.begin() + static_cast<std::ptrdiff_t>(done + taken));
                done += taken;
                if (left == 0) break;
                if (!retry) {
                    run.dropped += left;
                    break;
                }
                std::this_thread::yield();
            }
            if (!retry) std::this_thread::yield(); // roughly one block per scheduling slot
        }
    });
    producer.join();
    return run;
}

void checkTake(const std::filesystem::path& path, const PushRecord& run, int channels) {
    const AudioBuffer b = readWav(path);
    EXPECT_EQ(b.channels, channels);
    EXPECT_EQ(b.sampleRate, kSampleRate);
    ASSERT_EQ(b.samples.size(), run.accepted.size());
    for (std::size_t k = 0; k < run.accepted.size(); ++k)
        ASSERT_EQ(b.samples[k], run.accepted[k]) << "first differing sample " << k;
}

TEST(TakeWriterStress, MinutesOfDeviceBlocksArriveComplete) {
    struct Case {
        int channels;
        int seconds;
    };
    test::TempDir dir;
    for (const Case c : {Case{1, 300}, Case{2, 120}}) {
        const auto path = dir / "stress.wav";
        BackgroundWavWriter w;
        test::gAllocationCounts.reset();
        ASSERT_TRUE(w.start(path, kSampleRate, c.channels));
        const PushRecord run = produce(w, c.channels, c.seconds, true);
        w.stop();
        SCOPED_TRACE(testing::Message() << c.channels << " ch, " << c.seconds << " s");
        EXPECT_EQ(test::gAllocationCounts.allocations.load(), 0) << "pushInterleaved allocated";
        EXPECT_FALSE(w.writeFailed());
        EXPECT_EQ(run.accepted.size(), static_cast<std::size_t>(kSampleRate) * c.seconds * c.channels);
        checkTake(path, run, c.channels);
    }
}

// Without retrying, a producer faster than the disk loses samples; the file still holds
// exactly what the ring took, in order, with whole frames, and the loss is counted.
TEST(TakeWriterStress, DroppedSamplesAreCountedAndTheRestIsIntact) {
    test::TempDir dir;
    const auto path = dir / "drops.wav";
    BackgroundWavWriter w;
    test::gAllocationCounts.reset();
    ASSERT_TRUE(w.start(path, kSampleRate, 2));
    const PushRecord run = produce(w, 2, 120, false);
    w.stop();
    EXPECT_EQ(test::gAllocationCounts.allocations.load(), 0) << "pushInterleaved allocated";
    EXPECT_EQ(w.droppedSamples(), run.dropped);
    EXPECT_EQ(run.accepted.size() + run.dropped, static_cast<std::size_t>(kSampleRate) * 120 * 2);
    EXPECT_EQ(run.accepted.size() % 2, 0u);
    checkTake(path, run, 2);
}

} // namespace
} // namespace oxa
