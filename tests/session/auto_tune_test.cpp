// Auto Tune and "Pitch + NR": what they record in the project, which files
// and assets they add, and where the corrected take's notes land.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "support/pitch_measure.h"
#include "assistant_fixture.h"

namespace oxa {
namespace {

using test::AssistantSession;

// Em dash used to build the expected status strings below, so they match the session's text
// character for character.
const std::string kDash = "\u2014";

// With no take to correct, Auto Tune still succeeds but only records the detected key and tempo in
// the song record. It adds no asset.
TEST(AutoTune, WithoutVocalClipsOnlyTheKeyIsStored) {
    struct Case {
        const char* what;
        bool withBacking;
        bool withUndecodedVocalClip;
        const char* expectedStatus;
        int rootMidi;
        int scale;
        const char* keyName;
    };
    // A minor is stored as root 9 with scale 2. With no backing the key is root 0, scale 1 and an
    // empty name, which leaves two spaces before the dash in the status.
    const Case cases[] = {
        {"A-minor backing, no takes", true, false, "Key A minor  \u2014 record a vocal, then Auto Tune", 9, 2,
         "A minor"},
        {"A-minor backing, a clip whose audio is not decoded", true, true,
         "Key A minor  \u2014 record a vocal, then Auto Tune", 9, 2, "A minor"},
        {"no backing at all", false, false, "Key   \u2014 record a vocal, then Auto Tune", 0, 1, ""},
    };
    for (const Case& c : cases) {
        AssistantSession s;
        if (c.withBacking) s.setKaraoke(test::aMinorBacking());
        // Empties track 0, so the project has no backing at all.
        if (!c.withBacking) {
            s.session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.tracks.at(0).clips.clear(); });
        }
        // The clip points at "take_gone", whose audio was never decoded. Auto Tune must skip it
        // rather than fail or render it.
        if (c.withUndecodedVocalClip) {
            Clip ghost;
            ghost.id = makeId("clip");
            ghost.assetId = "take_gone";
            ghost.lengthSec = 1.0;
            s.session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.tracks.at(1).clips.push_back(ghost); });
        }
        // Snapshot of the asset list: any render registered by Auto Tune would make the comparison
        // below fail.
        const auto assetsBefore = s.session.project().assets;
        std::string err;
        ASSERT_TRUE(s.session.autoTune(err)) << c.what << ": " << err;
        EXPECT_EQ(s.session.statusText(), c.expectedStatus) << c.what;
        EXPECT_EQ(s.session.project().assets, assetsBefore) << c.what;
        EXPECT_EQ(s.session.project().song.rootMidi, c.rootMidi) << c.what;
        EXPECT_EQ(s.session.project().song.scale, c.scale) << c.what;
        EXPECT_EQ(s.session.project().song.keyName, c.keyName) << c.what;
        // The project tempo follows the song's bpm, widened from float to double.
        EXPECT_EQ(s.session.project().tempoBpm, static_cast<double>(s.session.project().song.bpm)) << c.what;
        if (!c.withBacking) {
            EXPECT_EQ(s.session.project().song.bpm, 120.0f);
        }
        // The project file keeps six significant digits.
        SongInfo saved = s.savedProject().song;
        // Compared with a tolerance, then overwritten with the live value so the remaining fields
        // of the song record can be compared exactly.
        EXPECT_NEAR(saved.bpm, s.session.project().song.bpm, 1e-3) << c.what;
        saved.bpm = s.session.project().song.bpm;
        EXPECT_EQ(saved, s.session.project().song) << c.what;
    }
}

