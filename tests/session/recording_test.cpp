// Recording takes: the target track, keeping and discarding, trouble during a
// take, shutdown, and recovering a take whose process was killed.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <fstream>
#include <thread>

#include "audio/wav_file.h"
#include "project/project_file.h"
#include "session/live_session.h"
#include "session/session.h"
#include "session_test_support.h"
#include "support/wait_until.h"

namespace oxa {
namespace {

using test::TempDir;
using test::liveSession;

// The project as the file stores it (a few effect switches are not stored).
Project asStored(const Project& project, const std::filesystem::path& scratchFile) {
    // Saving and loading again gives the project exactly as the file stores it, so comparisons
    // with a file on disk ignore the fields the format drops; `scratchFile` is overwritten each
    // call.
    saveProjectFile(scratchFile, project);
    return loadProjectFile(scratchFile);
}

// Counts the `.pending` files in `audioDir`: while a take records there is one (checked as 1
// during a take and 0 after stop or recovery); the folder must exist, or the iterator throws.
std::size_t pendingRecords(const std::filesystem::path& audioDir) {
    std::size_t n = 0;
    // The comparison's bool adds 0 or 1.
    for (const auto& e : std::filesystem::directory_iterator(audioDir)) n += e.path().extension() == ".pending";
    return n;
}

// Table of track layouts against `recordTargetIndex`: an armed track wins whatever its type, then
// the first vocal track, then the last track of any type; no tracks gives -1.
TEST(SessionRecording, TargetTrackTable) {
    struct Case {
        const char* what;
        std::vector<std::pair<TrackType, bool>> tracks; // type, armed
        std::ptrdiff_t target;                          // -1: none
    };
    const Case cases[] = {
        {"armed wins", {{TrackType::Music, false}, {TrackType::Vocal, false}, {TrackType::Vocal, true}}, 2},
        {"first vocal", {{TrackType::Music, false}, {TrackType::Vocal, false}, {TrackType::Vocal, false}}, 1},
        {"armed music", {{TrackType::Music, true}, {TrackType::Vocal, false}}, 0},
        {"last track", {{TrackType::Music, false}, {TrackType::Bus, false}}, 1},
        {"only music", {{TrackType::Music, false}}, 0},
        {"no tracks", {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session session;
        // Clears the session's default tracks first, so each case holds only the tracks it lists,
        // in order.
        session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.tracks.clear(); });
        for (auto [type, armed] : c.tracks) {
            Track t;
            t.type = type;
            t.recordArmed = armed;
            session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.tracks.push_back(t); });
        }
        EXPECT_EQ(session.recordTargetIndex(), c.target);
    }
}

// Each case arms a track and records an empty take; the third case arms a track that does not
// exist, which leaves the selection on 2 yet the take still goes to Vocal 1.
TEST(SessionRecording, ArmingChoosesTheTake) {
    TempDir root;
    auto session = liveSession(root);
    std::string err;
    const struct {
        std::size_t arm;
        const char* track;
        std::size_t selected;
    } cases[] = {{1, "Vocal 1", 1}, {2, "Vocal 2", 2}, {9, "Vocal 1", 2}}; // no track 9: the selection stays
    for (const auto& c : cases) {
        session->armTrack(c.arm);
        EXPECT_EQ(session->selectedTrack(), c.selected);
        ASSERT_TRUE(session->startRecording(err)) << err;
        EXPECT_EQ(session->statusText(), std::string("Recording dry take on ") + c.track);
        // Stopping with no input discards the empty take, so the next case starts with nothing
        // recorded.
        session->stopRecording(err); // empty take: discarded
    }
    Session empty;
    // With no tracks, recording is refused with a message instead of picking a target.
    empty.editProject([](Project& p, AssetTable&) { p.tracks.clear(); });
    EXPECT_FALSE(empty.startRecording(err));
    EXPECT_EQ(err, "No vocal track to arm");
}

