// Auto Tempo (tempo and key into the song record) and Auto Sing (a guide
// vocal on the "Auto Sing" track).

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>

#include "assistant_fixture.h"
#include "session/assistant_support.h"

namespace oxa {
namespace {

using test::AssistantSession;

// A note every 0.35 s (171.4 beats a minute) in F# minor.
TEST(AutoTempo, StoresTempoAndKeyOfTheBacking) {
    AssistantSession s;
    s.setKaraoke(test::fSharpMinorBacking());
    // Tracks and assets are copied before the run so the checks can show that Auto Tempo writes
    // only the song record and the tempo.
    const auto tracksBefore = s.session.project().tracks;
    const auto assetsBefore = s.session.project().assets;
    std::string err;
    ASSERT_TRUE(s.session.autoTempo(err)) << err;
    const SongInfo song = s.session.project().song;
    EXPECT_EQ(s.session.statusText(), autoTempoStatus(song.bpm, "F# minor"));
    // A note every 0.35 s is 60 / 0.35 = 6000 / 35 ≈ 171.43 BPM. The tolerance is 1 % of that,
    // about 1.71 BPM.
    EXPECT_NEAR(song.bpm, 6000.0 / 35.0, 0.01 * 6000.0 / 35.0);
    // The melody's lowest note is MIDI 54, and 54 mod 12 = 6: F# counted from C at 0.
    EXPECT_EQ(song.rootMidi, 6);
    EXPECT_EQ(song.scale, 2);
    EXPECT_EQ(song.keyName, "F# minor");
    // The project-wide tempo equals the detected bpm exactly once the float is widened to double.
    EXPECT_EQ(s.session.project().tempoBpm, static_cast<double>(song.bpm));
    EXPECT_EQ(s.session.project().tracks, tracksBefore);
    EXPECT_EQ(s.session.project().assets, assetsBefore);
    // The project file keeps six significant digits.
    SongInfo saved = s.savedProject().song;
    EXPECT_NEAR(saved.bpm, song.bpm, 1e-3);
    // bpm is copied over after its own check so that the whole record can be compared exactly.
    saved.bpm = song.bpm;
    EXPECT_EQ(saved, song);
}

// A backing with nothing in it (silence, a 0-frame file, a hiss below
// −80 dBFS) gives no tempo or key: the assistants say so and the song record,
// in the session and in the file, keeps what it held.
TEST(AutoTempo, NothingToFindLeavesTheSongRecordAndSaysSo) {
    // Every third sample is +level and the rest are −level. Level 0 gives digital silence, and
    // 3.2e-5 is 20·log10(3.2e-5) ≈ −89.9 dBFS.
    const auto silence = [](int frames, float level) {
        AudioBuffer b;
        b.sampleRate = test::kRate;
        b.channels = 2;
        b.frames = frames;
        b.samples.assign(static_cast<std::size_t>(frames) * 2, 0.0f);
        for (std::size_t i = 0; i < b.samples.size(); ++i) b.samples[i] = (i % 3 == 0) ? level : -level;
        return b;
    };
    const struct {
        const char* what;
        AudioBuffer backing;
    } cases[] = {
        {"4 s of digital silence", silence(4 * test::kRate, 0.0f)},
        {"a 0-frame backing", silence(0, 0.0f)},
        {"4 s at -90 dBFS", silence(4 * test::kRate, 3.2e-5f)},
    };
    for (const auto& c : cases) {
        for (const bool sing : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (sing ? ", Auto Sing" : ", Auto Tempo"));
            AssistantSession s;
            s.setKaraoke(c.backing);
            s.session.editProject([](Project& p, AssetTable&) {
                // A song record is set beforehand and saved below, so both the session and the
                // file can be checked for it after the failed run.
                p.song = SongInfo{101.0f, 7, 2, "G minor"};
                p.tempoBpm = 101.0;
            });
            saveProjectFile(s.session.projectPath(), s.session.project());
            const Project before = s.session.project();
            const std::string statusBefore = s.session.statusText();
            std::string err;
            // Auto Sing must fail the same way Auto Tempo does, with the same message.
            EXPECT_FALSE(sing ? s.session.autoSing(err) : s.session.autoTempo(err));
            EXPECT_EQ(err, "no tempo or key found: the backing is silent");
            EXPECT_EQ(s.session.project(), before);
            EXPECT_EQ(s.savedProject().song, before.song);
            // A failed run leaves the status line as it was.
            EXPECT_EQ(s.session.statusText(), statusBefore);
        }
    }
}

TEST(AutoTempo, StatusText) {
    // BPM is printed to one decimal, followed by three spaces before "key": 85.714285 → 85.7,
    // 139.53 → 139.5.
    EXPECT_EQ(autoTempoStatus(120.0f, "C major"), "Auto Tempo  120.0 BPM   key C major");
    EXPECT_EQ(autoTempoStatus(85.714285f, "F# minor"), "Auto Tempo  85.7 BPM   key F# minor");
    EXPECT_EQ(autoTempoStatus(139.53f, "Eb major"), "Auto Tempo  139.5 BPM   key Eb major");
}

TEST(AutoSing, StatusTextRoundsTheTempo) {
    struct Case {
        float bpm;
        const char* expected;
    };
    const Case cases[] = {
        {119.6f, "Auto Sing  \u2014 guide vocal in A minor at 120 BPM  (press Play)"},
        {120.0f, "Auto Sing  \u2014 guide vocal in A minor at 120 BPM  (press Play)"},
        {85.714f, "Auto Sing  \u2014 guide vocal in A minor at 86 BPM  (press Play)"},
        {139.4f, "Auto Sing  \u2014 guide vocal in A minor at 139 BPM  (press Play)"},
    };
    // Auto Sing prints a whole BPM rounded to the nearest: 119.6 → 120, 85.714 → 86, 139.4 → 139.
    for (const Case& c : cases) EXPECT_EQ(autoSingStatus("A minor", c.bpm), c.expected) << c.bpm;
}

TEST(AutosWithoutKaraoke, SayImportKaraokeFirst) {
    AssistantSession s;
    {
        // Emptying track 0's clips leaves no karaoke clip, the case that the message names.
        s.session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.tracks.at(0).clips.clear(); });
    }
    const Project before = s.session.project();
    for (const bool sing : {false, true}) {
        std::string err;
        // Both assistants fail with this message on the same session, one after the other, and
        // neither changes the project.
        EXPECT_FALSE(sing ? s.session.autoSing(err) : s.session.autoTempo(err));
        EXPECT_EQ(err, "Import karaoke first");
        EXPECT_EQ(s.session.project(), before);
    }
}

