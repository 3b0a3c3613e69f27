// Start-up of the Live session against hostile or unlucky folders: a second
// copy of the studio, projects that are no projects, pipes and devices, huge
// projects, leftovers of a crash, and messages that say what happened.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <fstream>
#include <future>
#include <map>

#include "audio/wav_file.h"
#include "project/project_file.h"
#include "session/live_session.h"
#include "session/session.h"
#include "session_test_support.h"
#include "support/file_faults.h"
#include "support/wait_until.h"

namespace oxa {
namespace {

using test::TempDir;

using test::contentOf;

std::vector<std::string> namesStartingWith(const std::filesystem::path& dir, const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path().filename().string());
    return found;
}

// startLiveSession on a worker, so that a start that hangs fails the test; a
// hang is undone by opening `fifo` for writing.
bool startWithin(Session& session, const std::filesystem::path& root, std::string& err,
                 const std::filesystem::path& fifo) {
    auto started = std::async(std::launch::async, [&] { return startLiveSession(session, root, err); });
    if (started.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "start-up hung";
        std::ofstream unblock(fifo);
    }
    return started.get();
}

// A second copy on the same session (here a child process, as a second window
// would be) is told the session is open elsewhere and touches nothing: the
// first copy's running take, its record and its project stay as they are. Once
// the first copy is gone, the session opens again.
TEST(LiveStartupFaults, ASecondCopyOnTheSameSessionTouchesNothing) {
#if defined(_WIN32)
    GTEST_SKIP() << "the second copy is a child process made by fork(), which Windows does not have";
#else
    TempDir root;
    const auto live = test::liveDir(root);
    auto first = liveSession(root);
    std::string err;
    ASSERT_TRUE(first->startRecording(err)) << err;
    test::feedAudio(*first, 48000);
    // The writer has caught up and its header states every frame: from here
    // on nothing changes in the folder unless someone else touches it.
    const auto takeFile = first->takeFile();
    ASSERT_TRUE(test::waitUntil([&] {
        try {
            return first->takeQueuedSamples() == 0 && readWav(takeFile).frames == 48000;
        } catch (const std::exception&) {
            return false;
        }
    }));
    const auto before = test::folderSnapshot(live);
    ASSERT_EQ(namesStartingWith(live / "audio", "take_").size(), 2u); // the take and its record

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Session second;
        std::string childErr;
        const bool started = startLiveSession(second, root.path(), childErr);
        _exit(!started && childErr == kSessionInUseText ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the second copy started or said something else";
    EXPECT_EQ(test::folderSnapshot(live), before);

    // The same in this process: a second Session is refused too.
    Session again;
    EXPECT_FALSE(startLiveSession(again, root.path(), err));
    EXPECT_EQ(err, kSessionInUseText);
    EXPECT_EQ(test::folderSnapshot(live), before);

    ASSERT_TRUE(first->stopRecording(err)) << err;
    first.reset();
    auto later = liveSession(root);
    EXPECT_EQ(later->project().tracks[1].clips.size(), 1u);
#endif
}

// A project the reader cannot take (broken, wrong types, a number out of
// range, a pipe, a link to /dev/zero) is kept aside, named in the status line,
// and a fresh session starts; none of them hangs the start.
TEST(LiveStartupFaults, ProjectsThatAreNoProjectsAreKeptAsideAndNamed) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        const char* reason;
    };
    const auto text = [](std::string content) {
        return [content](const std::filesystem::path& file) { std::ofstream(file, std::ios::binary) << content; };
    };
    const Case cases[] = {
        {"tracks an object", text(R"({"format":"oxa-project","name":"Mine","tracks":{"0":{"name":"Lead"}}})"),
         "tracks is an object, not a list"},
        {"a clip length as text",
         text(R"({"format":"oxa-project","tracks":[{"clips":[{"lengthSec":"3"}]}]})"),
         "tracks[0].clips[0].lengthSec is text, not a number"},
        {"a number out of range", text("{\"format\":\"oxa-project\",\n\"tempoBpm\":1e999}"),
         "number out of range at line 2"},
#if !defined(_WIN32) // pipes and /dev/zero are POSIX
        {"a pipe", [](const std::filesystem::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         "not a regular file"},
        {"a link to /dev/zero",
         [](const std::filesystem::path& file) { std::filesystem::create_symlink("/dev/zero", file); },
         "not a regular file"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        const auto live = test::liveDir(root);
        std::filesystem::create_directories(live);
        const auto file = live / "project.oxaproj";
        c.make(file);

        Session session;
        std::string err;
        ASSERT_TRUE(startWithin(session, root.path(), err, file)) << err;
        const auto aside = namesStartingWith(live, "project.oxaproj.unreadable-");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_NE(session.statusText().find(aside[0]), std::string::npos) << session.statusText();
        EXPECT_NE(session.statusText().find(c.reason), std::string::npos) << session.statusText();
        EXPECT_EQ(loadProjectFile(file).name, "Live Session");
    }
}

// A pipe in place of an audio file is reported missing; it does not hang the start.
TEST(LiveStartupFaults, APipeAsAnAssetIsReportedNotWaitedFor) {
#if defined(_WIN32)
    GTEST_SKIP() << "named pipes in a folder (mkfifo) are POSIX";
#else
    TempDir root;
    const auto live = test::liveDir(root);
    { liveSession(root); }
    const auto fifo = live / "audio" / "take_1.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Project project = loadProjectFile(live / "project.oxaproj");
    project.assets.push_back({"take_1", "audio/take_1.wav", "take"});
    saveProjectFile(live / "project.oxaproj", project);

    Session session;
    std::string err;
    ASSERT_TRUE(startWithin(session, root.path(), err, fifo)) << err;
    EXPECT_NE(session.statusText().find("audio missing, its clips stay silent: audio/take_1.wav"), std::string::npos)
        << session.statusText();
    EXPECT_EQ(session.project(), project);
#endif
}

// A project that may well be good but cannot be opened now is left exactly
// where it is, and the start fails saying why: the user may not read it, or it
// has more tracks than the studio opens.
TEST(LiveStartupFaults, AGoodProjectThatCannotBeOpenedNowIsLeftInPlace) {
    struct Case {
        const char* name;
        std::size_t tracks;
        bool denyReading;
        const char* error;
    };
    const Case cases[] = {
        {"permission denied", 3, true, ": permission denied. The project was left as it is."},
        {"too many tracks", 513, false, "The project has 513 tracks; the studio opens at most 512. "
                                        "The project was left as it is."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        const auto live = test::liveDir(root);
        { liveSession(root); }
        Project project = loadProjectFile(live / "project.oxaproj");
        project.tracks.resize(c.tracks);
        saveProjectFile(live / "project.oxaproj", project);
        const auto before = test::folderSnapshot(root.path());

        test::FileFaults faults;
        if (c.denyReading) faults.failOp(FileOp::OpenRead, "project.oxaproj", EACCES);
        Session session;
        std::string err;
        EXPECT_FALSE(startLiveSession(session, root.path(), err));
        EXPECT_NE(err.find(c.error), std::string::npos) << err;
        EXPECT_EQ(test::folderSnapshot(root.path()), before);
    }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !defined(_WIN32)
// Memory running out while a project is read is no sign of a broken file: the
// project stays in place and the start says what happened. The child process
// gets too little address space for the project's 64 MB name.
TEST(LiveStartupFaults, RunningOutOfMemoryNeverMovesTheProjectAside) {
    TempDir root;
    const auto live = test::liveDir(root);
    { liveSession(root); }
    Project project = loadProjectFile(live / "project.oxaproj");
    project.name.assign(64u << 20, 'n');
    saveProjectFile(live / "project.oxaproj", project);
    const auto before = test::folderSnapshot(root.path());
    const auto reportFile = root.path().parent_path() / (root.path().filename().string() + ".report");

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::ifstream statm("/proc/self/statm");
        std::size_t pages = 0;
        statm >> pages;
        const rlim_t bytes = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (48u << 20);
        const rlimit limit{bytes, bytes};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
        Session session;
        std::string err;
        const bool started = startLiveSession(session, root.path(), err);
        std::ofstream(reportFile) << err;
        _exit(started ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child crashed";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string report = contentOf(reportFile);
    std::filesystem::remove(reportFile);
    EXPECT_NE(report.find("Not enough memory to open"), std::string::npos) << report;
    EXPECT_TRUE(test::folderSnapshot(root.path()) == before) << "the project was moved or changed";
}
#endif

// At start-up the studio's own temporary files in the session folder are
// removed (and nothing else), and audio files the project does not use are
// named in the status line and left on disk.
TEST(LiveStartupFaults, LeftoverTemporaryFilesGoAndUnusedAudioIsListed) {
    TempDir root;
    const auto live = test::liveDir(root);
    { liveSession(root); }
    const std::vector<std::filesystem::path> leftovers = {
        live / ".project.oxaproj.3f2a9c01d4e5b6a7.tmp", live / "audio" / ".tune_1a.wav.ff.tmp",
        live / "export" / ".master.wav.0123abcd.tmp"};
    const std::vector<std::filesystem::path> kept = {
        live / "notes.tmp", live / ".notes.tmp", live / "audio" / ".take_1.wav.XYZ.tmp",
        live / "audio" / "take_1.wav.1a.tmp", live / ".hidden"};
    for (const auto& file : leftovers) std::ofstream(file) << std::string(4096, 'x');
    for (const auto& file : kept) std::ofstream(file) << "mine";
    writeWavFloat32(live / "audio" / "tune_1a.wav", test::sineBuffer(48000, 1, 4800, 440));
    writeWavFloat32(live / "audio" / "mix_2b.wav", test::sineBuffer(48000, 1, 4800, 440));

    auto session = liveSession(root);
    for (const auto& file : leftovers) EXPECT_FALSE(std::filesystem::exists(file)) << file;
    for (const auto& file : kept) EXPECT_EQ(contentOf(file), "mine") << file;
    EXPECT_TRUE(std::filesystem::exists(live / "audio" / "tune_1a.wav"));
    EXPECT_NE(session->statusText().find(
                  "Audio files the project does not use (left in place): audio/mix_2b.wav, audio/tune_1a.wav."),
              std::string::npos)
        << session->statusText();
    EXPECT_EQ(session->statusText().find("karaoke_demo.wav"), std::string::npos) << session->statusText();
}

// The start-up failure names its cause.
TEST(LiveStartupFaults, AStartThatFailsNamesTheCause) {
    TempDir root;
    std::ofstream(root.path() / "sessions") << "a file where the folder belongs";
    Session session;
    std::string err;
    EXPECT_FALSE(startLiveSession(session, root.path(), err));
    EXPECT_EQ(err, "Could not create the Live session folder " + test::liveDir(root).string() + ": not a folder.");

    TempDir readOnly;
    test::FileFaults faults;
    faults.readOnly(readOnly.path());
    EXPECT_FALSE(startLiveSession(session, readOnly.path(), err));
    EXPECT_EQ(err, "Could not create the Live session folder " + test::liveDir(readOnly).string() + ": read-only.");
}

// STOP after a take whose project save failed, or whose disk filled up, keeps
// that text in the status line instead of a plain "Stopped".
TEST(LiveStartupFaults, StopAfterATakeThatFailedKeepsTheFailure) {
    TempDir root;
    auto session = liveSession(root);
    std::string err;
    ASSERT_TRUE(session->startRecording(err)) << err;
    test::feedAudio(*session, 24000);
    {
        test::FileFaults faults;
        faults.failOp(FileOp::Write, "project.oxaproj", ENOSPC);
        session->stopPlayback();
        EXPECT_FALSE(session->waitForTask(err)); // the take is saved in the background
    }
    EXPECT_EQ(session->statusText(), "Stopped. The take could not be saved: Cannot write " +
                                       (test::liveDir(root) / "project.oxaproj").string());

    ASSERT_TRUE(session->startRecording(err)) << err;
    {
        test::FileFaults faults;
        faults.diskFullAfter(4 * 24000); // half a second
        test::feedAudio(*session, 48000);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (session->status().message.find("writing the take failed") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        faults.diskFullAfter(UINT64_MAX);
        session->stopPlayback();
        EXPECT_TRUE(session->waitForTask(err)) << err;
    }
    EXPECT_NE(session->statusText().find("writing the take failed"), std::string::npos) << session->statusText();
    EXPECT_NE(session->statusText().find("0.5 s kept"), std::string::npos) << session->statusText();
}

// Recording into a read-only folder says why.
TEST(LiveStartupFaults, ATakeRefusedByAReadOnlyFolderSaysSo) {
    TempDir root;
    auto session = liveSession(root);
    test::FileFaults faults;
    faults.readOnly(test::liveDir(root));
    std::string err;
    EXPECT_FALSE(session->startRecording(err));
    EXPECT_EQ(err, "Cannot write the take into " + (test::liveDir(root) / "audio").string() + ": read-only");
}

} // namespace
} // namespace oxa