TEST(SessionRecording, ThreeSecondTakeFromTwoSecondsIsKeptSelectedAndSaved) {
    TempDir root;
    auto session = liveSession(root);
    const auto audioDir = test::liveDir(root) / "audio";
    std::string err;
    session->seekSeconds(2.0);
    // 2.0 s at 48 kHz: 2 × 48000 = 96000 frames.
    ASSERT_EQ(session->playheadFrames(), 96000);
    ASSERT_TRUE(session->startRecording(err)) << err;
    // A second start returns true and opens no second file: the pending count below is still 1.
    ASSERT_TRUE(session->startRecording(err)) << err; // second start changes nothing
    EXPECT_TRUE(session->status().playing);
    EXPECT_EQ(pendingRecords(audioDir), 1u);
    test::feedAudio(*session, 3 * 48000, 0.25f);
    ASSERT_TRUE(session->stopRecording(err)) << err;
    EXPECT_EQ(session->statusText(), "Take saved (dry). Effects stay live on the track.");
    EXPECT_TRUE(session->status().playing); // the transport keeps running from where it was
    // The playhead moved with the fed input: 2 s + 3 s = 5 s, or 240000 frames; stopping does not
    // rewind it.
    EXPECT_EQ(session->playheadFrames(), 5 * 48000);
    EXPECT_EQ(pendingRecords(audioDir), 0u);

    const Project saved = loadProjectFile(test::liveDir(root) / "project.oxaproj");
    // The project was saved on stop: the file matches the session's project after the same round
    // trip through the format.
    EXPECT_EQ(saved, asStored(session->project(), root.path() / "copy.oxaproj"));
    // Asset 0 is the one the live session starts with; asset 1 is the new take.
    ASSERT_EQ(saved.assets.size(), 2u); // one take only
    const AssetRef& asset = saved.assets[1];
    EXPECT_EQ(asset.role, "take");
    EXPECT_EQ(asset.relativePath, "audio/" + asset.id + ".wav");
    ASSERT_EQ(saved.tracks[1].clips.size(), 1u);
    const Clip& clip = saved.tracks[1].clips[0];
    EXPECT_DOUBLE_EQ(clip.timelineStartSec, 2.0);
    EXPECT_DOUBLE_EQ(clip.lengthSec, 3.0);
    EXPECT_DOUBLE_EQ(clip.fadeInSec, 0.01);
    EXPECT_DOUBLE_EQ(clip.fadeOutSec, 0.03);
    EXPECT_EQ(clip.assetId, asset.id);
    EXPECT_EQ(session->selectedTrack(), 1u);
    EXPECT_EQ(session->selectedClipId(), clip.id);

    const AudioBuffer take = readWav(audioDir / (asset.id + ".wav"));
    EXPECT_EQ(take.channels, 1);
    EXPECT_EQ(take.frames, 3 * 48000);
    EXPECT_FLOAT_EQ(take.samples[100], 0.25f); // dry input, unchanged
    // The take's waveform peaks are computed at 2048 points and reach the scene.
    EXPECT_EQ(session->scene()->peaks->at(asset.id)->mins.size(), 2048u);
}

TEST(SessionRecording, TooShortTakeIsDiscardedAndItsFileDeleted) {
    TempDir root;
    auto session = liveSession(root);
    std::string err;
    session->seekSeconds(1.0);
    ASSERT_TRUE(session->startRecording(err));
    // The path is read while the take runs, so the test can check afterwards that the discarded
    // file is gone.
    const auto file = session->takeFile();
    // 1920 frames is 40 ms at 48 kHz, under the shortest take kept.
    test::feedAudio(*session, 1920);
    ASSERT_TRUE(session->stopRecording(err)) << err;
    EXPECT_EQ(session->statusText(), "Take too short — discarded");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(pendingRecords(file.parent_path()), 0u);
    EXPECT_EQ(session->project().assets.size(), 1u);
    // 48000 (the 1 s seek) + 1920 fed frames.
    EXPECT_EQ(session->playheadFrames(), 48000 + 1920); // not rewound
}

