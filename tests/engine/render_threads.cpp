// The render's worker pool: every task runs once, threads are joined, and a
// render on several threads is bit-identical to one on the caller's thread
// alone. Labelled "tsan": `make test-tsan` runs it under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "engine/mixer_engine.h"
#include "engine/render_pool.h"

namespace oxa {
namespace {

// Checks a render worker pool and the mixer's multi-threaded render against a single-threaded one.
// The first test drives RenderPool::run over 1 to 8 threads and 0 to 64 tasks, counting each
// index's calls in an atomic so a skipped or doubled task shows as a count other than 1. It then
// checks begin and finish with the caller busy in between, and pools built and destroyed unused.
// The second test renders a seven-track project on one thread as the reference and requires
// renders on 2, 3 and 8 threads to match it exactly, then one block more.
TEST(RenderPool, RunsEveryTaskExactlyOnceForAnyThreadCount) {
    for (int threads : {1, 2, 3, 8}) {
        RenderPool pool(threads);
        EXPECT_EQ(pool.threads(), threads);
        for (int count : {0, 1, 2, 7, 64}) {
            for (int repeat = 0; repeat < 20; ++repeat) {
                // A fresh vector on each repeat, since atomics cannot be copied or reassigned;
                // value-initialised elements start at zero, and count 0 gives an empty vector.
                std::vector<std::atomic<int>> hits(static_cast<std::size_t>(count));
                // Tasks may run on several workers at once, hence fetch_add; the check that
                // follows relies on run returning only after every task has ended.
                pool.run(count, [&](int i) { hits[static_cast<std::size_t>(i)].fetch_add(1); });
                for (int i = 0; i < count; ++i)
                    ASSERT_EQ(hits[static_cast<std::size_t>(i)].load(), 1)
                        << "threads " << threads << " count " << count << " task " << i;
            }
        }
    }
    // begin returns at once; the caller works meanwhile and finish collects.
    for (int threads : {1, 2, 4}) {
        RenderPool pool(threads);
        for (int repeat = 0; repeat < 50; ++repeat) {
            std::vector<std::atomic<int>> hits(9);
            const std::function<void(int)> task = [&](int i) { hits[static_cast<std::size_t>(i)].fetch_add(1); };
            pool.begin(9, task);
            int callerWork = 0;
            // Caller work while the pool runs: the sum of i % 7 for i below 1000 is 142 full
            // cycles of 21 plus 0 to 5 for i 994 to 999, so 2982 + 15 = 2997.
            for (int i = 0; i < 1000; ++i) callerWork += i % 7;
            pool.finish();
            EXPECT_EQ(callerWork, 2997);
            for (const auto& h : hits) ASSERT_EQ(h.load(), 1) << "threads " << threads;
        }
    }
    // Made and destroyed without ever running: the workers still end.
    for (int i = 0; i < 10; ++i) RenderPool idle(4);
    EXPECT_GE(RenderPool::coreCount(), 1);
}

constexpr int kRate = 48000;

// Interleaved tone where channel c plays (1 + c) × hz, so a stereo 220 Hz asset carries 220 Hz
// left and 440 Hz right and the two channels differ.
AudioBuffer tone(double hz, float amplitude, double seconds, int channels) {
    AudioBuffer b;
    b.sampleRate = kRate;
    b.channels = channels;
    b.frames = static_cast<int>(seconds * kRate);
    b.samples.resize(static_cast<std::size_t>(b.frames * channels));
    for (int i = 0; i < b.frames; ++i)
        for (int c = 0; c < channels; ++c)
            b.samples[static_cast<std::size_t>(i * channels + c)] =
                amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * (1 + c) * i / kRate));
    return b;
}

// Seven tracks with different presets, clips, pans and volumes, one muted.
Project busyProject(bool withSolo) {
    const char* presets[] = {"vocal_studio", "hall", "pop", "robot", "wide", "dirty", "bright"};
    Project project;
    for (int t = 0; t < 7; ++t) {
        Track track;
        track.fx = dsp::presetByName(presets[t]);
        track.pan = -0.9f + 0.3f * static_cast<float>(t);
        track.volumeDb = -2.0f * static_cast<float>(t % 3);
        track.mute = t == 4;
        track.solo = withSolo && (t == 1 || t == 5);
        for (int c = 0; c < 2; ++c) {
            Clip clip;
            // Assets rotate by (t + c) % 3, so track 2's second clip uses a0; starts step 0.21 s
            // per track and 0.9 s per clip, so the last clip runs from 2.16 s to 3.06 s.
            clip.assetId = "a" + std::to_string((t + c) % 3);
            clip.timelineStartSec = 0.21 * t + 0.9 * c;
            clip.lengthSec = 0.8 + 0.1 * c;
            clip.sourceOffsetSec = 0.013 * c;
            clip.fadeInSec = 0.02;
            clip.fadeOutSec = 0.05;
            track.clips.push_back(clip);
        }
        project.tracks.push_back(track);
    }
    return project;
}

TEST(MixerEngineRender, SeveralThreadsGiveTheSameBitsAsOne) {
    const AssetTable assets = {{"a0", shareAudio(tone(220.0, 0.5f, 2.0, 2))},
                               {"a1", shareAudio(tone(330.0, 0.6f, 2.0, 1))},
                               {"a2", shareAudio(tone(2500.0, 0.3f, 2.0, 2))}};
    for (bool withSolo : {false, true}) {
        const Project project = busyProject(withSolo);
        for (int blockSize : {100, 256}) {
            MixerEngine single;
            single.setRenderThreads(1);
            single.prepare(project, blockSize);
            AudioBuffer reference;
            const MeterSnapshot referenceMeters = single.render(assets, reference);
            // A silent reference would let every comparison below pass trivially.
            ASSERT_GT(referenceMeters.peak, 0.05f);
            for (int threads : {2, 3, 8}) {
                MixerEngine engine;
                engine.setRenderThreads(threads);
                engine.prepare(project, blockSize);
                AudioBuffer out;
                const MeterSnapshot meters = engine.render(assets, out);
                EXPECT_EQ(meters, referenceMeters) << "threads " << threads << " block " << blockSize;
                ASSERT_EQ(out.samples.size(), reference.samples.size());
                // Exact float equality with no tolerance: a sample that differs only in its last
                // bit fails.
                for (std::size_t i = 0; i < out.samples.size(); ++i)
                    ASSERT_EQ(out.samples[i], reference.samples[i])
                        << "threads " << threads << " block " << blockSize << " solo " << withSolo << " sample " << i;
                EXPECT_EQ(engine.transport.playheadFrames, single.transport.playheadFrames);
                EXPECT_EQ(engine.meterSnapshot(), single.meterSnapshot());
                // The engine goes on exactly like the single-threaded one.
                std::vector<float> a(300), b(300), c(300), d(300);
                // Both engines take one more 300-frame block with no input, to show the
                // multi-threaded render left its engine in the same state.
                engine.processBlock(300, a.data(), b.data(), nullptr, nullptr);
                single.processBlock(300, c.data(), d.data(), nullptr, nullptr);
                EXPECT_EQ(a, c);
                EXPECT_EQ(b, d);
                // The single engine has moved on by that block; preparing and rendering again
                // returns it to its post-render state before the next thread count is compared
                // with it.
                single.prepare(project, blockSize); // back to the state after its render
                single.render(assets, reference);
            }
        }
    }
}

} // namespace
} // namespace oxa
