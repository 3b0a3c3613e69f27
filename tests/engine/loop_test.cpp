// The loop: playback wraps from the loop's end to its start sample-exactly,
// however the device cuts its blocks.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/mixer_engine.h"

namespace oxa {
namespace {

constexpr int kRate = 48000;

// Two seconds of stereo noise: any frame out of place shows.
AudioBuffer noise() {
    AudioBuffer b;
    b.sampleRate = kRate;
    b.channels = 2;
    b.frames = 2 * kRate;
    b.samples.resize(static_cast<std::size_t>(b.frames) * 2);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-0.3f, 0.3f);
    for (float& s : b.samples) s = value(random);
    return b;
}

Clip clipOf(double startSec, double offsetSec, double lengthSec) {
    Clip c;
    c.id = makeId("clip");
    c.assetId = "noise";
    c.timelineStartSec = startSec;
    c.sourceOffsetSec = offsetSec;
    c.lengthSec = lengthSec;
    return c;
}

Project oneTrack(std::vector<Clip> clips) {
    Project project;
    Track track;
    track.id = "trk_music";
    track.type = TrackType::Music;
    track.fx = dsp::presetByName("dry");
    track.clips = std::move(clips);
    project.tracks.push_back(track);
    return project;
}

std::vector<float> play(const Project& project, const AssetTable& assets, std::int64_t fromFrame, int frames,
                        int callFrames) {
    MixerEngine engine;
    engine.prepare(project, 256);
    engine.setAssets(assets);
    engine.transport.playing = true;
    engine.transport.playheadFrames = fromFrame;
    std::vector<float> left(static_cast<std::size_t>(frames)), right(left.size()), out;
    for (int done = 0; done < frames;) {
        const int n = std::min(callFrames, frames - done);
        engine.processBlock(n, left.data() + done, right.data() + done, nullptr, nullptr);
        done += n;
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        out.push_back(left[i]);
        out.push_back(right[i]);
    }
    return out;
}

// The loop [0.25 s, 0.75 s) played ten times from its start is, sample for
// sample, the timeline that holds the range ten times one after the other
// (the master chain, limiter included, sees the same stream in both), for
// device blocks that meet the wrap anywhere in them.
TEST(Loop, TenWrapsEqualTheRangeRepeatedTenTimes) {
    const AssetTable assets{{"noise", shareAudio(noise())}};
    Project looped = oneTrack({clipOf(0.0, 0.0, 2.0)});
    looped.loopStartSec = 0.25;
    looped.loopEndSec = 0.75;
    looped.loopOn = true;
    std::vector<Clip> copies;
    for (int k = 0; k < 10; ++k) copies.push_back(clipOf(0.5 * k, 0.25, 0.5));
    const Project repeated = oneTrack(copies);

    constexpr int kLoopFrames = kRate / 2;
    const std::vector<float> expected = play(repeated, assets, 0, 10 * kLoopFrames, 256);
    for (const int callFrames : {256, 100, 333, 1024, 4096}) {
        SCOPED_TRACE("device blocks of " + std::to_string(callFrames));
        const std::vector<float> got = play(looped, assets, kRate / 4, 10 * kLoopFrames, callFrames);
        ASSERT_EQ(got.size(), expected.size());
        std::size_t firstDifference = got.size();
        for (std::size_t i = 0; i < got.size() && firstDifference == got.size(); ++i)
            if (got[i] != expected[i]) firstDifference = i;
        EXPECT_EQ(firstDifference, got.size()) << "first differing frame " << firstDifference / 2;
    }
}

// Where the playhead goes after one second of playing, for playheads before,
// inside and past the loop, the loop on and off, and ranges the engine does
// not loop.
TEST(Loop, ThePlayheadWrapsOnlyWhenItReachesTheEndFromBefore) {
    struct Case {
        const char* name;
        double startSec, endSec;
        bool on;
        std::int64_t fromFrame, expectedFrame;
    };
    const Case cases[] = {
        {"inside: two wraps", 1.0, 1.4, true, 48000, 48000 + 48000 - 2 * 19200},
        {"before: into the loop, two passes, back at its start", 1.0, 1.4, true, 38400, 48000},
        {"past the end plays on", 1.0, 1.4, true, 72000, 120000},
        {"off", 1.0, 1.4, false, 48000, 96000},
        {"too short", 1.0, 1.05, true, 48000, 96000},
        {"starts before 0", -1.0, 1.4, true, 48000, 96000},
    };
    for (const Case& c : cases) {
        Project project = oneTrack({clipOf(0.0, 0.0, 2.0)});
        project.loopStartSec = c.startSec;
        project.loopEndSec = c.endSec;
        project.loopOn = c.on;
        MixerEngine engine;
        engine.prepare(project, 256);
        engine.transport.playing = true;
        engine.transport.playheadFrames = c.fromFrame;
        std::vector<float> left(kRate), right(kRate);
        engine.processBlock(kRate, left.data(), right.data(), nullptr, nullptr);
        EXPECT_EQ(engine.transport.playheadFrames, c.expectedFrame) << c.name;
    }
}

} // namespace
} // namespace oxa
