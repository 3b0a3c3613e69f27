// Auto Mix (faders from measured levels, vocal pans, presets, master limiter)
// and Auto Master (make-up gain and ceiling that land the export on the target).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>

#include "assistant_fixture.h"
#include "audio/wav_file.h"
#include "dsp/demo_karaoke.h"
#include "engine/loudness_meter.h"
#include "session/assistant_support.h"
#include "support/ffmpeg_loudness.h"

namespace oxa {
namespace {

using test::AssistantSession;

// The cases fit one rule: the new fader is the starting fader plus a target for the track's type
// minus the measured RMS, held between −18 and +8 dB. Music's target is −18 dB, so a −3 dB fader
// at −24 dB RMS gives −3 + (−18 − (−24)) = 3, and −40 dB RMS would give 22, which is cut to 8. The
// single vocal and bus cases, at −20 dB RMS, both land on 6.
TEST(AutoMix, FadersFollowTheMeasuredLevel) {
    struct Case {
        const char* what;
        TrackType type;
        float startDb;
        bool withAudio;
        double levelDb;
        bool decoded;
        // Where nothing can be measured, the expected fader does not follow that rule: music and
        // bus go to +8 dB from any start, and the vocal that starts at +5 dB ends at −6 dB.
        float expectedDb;
    };
    const Case cases[] = {
        {"music at -24 dB RMS", TrackType::Music, 0.0f, true, -24.0, true, 6.0f},
        {"music at -10 dB RMS", TrackType::Music, 0.0f, true, -10.0, true, -8.0f},
        {"music whose audio is not decoded", TrackType::Music, 0.0f, true, -24.0, false, 8.0f},
        {"music without clips", TrackType::Music, 0.0f, false, 0.0, false, 8.0f},
        {"music at -40 dB RMS: the ceiling", TrackType::Music, 0.0f, true, -40.0, true, 8.0f},
        {"music at +6 dB RMS: the floor", TrackType::Music, 0.0f, true, 6.0, true, -18.0f},
        {"music fader at -3 dB, -24 dB RMS", TrackType::Music, -3.0f, true, -24.0, true, 3.0f},
        {"vocal at -20 dB RMS", TrackType::Vocal, 0.0f, true, -20.0, true, 6.0f},
        {"vocal without clips", TrackType::Vocal, 5.0f, false, 0.0, false, -6.0f},
        {"bus at -20 dB RMS", TrackType::Bus, 0.0f, true, -20.0, true, 6.0f},
        {"bus without clips", TrackType::Bus, -12.0f, false, 0.0, false, 8.0f},
    };
    for (const Case& c : cases) {
        AssistantSession s;
        {
            // Clearing the three default tracks makes the added track the only one in the project.
            s.session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.tracks.clear(); });
        }
        const std::size_t index = s.addTrack(c.type, "t");
        {
            // The starting fader is set after addTrack, because addTrack leaves volumeDb at the
            // Track default.
            s.session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.tracks.at(index).volumeDb = c.startDb; });
        }
        if (c.withAudio) {
            // Every sample of squareAtDb is ±level, so the track's RMS is exactly levelDb.
            const std::string id = s.addTake(index, test::squareAtDb(c.levelDb, 0.5));
            // Erasing only the decoded audio leaves the WAV file, the asset entry and the clip in
            // place, so the one thing missing is the audio in memory.
            s.session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; if (!c.decoded) a.erase(id); });
        }
        std::string err;
        ASSERT_TRUE(s.session.autoMix(err)) << c.what << ": " << err;
        EXPECT_NEAR(s.session.project().tracks.at(index).volumeDb, c.expectedDb, 1e-3) << c.what;
    }
}

// The fader sum includes the current fader, so a second run moves it again.
TEST(AutoMix, RepeatedRunsMoveTheFaderFurther) {
    AssistantSession s;
    s.setKaraoke(test::squareAtDb(-21.0, 0.5));
    std::string err;
    // The fader starts at 0 dB, and −21 dB RMS against music's −18 dB target adds 3 dB per run: 3,
    // then 6, then 9, which the +8 dB ceiling cuts to 8.
    ASSERT_TRUE(s.session.autoMix(err));
    EXPECT_NEAR(s.session.project().tracks.at(0).volumeDb, 3.0f, 1e-3);
    ASSERT_TRUE(s.session.autoMix(err));
    EXPECT_NEAR(s.session.project().tracks.at(0).volumeDb, 6.0f, 1e-3);
    ASSERT_TRUE(s.session.autoMix(err));
    EXPECT_NEAR(s.session.project().tracks.at(0).volumeDb, 8.0f, 1e-3);
}

