// The loop in the session: recording across it gives one take per pass,
// newest in front; the range is an undoable step kept in the project; playing
// wraps at it even past the last clip.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "project/project_file.h"
#include "session/loop_takes.h"
#include "session/session.h"
#include "session_test_support.h"
#include "support/wait_until.h"

namespace oxa {
namespace {

using test::TempDir;
using test::liveSession;

constexpr int kRate = 48000;
constexpr double kToneHz = 1000.0;

// Feeds `frames` frames of a 1 kHz tone of `amplitude` through processAudio,
// the phase running on from `frame`, paced to the take writer as feedAudio is.
void feedTone(Session& session, std::int64_t& frame, int frames, float amplitude) {
    constexpr int kBlock = 128;
    std::vector<float> in(kBlock), outL(kBlock), outR(kBlock);
    for (int done = 0; done < frames; done += kBlock) {
        const int n = std::min(kBlock, frames - done);
        for (int i = 0; i < n; ++i, ++frame)
            in[static_cast<std::size_t>(i)] =
                amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * kToneHz * frame / kRate));
        ASSERT_TRUE(test::waitUntil([&] {
            const std::uint64_t queued = session.takeQueuedSamples();
            return queued == 0 || queued + static_cast<std::uint64_t>(2 * n) <= session.takeQueueCapacity() / 2;
        }));
        session.processAudio(n, in.data(), in.data(), outL.data(), outR.data());
    }
}

// The amplitude of a tone: its largest magnitude over frames [from, to).
float peakOf(const AudioBuffer& audio, std::int64_t from, std::int64_t to) {
    float peak = 0.0f;
    for (std::int64_t f = std::max<std::int64_t>(from, 0); f < std::min<std::int64_t>(to, audio.frames); ++f)
        peak = std::max(peak, std::fabs(audio.samples[static_cast<std::size_t>(f * audio.channels)]));
    return peak;
}

// REC with the loop [1.0 s, 1.5 s) on (the loop and the playhead then stay
// where they are) and three passes sung at 0.1, 0.2 and 0.3: three clips on the armed track, oldest first (the last covers), each
// reading from the one take file what was sung on its pass; the first placed
// as any take, the later ones at the loop's start, each compensated by the
// round trip.
TEST(LoopRecording, ThreePassesGiveThreeTakesNewestInFront) {
    struct Case {
        double recordSec;
        std::int64_t roundTripFrames;
        double firstStartSec, firstLengthSec;
    };
    const Case cases[] = {
        {1.0, 0, 1.0, 0.5},
        {1.0, 480, 1.0 - 0.01, 0.51},
        {0.8, 0, 0.8, 0.7}, // REC before the loop: the first pass plays into it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("REC at " + std::to_string(c.recordSec) + " s, round trip " + std::to_string(c.roundTripFrames));
        TempDir root;
        auto session = liveSession(root);
        session->setRoundTripLatencyFrames(c.roundTripFrames);
        std::string err;
        ASSERT_TRUE(session->setLoopRange(1.5, 1.0, err)) << err; // either order
        session->seekSeconds(c.recordSec);
        ASSERT_TRUE(session->startRecording(err)) << err;
        EXPECT_FALSE(session->setLoopRange(2.0, 3.0, err)) << "the loop stays during a take";
        EXPECT_EQ(err, "Stop recording first");
        err.clear();
        EXPECT_FALSE(session->seekSeconds(0.2, err)) << "a jump would split the passes at the wrong frames";
        EXPECT_EQ(err, "Stop recording first");
        std::int64_t frame = 0;
        const int firstFrames = static_cast<int>(std::lround((1.5 - c.recordSec) * kRate));
        feedTone(*session, frame, firstFrames, 0.1f);
        feedTone(*session, frame, kRate / 2, 0.2f);
        feedTone(*session, frame, kRate / 2, 0.3f);
        ASSERT_TRUE(session->stopRecording(err)) << err;

        const Project saved = loadProjectFile(test::liveDir(root) / "project.oxaproj");
        const std::vector<Clip>& clips = saved.tracks.at(1).clips;
        ASSERT_EQ(clips.size(), 3u) << session->statusText();
        EXPECT_EQ(session->statusText(),
                  "Take saved (dry): 3 loop passes, the newest in front. Effects stay live on the track.");
        EXPECT_EQ(session->selectedClipId(), clips[2].id) << "the newest pass is selected";
        const AudioBuffer take = readWav(test::liveDir(root) / "audio" / (clips[0].assetId + ".wav"));
        const double roundTripSec = static_cast<double>(c.roundTripFrames) / kRate;
        EXPECT_NEAR(clips[0].timelineStartSec, c.firstStartSec, 1e-9);
        EXPECT_NEAR(clips[0].sourceOffsetSec, 0.0, 1e-9);
        EXPECT_NEAR(clips[0].lengthSec, c.firstLengthSec, 1e-9);
        for (std::size_t p = 1; p < 3; ++p) {
            EXPECT_EQ(clips[p].assetId, clips[0].assetId) << "one file";
            EXPECT_DOUBLE_EQ(clips[p].timelineStartSec, 1.0);
            EXPECT_NEAR(clips[p].sourceOffsetSec, (1.5 - c.recordSec) + 0.5 * static_cast<double>(p - 1) + roundTripSec,
                        1e-9);
        }
        EXPECT_NEAR(clips[1].lengthSec, 0.5, 1e-9);
        EXPECT_NEAR(clips[2].lengthSec, 0.5 - roundTripSec, 1e-9) << "the recording ended there";
        // Each clip's audio away from its edges is what was sung on its pass.
        const float sung[3] = {0.1f, 0.2f, 0.3f};
        for (std::size_t p = 0; p < 3; ++p) {
            const auto from = std::llround(clips[p].sourceOffsetSec * kRate) + 2400;
            const auto to = std::llround((clips[p].sourceOffsetSec + clips[p].lengthSec) * kRate) - 2400;
            EXPECT_NEAR(peakOf(take, from, to), sung[p], 1e-4) << "pass " << p + 1;
        }

        // One undo takes all three away.
        ASSERT_TRUE(session->undo(err)) << err;
        EXPECT_EQ(session->statusText(), "Undo: take");
        EXPECT_TRUE(session->project().tracks.at(1).clips.empty());
    }
}

