// Auto Mix (faders from measured levels, vocal pans, presets, master limiter)
// and Auto Master (make-up gain from the rendered loudness).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdio>
#include <mutex>
#include <string>

#include "assistant_fixture.h"
#include "engine/mixer_engine.h"
#include "session/assistant_support.h"

namespace oxa {
namespace {

using test::AssistantSession;

TEST(AutoMix, FadersFollowTheMeasuredLevel) {
    struct Case {
        const char* what;
        TrackType type;
        float startDb;
        bool withAudio;
        double levelDb;
        bool decoded;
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
            s.session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.tracks.clear(); });
        }
        const std::size_t index = s.addTrack(c.type, "t");
        {
            s.session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.tracks.at(index).volumeDb = c.startDb; });
        }
        if (c.withAudio) {
            const std::string id = s.addTake(index, test::squareAtDb(c.levelDb, 0.5));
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
    for (const TrackType t : types) s.addTrack(t, "t");
    dsp::EffectParams busFx = dsp::presetByName("hall");
    {
        s.session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; for (Track& t : p.tracks) t.pan = 0.5f; });
        s.session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.tracks.at(3).fx = busFx; });
        s.session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.master.lowShelfDb = 2.0f; });
        s.session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.master.targetLufs = -16.0f; });
        s.session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.master.makeupDb = 1.5f; });
    }
    MasterSettings expectedMaster = s.session.project().master;
    expectedMaster.limiterEnabled = true;
    expectedMaster.limiterCeilingDb = -1.0f;
    expectedMaster.compThresholdDb = -14.0f;
    expectedMaster.compRatio = 2.4f;

    std::string err;
    ASSERT_TRUE(s.session.autoMix(err)) << err;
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
        s.session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.master.limiterEnabled = false; });
    }
    std::string err;
    ASSERT_TRUE(s.session.autoMix(err)) << err;
    EXPECT_TRUE(s.session.project().master.limiterEnabled);
    EXPECT_FLOAT_EQ(s.session.project().master.compRatio, 2.4f);
    EXPECT_EQ(s.session.statusText(),
              "Auto Mix  \u2014 vocal/music balance, pan, pop vocal chain, master limiter");
}

TEST(AutoMaster, MakeupTowardsTheTarget) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        float targetLufs, measuredLufs, expectedDb;
    };
    const Case cases[] = {
        {-14.0f, -20.0f, 6.0f}, {-14.0f, -30.0f, 10.0f},  {-14.0f, -3.0f, -8.0f},   {-14.0f, -14.0f, 0.0f},
        {-9.0f, -20.0f, 10.0f}, {-23.0f, -20.0f, -3.0f},  {-14.0f, -120.0f, 10.0f}, {-14.0f, kNaN, 0.0f},
        {-14.0f, kInf, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(autoMasterMakeupDb(c.targetLufs, c.measuredLufs), c.expectedDb)
            << c.targetLufs << " " << c.measuredLufs;
}

TEST(AutoMaster, StatusText) {
    EXPECT_EQ(autoMasterStatus(-20.04f, -14.0f, 6.04f),
              "Auto Master  LUFS -20.0 -> target -14.0  makeup 6.0 dB  limiter on");
    EXPECT_EQ(autoMasterStatus(-3.0f, -14.0f, -8.0f),
              "Auto Master  LUFS -3.0 -> target -14.0  makeup -8.0 dB  limiter on");
    EXPECT_EQ(autoMasterStatus(-33.96f, -9.5f, 10.0f),
              "Auto Master  LUFS -34.0 -> target -9.5  makeup 10.0 dB  limiter on");
}

// The loudness Auto Master works from is that of the whole mix rendered with
// the master settings in force before it runs.
TEST(AutoMaster, SetsTheMasterFromTheRenderedLoudness) {
    struct Case {
        const char* what;
        double backingDb;
    };
    for (const Case& c : {Case{"quiet mix", -40.0}, Case{"moderate mix", -20.0}, Case{"loud mix", -3.0}}) {
        AssistantSession s;
        s.setKaraoke(test::squareAtDb(c.backingDb, 3.0));
        {
            s.session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.master.lowShelfDb = 1.0f; });
            s.session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.master.targetLufs = -12.0f; });
        }
        MixerEngine reference;
        reference.prepare(s.session.project(), 256);
        AudioBuffer mix;
        const float lufs = reference.render(s.session.assetAudio(), mix).lufs;
        const float makeup = std::clamp(-12.0f - lufs, -8.0f, 10.0f);

        std::string err;
        ASSERT_TRUE(s.session.autoMaster(err)) << c.what << ": " << err;
        const MasterSettings m = s.session.project().master;
        EXPECT_NEAR(m.makeupDb, makeup, 1e-4) << c.what << " at " << lufs << " LUFS";
        EXPECT_TRUE(m.limiterEnabled);
        EXPECT_FLOAT_EQ(m.limiterCeilingDb, -1.0f);
        EXPECT_FLOAT_EQ(m.highShelfDb, 1.2f);
        EXPECT_FLOAT_EQ(m.compThresholdDb, -10.0f);
        EXPECT_FLOAT_EQ(m.compRatio, 2.6f);
        EXPECT_FLOAT_EQ(m.stereoWidth, 0.18f);
        EXPECT_FLOAT_EQ(m.lowShelfDb, 1.0f);
        EXPECT_FLOAT_EQ(m.targetLufs, -12.0f);
        char expected[160];
        std::snprintf(expected, sizeof expected, "Auto Master  LUFS %.1f -> target -12.0  makeup %.1f dB  limiter on",
                      static_cast<double>(lufs), static_cast<double>(makeup));
        EXPECT_EQ(s.session.statusText(), expected);
        // The project file keeps six significant digits.
        MasterSettings saved = s.savedProject().master;
        EXPECT_NEAR(saved.makeupDb, m.makeupDb, 1e-4);
        saved.makeupDb = m.makeupDb;
        EXPECT_EQ(saved, m);
    }
}

} // namespace
} // namespace oxa