// A take sung between the notes over an A-minor backing: each note lands on
// the A-minor note (E, A, B), none on the C-minor one (Eb, Ab, Bb).
TEST(AutoTune, ATakeOverAnAMinorBackingLandsOnAMinorNotes) {
    AssistantSession s;
    s.setKaraoke(test::aMinorBacking());
    // Each sung pitch lies between the two candidates but nearer the A-minor one. For example,
    // 63.7 is 0.3 below E (64) and 0.7 above Eb (63).
    const double sung[] = {63.7, 68.3, 70.4};
    const double aMinor[] = {64.0, 69.0, 71.0};
    const double cMinor[] = {63.0, 68.0, 70.0};
    const double noteSec = 1.2;
    const std::string takeId = s.addTake(1, test::heldNotes({sung[0], sung[1], sung[2]}, noteSec), 1.0);
    // Kept so the test can show that tuning swaps only the clip's asset, leaving start, length and
    // fades as they were.
    const Clip clipBefore = s.session.project().tracks.at(1).clips.at(0);

    std::string err;
    ASSERT_TRUE(s.session.autoTune(err)) << err;
    EXPECT_EQ(s.session.statusText(), "Auto Tune  key A minor  " + kDash + " vocals snapped to scale");

    const Track vocal = s.session.project().tracks.at(1);
    EXPECT_TRUE(vocal.fx.pitchCorrect);
    // The vocal track's correction settings are switched on with retune 0.82 and scale 2, the same
    // scale number the song uses for A minor.
    EXPECT_FLOAT_EQ(vocal.fx.retune, 0.82f);
    EXPECT_EQ(vocal.fx.scale, 2);
    // The empty vocal track is left alone.
    EXPECT_FALSE(s.session.project().tracks.at(2).fx.pitchCorrect);

    // Exactly one rendered asset is added for the one take. Its file name is its id under audio/.
    const auto tunes = s.assetsWithPrefix("tune");
    ASSERT_EQ(tunes.size(), 1u);
    EXPECT_EQ(tunes[0].role, "render");
    EXPECT_EQ(tunes[0].relativePath, "audio/" + tunes[0].id + ".wav");
    EXPECT_TRUE(std::filesystem::is_regular_file(s.dir() / tunes[0].relativePath));
    // The render also gets a waveform of 2048 peak columns for drawing.
    EXPECT_EQ(s.session.scene()->peaks->at(tunes[0].id)->mins.size(), 2048u);

    // Only the asset of the clip changes.
    Clip expectedClip = clipBefore;
    expectedClip.assetId = tunes[0].id;
    ASSERT_EQ(vocal.clips.size(), 1u);
    EXPECT_EQ(vocal.clips[0], expectedClip);
    // The dry take stays registered and on disk.
    EXPECT_EQ(s.assetsWithPrefix("take").size(), 1u);
    EXPECT_TRUE(std::filesystem::is_regular_file(s.dir() / "audio" / (takeId + ".wav")));
    EXPECT_EQ(s.savedProject().tracks.at(1).clips.at(0).assetId, tunes[0].id);

    // What was written is what plays.
    const AudioBuffer& tuned = s.audioOf(tunes[0].id);
    const AudioBuffer fromDisk = readWav(s.dir() / tunes[0].relativePath);
    EXPECT_TRUE(fromDisk.samples == tuned.samples);
    // The tuned render has the dry take's length, so the note windows below line up with the sung
    // notes.
    ASSERT_EQ(tuned.frames, s.audioOf(takeId).frames);

    // Each note is 1.2 s long. The pitch is measured from a third of the way into the note up to a
    // tenth before its end, which skips the glide at the note's start.
    const auto noteFrames = static_cast<std::size_t>(noteSec * test::kRate);
    for (std::size_t n = 0; n < 3; ++n) {
        // The steady part of the note, once the correction has settled.
        const double hz =
            test::measureHz(tuned.samples, n * noteFrames + noteFrames / 3, (n + 1) * noteFrames - noteFrames / 10,
                            tuned.sampleRate);
        const double midi = test::midiOfHz(hz);
        // Retune 0.82 moves the pitch 82 % of the way (as a frequency ratio)
        // to the A-minor note.
        const double expected =
            sung[n] + 12.0 * std::log2(1.0 + 0.82 * (std::pow(2.0, (aMinor[n] - sung[n]) / 12.0) - 1.0));
        // Worked example for 63.7 toward 64: 2^(0.3/12) = 1.0175, of which 82 % of the excess is
        // 1.0143. log2 of that times 12 is 0.246, so the expected pitch is 63.946.
        EXPECT_NEAR(midi, expected, 0.05) << "sung " << sung[n] << ", measured " << midi;
        // Rounded to the nearest semitone, the measured pitch must be the A-minor note itself.
        EXPECT_EQ(std::lround(midi), std::lround(aMinor[n])) << "sung " << sung[n] << ", measured " << midi;
        // At least half a semitone away from the C-minor neighbour, so no note can be read as Eb,
        // Ab or Bb.
        EXPECT_GT(std::abs(midi - cMinor[n]), 0.5) << "sung " << sung[n] << " landed on C minor: " << midi;
    }
}