// Played back with the loop on, the newest pass is what is heard, and after
// choosing the first pass (bring to front) that one is.
TEST(LoopRecording, TheNewestPassPlaysUntilAnOlderOneIsChosen) {
    TempDir root;
    auto session = liveSession(root);
    std::string err;
    MasterSettings neutral;
    neutral.limiterEnabled = false;
    neutral.highShelfDb = 0.0f;
    neutral.compRatio = 1.0f;
    neutral.stereoWidth = 0.0f;
    session->setMaster(neutral);
    session->toggleMute(0); // the backing
    session->applyPreset(1, "dry");
    ASSERT_TRUE(session->setLoopRange(1.0, 1.5, err)) << err;
    session->seekSeconds(1.0);
    ASSERT_TRUE(session->startRecording(err)) << err;
    std::int64_t frame = 0;
    for (const float amplitude : {0.1f, 0.2f, 0.3f}) feedTone(*session, frame, kRate / 2, amplitude);
    ASSERT_TRUE(session->stopRecording(err)) << err;

    // Three loop passes of playback from 1.0 s: the middle of each is the newest take.
    const auto heard = [&] {
        session->seekSeconds(1.0);
        std::vector<float> left(kRate / 2), right(kRate / 2);
        float loudest = 0.0f;
        for (int pass = 0; pass < 3; ++pass) {
            for (int done = 0; done < kRate / 2; done += 256)
                session->processAudio(std::min(256, kRate / 2 - done), nullptr, nullptr, left.data() + done,
                                      right.data() + done);
            for (int f = kRate / 8; f < 3 * kRate / 8; ++f)
                loudest = std::max(loudest, std::fabs(left[static_cast<std::size_t>(f)]));
        }
        return loudest / std::cos(0.25f * std::numbers::pi_v<float>); // the centre pan's -3 dB
    };
    EXPECT_NEAR(heard(), 0.3f, 0.005f);
    EXPECT_TRUE(session->status().playing) << "the loop reaches past the last clip: playing goes on";
    const std::string first = session->project().tracks.at(1).clips.at(0).id;
    ASSERT_TRUE(session->selectClip(1, first));
    ASSERT_TRUE(session->bringSelectedClipToFront());
    EXPECT_NEAR(heard(), 0.1f, 0.005f);
}

