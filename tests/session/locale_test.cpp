// Under a decimal-comma locale (the window toolkit adopts the user's), every
// number the studio writes into a text or a file keeps its decimal point, and
// records written under one locale read back the same under another.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "project/test_locale.h"
#include "session/pending_take.h"
#include "session/session.h"
#include "session_test_support.h"
#include "support/wait_until.h"

namespace oxa {
namespace {

using test::TempDir;

std::string contentOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DecimalCommaLocale, ExportTextKeepsItsDecimalPoints) {
    TempDir root;
    auto session = test::demoSession(root);
    test::DecimalCommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << locale.whyNot();
    std::string err;
    ASSERT_GT(session->exportMaster(root.path() / "mix.wav", err).frames, 0) << err;
    EXPECT_TRUE(std::regex_match(session->statusText(),
                                 std::regex(R"(Exported 24-bit WAV  peak=\d+\.\d{6} LUFS=-?\d+\.\d{6} TP=-?\d+\.\d{6})")))
        << session->statusText();
}

TEST(DecimalCommaLocale, TakeTroubleTextKeepsItsDecimalPoint) {
    TempDir root;
    auto session = test::liveSession(root);
    test::DecimalCommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << locale.whyNot();
    session->setTakeLimitBytes(48000 * 4); // one second of mono float
    std::string err;
    ASSERT_TRUE(session->startRecording(err)) << err;
    test::feedAudio(*session, 96000);
    EXPECT_TRUE(test::waitUntil([&] { return session->status().message.find("limit") != std::string::npos; }))
        << session->status().message;
    ASSERT_TRUE(session->stopRecording(err)) << err;
    EXPECT_NE(session->statusText().find("; 1.0 s kept"), std::string::npos) << session->statusText();
}

// Written under one locale, read under the other, in both orders.
TEST(DecimalCommaLocale, PendingTakeRecordRoundTrips) {
    TempDir root;
    const PendingTake take{"take_ab12", "trk_7", 1.5, 44100, 256, 1.25, 2.5};
    for (const bool writeUnderComma : {true, false}) {
        SCOPED_TRACE(writeUnderComma ? "written under de_DE" : "read under de_DE");
        const auto path = root.path() / (writeUnderComma ? "a.pending" : "b.pending");
        std::optional<PendingTake> read;
        {
            std::optional<test::DecimalCommaLocale> locale;
            if (writeUnderComma) {
                locale.emplace();
                if (!locale->active()) GTEST_SKIP() << locale->whyNot();
            }
            writePendingTake(path, take);
        }
        {
            std::optional<test::DecimalCommaLocale> locale;
            if (!writeUnderComma) {
                locale.emplace();
                if (!locale->active()) GTEST_SKIP() << locale->whyNot();
            }
            read = readPendingTake(path);
        }
        EXPECT_EQ(contentOf(path), "takeId=take_ab12\ntrackId=trk_7\nstartSec=1.500000000\nsampleRate=44100\n"
                                   "roundTripFrames=256\nloopStartSec=1.250000000\nloopEndSec=2.500000000\n");
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->takeId, take.takeId);
        EXPECT_EQ(read->trackId, take.trackId);
        EXPECT_EQ(read->startSec, 1.5);
        EXPECT_EQ(read->sampleRate, 44100);
        EXPECT_EQ(read->roundTripFrames, 256);
        EXPECT_EQ(read->loopStartSec, 1.25);
        EXPECT_EQ(read->loopEndSec, 2.5);
    }
}

// A record an earlier build wrote under a decimal-comma locale still puts the
// take at its time.
TEST(DecimalCommaLocale, PendingTakeRecordWithADecimalCommaIsRead) {
    TempDir root;
    const auto path = root.path() / "old.pending";
    // Binary, as the studio writes its records (no CR before the line ends on Windows).
    std::ofstream(path, std::ios::binary) << "takeId=take_1\ntrackId=trk_1\nstartSec=2,250000000\nsampleRate=48000\n";
    const auto read = readPendingTake(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->startSec, 2.25);
}

} // namespace
} // namespace oxa
