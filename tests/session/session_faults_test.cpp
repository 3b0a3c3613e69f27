// The session on failing disks and read-only folders: nothing lost, a clear
// message, and the session keeps working.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "audio/wav_file.h"
#include "project/project_file.h"
#include "session/live_session.h"
#include "session/session.h"
#include "session_test_support.h"
#include "support/file_faults.h"
#include "support/private_mount.h"
#include "support/wait_until.h"

namespace oxa {
namespace {

using test::TempDir;
using test::liveSession;

using test::contentOf;

std::filesystem::path writeBacking(const TempDir& root) {
    const auto source = root.path() / "backing.wav";
    writeWavFloat32(source, test::sineBuffer(48000, 2, 48000, 220.0));
    return source;
}

// The disk fills up one second into a take. The take keeps that second (a valid
// WAV stating exactly it), the status line says what happened and what was kept,
// and once there is room again the take is on its track and in the saved project.
TEST(SessionFaults, FullDiskDuringATakeKeepsWhatWasWritten) {
    TempDir root;
    auto session = liveSession(root);
    std::string err;
    ASSERT_TRUE(session->startRecording(err)) << err;
    const auto takeFile = session->takeFile();
    {
        test::FileFaults faults;
        faults.diskFullAfter(4 * 48000); // one second of mono float samples
        test::feedAudio(*session, 3 * 48000, 0.25f);
        EXPECT_TRUE(test::waitUntil([&] {
            return session->status().message.find("writing the take failed") != std::string::npos;
        })) << session->status().message; // the writer meets the full disk
        faults.diskFullAfter(UINT64_MAX); // the user makes room, then stops
        ASSERT_TRUE(session->stopRecording(err)) << err;
    }
    EXPECT_NE(session->statusText().find("writing the take failed"), std::string::npos) << session->statusText();
    EXPECT_NE(session->statusText().find("1.0 s kept"), std::string::npos) << session->statusText();
    const AudioBuffer take = readWav(takeFile);
    EXPECT_EQ(take.frames, 48000);
    EXPECT_EQ(std::filesystem::file_size(takeFile), 44u + 4u * 48000u);
    EXPECT_FLOAT_EQ(take.samples[47999], 0.25f);
    const Project saved = loadProjectFile(test::liveDir(root) / "project.oxaproj");
    ASSERT_EQ(saved.tracks[1].clips.size(), 1u);
    EXPECT_DOUBLE_EQ(saved.tracks[1].clips[0].lengthSec, 1.0);
    // And the next take works.
    ASSERT_TRUE(session->startRecording(err)) << err;
    test::feedAudio(*session, 48000);
    ASSERT_TRUE(session->stopRecording(err)) << err;
    EXPECT_EQ(session->statusText(), "Take saved (dry). Effects stay live on the track.");
}

// When the disk is still full as the take stops, the take's file is complete and
// valid, the project file on disk is the previous one, and the error names it.
TEST(SessionFaults, FullDiskAtTheEndOfATakeKeepsTheTakeFileAndTheOldProject) {
    TempDir root;
    auto session = liveSession(root);
    const auto projectFile = test::liveDir(root) / "project.oxaproj";
    const std::string oldProject = contentOf(projectFile);
    std::string err;
    ASSERT_TRUE(session->startRecording(err)) << err;
    const auto takeFile = session->takeFile();
    {
        test::FileFaults faults;
        faults.diskFullAfter(4 * 24000);
        test::feedAudio(*session, 48000, 0.25f);
        EXPECT_FALSE(session->stopRecording(err));
    }
    EXPECT_EQ(err, "Cannot write " + projectFile.string());
    EXPECT_EQ(contentOf(projectFile), oldProject);
    EXPECT_EQ(readWav(takeFile).frames, 24000);
    {
        // Had the studio ended here, the next start would still find the take.
        const TempDir copy;
        // Entry by entry: libstdc++ on Windows takes two existing folders for the
        // same one (it has no inode numbers there) and refuses to copy into it.
        for (const auto& entry : std::filesystem::directory_iterator(root.path()))
            std::filesystem::copy(entry.path(), copy.path() / entry.path().filename(),
                                  std::filesystem::copy_options::recursive);
        auto restarted = liveSession(copy);
        const Project recovered = loadProjectFile(test::liveDir(copy) / "project.oxaproj");
        ASSERT_EQ(recovered.tracks[1].clips.size(), 1u) << restarted->statusText();
        EXPECT_DOUBLE_EQ(recovered.tracks[1].clips[0].lengthSec, 0.5);
    }
    std::string saveError;
    EXPECT_TRUE(session->save(saveError)) << saveError; // room again: the take is saved
    EXPECT_EQ(loadProjectFile(projectFile).tracks[1].clips.size(), 1u);
}

// A disk that fills up during an export, or an export to /dev/full: the call reports
// "WAV: cannot write", an earlier export stays, no half file or temporary file is
// left, and the status line and the project do not change.
TEST(SessionFaults, FullDiskDuringAnExportLeavesNoHalfFile) {
    TempDir root;
    auto session = liveSession(root);
    const auto exportDir = test::liveDir(root) / "export";
    const auto target = exportDir / "master.wav";
    std::string err;
    session->exportMaster(target, err);
    ASSERT_TRUE(err.empty()) << err;
    const std::string earlier = contentOf(target);
    const Project projectBefore = session->project();
    const std::string before = session->statusText();

    std::vector<std::filesystem::path> targets = {target, exportDir / "new.wav"};
    for (const auto& path : targets) {
        SCOPED_TRACE(path.string());
        err.clear();
        {
            test::FileFaults faults;
            faults.diskFullAfter(100000);
            session->exportMaster(path, err);
        }
        EXPECT_EQ(err, "WAV: cannot write " + path.string());
    }
    EXPECT_EQ(contentOf(target), earlier);
    EXPECT_EQ(test::folderSnapshot(exportDir).size(), 1u) << "a half or temporary file was left";
    if (std::filesystem::exists("/dev/full")) {
        err.clear();
        session->exportMaster("/dev/full", err);
        EXPECT_EQ(err, "WAV: cannot write /dev/full");
    }
    EXPECT_EQ(session->statusText(), before);
    EXPECT_EQ(session->project(), projectBefore);
    err.clear();
    session->exportMaster(exportDir / "new.wav", err);
    EXPECT_TRUE(err.empty()) << err;
}

// A disk that fills up while a backing track is imported: the earlier backing
// file and the project stay, and no asset names a half copy.
// A disk that fills up while an assistant writes its render (Auto Tune's and
// Pitch + NR's corrected take, Auto Sing's guide vocal): the assistant reports the failure, no asset and no
// clip point at a render, no file is left in the audio folder, and the project on
// disk is the previous one. With room again the assistant works.
TEST(SessionFaults, FullDiskDuringAnAssistantRenderRegistersNothing) {
    TempDir root;
    auto session = liveSession(root);
    std::string err;
    ASSERT_TRUE(session->startRecording(err)) << err;
    test::feedAudio(*session, 48000, 0.25f);
    ASSERT_TRUE(session->stopRecording(err)) << err;

    const auto sessionDir = test::liveDir(root);
    const auto filesBefore = test::folderSnapshot(sessionDir);
    const Project projectBefore = session->project();
    for (const test::RenderingAssistant& c : test::kRenderingAssistants) {
        SCOPED_TRACE(c.name);
        err.clear();
        {
            test::FileFaults faults;
            faults.diskFullAfter(1000);
            EXPECT_FALSE(c.run(*session, err));
        }
        EXPECT_NE(err.find("cannot write"), std::string::npos) << err;
        EXPECT_EQ(session->project().assets.size(), projectBefore.assets.size());
        for (std::size_t t = 0; t < projectBefore.tracks.size(); ++t)
            for (std::size_t k = 0; k < projectBefore.tracks[t].clips.size(); ++k)
                EXPECT_EQ(session->project().tracks[t].clips[k].assetId, projectBefore.tracks[t].clips[k].assetId);
        EXPECT_EQ(test::folderSnapshot(sessionDir), filesBefore) << "a render or temporary file was left";
    }
    err.clear();
    EXPECT_TRUE(session->autoSing(err)) << err;
}

TEST(SessionFaults, FullDiskDuringAnImportChangesNothing) {
    TempDir root;
    auto session = liveSession(root);
    const auto source = writeBacking(root);
    const auto live = test::liveDir(root);
    const auto before = test::folderSnapshot(live);
    const Project projectBefore = session->project();
    std::string err;
    {
        test::FileFaults faults;
        faults.diskFullAfter(1000);
        EXPECT_FALSE(session->importKaraoke(source, err));
    }
    EXPECT_EQ(err, "Cannot write " + (live / "audio" / "karaoke.wav").string());
    EXPECT_EQ(test::folderSnapshot(live), before);
    EXPECT_EQ(session->project(), projectBefore);
    EXPECT_TRUE(session->importKaraoke(source, err)) << err;
}

// Start-up, save, record, import and export in a read-only session folder: each
// reports an error and nothing on disk changes. `operations` returns false at the
// first operation that wrongly succeeds.
bool everyWriteIsRefused(const std::filesystem::path& dataRoot, const std::filesystem::path& backing,
                         const std::filesystem::path& exportTarget, std::string& why) {
    Session session;
    std::string err;
    if (!startLiveSession(session, dataRoot, err)) {
        why = "start-up failed: " + err;
        return false;
    }
    if (session.save(err)) {
        why = "save succeeded";
        return false;
    }
    err.clear();
    if (session.startRecording(err) || err.empty()) {
        why = "recording started";
        return false;
    }
    err.clear();
    if (session.importKaraoke(backing, err) || err.empty()) {
        why = "import succeeded";
        return false;
    }
    err.clear();
    session.exportMaster(exportTarget, err);
    if (err.empty()) {
        why = "export succeeded";
        return false;
    }
    return true;
}

TEST(SessionFaults, ReadOnlySessionFolderRefusesEveryWriteAndChangesNothing) {
    TempDir root;
    liveSession(root);
    const auto backing = writeBacking(root);
    const auto live = test::liveDir(root);
    const auto exportTarget = live / "export" / "master.wav";
    const auto before = test::folderSnapshot(live);

    {
        // Injected at the file layer: works everywhere.
        test::FileFaults faults;
        faults.readOnly(live);
        std::string why;
        EXPECT_TRUE(everyWriteIsRefused(root.path(), backing, exportTarget, why)) << why;
        EXPECT_GT(faults.injected(), 0);
    }
    EXPECT_EQ(test::folderSnapshot(live), before);

    // A real read-only bind mount, where the test may make one (root ignores file
    // modes, so chmod proves nothing in CI).
    const auto mounted = test::runWithMount(live, {}, [&] {
        std::string why;
        const bool ok = everyWriteIsRefused(root.path(), backing, exportTarget, why);
        if (!ok) std::fprintf(stderr, "read-only mount: %s\n", why.c_str());
        return ok;
    });
    if (mounted != test::MountResult::Unsupported) {
        EXPECT_EQ(mounted, test::MountResult::Passed);
    }
    EXPECT_EQ(test::folderSnapshot(live), before);

    // The first start in a read-only data root says so and creates nothing.
    TempDir empty;
    const auto emptyBefore = test::folderSnapshot(empty.path());
    test::FileFaults faults;
    faults.readOnly(empty.path());
    Session session;
    std::string err;
    EXPECT_FALSE(startLiveSession(session, empty.path(), err));
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(test::folderSnapshot(empty.path()), emptyBefore);
}

} // namespace
} // namespace oxa