// With noise reduction at 0, no correction and no shift, processing is an identity. Each clip gets
// a new tune_ asset with the same samples, and the dry takes stay.
TEST(PitchAndNr, NeutralSettingsWriteAnEqualCopyPerClip) {
    AssistantSession s;
    const std::string first = s.addTake(2, test::heldNotes({60.0}, 0.5), 0.0);
    const std::string second = s.addTake(2, test::heldNotes({62.0, 64.0}, 0.4), 2.0);
    s.session.editProject([](Project& p, AssetTable&) {
        dsp::EffectParams& fx = p.tracks.at(2).fx;
        fx.nrAmount = 0.0f;
        fx.pitchCorrect = false;
        fx.pitchShiftSemitones = 0.0f;
    });
    const auto fxBefore = s.session.project().tracks.at(2).fx;
    std::string err;
    ASSERT_TRUE(s.session.applyOfflinePitchAndNr(2, err)) << err;
    EXPECT_EQ(s.session.statusText(), "Offline pitch/NR applied (dry takes kept on disk).");
    EXPECT_EQ(s.session.project().tracks.at(2).fx, fxBefore);

    const Track track = s.session.project().tracks.at(2);
    ASSERT_EQ(track.clips.size(), 2u);
    const std::string dry[] = {first, second};
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string& id = track.clips[i].assetId;
        // rfind with position 0 only matches at the start, so this checks that the id begins with
        // "tune_".
        EXPECT_EQ(id.rfind("tune_", 0), 0u) << id;
        EXPECT_TRUE(s.audioOf(id).samples == s.audioOf(dry[i]).samples) << "clip " << i;
        EXPECT_TRUE(readWav(s.dir() / "audio" / (id + ".wav")).samples == s.audioOf(dry[i]).samples);
        EXPECT_TRUE(std::filesystem::is_regular_file(s.dir() / "audio" / (dry[i] + ".wav")));
    }
    EXPECT_EQ(s.assetsWithPrefix("tune").size(), 2u);
    EXPECT_EQ(s.assetsWithPrefix("take").size(), 2u);
    // The clips written to the project file point at the new assets too.
    EXPECT_EQ(s.savedProject().tracks.at(2).clips, track.clips);

    // Run again: the processed audio is processed again, one more asset per clip.
    ASSERT_TRUE(s.session.applyOfflinePitchAndNr(2, err)) << err;
    // The second pass reads the tune_ assets, not the dry takes, so it adds two more.
    EXPECT_EQ(s.assetsWithPrefix("tune").size(), 4u);
}

// "Pitch + NR" corrects to the key in the song record, like Auto Tune.
TEST(PitchAndNr, CorrectsToTheSongKey) {
    AssistantSession s;
    // A single held note sung 0.3 below E.
    s.addTake(1, test::heldNotes({63.7}, 1.5));
    {
        // The song key is set straight to A minor (root 9, scale 2) without any backing to detect
        // it from.
        s.session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.song.rootMidi = 9; });
        s.session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.song.scale = 2; });
        s.session.editProject([](Project& p, AssetTable&) {
        dsp::EffectParams& fx = p.tracks.at(1).fx;
        fx.pitchCorrect = true;
        // Retune 1.0 corrects the whole way, so 63.7 should land on 64 within 0.05.
        fx.retune = 1.0f;
        fx.scale = 2;
        fx.nrAmount = 0.0f;
        fx.pitchShiftSemitones = 0.0f;
        });
    }
    std::string err;
    ASSERT_TRUE(s.session.applyOfflinePitchAndNr(1, err)) << err;
    const AudioBuffer& tuned = s.audioOf(s.session.project().tracks.at(1).clips.at(0).assetId);
    // Measured between 0.5 s and 1.33 s, clear of the note's start and end.
    const double midi =
        test::midiOfHz(test::measureHz(tuned.samples, test::kRate / 2, test::kRate * 4 / 3, tuned.sampleRate));
    EXPECT_NEAR(midi, 64.0, 0.05);
}