TEST(AutoMix, PansPresetsAndMaster) {
    AssistantSession s;
    {
        s.session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.tracks.clear(); });
    }
    // Vocal, music, vocal, bus, vocal, vocal, vocal: the fifth vocal starts the pattern again.
    const TrackType types[] = {TrackType::Vocal, TrackType::Music, TrackType::Vocal, TrackType::Bus,
                               TrackType::Vocal, TrackType::Vocal, TrackType::Vocal};
    // The tracks were cleared first, so track i has type types[i].
    for (const TrackType t : types) s.addTrack(t, "t");
    dsp::EffectParams busFx = dsp::presetByName("hall");
    {
        // A pan of 0.5 on every track shows which pans Auto Mix writes: the bus keeps it, and
        // music goes to the centre.
        s.session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; for (Track& t : p.tracks) t.pan = 0.5f; });
        // The bus gets the hall preset so that the check can see that Auto Mix leaves bus effects
        // alone while vocals and music get presets.
        s.session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.tracks.at(3).fx = busFx; });
        // Low shelf, target and make-up get non-default values, which Auto Mix must carry through
        // unchanged.
        s.session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.master.lowShelfDb = 2.0f; });
        s.session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.master.targetLufs = -16.0f; });
        s.session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.master.makeupDb = 1.5f; });
    }
    // The expected master is copied after those edits, so only the four fields overwritten below
    // may differ after the run.
    MasterSettings expectedMaster = s.session.project().master;
    expectedMaster.limiterEnabled = true;
    expectedMaster.limiterCeilingDb = -1.0f;
    expectedMaster.compThresholdDb = -14.0f;
    expectedMaster.compRatio = 2.4f;

    std::string err;
    ASSERT_TRUE(s.session.autoMix(err)) << err;
    // Vocals take −0.18, +0.18, −0.08 and +0.08 in turn, counting vocals only, so the fifth vocal,
    // at index 6, is back at −0.18.
    const float expectedPans[] = {-0.18f, 0.0f, 0.18f, 0.5f, -0.08f, 0.08f, -0.18f};
    const char* expectedPresets[] = {"pop", "dry", "pop", nullptr, "pop", "pop", "pop"};
    const auto tracks = s.session.project().tracks;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        EXPECT_FLOAT_EQ(tracks[i].pan, expectedPans[i]) << "track " << i;
        const dsp::EffectParams expectedFx =
            expectedPresets[i] != nullptr ? dsp::presetByName(expectedPresets[i]) : busFx;
        EXPECT_EQ(tracks[i].fx, expectedFx) << "track " << i;
    }
    EXPECT_EQ(s.session.project().master, expectedMaster);
    EXPECT_EQ(s.session.statusText(),
              "Auto Mix  \u2014 vocal/music balance, pan, pop vocal chain, master limiter");
    // Auto Mix saves as it goes: the file read back holds the same master, pans and faders.
    EXPECT_EQ(s.savedProject().master, expectedMaster);
    const Project saved = s.savedProject();
    ASSERT_EQ(saved.tracks.size(), tracks.size());
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        EXPECT_EQ(saved.tracks[i].pan, tracks[i].pan) << "track " << i;
        EXPECT_EQ(saved.tracks[i].volumeDb, tracks[i].volumeDb) << "track " << i;
    }
}

TEST(AutoMix, ProjectWithoutTracksStillGetsTheMaster) {
    AssistantSession s;
    {
        s.session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.tracks.clear(); });
        // The limiter is turned off first, so the check below sees Auto Mix turn it back on even
        // with no tracks.
        s.session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.master.limiterEnabled = false; });
    }
    std::string err;
    ASSERT_TRUE(s.session.autoMix(err)) << err;
    EXPECT_TRUE(s.session.project().master.limiterEnabled);
    EXPECT_FLOAT_EQ(s.session.project().master.compRatio, 2.4f);
    EXPECT_EQ(s.session.statusText(),
              "Auto Mix  \u2014 vocal/music balance, pan, pop vocal chain, master limiter");
}

TEST(AutoMaster, StatusText) {
    // Every figure is printed to one decimal: −20.04 → −20.0, 6.04 → 6.0, −33.96 → −34.0.
    EXPECT_EQ(autoMasterStatus(-20.04f, -14.0f, 6.04f),
              "Auto Master  LUFS -20.0 -> target -14.0  makeup 6.0 dB  limiter on");
    EXPECT_EQ(autoMasterStatus(-3.0f, -14.0f, -8.0f),
              "Auto Master  LUFS -3.0 -> target -14.0  makeup -8.0 dB  limiter on");
    EXPECT_EQ(autoMasterStatus(-33.96f, -9.5f, 10.0f),
              "Auto Master  LUFS -34.0 -> target -9.5  makeup 10.0 dB  limiter on");
}