// Where the passes of a take land for takes that begin before, in and past
// the loop [1 s, 2 s) and end at chosen points (48 kHz, no round trip): a stop
// just after a wrap adds no sliver of a pass, nor does REC just before the
// loop's end.
TEST(LoopRecording, PassesForTakesThatBeginAndEndAnywhere) {
    struct Pass {
        double startSec, offsetSec, lengthSec;
    };
    struct Case {
        const char* name;
        double recordSec, takeSec;
        std::vector<Pass> passes;
    };
    const Case cases[] = {
        {"inside, stopped before the end", 1.2, 0.5, {{1.2, 0.0, 0.5}}},
        {"inside, two and a half passes", 1.5, 2.0, {{1.5, 0.0, 0.5}, {1.0, 0.5, 1.0}, {1.0, 1.5, 0.5}}},
        {"stopped 10 ms after a wrap", 1.0, 1.01, {{1.0, 0.0, 1.0}}},
        {"REC 10 ms before the end", 1.99, 1.5, {{1.0, 0.01, 1.0}, {1.0, 1.01, 0.49}}},
        {"REC before the loop", 0.5, 2.0, {{0.5, 0.0, 1.5}, {1.0, 1.5, 0.5}}},
        {"REC past the loop: one take", 2.5, 3.0, {{2.5, 0.0, 3.0}}},
    };
    Project project;
    project.loopStartSec = 1.0;
    project.loopEndSec = 2.0;
    project.loopOn = true;
    const LoopFrames loop = loopFramesOf(project, kRate);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto passes = placeTakePasses(std::llround(c.recordSec * kRate), 0, kRate, c.takeSec, loop);
        ASSERT_EQ(passes.size(), c.passes.size());
        for (std::size_t p = 0; p < passes.size(); ++p) {
            EXPECT_NEAR(passes[p].timelineStartSec, c.passes[p].startSec, 1e-9) << p;
            EXPECT_NEAR(passes[p].sourceOffsetSec, c.passes[p].offsetSec, 1e-9) << p;
            EXPECT_NEAR(passes[p].lengthSec, c.passes[p].lengthSec, 1e-9) << p;
        }
    }
}

// A loop that reaches past the song's last clip keeps playing there instead
// of stopping at the song's end.
TEST(LoopRange, PlayingGoesOnInALoopPastTheLastClip) {
    TempDir root;
    auto session = liveSession(root); // the demo bed ends at 16 s
    std::string err;
    ASSERT_TRUE(session->setLoopRange(15.5, 17.0, err)) << err;
    session->seekSeconds(15.5);
    ASSERT_TRUE(session->startPlayback());
    std::vector<float> left(256), right(256);
    for (int block = 0; block < 3 * kRate / 256; ++block)
        session->processAudio(256, nullptr, nullptr, left.data(), right.data());
    EXPECT_TRUE(session->status().playing);
    EXPECT_GE(session->playheadFrames(), std::llround(15.5 * kRate));
    EXPECT_LT(session->playheadFrames(), 17 * kRate);
}

// Setting, toggling and undoing the loop; the project file keeps it, and a
// file from before the loop loads with none.
TEST(LoopRange, IsAnUndoableStepKeptInTheProject) {
    TempDir root;
    auto session = liveSession(root);
    std::string err;
    EXPECT_FALSE(session->toggleLoop(err));
    EXPECT_EQ(err, "Drag on the ruler to set a loop first");
    EXPECT_FALSE(session->setLoopRange(1.0, 1.05, err));
    EXPECT_EQ(err, "The loop is too short (at least 0.1 s)");
    ASSERT_TRUE(session->setLoopRange(2.0, 4.5, err)) << err;
    EXPECT_EQ(session->statusText(), "Loop 2.00 s \u2013 4.50 s");
    ASSERT_TRUE(session->toggleLoop(err)) << err;
    EXPECT_FALSE(session->project().loopOn);
    EXPECT_EQ(session->statusText(), "Loop off");
    ASSERT_TRUE(session->undo(err)) << err;
    EXPECT_EQ(session->statusText(), "Undo: loop off");
    EXPECT_TRUE(session->project().loopOn);
    std::string flushError;
    ASSERT_TRUE(session->flushAutosave(flushError)) << flushError;
    const Project saved = loadProjectFile(test::liveDir(root) / "project.oxaproj");
    EXPECT_DOUBLE_EQ(saved.loopStartSec, 2.0);
    EXPECT_DOUBLE_EQ(saved.loopEndSec, 4.5);
    EXPECT_TRUE(saved.loopOn);
    ASSERT_TRUE(session->undo(err)) << err;
    EXPECT_EQ(session->statusText(), "Undo: loop range");
    EXPECT_FALSE(session->project().loopOn);

    // Written without the three fields, as before the loop existed.
    Project old = saved;
    const auto file = root.path() / "old.oxaproj";
    saveProjectFile(file, old);
    std::string text = test::contentOf(file);
    for (const std::string key : {"loopStartSec", "loopEndSec", "loopOn"}) {
        const auto at = text.find("\"" + key + "\"");
        ASSERT_NE(at, std::string::npos);
        text.erase(at, text.find('\n', at) + 1 - at);
    }
    ASSERT_EQ(text.find("loop"), std::string::npos);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
    }
    const Project loaded = loadProjectFile(file);
    EXPECT_FALSE(loaded.loopOn);
    EXPECT_EQ(loaded.loopStartSec, 0.0);
    EXPECT_EQ(loaded.loopEndSec, 0.0);
}

} // namespace
} // namespace oxa