TEST(PitchAndNr, NoSuchTrack) {
    AssistantSession s;
    s.addTake(1, test::heldNotes({60.0}, 0.3));
    const Project before = s.session.project();
    const std::string statusBefore = s.session.statusText();
    // Indices past the track list and the wrapped value of -1 are all refused. Each refusal leaves
    // the project and the status untouched.
    for (const std::size_t index : {std::size_t{3}, std::size_t{4}, static_cast<std::size_t>(-1)}) {
        std::string err;
        EXPECT_FALSE(s.session.applyOfflinePitchAndNr(index, err)) << index;
        EXPECT_EQ(err, "No track");
        EXPECT_EQ(s.session.project(), before);
        EXPECT_EQ(s.session.statusText(), statusBefore);
    }
}

// A render that cannot be written leaves no asset, no clip pointing at it and
// no file behind; the clips keep what they played.
TEST(Assistants, AFailedRenderWriteRegistersNothing) {
    // Each assistant that renders audio is run against the same failing write.
    for (const test::RenderingAssistant& c : test::kRenderingAssistants) {
        AssistantSession s;
        s.setKaraoke(test::aMinorBacking(3.0));
        const std::string takeId = s.addTake(1, test::heldNotes({63.7}, 0.5));
        // A file where the audio folder should be: nothing can be written into it.
        const auto audioDir = s.dir() / "audio";
        // The real folder is moved aside and a plain file takes its name, so any write into audio/
        // fails.
        std::filesystem::rename(audioDir, s.dir() / "audio_moved");
        { std::ofstream(audioDir) << "not a folder"; }

        const auto assetsBefore = s.session.project().assets;
        const auto tracksBefore = s.session.project().tracks.size();
        const std::string statusBefore = s.session.statusText();
        const auto peaksBefore = s.session.scene()->peaks->size();
        std::string err;
        EXPECT_FALSE(c.run(s.session, err)) << c.name;
        // The message names the render's own file, not a temporary one.
        EXPECT_TRUE(err.starts_with("WAV: cannot write " + (audioDir / "").string())) << c.name << ": " << err;
        EXPECT_TRUE(err.ends_with(".wav")) << c.name << ": " << err;
        EXPECT_EQ(s.session.statusText(), statusBefore) << c.name;
        EXPECT_EQ(s.session.project().assets, assetsBefore) << c.name;
        EXPECT_EQ(s.session.project().tracks.size(), tracksBefore) << c.name;
        EXPECT_EQ(s.session.project().tracks.at(1).clips.at(0).assetId, takeId) << c.name;
        // The decoded audio table still has only its two earlier entries: nothing half-rendered
        // was kept in memory.
        EXPECT_EQ(s.session.assetAudio().size(), 2u) << c.name;
        EXPECT_EQ(s.session.scene()->peaks->size(), peaksBefore) << c.name;
        // Walks the whole session folder, including the moved audio folder, for any leftover file
        // whose name begins with tune_ or sing_.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(s.dir())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name.rfind("tune_", 0) == std::string::npos && name.rfind("sing_", 0) == std::string::npos)
                << c.name << ": " << entry.path();
        }
    }
}

// A session that has no folder yet writes no render anywhere (not into the
// program's working folder either).
TEST(Assistants, WithoutASessionFolderNoRenderIsWritten) {
    for (const test::RenderingAssistant& c : test::kRenderingAssistants) {
        // A default-built Session has no folder on disk.
        Session session;
        {
            // The audio goes straight into the asset table with no file behind it.
            session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; a["karaoke"] = shareAudio(test::aMinorBacking(2.0)); });
            session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; a["take_1"] = shareAudio(test::heldNotes({60.0}, 0.3)); });
            Clip backing, take;
            backing.id = makeId("clip");
            backing.assetId = "karaoke";
            backing.lengthSec = 2.0;
            take.id = makeId("clip");
            take.assetId = "take_1";
            take.lengthSec = 0.3;
            session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.tracks.at(0).type = TrackType::Music; });
            session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.tracks.at(0).clips = {backing}; });
            session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.tracks.at(1).clips = {take}; });
        }
        const auto assetsBefore = session.project().assets;
        std::string err;
        EXPECT_FALSE(c.run(session, err)) << c.name;
        // The refusal names the missing folder, and no asset is added or clip repointed.
        EXPECT_EQ(err, "No session folder") << c.name;
        EXPECT_EQ(session.project().assets, assetsBefore) << c.name;
        EXPECT_EQ(session.project().tracks.at(1).clips.at(0).assetId, "take_1") << c.name;
    }
}

} // namespace
} // namespace oxa