TEST(SessionRecording, TakeFolderThatCannotBeCreatedIsReported) {
    TempDir root;
    auto session = liveSession(root);
    // A plain file where a folder is expected, so no folder can be created beneath it.
    std::ofstream(root.path() / "plain-file") << "x";
    session->useFolder(root.path() / "plain-file" / "session");
    std::string err;
    EXPECT_FALSE(session->startRecording(err));
    EXPECT_EQ(err, "Cannot write the take into " + (session->sessionDir() / "audio").string() + ": not a folder");
    EXPECT_FALSE(session->status().recording);
}

TEST(SessionRecording, StopPlaybackAndShutdownKeepTheTake) {
    TempDir root;
    std::string err;
    {
        auto session = liveSession(root);
        ASSERT_TRUE(session->startRecording(err));
        test::feedAudio(*session, 24000);
        // Stopping the transport also ends the take; its file is finished off the calling thread,
        // hence the wait.
        session->stopPlayback(); // the take is read back and saved in the background
        ASSERT_TRUE(session->waitForTask(err)) << err;
        // The take's own message stands after STOP.
        EXPECT_EQ(session->statusText(), "Take saved (dry). Effects stay live on the track.");
        EXPECT_FALSE(session->status().recording || session->status().playing);
        EXPECT_EQ(session->project().tracks[1].clips.size(), 1u);

        session->seekSeconds(4.0);
        ASSERT_TRUE(session->startRecording(err));
        // 24000 frames is 0.5 s; the session is destroyed mid-take, and the saved project read
        // below must hold that second take at 4.0 s with 0.5 s length.
        test::feedAudio(*session, 24000);
        // the session goes out of scope while recording
    }
    const Project saved = loadProjectFile(test::liveDir(root) / "project.oxaproj");
    ASSERT_EQ(saved.tracks[1].clips.size(), 2u);
    EXPECT_DOUBLE_EQ(saved.tracks[1].clips[1].timelineStartSec, 4.0);
    EXPECT_DOUBLE_EQ(saved.tracks[1].clips[1].lengthSec, 0.5);
}

TEST(SessionRecording, TroubleDuringATakeIsReportedWithWhatWasKept) {
    TempDir root;
    std::string err;
    {
        // Input faster than the disk: a queue of 63 samples overflows with
        // every 128-frame block.
        Session session(64);
        ASSERT_TRUE(startLiveSession(session, root.path(), err)) << err;
        ASSERT_TRUE(session.startRecording(err));
        std::vector<float> in(128, 0.1f), out(128);
        // 2000 blocks of 128 frames (256000 frames) pushed without waiting, far faster than the
        // writer drains the 63-sample queue.
        for (int i = 0; i < 2000; ++i) session.processAudio(128, in.data(), in.data(), out.data(), out.data());
        const std::string during = session.status().message;
        EXPECT_NE(during.find("lost because the disk fell behind"), std::string::npos) << during;
        ASSERT_TRUE(session.stopRecording(err)) << err;
        // Kept or (when very little got through) discarded, it says why.
        EXPECT_NE(session.statusText().find("lost because the disk fell behind"), std::string::npos);
        EXPECT_NE(session.statusText().find("kept"), std::string::npos) << session.statusText();
    }
    {
        // A take that reaches the size limit (lowered here to one second).
        auto session = liveSession(root);
        // 48000 frames × 4 bytes per mono float sample = one second of take.
        session->setTakeLimitBytes(48000 * 4);
        ASSERT_TRUE(session->startRecording(err));
        // 96000 frames is 2 s, twice the limit; the writer notices on its own thread, so the
        // message is polled for.
        test::feedAudio(*session, 96000);
        EXPECT_TRUE(test::waitUntil([&] { return session->status().message.find("limit") != std::string::npos; }))
            << session->status().message;
        ASSERT_TRUE(session->stopRecording(err)) << err;
        EXPECT_NE(session->statusText().find("1.0 s kept"), std::string::npos) << session->statusText();
        // The clip length is what was written before the limit: 1.0 s.
        EXPECT_DOUBLE_EQ(session->project().tracks[1].clips.back().lengthSec, 1.0);
    }
}

