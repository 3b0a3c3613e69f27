/*
 * Checks MixerEngine's live path, where processBlock is driven by transport flags (playing,
 * recording, playhead), and its offline render. The helpers build sine assets, one-clip tracks and
 * a master that leaves 1 kHz audible content as it is, so expected amplitudes are simple sums
 * times the centre pan gain. Each live test calls prepare, then setAssets, then sets
 * transport.playing before processing. run feeds processBlock in fixed-size calls, and amplitude
 * reads a sine's level from its RMS. Render tests compare whole buffers and MeterSnapshots exactly
 * across block sizes, limiter settings and repeated renders.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/mixer_engine.h"

namespace oxa {
namespace {

constexpr int kRate = 48000;

// Samples are interleaved, with every channel carrying the same sine. The frame count truncates
// seconds * rate.
AudioBuffer sine(double hz, float amplitude, double seconds, int channels = 1) {
    AudioBuffer b;
    b.sampleRate = kRate;
    b.channels = channels;
    b.frames = static_cast<int>(seconds * kRate);
    b.samples.resize(static_cast<std::size_t>(b.frames * channels));
    for (int i = 0; i < b.frames; ++i)
        for (int c = 0; c < channels; ++c)
            b.samples[static_cast<std::size_t>(i * channels + c)] =
                amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * i / kRate));
    return b;
}

// A master that changes nothing audible at 1 kHz: no shelves, no compression,
// no width, no limiter (only its 30 Hz high-pass remains).
MasterSettings neutralMaster() {
    MasterSettings m;
    m.limiterEnabled = false;
    m.highShelfDb = 0.0f;
    m.compRatio = 1.0f;
    m.stereoWidth = 0.0f;
    return m;
}

// One clip starting at the clip's default timeline position. Track and clip ids are derived from
// the asset id. The effect chain defaults to the "dry" preset.
Track trackPlaying(const std::string& assetId, double lengthSec, const std::string& preset = "dry") {
    Track t;
    t.id = "trk_" + assetId;
    t.fx = dsp::presetByName(preset);
    Clip c;
    c.id = "clip_" + assetId;
    c.assetId = assetId;
    c.lengthSec = lengthSec;
    t.clips.push_back(c);
    return t;
}

struct Output {
    std::vector<float> left, right;
};

// The last call is shorter when frames is not a multiple of callFrames. Input pointers advance
// with the output, and a null input stays null for every call.
Output run(MixerEngine& engine, int frames, int callFrames, const float* inL = nullptr, const float* inR = nullptr) {
    Output out{std::vector<float>(static_cast<std::size_t>(frames)), std::vector<float>(static_cast<std::size_t>(frames))};
    for (int done = 0; done < frames;) {
        const int n = std::min(callFrames, frames - done);
        engine.processBlock(n, out.left.data() + done, out.right.data() + done, inL ? inL + done : nullptr,
                            inR ? inR + done : nullptr);
        done += n;
    }
    return out;
}

// Amplitude of a steady sine from the RMS of the second half.
float amplitude(const std::vector<float>& x) {
    double sum = 0.0;
    const std::size_t half = x.size() / 2;
    for (std::size_t i = half; i < x.size(); ++i) sum += static_cast<double>(x[i]) * x[i];
    // For a sine the RMS is amplitude / √2, so √(2 · mean square) gives the amplitude back. For
    // example, 0.5 has RMS 0.3536, which returns 0.5. Using the second half skips any onset
    // transient.
    return static_cast<float>(std::sqrt(2.0 * sum / static_cast<double>(x.size() - half)));
}

// Three tracks playing 1 kHz at amplitudes 0.1, 0.2 and 0.4.
struct ThreeTracks {
    Project project;
    AssetTable assets;
    ThreeTracks() {
        project.master = neutralMaster();
        const float amplitudes[3] = {0.1f, 0.2f, 0.4f};
        for (int i = 0; i < 3; ++i) {
            const std::string id = "a" + std::to_string(i);
            // The assets are keyed a0, a1 and a2, matching the track ids trk_a0 to trk_a2.
            assets[id] = shareAudio(sine(1000.0, amplitudes[i], 1.0));
            project.tracks.push_back(trackPlaying(id, 1.0));
        }
    }
};

TEST(MixerEngine, SoloAndMuteDecideWhichTracksAreHeard) {
    struct Case {
        const char* name;
        bool mute[3];
        bool solo[3];
        float expected; // sum of the audible tracks' amplitudes
    };
    // For example, "two soloed" hears tracks 0 and 2, giving 0.1 + 0.4 = 0.5. In "mute wins over
    // solo", track 0 is soloed but muted, so only the soloed track 1 at 0.2 is heard.
    const Case cases[] = {
        {"all", {false, false, false}, {false, false, false}, 0.7f},
        {"one muted", {false, true, false}, {false, false, false}, 0.5f},
        {"one soloed", {false, false, false}, {false, true, false}, 0.2f},
        {"two soloed", {false, false, false}, {true, false, true}, 0.5f},
        {"soloed and muted silences everything", {false, true, false}, {false, true, false}, 0.0f},
        {"mute wins over solo", {true, false, false}, {true, true, false}, 0.2f},
        {"all muted", {true, true, true}, {false, false, false}, 0.0f},
    };
    for (const Case& c : cases) {
        ThreeTracks setup;
        for (int i = 0; i < 3; ++i) {
            setup.project.tracks[static_cast<std::size_t>(i)].mute = c.mute[i];
            setup.project.tracks[static_cast<std::size_t>(i)].solo = c.solo[i];
        }
        MixerEngine engine;
        engine.prepare(setup.project, 256);
        engine.setAssets(setup.assets);
        engine.transport.playing = true;
        // 9600 frames (200 ms) in calls of 128 frames.
        const Output out = run(engine, 9600, 128);
        // cos(π/4) ≈ 0.7071 is the gain of a centred track on each side.
        const float centre = std::cos(0.25f * static_cast<float>(M_PI)); // constant-power centre, -3.01 dB
        EXPECT_NEAR(amplitude(out.left), c.expected * centre, 0.003f) << c.name;
        EXPECT_NEAR(amplitude(out.right), c.expected * centre, 0.003f) << c.name;
    }
}

// Each track's meter reads its own level after the fader (pan does not move
// it); a muted track and a track without clips read exactly 0; once the
// transport stops, every meter falls at kTrackMeterFallDbPerSec to exactly 0.
TEST(MixerEngine, TrackMetersReadEachTracksLevelAfterItsFaderAndFallToSilence) {
    ThreeTracks setup; // 1 kHz at 0.1, 0.2 and 0.4
    setup.project.tracks[0].pan = -1.0f;
    setup.project.tracks[1].mute = true;
    setup.project.tracks[2].volumeDb = -6.0f;
    Track empty;
    empty.id = "trk_empty";
    empty.fx = dsp::presetByName("dry");
    setup.project.tracks.push_back(empty);
    MixerEngine engine;
    engine.prepare(setup.project, 256);
    engine.setAssets(setup.assets);
    ASSERT_EQ(engine.trackLevels().size(), 4u);
    engine.transport.playing = true;
    run(engine, 9600, 128);
    // Track 0 is panned hard left but still reads 0.1. Track 2's -6 dB is a factor of 0.50119, so
    // it reads about 0.2005. The muted track and the track without clips read exactly 0.
    const float expected[4] = {0.1f, 0.0f, 0.4f * 0.50119f, 0.0f};
    for (std::size_t i = 0; i < 4; ++i) {
        if (expected[i] == 0.0f) EXPECT_EQ(engine.trackLevels()[i], 0.0f) << "track " << i;
        else EXPECT_NEAR(engine.trackLevels()[i], expected[i], 0.02f * expected[i]) << "track " << i;
    }

    engine.transport.playing = false;
    run(engine, kRate / 2, 128); // half a second: 12 dB lower
    // 12 dB in half a second means the test expects a fall of 24 dB per second.
    EXPECT_NEAR(engine.trackLevels()[2], expected[2] * std::pow(10.0f, -12.0f / 20.0f), 0.1f * expected[2] / 4.0f);
    // Track 2 reads about 0.2, which is about -14 dB. Three more seconds at 24 dB/s takes it to
    // about -86 dB, below the floor, so every meter must read exactly 0.
    run(engine, 3 * kRate, 128); // from -14 dB past the -80 dB floor
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(engine.trackLevels()[i], 0.0f) << "track " << i;
}

// On a vocal track the newest of two overlapping takes is heard over the
// overlap; on the music track clips add up as before.
TEST(MixerEngine, NewestTakeCoversOnVocalTracksOnly) {
    for (const TrackType type : {TrackType::Vocal, TrackType::Music}) {
        Project project;
        project.master = neutralMaster();
        AssetTable assets;
        assets["quiet"] = shareAudio(sine(1000.0, 0.1f, 1.0));
        assets["loud"] = shareAudio(sine(1000.0, 0.4f, 1.0));
        Track track = trackPlaying("quiet", 1.0);
        track.type = type;
        // The newer clip copies the first clip's start and length, so the two overlap completely.
        // Being appended second makes it the newest take.
        Clip newer = track.clips[0];
        newer.id = "newer";
        newer.assetId = "loud";
        track.clips.push_back(newer);
        project.tracks.push_back(track);
        MixerEngine engine;
        engine.prepare(project, 256);
        engine.setAssets(assets);
        engine.transport.playing = true;
        const Output out = run(engine, 9600, 128);
        const float centre = std::cos(0.25f * static_cast<float>(M_PI));
        // On a vocal track only the loud take is heard (0.4). On a music track both takes add up
        // (0.1 + 0.4).
        const float expected = type == TrackType::Vocal ? 0.4f : 0.5f;
        EXPECT_NEAR(amplitude(out.left), expected * centre, 0.003f) << trackTypeToString(type);
    }
}

// A stopped transport plays no clips, wherever its playhead stands: playing
// them would repeat the block at the playhead on every call (a buzz).
TEST(MixerEngine, StoppedTransportIsSilentAfterASeekAndPlaysWhenStarted) {
    ThreeTracks setup;
    MixerEngine engine;
    engine.prepare(setup.project, 256);
    engine.setAssets(setup.assets);
    // The playhead is moved mid-clip while the transport is stopped.
    engine.transport.playheadFrames = kRate / 2; // mid-clip
    const Output stopped = run(engine, 4800, 128);
    float peak = 0.0f;
    for (std::size_t i = 0; i < stopped.left.size(); ++i)
        peak = std::max({peak, std::abs(stopped.left[i]), std::abs(stopped.right[i])});
    EXPECT_LT(peak, 1e-6f) << "stopped output should be silent";
    // While stopped, processing leaves the playhead where it was.
    EXPECT_EQ(engine.transport.playheadFrames, kRate / 2);

    engine.transport.playing = true;
    const Output playing = run(engine, 9600, 128);
    // Once started, all three tracks are heard: 0.1 + 0.2 + 0.4 = 0.7 at the centre gain.
    EXPECT_NEAR(amplitude(playing.left), 0.7f * std::cos(0.25f * static_cast<float>(M_PI)), 0.003f);
}

TEST(MixerEngine, ConstantPowerPanAndVolume) {
    struct Case { float pan; float volumeDb; float left; float right; };
    // c is cos(π/4), each side's gain at centre pan.
    const float c = 0.70710678f;
    // Pan beyond ±1 acts like ±1, as -5 and 3 show. Pan 0.5 gives cos(3π/8) ≈ 0.3827 and sin(3π/8)
    // ≈ 0.9239, matching an angle of (pan + 1) · π/4.
    const Case cases[] = {
        {0.0f, 0.0f, c, c},          {-1.0f, 0.0f, 1.0f, 0.0f}, {-5.0f, 0.0f, 1.0f, 0.0f},
        {1.0f, 0.0f, 0.0f, 1.0f},    {3.0f, 0.0f, 0.0f, 1.0f},  {0.5f, 0.0f, 0.38268343f, 0.92387953f},
        {0.0f, -6.0f, c * 0.50119f, c * 0.50119f},
    };
    for (const Case& k : cases) {
        Project project;
        project.master = neutralMaster();
        project.tracks.push_back(trackPlaying("a", 1.0));
        project.tracks[0].pan = k.pan;
        project.tracks[0].volumeDb = k.volumeDb;
        MixerEngine engine;
        engine.prepare(project, 256);
        engine.setAssets({{"a", shareAudio(sine(1000.0, 0.5f, 1.0))}});
        engine.transport.playing = true;
        const Output out = run(engine, 9600, 256);
        // The chain's DC blocker lifts 1 kHz by about 0.02 dB.
        EXPECT_NEAR(amplitude(out.left), 0.5f * k.left, 0.004f) << "pan " << k.pan;
        EXPECT_NEAR(amplitude(out.right), 0.5f * k.right, 0.004f) << "pan " << k.pan;
    }
}

TEST(MixerEngine, LongCallsAreCutIntoBlockSizeChunksAndCallSizesDoNotMatter) {
    Project project;
    project.tracks.push_back(trackPlaying("a", 2.0, "vocal_studio"));
    project.tracks.push_back(trackPlaying("b", 2.0, "hall"));
    project.tracks[1].pan = -0.4f;
    // Asset a is stereo and asset b is mono, so both channel layouts go through the chunking.
    const AssetTable assets = {{"a", shareAudio(sine(440.0, 0.5f, 2.0, 2))}, {"b", shareAudio(sine(97.0, 0.7f, 2.0))}};

    MixerEngine reference;
    reference.prepare(project, 256);
    reference.setAssets(assets);
    reference.transport.playing = true;
    // A single 1000-frame call, longer than the 256-frame block size, is the reference.
    const Output whole = run(reference, 1000, 1000);
    // Playing advances the playhead by exactly the frames processed.
    EXPECT_EQ(reference.transport.playheadFrames, 1000);

    // The call sizes include 1, the odd 17, 232 (which does not divide 256) and exactly 256. Every
    // sample must match the reference exactly.
    for (int callFrames : {1, 17, 128, 232, 256}) {
        MixerEngine engine;
        engine.prepare(project, 256);
        engine.setAssets(assets);
        engine.transport.playing = true;
        const Output out = run(engine, 1000, callFrames);
        for (std::size_t i = 0; i < 1000; ++i) {
            ASSERT_EQ(out.left[i], whole.left[i]) << "calls of " << callFrames << ", frame " << i;
            ASSERT_EQ(out.right[i], whole.right[i]) << "calls of " << callFrames << ", frame " << i;
        }
    }
    // A stopped transport keeps the playhead where it is.
    reference.transport.playing = false;
    run(reference, 500, 500);
    EXPECT_EQ(reference.transport.playheadFrames, 1000);
}

TEST(MixerEngine, MutedTrackChainStandsStillAndResumesItsTail) {
    // One impulse, then a 500 ms echo: muting for two seconds right after the
    // impulse holds the echo back until the track is unmuted.
    Project project;
    project.master = neutralMaster();
    // The clip is 0.01 s, which is 480 frames, the same length as the impulse buffer.
    Track t = trackPlaying("click", 0.01);
    t.fx.bypassDelay = false;
    t.fx.delayMs = 500.0f;
    t.fx.delayFeedback = 0.0f;
    // With zero feedback and a mix of 0.5 there is exactly one echo, 500 ms after the impulse.
    t.fx.delayMix = 0.5f;
    project.tracks.push_back(t);
    AudioBuffer click;
    click.channels = 1;
    click.frames = 480;
    click.samples.assign(480, 0.0f);
    click.samples[0] = 1.0f;
    MixerEngine engine;
    engine.prepare(project, 256);
    engine.setAssets({{"click", shareAudio(click)}});
    engine.transport.playing = true;

    run(engine, 4800, 128); // 100 ms: the click has passed, the echo is due at 500 ms
    engine.setTrackMute(0, true);
    // Two seconds muted. If the chain kept running, the echo would sound and fade during the mute.
    const Output muted = run(engine, 96000, 128);
    float mutedPeak = 0.0f;
    for (float v : muted.left) mutedPeak = std::max(mutedPeak, std::fabs(v));
    EXPECT_LT(mutedPeak, 1e-3f) << "the track is silent while muted";
    engine.setTrackMute(0, false);
    const Output after = run(engine, 48000, 128);
    int peakFrame = 0;
    for (int i = 1; i < 48000; ++i)
        if (std::fabs(after.left[static_cast<std::size_t>(i)]) > std::fabs(after.left[static_cast<std::size_t>(peakFrame)]))
            peakFrame = i;
    // 400 ms is 19200 frames. The echo is due 500 ms after the impulse, and 100 ms had passed
    // before the mute, so it arrives 400 ms after unmuting, within 4 frames.
    EXPECT_NEAR(peakFrame, 24000 - 4800, 4) << "the echo comes 400 ms after unmuting";
    EXPECT_GT(std::fabs(after.left[static_cast<std::size_t>(peakFrame)]), 0.1f);
}

TEST(MixerEngine, LiveInputReachesOnlyArmedTracksWhileRecording) {
    Project project;
    project.master = neutralMaster();
    Track armed;
    armed.fx = dsp::presetByName("dry");
    armed.recordArmed = true;
    Track other = armed;
    other.recordArmed = false;
    // Neither track has clips, so the live input is the only possible signal.
    project.tracks = {armed, other};
    const AudioBuffer voice = sine(1000.0, 0.5f, 0.2);
    std::vector<float> quiet(voice.samples.size(), 0.0f);
    for (std::size_t i = 0; i < quiet.size(); ++i) quiet[i] = voice.samples[i] * 0.5f;

    MixerEngine engine;
    engine.prepare(project, 256);
    const int frames = voice.frames;
    // The transport is not recording, so the input is not heard even on the armed track.
    Output out = run(engine, frames, 128, voice.samples.data(), nullptr);
    EXPECT_EQ(amplitude(out.left), 0.0f) << "not recording: no input heard";

    engine.transport.recording = true;
    out = run(engine, frames, 128, voice.samples.data(), nullptr); // mono: both sides
    // A mono input at 0.5 on a centred track gives 0.5 · cos(π/4) on each side.
    EXPECT_NEAR(amplitude(out.left), 0.5f * 0.70711f, 0.003f);
    EXPECT_NEAR(amplitude(out.right), 0.5f * 0.70711f, 0.003f);
    out = run(engine, frames, 128, voice.samples.data(), quiet.data());
    // With a right input, the right side follows it: the quiet signal at 0.25 times the centre
    // gain.
    EXPECT_NEAR(amplitude(out.right), 0.25f * 0.70711f, 0.003f);

    engine.setTrackArm(0, false);
    out = run(engine, frames, 128, voice.samples.data(), nullptr);
    EXPECT_LT(amplitude(out.left), 0.01f);
}

TEST(MixerEngine, MissingAssetsAndBadIndicesAreHarmless) {
    Project project;
    project.master = neutralMaster();
    project.tracks.push_back(trackPlaying("nowhere", 1.0));
    MixerEngine engine;
    // Indices 5, 1 and 99 are all out of range for a single track, and the asset "nowhere" is
    // never supplied.
    engine.prepare(project, 64);
    engine.setTrackVolume(5, 3.0f);
    engine.setTrackFx(1, dsp::EffectParams{});
    engine.setTrackMute(99, true);
    const Output out = run(engine, 4800, 4800);
    EXPECT_EQ(amplitude(out.left), 0.0f);
    // The out-of-range setters must not add tracks to the project.
    EXPECT_EQ(engine.project().tracks.size(), 1u);
}

TEST(MixerEngine, MetersCoverOnlyTheBlocksSinceTheLastPrepare) {
    Project project;
    project.master = neutralMaster();
    project.tracks.push_back(trackPlaying("a", 1.0));
    MixerEngine engine;
    // Before any prepare, the snapshot equals a default MeterSnapshot.
    EXPECT_EQ(engine.meterSnapshot(), MeterSnapshot{});
    engine.prepare(project, 256);
    engine.setAssets({{"a", shareAudio(sine(1000.0, 0.9f, 1.0))}});
    engine.transport.playing = true;
    run(engine, 4800, 256);
    const MeterSnapshot loud = engine.meterSnapshot();
    EXPECT_GT(loud.peak, 0.5f);
    engine.prepare(project, 256); // graph rebuild: playhead 0, meters reset inside
    EXPECT_EQ(engine.meterSnapshot(), loud) << "published values stay until the next block";
    EXPECT_EQ(engine.transport.playheadFrames, 0);
    float silence[16] = {};
    engine.transport.playing = false;
    engine.setTrackMute(0, true);
    // The same buffer serves as both outputs. A stopped, muted 16-frame block publishes meters
    // with a peak of exactly 0.
    engine.processBlock(16, silence, silence + 0, nullptr, nullptr);
    EXPECT_EQ(engine.meterSnapshot().peak, 0.0f);
}

// A rebuild keeps the chains' memory when tracks and rate stay, but must
// sound exactly like a fresh engine: no tail, echo or envelope survives, and
// changed effect settings apply.
TEST(MixerEngine, RebuildSoundsLikeAFreshEngine) {
    Project project;
    project.tracks.push_back(trackPlaying("a", 2.0, "hall"));
    project.tracks.push_back(trackPlaying("b", 2.0, "vocal_studio"));
    // Feedback and chorus, flanger and double mixes keep track 1's lines and LFOs holding state
    // that a rebuild must clear.
    project.tracks[1].fx.delayFeedback = 0.7f;
    project.tracks[1].fx.chorusMix = 0.3f;
    project.tracks[1].fx.flangerMix = 0.3f;
    project.tracks[1].fx.doubleMix = 0.3f;
    const AssetTable assets = {{"a", shareAudio(sine(440.0, 0.5f, 2.0, 2))}, {"b", shareAudio(sine(97.0, 0.7f, 2.0))}};

    MixerEngine engine;
    engine.prepare(project, 256);
    engine.setAssets(assets);
    engine.transport.playing = true;
    // 1.5 seconds (72000 frames) of play before the rebuild.
    run(engine, 72000, 256); // lines, envelopes and LFOs are all busy now

    // "hall" repeats track 0's current preset, so the chains must still be reset. "pop" changes
    // it, so the new settings must take effect.
    for (const char* preset : {"hall", "pop"}) {
        project.tracks[0].fx = dsp::presetByName(preset);
        // The rebuilt engine gets no new setAssets call and stays playing, while the fresh engine
        // needs both.
        engine.prepare(project, 256);
        MixerEngine fresh;
        fresh.prepare(project, 256);
        fresh.setAssets(assets);
        fresh.transport.playing = true;
        const Output rebuilt = run(engine, 48000, 256);
        const Output expected = run(fresh, 48000, 256);
        for (std::size_t i = 0; i < expected.left.size(); ++i) {
            ASSERT_EQ(rebuilt.left[i], expected.left[i]) << preset << ", frame " << i;
            ASSERT_EQ(rebuilt.right[i], expected.right[i]) << preset << ", frame " << i;
        }
        EXPECT_EQ(engine.meterSnapshot(), fresh.meterSnapshot()) << preset;
    }
}

// ---- offline render ----

TEST(MixerEngineRender, LengthIsTheLatestRoundedClipEndAndAtLeastHalfASecond) {
    struct Case { const char* name; double startSec; double lengthSec; bool muted; int frames; };
    // 0.9999896 s is 47999.5008 frames, which rounds to 48000. A 0.1 s clip (4800 frames), or no
    // clips at all, is raised to the 24000-frame minimum. The muted track's clip still ends at 3
    // s, giving 144000 frames.
    const Case cases[] = {
        {"no clips", -1.0, 0.0, false, 24000},
        {"1 s + 2 s", 1.0, 2.0, false, 144000},
        {"just over 47999.5 frames", 0.0, 0.9999896, false, 48000},
        {"muted track still counts", 2.0, 1.0, true, 144000},
        {"short clip", 0.0, 0.1, false, 24000},
    };
    for (const Case& c : cases) {
        Project project;
        if (c.startSec >= 0.0) {
            Track t = trackPlaying("a", c.lengthSec);
            t.clips[0].timelineStartSec = c.startSec;
            t.mute = c.muted;
            project.tracks.push_back(t);
        }
        MixerEngine engine;
        engine.prepare(project, 256);
        AudioBuffer out;
        // The output is pre-filled with junk, so render must size and fill it entirely.
        out.samples.assign(10, 1.0f);
        const MeterSnapshot m = engine.render({{"a", shareAudio(sine(1000.0, 0.5f, 3.0))}}, out);
        EXPECT_EQ(out.frames, c.frames) << c.name;
        EXPECT_EQ(m.frames, c.frames) << c.name;
        EXPECT_EQ(out.channels, 2);
        EXPECT_EQ(out.sampleRate, kRate);
        EXPECT_EQ(out.samples.size(), static_cast<std::size_t>(c.frames) * 2) << c.name;
        // After a render the transport is left playing, not recording, with the playhead at the
        // last rendered frame.
        EXPECT_TRUE(engine.transport.playing);
        EXPECT_FALSE(engine.transport.recording);
        EXPECT_EQ(engine.transport.playheadFrames, c.frames);
    }
}

// Different presets, a late start with a fade-in, pan, a gain cut and a source offset of 0.01234 s
// (592.32 frames, not a whole frame) all go through one render.
Project busyProject() {
    Project project;
    project.tracks.push_back(trackPlaying("a", 1.5, "vocal_studio"));
    project.tracks.push_back(trackPlaying("b", 1.2, "hall"));
    project.tracks.push_back(trackPlaying("c", 1.0, "robot"));
    project.tracks[1].clips[0].timelineStartSec = 0.3;
    project.tracks[1].clips[0].fadeInSec = 0.1;
    project.tracks[1].pan = 0.6f;
    project.tracks[2].clips[0].sourceOffsetSec = 0.01234;
    project.tracks[2].volumeDb = -4.0f;
    return project;
}

AssetTable busyAssets() {
    return {{"a", shareAudio(sine(220.0, 0.6f, 2.0, 2))},
            {"b", shareAudio(sine(330.0, 0.5f, 2.0))},
            {"c", shareAudio(sine(2500.0, 0.4f, 2.0))}};
}

TEST(MixerEngineRender, RendersAreRepeatableAndIndependentOfTheBlockSize) {
    const Project project = busyProject();
    const AssetTable assets = busyAssets();
    MixerEngine first;
    first.prepare(project, 256);
    AudioBuffer reference;
    const MeterSnapshot referenceMeters = first.render(assets, reference);
    EXPECT_GT(referenceMeters.peak, 0.1f);
    EXPECT_GT(referenceMeters.lufs, -40.0f);

    // Block sizes of 16, 100 (not a power of two), 256 and 1024 must give the reference samples
    // and meters exactly.
    for (int blockSize : {16, 100, 256, 1024}) {
        MixerEngine engine;
        engine.prepare(project, blockSize);
        AudioBuffer out;
        const MeterSnapshot m = engine.render(assets, out);
        ASSERT_EQ(out.samples.size(), reference.samples.size());
        for (std::size_t i = 0; i < out.samples.size(); ++i)
            ASSERT_EQ(out.samples[i], reference.samples[i]) << "block size " << blockSize << ", sample " << i;
        EXPECT_EQ(m, referenceMeters) << "block size " << blockSize;
    }
    // Rendering again on the same engine starts from a clean state too.
    AudioBuffer again;
    // A second render on the same engine must match the first, samples and meters alike.
    EXPECT_EQ(first.render(assets, again), referenceMeters);
    EXPECT_EQ(again.samples, reference.samples);
}

TEST(MixerEngineRender, TheLimiterDelaysTheMixBy64Frames) {
    Project project = busyProject();
    // At -18 dB the mix stays under the limiter's ceiling, so the only difference the limiter
    // makes is its delay.
    for (Track& t : project.tracks) t.volumeDb = -18.0f; // stay below the ceiling: unity limiter gain
    Project open = project;
    open.master.limiterEnabled = false;
    MixerEngine limited, unlimited;
    limited.prepare(project, 256);
    unlimited.prepare(open, 256);
    AudioBuffer withLimiter, without;
    limited.render(busyAssets(), withLimiter);
    unlimited.render(busyAssets(), without);
    ASSERT_EQ(withLimiter.frames, without.frames);
    // The first 64 frames of both interleaved channels are exactly zero.
    for (int i = 0; i < 64 * 2; ++i) ASSERT_EQ(withLimiter.samples[static_cast<std::size_t>(i)], 0.0f);
    // Every frame without the limiter reappears exactly 64 frames later with it.
    for (int i = 0; i + 64 < without.frames; ++i)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ(withLimiter.samples[static_cast<std::size_t>((i + 64) * 2 + c)],
                      without.samples[static_cast<std::size_t>(i * 2 + c)])
                << "frame " << i;
}

TEST(MixerEngineRender, UsesTheSharedBuffersWithoutCopyingThem) {
    const AssetTable assets = busyAssets();
    MixerEngine engine;
    engine.prepare(busyProject(), 256);
    engine.setAssets(assets);
    for (const auto& [id, buffer] : assets) EXPECT_EQ(buffer.use_count(), 2) << id; // the table and the engine's copy
    AudioBuffer out;
    engine.render(assets, out);
    // After render returns, each buffer's use count is still 2, so render holds no extra
    // reference.
    for (const auto& [id, buffer] : assets) EXPECT_EQ(buffer.use_count(), 2) << id;
}

} // namespace
} // namespace oxa
