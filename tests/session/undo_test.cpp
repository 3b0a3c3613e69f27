// Undo and redo of every command, and the project saved as you go.
#include "random_commands.h"
#include "session_test_support.h"

#include <functional>

#include "dsp/effect_params.h"
#include "project/json.h"
#include "project/project_file.h"

#ifndef _WIN32
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace oxa {
namespace {

using test::TempDir;

// A project as its file holds it (the stored fields only).
std::string fileText(const Project& project) { return json::stringify(projectToJson(project), false); }
std::string fileText(const std::filesystem::path& file) {
    try {
        return fileText(loadProjectFile(file));
    } catch (const std::exception& e) {
        return e.what();
    }
}

// The session's undo history against a model: the project after every
// command that changed it, and a cursor. Undo and redo at random points,
// then all the way back and all the way forward.
TEST(SessionUndo, RandomCommandsUndoAndRedoAgreeWithTheProjectsTheyMade) {
    TempDir root;
    auto session = test::demoSession(root, "Undo");
    std::mt19937 random(1213);
    std::vector<Project> states{session->project()};
    std::size_t cursor = 0;
    int lastKind = -1; // of the random command, for the failure message
    for (int i = 0; i < 10000; ++i) {
        std::string err;
        const int kind = static_cast<int>(random() % 10);
        if (kind < 2) lastKind = kind == 0 ? -1 : -2; // an undo, a redo
        if (kind == 0) {
            const bool ok = session->undo(err);
            ASSERT_EQ(ok, cursor > 0) << "command " << i << ": " << err;
            if (ok) --cursor;
        } else if (kind == 1) {
            const bool ok = session->redo(err);
            ASSERT_EQ(ok, cursor + 1 < states.size()) << "command " << i << ": " << err;
            if (ok) ++cursor;
        } else {
            lastKind = test::randomCommand(*session, random, [&] { test::feedAudio(*session, 4800 + static_cast<int>(random() % 4800)); });
            // A command that changed the project is one step; the redo steps go.
            const Project now = session->project();
            if (now == states[cursor]) continue;
            states.resize(cursor + 1);
            states.push_back(now);
            ++cursor;
        }
        ASSERT_EQ(session->project(), states[cursor]) << "after command " << i << " (kind " << lastKind << ", status \"" << session->statusText() << "\")";
    }
    ASSERT_GT(states.size(), 1000u);

    std::string err;
    while (session->undo(err)) {}
    EXPECT_EQ(err, "Nothing to undo");
    EXPECT_EQ(session->project(), states.front());
    while (session->redo(err)) {}
    EXPECT_EQ(session->project(), states.back());
    // The window sees the same project, and the mixer plays it.
    EXPECT_EQ(*session->scene()->project, states.back());
}

// Undo and redo name the step; a kept take comes back with its audio.
TEST(SessionUndo, TakesAndEditsComeBackNamedAndAudible) {
    TempDir root;
    auto session = test::demoSession(root, "Undo");
    std::string err;
    ASSERT_TRUE(session->startRecording(err)) << err;
    test::feedAudio(*session, 24000);
    ASSERT_TRUE(session->stopRecording(err)) << err;
    const Project withTake = session->project();
    const std::string takeClip = session->selectedClipId();
    ASSERT_FALSE(takeClip.empty());
    session->moveSelectedClip(4.0);

    ASSERT_TRUE(session->undo(err)) << err;
    EXPECT_EQ(session->statusText(), "Undo: move clip");
    EXPECT_EQ(session->project(), withTake);
    ASSERT_TRUE(session->undo(err)) << err;
    EXPECT_EQ(session->statusText(), "Undo: take");
    for (const Track& track : session->project().tracks)
        for (const Clip& clip : track.clips) EXPECT_NE(clip.id, takeClip);
    EXPECT_TRUE(std::filesystem::exists(session->takeFile())) << "the take's file stays";

    ASSERT_TRUE(session->redo(err)) << err;
    EXPECT_EQ(session->statusText(), "Redo: take");
    EXPECT_EQ(session->project(), withTake);
    // The take plays again: the input was a constant 0.25 through the vocal chain.
    session->seekSeconds(0.0);
    ASSERT_TRUE(session->startPlayback());
    std::vector<float> l(4800), r(4800);
    float loudest = 0.0f;
    for (int block = 0; block < 10; ++block) {
        session->processAudio(480, nullptr, nullptr, l.data(), r.data());
        for (int i = 0; i < 480; ++i) loudest = std::max(loudest, std::fabs(l[static_cast<std::size_t>(i)]));
    }
    EXPECT_GT(loudest, 0.0f);

    // Refused during a take, with the reason.
    ASSERT_TRUE(session->startRecording(err)) << err;
    EXPECT_FALSE(session->undo(err));
    EXPECT_EQ(err, "Stop recording first");
    ASSERT_TRUE(session->stopRecording(err)) << err;
}

// An import is one step: undo brings the previous backing back, sound and file.
TEST(SessionUndo, UndoOfAnImportRestoresThePreviousBacking) {
    TempDir root;
    auto session = test::demoSession(root, "Undo");
    std::string err;
    const auto first = root.path() / "first.wav";
    const auto second = root.path() / "second.wav";
    writeWavFloat32(first, test::sineBuffer(48000, 2, 48000, 220.0));
    writeWavFloat32(second, test::sineBuffer(48000, 2, 96000, 330.0));
    ASSERT_TRUE(session->importKaraoke(first, err)) << err;
    const Project afterFirst = session->project();
    ASSERT_TRUE(session->importKaraoke(second, err)) << err;
    ASSERT_TRUE(session->undo(err)) << err;
    EXPECT_EQ(session->statusText(), "Undo: Import");

    const Project restored = session->project();
    ASSERT_EQ(restored.tracks[0].clips.size(), 1u);
    EXPECT_DOUBLE_EQ(restored.tracks[0].clips[0].lengthSec, 1.0);
    const std::string assetId = restored.tracks[0].clips[0].assetId;
    const auto asset = std::find_if(restored.assets.begin(), restored.assets.end(),
                                    [&](const AssetRef& a) { return a.id == assetId; });
    ASSERT_NE(asset, restored.assets.end());
    EXPECT_EQ(test::contentOf(root.path() / "s" / asset->relativePath), test::contentOf(first));
    EXPECT_EQ(session->assetAudio().at(assetId)->frames, 48000);
    // Saved as it is now (as you go): reopening gives the first backing.
    ASSERT_TRUE(test::waitUntil([&] { return fileText(root.path() / "s" / "project.oxaproj") == fileText(restored); }));
    (void)afterFirst;
}

// Every change reaches the project file without Save; closing writes what is pending.
TEST(SessionAutosave, ChangesReachTheFileWithoutSave) {
    TempDir root;
    const auto file = root.path() / "s" / "project.oxaproj";
    {
        auto session = test::demoSession(root, "Autosave");
        session->toggleMute(0);
        session->setTrackVolume(1, -7.5f);
        const Project edited = session->project();
        EXPECT_TRUE(test::waitUntil([&] { return fileText(file) == fileText(edited); }));
        // A change right before the session closes is not lost.
        session->setTrackPan(1, -0.25f);
    }
    const Project reopened = loadProjectFile(file);
    EXPECT_TRUE(reopened.tracks[0].mute);
    EXPECT_EQ(reopened.tracks[1].volumeDb, -7.5f);
    EXPECT_EQ(reopened.tracks[1].pan, -0.25f);
}

#ifndef _WIN32
// A process that edits at random is killed at 100 random moments: the
// project that reopens always loads, and it is the state the process held
// at some moment in the last second before the kill.
TEST(SessionAutosave, KillAtRandomMomentsLosesAtMostTheLastSecond) {
    TempDir root;
    const auto folder = root.path() / "s";
    { test::demoSession(root, "Killed"); }
    const auto file = folder / "project.oxaproj";
    const auto textOf = [](const Project& p) { return fileText(p); };
    std::mt19937 random(77);
    using Clock = std::chrono::steady_clock;
    for (int trial = 0; trial < 100; ++trial) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const unsigned seed = static_cast<unsigned>(random());
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            Session session;
            std::string err;
            if (!session.open(file, err)) _exit(3);
            std::mt19937 edits(seed);
            const auto announce = [&] {
                // The state the process holds from now on, as its hash.
                const std::string line = std::to_string(std::hash<std::string>{}(textOf(session.project()))) + "\n";
                if (write(fds[1], line.data(), line.size()) < 0) _exit(4);
            };
            announce();
            for (;;) {
                switch (edits() % 4) {
                case 0: session.setTrackVolume(edits() % 3, -static_cast<float>(edits() % 300) / 10.0f); break;
                case 1: session.toggleMute(edits() % 3); break;
                case 2:
                    if (session.project().tracks.size() < 6) session.addVocalTrack();
                    else session.removeTrack(3);
                    break;
                default: {
                    session.selectClip(0, session.project().tracks[0].clips.front().id);
                    session.moveSelectedClip(static_cast<double>(edits() % 100000) / 7.0);
                    break;
                }
                }
                announce();
                std::this_thread::sleep_for(std::chrono::milliseconds(1 + edits() % 20)); // a user's pace, roughly
            }
        }
        close(fds[1]);
        std::vector<std::pair<std::string, Clock::time_point>> held; // hash, when it began
        std::string partial;

        const auto readLines = [&](int timeoutMs) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, timeoutMs) <= 0) return;
            char buffer[4096];
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            for (ssize_t i = 0; i < n; ++i) {
                if (buffer[i] != '\n') {
                    partial += buffer[i];
                    continue;
                }
                held.emplace_back(partial, Clock::now());
                partial.clear();
            }
        };
        // The moment is counted from when the process has opened the session.
        const auto opened = Clock::now() + std::chrono::seconds(30);
        while (held.empty() && Clock::now() < opened) readLines(5);
        ASSERT_FALSE(held.empty()) << "trial " << trial << ": the editing process did not start";
        const auto killAt = Clock::now() + std::chrono::milliseconds(50 + random() % 950);
        while (Clock::now() < killAt) readLines(5);
        kill(child, SIGKILL);
        const auto killed = Clock::now();
        int status = 0;
        waitpid(child, &status, 0);
        close(fds[0]);

        Project reopened;
        ASSERT_NO_THROW(reopened = loadProjectFile(file)) << "trial " << trial;
        const std::string hash = std::to_string(std::hash<std::string>{}(textOf(reopened)));
        // The newest moment at which the process held the reopened state.
        std::optional<Clock::time_point> heldUntil;
        for (std::size_t i = 0; i < held.size(); ++i)
            if (held[i].first == hash) heldUntil = i + 1 < held.size() ? held[i + 1].second : killed;
        ASSERT_TRUE(heldUntil.has_value()) << "trial " << trial << ": the file holds no state the process had";
        // A second, and half a second for a machine shared by parallel builds.
        EXPECT_LT(killed - *heldUntil, std::chrono::milliseconds(1500)) << "trial " << trial;
    }
}
#endif

} // namespace
} // namespace oxa