TEST(AutoSing, PlacesAGuideOnItsOwnTrack) {
    AssistantSession s;
    // 0.5 s per note gives 60 / 0.5 = 120 BPM, the tempo that the status reports.
    s.setKaraoke(test::aMinorBacking(4.0));
    const std::size_t tracksBefore = s.session.project().tracks.size();
    std::string err;
    ASSERT_TRUE(s.session.autoSing(err)) << err;
    EXPECT_EQ(s.session.statusText(), "Auto Sing  \u2014 guide vocal in A minor at 120 BPM  (press Play)");
    EXPECT_EQ(s.session.project().song.keyName, "A minor");

    ASSERT_EQ(s.session.project().tracks.size(), tracksBefore + 1);
    const Track track = s.session.project().tracks.back();
    EXPECT_EQ(track.name, "Auto Sing");
    EXPECT_EQ(track.id.rfind("trk_", 0), 0u);
    EXPECT_EQ(track.type, TrackType::Vocal);
    EXPECT_FLOAT_EQ(track.volumeDb, -4.0f);
    EXPECT_FLOAT_EQ(track.pan, 0.0f);
    EXPECT_FALSE(track.mute || track.solo || track.recordArmed);
    dsp::EffectParams fx = dsp::presetByName("pop");
    fx.reverbMix = 0.22f;
    fx.doubleMix = 0.3f;
    fx.pitchCorrect = true;
    fx.retune = 0.7f;
    fx.scale = 2;
    EXPECT_EQ(track.fx, fx);

    const auto sings = s.assetsWithPrefix("sing");
    ASSERT_EQ(sings.size(), 1u);
    EXPECT_EQ(sings[0].role, "render");
    EXPECT_EQ(sings[0].relativePath, "audio/" + sings[0].id + ".wav");
    const AudioBuffer& guide = s.audioOf(sings[0].id);
    EXPECT_EQ(guide.channels, 1);
    // The guide is mono and as long as the 4 s backing: 4 × 48 000 = 192 000 frames.
    EXPECT_EQ(guide.frames, 4 * test::kRate);
    // The WAV on disk must hold exactly the samples kept in memory.
    EXPECT_TRUE(readWav(s.dir() / sings[0].relativePath).samples == guide.samples);
    // Peaks for the new asset exist right after the run, with 2048 minimum values.
    EXPECT_EQ(s.session.scene()->peaks->at(sings[0].id)->mins.size(), 2048u);

    ASSERT_EQ(track.clips.size(), 1u);
    const Clip& clip = track.clips[0];
    EXPECT_EQ(clip.assetId, sings[0].id);
    EXPECT_EQ(clip.timelineStartSec, 0.0);
    EXPECT_EQ(clip.sourceOffsetSec, 0.0);
    EXPECT_DOUBLE_EQ(clip.lengthSec, 4.0);
    // The guide clip's fades of 0.02 s and 0.08 s are its own, longer than the 0.01 s and 0.03 s
    // that the fixture gives takes.
    EXPECT_DOUBLE_EQ(clip.fadeInSec, 0.02);
    EXPECT_DOUBLE_EQ(clip.fadeOutSec, 0.08);
    EXPECT_EQ(clip.gainDb, 0.0f);
    EXPECT_EQ(s.savedProject().tracks.back().clips, track.clips);
}

