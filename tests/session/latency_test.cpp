// Latency compensation: where a kept take lands for a given round trip, and
// the per-device calibration file.
#include <gtest/gtest.h>

#include <fstream>

#include "base/file_io.h"
#include "project/project_file.h"
#include "session/latency_settings.h"
#include "session/session.h"
#include "session_test_support.h"

namespace oxa {
namespace {

using test::TempDir;
using test::liveSession;

// REC at `recordSec` for 3 s with the input `roundTripFrames` late: the saved
// clip starts that much earlier, and a take that would start before 0 loses
// its head instead.
TEST(LatencyCompensation, AKeptTakeMovesEarlierByTheRoundTripAndNeverBeforeZero) {
    struct Case {
        double recordSec;
        std::int64_t roundTripFrames;
        double startSec, offsetSec, lengthSec;
    };
    const Case cases[] = {
        {2.0, 0, 2.0, 0.0, 3.0},
        {2.0, 256, 2.0 - 256.0 / 48000, 0.0, 3.0},
        {2.0, -5, 2.0, 0.0, 3.0}, // nonsense counts as none
        {0.0, 480, 0.0, 0.01, 2.99},
        {0.001, 480, 0.0, 432.0 / 48000, 3.0 - 432.0 / 48000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("REC at " + std::to_string(c.recordSec) + " s, round trip " + std::to_string(c.roundTripFrames));
        TempDir root;
        auto session = liveSession(root);
        session->setRoundTripLatencyFrames(c.roundTripFrames);
        std::string err;
        session->seekSeconds(c.recordSec);
        ASSERT_TRUE(session->startRecording(err)) << err;
        test::feedAudio(*session, 3 * 48000, 0.25f);
        ASSERT_TRUE(session->stopRecording(err)) << err;
        const Project saved = loadProjectFile(test::liveDir(root) / "project.oxaproj");
        ASSERT_EQ(saved.tracks.at(1).clips.size(), 1u) << session->statusText();
        const Clip& clip = saved.tracks[1].clips[0];
        EXPECT_NEAR(clip.timelineStartSec, c.startSec, 1e-9);
        EXPECT_NEAR(clip.sourceOffsetSec, c.offsetSec, 1e-9);
        EXPECT_NEAR(clip.lengthSec, c.lengthSec, 1e-9);
    }
}

TEST(LatencySettings, EachDeviceKeepsItsOwnCalibrationInOneSmallFile) {
    TempDir root;
    const auto file = root.path() / "config" / "corvanta" / "latency.txt";
    EXPECT_TRUE(readLatencySettings(file).empty()) << "no file yet";
    ASSERT_TRUE(storeLatencyCalibration(file, "system / system", 64));
    ASSERT_TRUE(storeLatencyCalibration(file, "USB Audio = 2", -12));
    ASSERT_TRUE(storeLatencyCalibration(file, "system / system", 70)); // measured again
    const auto table = readLatencySettings(file);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table.at("system / system"), 70);
    EXPECT_EQ(table.at("USB Audio = 2"), -12);
    EXPECT_EQ(*readWholeFile(file),
              "# Round-trip calibration in frames, a tab, the sound card's name\n"
              "-12\tUSB Audio = 2\n70\tsystem / system\n");

    // A hand-edited file: broken lines are skipped, the rest kept.
    {
        std::ofstream out(file, std::ios::app | std::ios::binary); // the line ends as written
        out << "garbage\nx1\tbad number\n\n5\tThird card\r\n";
    }
    const auto edited = readLatencySettings(file);
    EXPECT_EQ(edited.size(), 3u);
    EXPECT_EQ(edited.at("Third card"), 5);
    EXPECT_FALSE(storeLatencyCalibration(file, "", 1)) << "a nameless device is not stored";
}

} // namespace
} // namespace oxa
