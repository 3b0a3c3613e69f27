// Track meters: what the audio thread publishes for the window to draw.
#include <gtest/gtest.h>

#include <vector>

#include "session/session.h"
#include "session_test_support.h"
#include "support/wait_until.h"

namespace oxa {
namespace {

using test::TempDir;

void play(Session& session, double seconds) {
    constexpr int kBlock = 256;
    std::vector<float> outL(kBlock), outR(kBlock);
    for (int done = 0; done < static_cast<int>(seconds * 48000); done += kBlock)
        session.processAudio(kBlock, nullptr, nullptr, outL.data(), outR.data());
}

// A playing track at 0.5 with its fader at -6 dB reads 0.25 on its meter; a
// muted copy of it and a track without clips read 0; after stop every meter
// falls to 0, and a track beyond the board's capacity reads 0.
TEST(TrackMeters, APlayingTrackReadsItsLevelAndSilentOnesReadZero) {
    TempDir root;
    auto session = test::liveSession(root);
    session->editProject([](Project& project, AssetTable& audio) {
        audio["tone"] = shareAudio(test::sineBuffer(48000, 1, 3 * 48000, 1000.0, 0.5f));
        Track playing;
        playing.id = "trk_tone";
        playing.name = "Tone";
        playing.type = TrackType::Music;
        playing.volumeDb = -6.0f;
        playing.fx = dsp::presetByName("dry");
        Clip clip;
        clip.id = "clip_tone";
        clip.assetId = "tone";
        clip.lengthSec = 3.0;
        playing.clips.push_back(clip);
        Track muted = playing;
        muted.id = "trk_muted";
        muted.mute = true;
        Track silent;
        silent.id = "trk_silent";
        silent.fx = dsp::presetByName("dry");
        project.tracks = {playing, muted, silent};
    });
    ASSERT_TRUE(session->startPlayback());
    play(*session, 0.5);
    EXPECT_NEAR(session->trackMeterLevel(0), 0.5f * 0.50119f, 0.01f);
    EXPECT_EQ(session->trackMeterLevel(1), 0.0f);
    EXPECT_EQ(session->trackMeterLevel(2), 0.0f);
    EXPECT_EQ(session->trackMeterLevel(3), 0.0f) << "no such track";
    EXPECT_EQ(session->trackMeterLevel(TrackMeterBoard::kCapacity + 5), 0.0f);

    session->stopPlayback();
    play(*session, 4.0);
    EXPECT_EQ(session->trackMeterLevel(0), 0.0f) << "the meter fell to silence";
}

} // namespace
} // namespace oxa