// Five mixes from -30 to -8 LUFS (the demo bed and a sung line, scaled): after
// Auto Master the export measures the target within 0.5 LU and at most
// -1.0 dBTP by ffmpeg's ebur128, and a second press moves the make-up by less
// than 0.1 dB. The shape of the master is Auto Master's whatever was set before.
TEST(AutoMaster, ExportLandsOnTheTargetAndASecondPressChangesNothing) {
    for (double mixLufs : {-30.0, -24.0, -18.0, -12.0, -8.0}) {
        SCOPED_TRACE(mixLufs);
        AssistantSession s;
        AudioBuffer bed = makeDemoKaraoke(test::kRate, 6.0f);
        // Hi-hat-like bursts of noise on every eighth note (rolled off above
        // about 10 kHz, as recorded cymbals are): peaks well above the
        // loudness, between the samples too, for the limiter to catch.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        float lowpass1 = 0.0f, lowpass2 = 0.0f;
        for (int i = 0; i < bed.frames; ++i) {
            // kRate / 4 is 12 000 frames, a quarter second. Each burst fills the first 480 frames
            // (10 ms) of that span and falls linearly from 1.6 to 0.
            const int intoBeat = i % (test::kRate / 4);
            const float burst = intoBeat < 480 ? 1.6f * (1.0f - static_cast<float>(intoBeat) / 480.0f) : 0.0f;
            // Two equal one-pole low-passes in series soften the noise. Each moves 73 % of the way
            // toward its input per sample.
            lowpass1 += 0.73f * (burst * noise(random) - lowpass1);
            lowpass2 += 0.73f * (lowpass1 - lowpass2);
            // The bed is indexed as two interleaved channels, and the same filtered value goes
            // into both.
            for (int c = 0; c < 2; ++c) bed.samples[static_cast<std::size_t>(2 * i + c)] += lowpass2;
        }
        AudioBuffer voice = test::heldNotes({60, 64, 67, 72, 67, 64, 62}, 0.7);
        for (float& x : voice.samples) x *= 0.4f;
        // Scaled so that the backing alone measures mixLufs.
        const double unscaled = measureLoudness(bed).integratedLufs;
        const auto gain = static_cast<float>(std::pow(10.0, (mixLufs - unscaled) / 20.0));
        for (float& x : bed.samples) x *= gain;
        for (float& x : voice.samples) x *= gain;
        s.setKaraoke(bed);
        s.addTake(1, voice, 1.0);
        // These master values differ from what Auto Master sets, so the checks below show that
        // they are replaced.
        s.session.editProject([](Project& p, AssetTable&) {
            p.master.makeupDb = 7.0f; // whatever was set before
            p.master.limiterCeilingDb = -0.1f;
            p.master.compRatio = 1.0f;
        });

        std::string err;
        ASSERT_TRUE(s.session.autoMaster(err)) << err;
        const MasterSettings first = s.session.project().master;
        EXPECT_TRUE(first.limiterEnabled);
        EXPECT_FLOAT_EQ(first.compRatio, 2.6f);
        EXPECT_FLOAT_EQ(first.targetLufs, -14.0f);
        // The ceiling only has to be at or below −1 dB; its exact value is left to Auto Master.
        EXPECT_LE(first.limiterCeilingDb, -1.0f);
        EXPECT_EQ(s.session.statusText().rfind("Auto Master  LUFS ", 0), 0u) << s.session.statusText();

        const auto exported = s.dir() / "export" / "mastered.wav";
        // A buffer with zero frames counts as a failed export.
        ASSERT_GT(s.session.exportMaster(exported, err).frames, 0) << err;
#if defined(_WIN32)
        // Debian's ffmpeg is a Linux program: here the exported file is read
        // back and measured by the studio's own meter (held to libebur128 on Linux).
        const LoudnessFigures figures = measureLoudness(readWav(exported));
        // This meter has no failure flag, so ok is set by hand.
        const test::FfmpegLoudness measured{figures.integratedLufs, figures.truePeakDb, true};
#else
        const test::FfmpegLoudness measured = test::ffmpegLoudness(exported, s.dir());
#endif
        ASSERT_TRUE(measured.ok);
        EXPECT_NEAR(measured.integratedLufs, -14.0, 0.5);
        EXPECT_LE(measured.truePeakDb, -1.0);

        // Pressing again on the already mastered project must keep the make-up within 0.1 dB of
        // the first press.
        ASSERT_TRUE(s.session.autoMaster(err)) << err;
        EXPECT_NEAR(s.session.project().master.makeupDb, first.makeupDb, 0.1f);
        // The printed lines are there to be read; nothing checks them.
        std::printf("%s\n", s.session.statusText().c_str());
        std::printf("mix %6.1f LUFS -> make-up %5.2f dB, ceiling %5.2f dB: export %7.2f LUFS, %5.2f dBTP (ffmpeg)\n",
                    mixLufs, static_cast<double>(first.makeupDb), static_cast<double>(first.limiterCeilingDb),
                    measured.integratedLufs, measured.truePeakDb);
    }
}

// A silent mix gets the master's shape and no make-up.
TEST(AutoMaster, SilenceGetsNoMakeup) {
    AssistantSession s;
    // −300 dB gives samples of ±1e−15: silent to any loudness measure, but not exactly zero.
    s.setKaraoke(test::squareAtDb(-300.0, 2.0));
    std::string err;
    ASSERT_TRUE(s.session.autoMaster(err)) << err;
    // The make-up is compared exactly with zero, so silence must not produce even a small make-up.
    EXPECT_EQ(s.session.project().master.makeupDb, 0.0f);
    EXPECT_TRUE(s.session.project().master.limiterEnabled);
}

} // namespace
} // namespace oxa
