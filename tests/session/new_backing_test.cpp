// What importing a backing track does beyond registering it: the old song's
// analysis and guide vocal go, and non-finite samples in the file are
// replaced and named.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "assistant_fixture.h"
#include "audio/wav_file.h"

namespace oxa {
namespace {

using test::AssistantSession;

// Auto Sing on a 12 s backing adds a guide track named "Auto Sing" and a tempo above 1 BPM;
// importing a 4 s backing must drop both, leaving one track fewer and an export of 4 s rather than
// the guide's 12 s.
TEST(NewBacking, ClearsTheOldSongAnalysisAndItsGuideVocal) {
    AssistantSession s;
    s.setKaraoke(test::aMinorBacking(12.0));
    std::string err;
    ASSERT_TRUE(s.session.autoSing(err)) << err;
    ASSERT_EQ(s.session.project().tracks.back().name, "Auto Sing");
    ASSERT_GT(s.session.project().song.bpm, 1.0f);
    const std::size_t tracksWithGuide = s.session.project().tracks.size();
    // The guide is the last track, so selecting it checks that removing it leaves the selection on
    // a track that still exists.
    s.session.setSelectedTrack(tracksWithGuide - 1); // the guide's track is selected

    const auto newBacking = s.dir() / "new backing.wav";
    writeWavFloat32(newBacking, test::squareAtDb(-20.0, 4.0));
    ASSERT_TRUE(s.session.importKaraoke(newBacking, err)) << err;

    const SessionStatus status = s.session.status();
    // With no analysis the status shows an em dash for the key and 0 BPM, while the saved song
    // keeps an empty key name.
    EXPECT_EQ(status.keyName, "\u2014");
    EXPECT_EQ(status.bpm, 0.0f);
    EXPECT_EQ(s.session.project().tracks.size(), tracksWithGuide - 1);
    for (const Track& t : s.session.project().tracks) EXPECT_NE(t.name, "Auto Sing");
    EXPECT_LT(s.session.selectedTrack(), s.session.project().tracks.size());
    EXPECT_EQ(s.savedProject().song.keyName, "");
    // The 12 s guide no longer keeps the export 12 s long.
    const MeterSnapshot exported = s.session.exportMaster(s.dir() / "export" / "mix.wav", err);
    EXPECT_EQ(exported.frames, 4 * test::kRate) << err;
}

TEST(NewBacking, NonFiniteSamplesAreSilencedNamedAndNeverReachTheOutput) {
    AssistantSession s;
    AudioBuffer song = test::aMinorBacking(3.0);
    // One NaN at sample index 1000 and one infinity at 50001 make the two replaced samples the
    // status message must count and name.
    song.samples[1000] = std::numeric_limits<float>::quiet_NaN();
    song.samples[50001] = std::numeric_limits<float>::infinity();
    const auto file = s.dir() / "poisoned.wav";
    writeWavFloat32(file, song);
    std::string err;
    ASSERT_TRUE(s.session.importKaraoke(file, err)) << err;
    EXPECT_NE(s.session.statusText().find("2 non-finite samples in poisoned.wav replaced by silence"), std::string::npos)
        << s.session.statusText();

    ASSERT_TRUE(s.session.startPlayback());
    std::vector<float> left(256), right(256);
    // 48000 * 3 / 256 = 562 whole blocks, 143872 frames, just under the 3 s backing; each output
    // sample of each block must be finite.
    for (int block = 0; block < 48000 * 3 / 256; ++block) {
        s.session.processAudio(256, nullptr, nullptr, left.data(), right.data());
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE(std::isfinite(left[static_cast<std::size_t>(i)]) && std::isfinite(right[static_cast<std::size_t>(i)]))
                << "block " << block << " frame " << i;
    }
    s.session.stopPlayback();

    const auto target = s.dir() / "export" / "mix.wav";
    const MeterSnapshot exported = s.session.exportMaster(target, err);
    ASSERT_GT(exported.frames, 0) << err;
    EXPECT_FALSE(exported.nonFinite);
    const AudioBuffer written = readWav(target);
    // Finite samples and a peak above 0.05 together show that only the bad samples were silenced,
    // not the whole backing.
    float peak = 0.0f;
    for (float x : written.samples) {
        ASSERT_TRUE(std::isfinite(x));
        peak = std::max(peak, std::fabs(x));
    }
    EXPECT_GT(peak, 0.05f) << "the export is not silent";
}

} // namespace
} // namespace oxa