// A child process records a take and is killed with SIGKILL after 3.5 s of
// input; the next start recovers it onto its track at its start time.
TEST(SessionRecording, TakeKilledMidRecordingIsRecoveredAtTheNextStart) {
#if defined(_WIN32)
    GTEST_SKIP() << "needs fork() and SIGKILL to cut a recording process off (POSIX only)";
#else
    TempDir root;
    {
        // The project is created and the session closed before forking, so parent and child never
        // hold the folder at once.
        auto session = liveSession(root); // the project exists before the child starts
    }
    const auto signalFile = root.path() / "recorded-3.5s";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Session session;
        std::string err;
        // `_exit` with distinct codes ends the child without running the parent's exit handlers or
        // test teardown.
        if (!startLiveSession(session, root.path(), err)) _exit(2);
        session.armTrack(2);
        session.seekSeconds(1.5);
        if (!session.startRecording(err)) _exit(3);
        // Real-time pace: 128-frame blocks at 48 kHz.
        std::vector<float> in(128, 0.3f), out(128);
        const auto start = std::chrono::steady_clock::now();
        // Runs while block × 128 < 168000 (3.5 s), so blocks 0 to 1312: 1313 blocks, the count
        // used in the upper bound below.
        for (int block = 0; block * 128 < 168000; ++block) {
            session.processAudio(128, in.data(), nullptr, out.data(), out.data());
            // 2667 µs per block ≈ 128 / 48000 s, keeping the child at real-time pace.
            std::this_thread::sleep_until(start + std::chrono::microseconds((block + 1) * 2667));
        }
        // The file tells the parent that 3.5 s were pushed; the child then blocks forever so it is
        // killed mid-take, never stopping.
        std::ofstream(signalFile) << "ok";
        for (;;) pause();
    }
    while (!std::filesystem::exists(signalFile)) {
        int status = 0;
        // `WNOHANG` returns 0 while the child still runs; anything else means it exited before
        // writing the signal file.
        ASSERT_EQ(waitpid(child, &status, WNOHANG), 0) << "the recording child ended early";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // SIGKILL cannot be caught, so the take is left with its pending record and no stop.
    kill(child, SIGKILL);
    int status = 0;
    // Reaps the child before the folder is reopened.
    waitpid(child, &status, 0);

    auto session = liveSession(root);
    EXPECT_NE(session->statusText().find("Recovered take"), std::string::npos) << session->statusText();
    const Track track = session->project().tracks[2];
    ASSERT_EQ(track.clips.size(), 1u);
    EXPECT_DOUBLE_EQ(track.clips[0].timelineStartSec, 1.5);
    // At least 2.5 s of the 3.5 s pushed reached the disk.
    EXPECT_GE(track.clips[0].lengthSec, 2.5);
    // At most the 1313 blocks of 128 frames the child pushed (takes are written
    // unbuffered, so all of them may have reached the disk).
    EXPECT_LE(track.clips[0].lengthSec, 1313 * 128 / 48000.0);
    EXPECT_EQ(loadProjectFile(test::liveDir(root) / "project.oxaproj"),
              asStored(session->project(), root.path() / "copy.oxaproj"));
    EXPECT_EQ(pendingRecords(test::liveDir(root) / "audio"), 0u);
    const AudioBuffer take = readWav(test::liveDir(root) / "audio" / (track.clips[0].assetId + ".wav"));
    // Frame 1000 carries the child's constant 0.3 input.
    EXPECT_FLOAT_EQ(take.samples[1000], 0.3f);

    // The first session must be gone before another opens the same folder.
    session.reset(); // one session per folder at a time
    auto again = liveSession(root); // recovered once only
    // The pending record was cleared by the recovery, so the second start opens normally and adds
    // no second clip.
    EXPECT_EQ(again->statusText(), "Opened Live Session");
    EXPECT_EQ(again->project().tracks[2].clips.size(), 1u);
#endif
}

} // namespace
} // namespace oxa
