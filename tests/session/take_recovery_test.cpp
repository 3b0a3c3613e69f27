// Recovering takes cut off by a crash: a pending-take record is data, never a
// path, and it goes only once its take is in a saved project.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "audio/streaming_wav_writer.h"
#include "audio/wav_file.h"
#include "project/project_file.h"
#include "session/live_session.h"
#include "session/pending_take.h"
#include "session/session.h"
#include "session_test_support.h"
#include "support/file_faults.h"

namespace oxa {
namespace {

using test::TempDir;

std::string contentOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A WAV as a killed take writer leaves it: a header for 0 frames, then
// `frames` mono float samples of 0.3 and one stray byte.
void writeCutOffTake(const std::filesystem::path& path, int frames) {
    StreamingWavWriter writer;
    ASSERT_TRUE(writer.open(path, 48000, 1, true));
    ASSERT_TRUE(writer.close());
    std::ofstream out(path, std::ios::binary | std::ios::app);
    const float v = 0.3f;
    for (int i = 0; i < frames; ++i) out.write(reinterpret_cast<const char*>(&v), sizeof v);
    out.put('\x7f');
}

// A record as an older studio wrote it (no round trip, no loop), and `more`
// lines after it.
void writeRecord(const std::filesystem::path& path, const std::string& takeId, const std::string& trackId,
                 const std::string& more = "") {
    std::ofstream(path, std::ios::binary) << "takeId=" << takeId << "\ntrackId=" << trackId
                                          << "\nstartSec=1.5\nsampleRate=48000\n" << more;
}

// A record whose take id is no take id, or whose take file leads out of the
// audio folder, is refused and reported; the files it names are neither
// rewritten, cut, registered nor deleted, and the record stays.
TEST(TakeRecovery, RecordsThatNameFilesOutsideTheAudioFolderAreRefused) {
    struct Case {
        const char* name;
        std::string takeId;      // the record's; {victim}: the victim's path without ".wav"
        bool linkTakeToVictim;   // audio/<takeId>.wav is a symbolic link to the victim
    };
    const Case cases[] = {
        {"absolute path", "{victim}", false},
        {"parent folders", "../../../../{victimDir}/short", false},
        {"a take id with a slash", "take_1/../../../../../{victimDir}/short", false},
        {"upper-case hex", "take_ABC", false},
        {"too long", "take_00000000000000001", false},
        {"empty hex", "take_", false},
#if !defined(_WIN32) // Windows needs a privilege to make symbolic links (Wine has none)
        {"a link out of the folder", "take_5eed", true},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        const auto live = test::liveDir(root);
        { liveSession(root); }
        // The victim folder sits where "../../../../<name>" from the audio folder leads.
        const std::string victimName = root.path().filename().string() + "_victim";
        const auto victimDir = root.path().parent_path() / victimName;
        std::filesystem::create_directories(victimDir);
        std::string takeId = c.takeId;
        const bool shortVictim = takeId.find("{victimDir}") != std::string::npos;
        if (shortVictim) takeId.replace(takeId.find("{victimDir}"), 11, victimName);
        const auto victim = shortVictim ? victimDir / "short.wav" : root.path() / "long.wav";
        if (takeId == "{victim}") takeId = (root.path() / "long").string();
        writeCutOffTake(victim, 48000);
        const std::string victimBytes = contentOf(victim);
        if (c.linkTakeToVictim) std::filesystem::create_symlink(victim, live / "audio" / (takeId + ".wav"));
        const Project before = loadProjectFile(live / "project.oxaproj");
        const auto record = live / "audio" / "take_bad.pending";
        writeRecord(record, takeId, before.tracks[1].id);

        auto session = liveSession(root);
        EXPECT_TRUE(contentOf(victim) == victimBytes) << "the file outside was changed or removed";
        EXPECT_EQ(session->project(), before);
        EXPECT_EQ(loadProjectFile(live / "project.oxaproj"), before);
        EXPECT_TRUE(std::filesystem::exists(record));
        EXPECT_NE(session->statusText().find("take_bad.pending"), std::string::npos) << session->statusText();
        EXPECT_EQ(session->statusText().find("Recovered"), std::string::npos) << session->statusText();
        session.reset();
        std::filesystem::remove_all(victimDir);
    }
}

// A well-formed record inside the folder is still recovered, placed as the
// end of the take would have placed it: earlier by the round trip it was
// recorded with, and one clip per pass of its loop (the newest last, in
// front). A 1 s take from 1.5 s.
TEST(TakeRecovery, AWellFormedRecordIsRecoveredOntoItsTrack) {
    struct Placed {
        double startSec, offsetSec, lengthSec;
    };
    struct Case {
        const char* name;
        std::string more; // record lines after the older fields
        std::vector<Placed> clips;
    };
    const Case cases[] = {
        {"an older record", "", {{1.5, 0.0, 1.0}}},
        {"a round trip of 480 frames", "roundTripFrames=480\nloopStartSec=0\nloopEndSec=0\n", {{1.49, 0.0, 1.0}}},
        {"a loop of 0.4 s", "roundTripFrames=0\nloopStartSec=1.5\nloopEndSec=1.9\n",
         {{1.5, 0.0, 0.4}, {1.5, 0.4, 0.4}, {1.5, 0.8, 0.2}}},
        {"a bad round trip places as an older record", "roundTripFrames=-7\nloopStartSec=nan\n", {{1.5, 0.0, 1.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        const auto live = test::liveDir(root);
        { liveSession(root); }
        const Project before = loadProjectFile(live / "project.oxaproj");
        writeCutOffTake(live / "audio" / "take_5eed.wav", 48000);
        writeRecord(live / "audio" / "take_5eed.pending", "take_5eed", before.tracks[2].id, c.more);

        auto session = liveSession(root);
        EXPECT_NE(session->statusText().find("take_5eed"), std::string::npos) << session->statusText();
        const Project saved = loadProjectFile(live / "project.oxaproj");
        const std::vector<Clip>& clips = saved.tracks[2].clips;
        ASSERT_EQ(clips.size(), c.clips.size());
        for (std::size_t i = 0; i < clips.size(); ++i) {
            EXPECT_EQ(clips[i].assetId, "take_5eed");
            EXPECT_NEAR(clips[i].timelineStartSec, c.clips[i].startSec, 1e-9) << "clip " << i;
            EXPECT_NEAR(clips[i].sourceOffsetSec, c.clips[i].offsetSec, 1e-9) << "clip " << i;
            EXPECT_NEAR(clips[i].lengthSec, c.clips[i].lengthSec, 1e-9) << "clip " << i;
        }
        EXPECT_FALSE(std::filesystem::exists(live / "audio" / "take_5eed.pending"));
        EXPECT_EQ(readWav(live / "audio" / "take_5eed.wav").frames, 48000);
    }
}

// The disk is still full at the start after a crash: the take is recovered in
// the window but cannot be saved, so its record stays, and the next start with
// room puts the take into the saved project.
TEST(TakeRecovery, TheRecordStaysUntilTheRecoveredTakeIsSaved) {
    TempDir root;
    const auto live = test::liveDir(root);
    { liveSession(root); }
    const Project before = loadProjectFile(live / "project.oxaproj");
    writeCutOffTake(live / "audio" / "take_f00d.wav", 96000);
    writeRecord(live / "audio" / "take_f00d.pending", "take_f00d", before.tracks[1].id);
    {
        test::FileFaults faults;
        faults.failOp(FileOp::Write, "project.oxaproj", ENOSPC); // no room for the project's new version
        auto session = liveSession(root);
        EXPECT_NE(session->statusText().find("take_f00d"), std::string::npos) << session->statusText();
        EXPECT_NE(session->statusText().find("Cannot write"), std::string::npos) << session->statusText();
        EXPECT_EQ(session->project().tracks[1].clips.size(), 1u);
    }
    EXPECT_EQ(loadProjectFile(live / "project.oxaproj"), before);
    EXPECT_TRUE(std::filesystem::exists(live / "audio" / "take_f00d.pending"));

    auto session = liveSession(root);
    const Project saved = loadProjectFile(live / "project.oxaproj");
    ASSERT_EQ(saved.tracks[1].clips.size(), 1u) << session->statusText();
    EXPECT_DOUBLE_EQ(saved.tracks[1].clips[0].lengthSec, 2.0);
    EXPECT_FALSE(std::filesystem::exists(live / "audio" / "take_f00d.pending"));
}

// In a read-only folder the take cannot be completed: the status line says
// so, and the take and its record stay for a later start.
TEST(TakeRecovery, APendingTakeInAReadOnlyFolderIsReported) {
    TempDir root;
    const auto live = test::liveDir(root);
    { liveSession(root); }
    const Project before = loadProjectFile(live / "project.oxaproj");
    writeCutOffTake(live / "audio" / "take_beef.wav", 48000);
    writeRecord(live / "audio" / "take_beef.pending", "take_beef", before.tracks[1].id);
    const std::string takeBytes = contentOf(live / "audio" / "take_beef.wav");

    test::FileFaults faults;
    faults.readOnly(live);
    auto session = liveSession(root);
    EXPECT_NE(session->statusText().find("The take take_beef cut off last time could not be recovered"),
              std::string::npos)
        << session->statusText();
    EXPECT_TRUE(contentOf(live / "audio" / "take_beef.wav") == takeBytes);
    EXPECT_TRUE(std::filesystem::exists(live / "audio" / "take_beef.pending"));
}

TEST(TakeRecovery, TakeIdForm) {
    const struct {
        const char* id;
        bool valid;
    } cases[] = {{"take_0", true},         {"take_0123456789abcdef", true}, {"take_", false},
                 {"take_0123456789abcdef0", false}, {"take_A1", false}, {"Take_1", false},
                 {"take_1.wav", false},    {"take_1/x", false},             {"../take_1", false},
                 {"clip_1", false},        {"", false},                     {"take_-1", false}};
    for (const auto& c : cases) EXPECT_EQ(isTakeId(c.id), c.valid) << c.id;
}

} // namespace
} // namespace oxa
