// The metronome and the count-in through the session: clicks heard at the
// song's beats, the count-in bar before the take, and no click in a take, an
// export or the project's old files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/wav_file.h"
#include "base/file_io.h"
#include "project/json.h"
#include "project/project_file.h"
#include "session/session.h"
#include "session_test_support.h"
#include "support/click_onsets.h"
#include "support/wait_until.h"

namespace oxa {
namespace {

using test::TempDir;
using test::clickOnsets;

constexpr int kRate = 48000;

// The input the singer gives at frame i after the first block: a ramp that
// repeats, so a take shifted by one frame does not match.
float inputAt(std::int64_t i) { return static_cast<float>(i % 1000 + 1) / 2000.0f; }

struct Played {
    std::vector<float> out; // the left output
    std::vector<float> in;  // what was offered as input
};

// Runs the device for `frames` frames in 128-frame blocks, pacing the take writer.
Played play(Session& session, int frames) {
    constexpr int kBlock = 128;
    Played played;
    std::vector<float> in(kBlock), outL(kBlock), outR(kBlock);
    const std::uint64_t roomNeeded = session.takeQueueCapacity() / 2;
    for (int done = 0; done < frames; done += kBlock) {
        for (int i = 0; i < kBlock; ++i) in[static_cast<std::size_t>(i)] = inputAt(done + i);
        EXPECT_TRUE(test::waitUntil([&] {
            const std::uint64_t queued = session.takeQueuedSamples();
            return queued == 0 || queued + 2 * kBlock <= roomNeeded;
        }));
        session.processAudio(kBlock, in.data(), in.data(), outL.data(), outR.data());
        played.out.insert(played.out.end(), outL.begin(), outL.end());
        played.in.insert(played.in.end(), in.begin(), in.end());
    }
    return played;
}

// A demo session at `bpm` whose output carries only the click: the backing
// muted and the armed track's monitoring off (the input is recorded, not heard).
std::unique_ptr<Session> clickOnlySession(const TempDir& root, double bpm) {
    auto session = test::demoSession(root);
    session->editProject([&](Project& p, AssetTable&) {
        p.tempoBpm = bpm;
        p.song.bpm = static_cast<float>(bpm);
    });
    const auto armed = static_cast<std::size_t>(session->recordTargetIndex());
    for (std::size_t t = 0; t < session->project().tracks.size(); ++t)
        if (t != armed) session->toggleMute(t);
    session->toggleMonitor(armed);
    return session;
}

TEST(CountIn, OneBarOfClicksThenTheTakeStartsExactlyAtTheRecFrame) {
    struct Case {
        const char* what;
        double bpm;
        double recSec;
        bool metronomeOn;
        double countInStartSec; // one bar earlier
    };
    const Case cases[] = {
        {"REC at 10 s, 120 BPM: the clicks start at 8 s", 120.0, 10.0, false, 8.0},
        {"REC at 0.5 s: the bar starts before 0, the click goes on", 120.0, 0.5, true, -1.5},
        // A bar of 66590 frames: the take starts inside a device block.
        {"REC at 10 s, 173 BPM", 173.0, 10.0, false, 10.0 - 66590.0 / kRate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        auto session = clickOnlySession(root, c.bpm);
        if (c.metronomeOn) session->toggleMetronome();
        session->toggleCountIn();
        ASSERT_TRUE(session->project().click.countInOn);
        session->seekSeconds(c.recSec);
        std::string err;
        ASSERT_TRUE(session->startRecording(err)) << err;
        const auto recFrame = static_cast<std::int64_t>(std::llround(c.recSec * kRate));
        const auto countInStart = static_cast<std::int64_t>(std::llround(c.countInStartSec * kRate));
        EXPECT_EQ(session->playheadFrames(), countInStart);
        EXPECT_DOUBLE_EQ(session->status().positionSec, std::max(0.0, static_cast<double>(countInStart) / kRate))
            << "before 0 the window shows 0";

        const int frames = 4 * kRate; // the count-in bar and the take
        const Played played = play(*session, frames);
        ASSERT_TRUE(session->stopRecording(err)) << err;

        // The song's beats from the count-in's start (as frames of the
        // output); beyond the REC frame only with the metronome on.
        const double beatFrames = 60.0 * kRate / c.bpm;
        std::vector<std::int64_t> expected;
        for (auto beat = static_cast<std::int64_t>(std::floor(c.countInStartSec * kRate / beatFrames)) - 1;; ++beat) {
            const auto onset = static_cast<std::int64_t>(std::floor(static_cast<double>(beat) * beatFrames + 0.5));
            if (onset >= countInStart + frames) break;
            if (onset >= countInStart && (c.metronomeOn || onset < recFrame)) expected.push_back(onset - countInStart);
        }
        ASSERT_GE(expected.size(), 4u);
        EXPECT_EQ(clickOnsets(played.out), expected);

        // The take holds the input from the REC frame on, exactly: no click, no count-in.
        const auto recOffset = static_cast<std::size_t>(recFrame - countInStart);
        const AudioBuffer take = readWav(session->takeFile());
        ASSERT_EQ(take.channels, 1);
        ASSERT_EQ(take.frames, static_cast<int>(static_cast<std::size_t>(frames) - recOffset));
        const std::vector<float> sung(played.in.begin() + static_cast<std::ptrdiff_t>(recOffset), played.in.end());
        EXPECT_EQ(take.samples, sung);
        const Project project = session->project();
        const Track& track = project.tracks.at(static_cast<std::size_t>(session->recordTargetIndex()));
        ASSERT_FALSE(track.clips.empty());
        EXPECT_DOUBLE_EQ(track.clips.back().timelineStartSec, c.recSec);
        EXPECT_DOUBLE_EQ(track.clips.back().sourceOffsetSec, 0.0);
    }
}

TEST(CountIn, DuringPlaybackRecStartsWhereTheMusicIs) {
    TempDir root;
    auto session = clickOnlySession(root, 120.0);
    session->toggleCountIn();
    session->seekSeconds(3.0);
    ASSERT_TRUE(session->startPlayback());
    play(*session, kRate); // now at 4 s
    std::string err;
    ASSERT_TRUE(session->startRecording(err)) << err;
    const Played played = play(*session, kRate);
    EXPECT_TRUE(clickOnsets(played.out).empty()) << "no count-in, metronome off";
    ASSERT_TRUE(session->stopRecording(err)) << err;
    EXPECT_EQ(readWav(session->takeFile()).frames, kRate);
    const Project project = session->project();
    EXPECT_DOUBLE_EQ(project.tracks.at(static_cast<std::size_t>(session->recordTargetIndex())).clips.back().timelineStartSec,
                     4.0);
}

TEST(Metronome, HeardDuringPlaybackAtTheSongsTempoButNotInAnExport) {
    TempDir root;
    auto session = test::demoSession(root);
    session->editProject([&](Project& p, AssetTable&) { p.tempoBpm = 173.0; });
    std::string err;
    const MeterSnapshot before = session->exportMaster(root.path() / "without.wav", err);
    ASSERT_GT(before.frames, 0) << err;

    session->toggleMetronome();
    const auto armed = static_cast<std::size_t>(session->recordTargetIndex());
    for (std::size_t t = 0; t < session->project().tracks.size(); ++t)
        if (t != armed) session->toggleMute(t);
    ASSERT_TRUE(session->startPlayback());
    const Played played = play(*session, 2 * kRate);
    const std::vector<std::int64_t> expected = {0, 16647, 33295, 49942, 66590, 83237};
    EXPECT_EQ(clickOnsets(played.out), expected);
    session->stopPlayback();
    for (std::size_t t = 0; t < session->project().tracks.size(); ++t)
        if (t != armed) session->toggleMute(t);

    ASSERT_GT(session->exportMaster(root.path() / "with.wav", err).frames, 0) << err;
    EXPECT_EQ(readWav(root.path() / "with.wav").samples, readWav(root.path() / "without.wav").samples);
}

TEST(Metronome, SettingsAreUndoableStepsKeptInTheProjectFile) {
    TempDir root;
    auto session = test::demoSession(root);
    EXPECT_EQ(session->project().click, ClickSettings{}) << "off by default";
    session->toggleMetronome();
    session->toggleCountIn();
    session->setClickLevelDb(-20.0f);
    session->setClickLevelDb(std::nanf(""));
    EXPECT_EQ(session->project().click.levelDb, ClickSettings{}.levelDb) << "NaN: the default level";
    session->setClickLevelDb(-200.0f);
    const ClickSettings set = session->project().click;
    EXPECT_TRUE(set.metronomeOn);
    EXPECT_TRUE(set.countInOn);
    EXPECT_EQ(set.levelDb, -60.0f);

    std::string err;
    ASSERT_TRUE(session->save(err)) << err;
    EXPECT_EQ(loadProjectFile(session->projectPath()).click, set);

    ASSERT_TRUE(session->undo(err)) << err; // back to the default set by NaN
    ASSERT_TRUE(session->undo(err)) << err;
    EXPECT_EQ(session->project().click.levelDb, -20.0f);
    ASSERT_TRUE(session->undo(err)) << err;
    EXPECT_EQ(session->project().click.levelDb, ClickSettings{}.levelDb);
    ASSERT_TRUE(session->undo(err)) << err;
    EXPECT_FALSE(session->project().click.countInOn);
    ASSERT_TRUE(session->redo(err)) << err;
    EXPECT_TRUE(session->project().click.countInOn);

    // A file written before the click settings existed opens with the defaults.
    Project old = session->project();
    old.click = ClickSettings{true, true, -3.0f};
    const std::filesystem::path file = root.path() / "old.oxaproj";
    saveProjectFile(file, old);
    json::Value document = json::parse(test::contentOf(file));
    ASSERT_EQ(document.objectValue.erase("click"), 1u);
    ASSERT_TRUE(replaceFile(file, json::stringify(document, true)));
    const Project loaded = loadProjectFile(file);
    EXPECT_EQ(loaded.click, ClickSettings{});
    EXPECT_EQ(loaded.tracks.size(), old.tracks.size());
}

} // namespace
} // namespace oxa
