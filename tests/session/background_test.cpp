// Long work in the background: the playhead stays where it is through every
// change, an unrelated edit leaves the sound alone, and a cancelled task
// leaves the project and the session's files exactly as they were.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <thread>

#include "audio/wav_file.h"
#include "base/file_io.h"
#include "project/project_file.h"
#include "session/session.h"
#include "session_test_support.h"

namespace oxa {
namespace {

using test::TempDir;
constexpr int kBlock = 128;

using test::demoSession;

// One device block; returns the output's left channel.
std::vector<float> playBlock(Session& session, float input = 0.0f) {
    std::vector<float> in(kBlock, input), outL(kBlock), outR(kBlock);
    session.processAudio(kBlock, in.data(), in.data(), outL.data(), outR.data());
    return outL;
}

// A dry take of `seconds` on track `track` from `startSec`, its file in the session.
void addTake(Session& session, const TempDir& root, std::size_t track, double startSec, double seconds) {
    const std::string id = makeId("take");
    const AudioBuffer take = test::sineBuffer(48000, 1, static_cast<int>(seconds * 48000), 220.0, 0.3f);
    writeWavFloat32(root.path() / "s" / "audio" / (id + ".wav"), take);
    session.editProject([&](Project& project, AssetTable& audio) {
        audio[id] = shareAudio(take);
        project.assets.push_back(AssetRef{id, relAudio(id + ".wav"), "take"});
        Clip clip;
        clip.id = makeId("clip");
        clip.assetId = id;
        clip.timelineStartSec = startSec;
        clip.lengthSec = seconds;
        project.tracks.at(track).clips.push_back(clip);
    });
}

TEST(BackgroundWork, ThePlayheadStaysWhereItIsThroughEveryChange) {
    struct Case {
        const char* what;
        std::function<void(Session&, const TempDir&)> run;
    };
    const auto clipOf = [](Session& s, std::size_t track) { return s.project().tracks.at(track).clips.at(0).id; };
    const Case cases[] = {
        {"split", [&](Session& s, const TempDir&) { s.selectClip(0, clipOf(s, 0)); EXPECT_TRUE(s.splitAtPlayhead()); }},
        {"move", [&](Session& s, const TempDir&) { s.selectClip(1, clipOf(s, 1)); EXPECT_TRUE(s.moveSelectedClip(3.0)); }},
        {"trim", [&](Session& s, const TempDir&) { s.selectClip(1, clipOf(s, 1)); EXPECT_TRUE(s.trimSelectedClip(0.1, 0.5)); }},
        {"delete", [&](Session& s, const TempDir&) { s.selectClip(1, clipOf(s, 1)); EXPECT_TRUE(s.deleteSelectedClip()); }},
        {"add track", [](Session& s, const TempDir&) { s.addVocalTrack(); }},
        {"volume", [](Session& s, const TempDir&) { s.setTrackVolume(0, -6.0f); }},
        {"preset", [](Session& s, const TempDir&) { s.applyPreset(1, "hall"); }},
        {"import", [](Session& s, const TempDir& root) {
             const auto file = root.path() / "backing.wav";
             writeWavFloat32(file, test::sineBuffer(44100, 2, 44100 * 3, 330.0));
             std::string err;
             EXPECT_TRUE(s.importKaraoke(file, err)) << err;
         }},
        {"Auto Tune", [](Session& s, const TempDir&) { std::string err; EXPECT_TRUE(s.autoTune(err)) << err; }},
        {"Auto Master", [](Session& s, const TempDir&) { std::string err; EXPECT_TRUE(s.autoMaster(err)) << err; }},
        {"take stop", [](Session& s, const TempDir&) {
             std::string err;
             ASSERT_TRUE(s.startRecording(err)) << err;
             for (int i = 0; i < 40; ++i) playBlock(s, 0.2f);
             EXPECT_TRUE(s.stopRecording(err)) << err;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        auto session = demoSession(root);
        addTake(*session, root, 1, 0.5, 1.0);
        ASSERT_TRUE(session->startPlayback());
        for (int i = 0; i < 100; ++i) playBlock(*session);
        const std::int64_t before = session->playheadFrames();
        c.run(*session, root);
        const std::int64_t during = session->playheadFrames(); // the take stop played 40 blocks
        playBlock(*session);
        EXPECT_EQ(session->playheadFrames(), during + kBlock);
        EXPECT_GE(during, before);
        EXPECT_TRUE(session->status().playing);
    }
}

// Adding an empty track while the backing plays changes nothing that is
// heard: the other tracks' effect tails and filters carry on, so the output
// matches a session where nothing happened.
TEST(BackgroundWork, AnUnrelatedEditLeavesTheSoundAlone) {
    TempDir rootA, rootB;
    auto edited = demoSession(rootA);
    auto untouched = demoSession(rootB);
    for (Session* s : {edited.get(), untouched.get()}) {
        s->applyPreset(0, "hall"); // a long reverb tail on the backing
        ASSERT_TRUE(s->startPlayback());
        for (int i = 0; i < 200; ++i) playBlock(*s);
    }
    edited->addVocalTrack();
    edited->setTrackVolume(3, -3.0f);
    float worst = 0.0f;
    for (int i = 0; i < 200; ++i) {
        const std::vector<float> a = playBlock(*edited);
        const std::vector<float> b = playBlock(*untouched);
        for (int f = 0; f < kBlock; ++f) worst = std::max(worst, std::fabs(a[static_cast<std::size_t>(f)] - b[static_cast<std::size_t>(f)]));
    }
    EXPECT_LT(worst, 0.001f) << "a click of " << 20.0 * std::log10(worst) << " dBFS";
}

// Polls the running task's progress until it reaches `fraction` (or the task ends).
void waitForProgress(Session& session, float fraction) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (session.taskRunning() && session.status().taskProgress < fraction &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

TEST(BackgroundWork, CancelLeavesTheProjectAndTheFilesAsTheyWere) {
    struct Case {
        const char* what;
        std::function<bool(Session&, const std::filesystem::path&, std::string&)> begin;
        // The part of the progress bar the cancel points fall in: Auto Master
        // cannot know how many renders it will need, so its first one fills
        // the first half.
        float span = 1.0f;
    };
    const Case cases[] = {
        {"Export", [](Session& s, const std::filesystem::path& dir, std::string& err) {
             return s.beginExportMaster(dir / "export" / "mix.wav", err);
         }},
        {"Auto Master", [](Session& s, const std::filesystem::path&, std::string& err) { return s.beginAutoMaster(err); },
         0.5f},
        {"Auto Tune", [](Session& s, const std::filesystem::path&, std::string& err) { return s.beginAutoTune(err); }},
    };
    for (const Case& c : cases) {
        for (const float at : {0.1f, 0.5f, 0.9f}) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(at));
            TempDir root;
            auto session = demoSession(root);
            // Enough work to stop in the middle of: a minute of mix, nine
            // short takes and a long last one (still running at 90 %).
            session->editProject([](Project& project, AssetTable&) {
                const Clip bed = project.tracks[0].clips.at(0);
                for (int k = 1; k < 4; ++k) {
                    Clip copy = bed;
                    copy.id = makeId("clip");
                    copy.timelineStartSec = k * bed.lengthSec;
                    project.tracks[0].clips.push_back(copy);
                }
            });
            for (int k = 0; k < 9; ++k) addTake(*session, root, 1 + k % 2, 2.0 * k, 1.0);
            addTake(*session, root, 1, 20.0, 12.0);
            std::string err;
            ASSERT_TRUE(session->save(err)) << err;
            const auto dir = root.path() / "s";
            const auto filesBefore = test::folderSnapshot(dir);
            const Project projectBefore = session->project();

            ASSERT_TRUE(c.begin(*session, dir, err)) << err;
            waitForProgress(*session, at * c.span);
            session->cancelTask();
            EXPECT_FALSE(session->waitForTask(err));
            EXPECT_EQ(err, std::string(c.what) + " cancelled");
            EXPECT_EQ(session->project(), projectBefore);
            EXPECT_EQ(test::folderSnapshot(dir), filesBefore);
            EXPECT_EQ(session->statusText(), std::string(c.what) + " cancelled: nothing was changed");
        }
    }
}

// One task at a time; work that changes the project waits for the take, and
// a take waits for such work.
TEST(BackgroundWork, RefusalsNameWhatToDo) {
    TempDir root;
    auto session = demoSession(root);
    std::string err;
    ASSERT_TRUE(session->startRecording(err)) << err;
    for (auto begin : {&Session::beginAutoTune, &Session::beginAutoMix, &Session::beginAutoMaster,
                       &Session::beginAutoTempo, &Session::beginAutoSing}) {
        err.clear();
        EXPECT_FALSE((session.get()->*begin)(err));
        EXPECT_EQ(err, "Stop recording first");
    }
    EXPECT_FALSE(session->beginImportKaraoke(root.path() / "x.wav", err));
    EXPECT_EQ(err, "Stop recording first");
    for (int i = 0; i < 40; ++i) playBlock(*session, 0.1f);
    ASSERT_TRUE(session->stopRecording(err)) << err;

    ASSERT_TRUE(session->beginAutoMaster(err)) << err;
    std::string refused;
    EXPECT_FALSE(session->beginAutoMix(refused));
    EXPECT_EQ(refused, "Auto Master is still running: wait for it or cancel it (Esc)");
    if (session->taskRunning()) {
        EXPECT_FALSE(session->startRecording(refused));
        EXPECT_EQ(refused, "Auto Master is still running: wait for it or cancel it (Esc)");
    }
    EXPECT_TRUE(session->waitForTask(err)) << err;
}

} // namespace
} // namespace oxa