// A second run re-points the same track to a new guide; its own settings stay.
TEST(AutoSing, TwiceKeepsOneTrackWithTheNewestGuide) {
    AssistantSession s;
    s.setKaraoke(test::aMinorBacking(3.0));
    std::string err;
    ASSERT_TRUE(s.session.autoSing(err)) << err;
    // These edits to the guide track between runs show which settings survive the second run.
    s.session.editProject([](Project& p, AssetTable&) {
        Track& t = p.tracks.back();
        t.volumeDb = -9.0f;
        t.mute = true;
        t.fx.reverbMix = 0.5f;
        t.fx.scale = 0;
    });
    ASSERT_TRUE(s.session.autoSing(err)) << err;

    int autoSingTracks = 0;
    for (const Track& t : s.session.project().tracks) autoSingTracks += t.name == "Auto Sing" ? 1 : 0;
    EXPECT_EQ(autoSingTracks, 1);
    const auto sings = s.assetsWithPrefix("sing");
    ASSERT_EQ(sings.size(), 2u);
    const Track track = s.session.project().tracks.back();
    ASSERT_EQ(track.clips.size(), 1u);
    // sings[1] is the second "sing_" asset in project order, the one the second run added.
    EXPECT_EQ(track.clips[0].assetId, sings[1].id);
    EXPECT_FLOAT_EQ(track.volumeDb, -9.0f);
    EXPECT_TRUE(track.mute);
    EXPECT_FLOAT_EQ(track.fx.reverbMix, 0.5f);
    // The scale is back to 2 although it was set to 0: the second run writes fx.scale again, while
    // volume, mute and reverb mix stay as edited.
    EXPECT_EQ(track.fx.scale, 2);
    // The older guide stays registered and on disk.
    EXPECT_TRUE(std::filesystem::is_regular_file(s.dir() / sings[0].relativePath));
    EXPECT_TRUE(s.session.assetAudio().count(sings[0].id) == 1);
}

TEST(AutoSing, TheLastTrackNamedAutoSingReceivesTheGuide) {
    AssistantSession s;
    s.setKaraoke(test::aMinorBacking(3.0));
    const std::size_t first = s.addTrack(TrackType::Vocal, "Auto Sing");
    // The trailing space makes this name differ, so this track is not an "Auto Sing" track.
    const std::size_t between = s.addTrack(TrackType::Vocal, "Auto Sing ");
    const std::size_t second = s.addTrack(TrackType::Bus, "Auto Sing");
    // A take sits on the last exactly named track, to see what becomes of that clip.
    const std::string oldTake = s.addTake(second, test::heldNotes({60.0}, 0.3));
    const std::size_t count = s.session.project().tracks.size();
    std::string err;
    ASSERT_TRUE(s.session.autoSing(err)) << err;
    const auto tracks = s.session.project().tracks;
    // No track is added when a track named "Auto Sing" already exists.
    ASSERT_EQ(tracks.size(), count);
    EXPECT_TRUE(tracks[first].clips.empty());
    EXPECT_TRUE(tracks[between].clips.empty());
    // Only the last exactly named track receives the guide; the earlier "Auto Sing" vocal stays
    // empty.
    ASSERT_EQ(tracks[second].clips.size(), 1u);
    EXPECT_EQ(tracks[second].clips[0].assetId, s.assetsWithPrefix("sing").at(0).id);
    // The track keeps its type; its dropped clip's take stays registered.
    EXPECT_EQ(tracks[second].type, TrackType::Bus);
    // pitchCorrect on the bus shows that its effects are still changed, even though its type stays
    // Bus.
    EXPECT_TRUE(tracks[second].fx.pitchCorrect);
    EXPECT_EQ(s.assetsWithPrefix("take").at(0).id, oldTake);
}

} // namespace
} // namespace oxa
