// The metronome: clicks on the beats of the song's tempo in the live output,
// beat one of each bar higher and louder, never in a render or the meters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/metronome.h"
#include "engine/mixer_engine.h"
#include "support/click_onsets.h"

namespace oxa {
namespace {

// Sample rate for most cases here. At 120 BPM one beat is 60 * 48000 / 120 = 24000 frames, and a
// four-beat bar is 96000 frames.
constexpr int kRate = 48000;

// The project has no tracks, so the live output holds nothing but the click. The level of 0 dB
// gives the loudest click that the level tests compare against.
Project clickProject(double bpm, bool metronomeOn, int sampleRate = kRate) {
    Project project;
    project.sampleRate = sampleRate;
    project.tempoBpm = bpm;
    project.click.metronomeOn = metronomeOn;
    project.click.levelDb = 0.0f;
    return project;
}

// The live output of `frames` frames from `startFrame`, in calls of uneven sizes.
std::vector<float> playLive(MixerEngine& engine, std::int64_t startFrame, int frames) {
    engine.transport.playheadFrames = startFrame;
    engine.transport.playing = true;
    std::vector<float> left(static_cast<std::size_t>(frames)), right(left.size());
    // The call sizes cycle through 100, 333, 256, 7 and 1000 frames, so clicks straddle call
    // boundaries. Some calls are much smaller than the prepared block size of 256 and some are
    // larger.
    const int calls[] = {100, 333, 256, 7, 1000};
    for (int done = 0, k = 0; done < frames; ++k) {
        const int n = std::min(calls[k % 5], frames - done);
        engine.processBlock(n, left.data() + done, right.data() + done, nullptr, nullptr);
        done += n;
    }
    // Both sides must match exactly, because the click is the only signal in the output.
    EXPECT_EQ(left, right) << "the click is the same on both sides";
    return left;
}

// Measures one click from its onset over clickFrames frames. Peak compares loudness, and zero
// crossings compare pitch.
struct ClickShape {
    float peak = 0.0f;
    int zeroCrossings = 0; // over the click: twice its pitch in cycles
};

ClickShape shapeAt(const std::vector<float>& out, std::int64_t onset, int frames) {
    ClickShape shape;
    // The window is clamped to the end of the output, so a click near the end is measured over
    // fewer frames instead of reading past the buffer.
    const auto end = std::min<std::int64_t>(onset + frames, static_cast<std::int64_t>(out.size()));
    for (std::int64_t i = onset; i < end; ++i) {
        shape.peak = std::max(shape.peak, std::fabs(out[static_cast<std::size_t>(i)]));
        // Counts sign changes between each sample and the one before it. The onset sample has
        // nothing before it inside the window, so it is skipped. A tone of f Hz over N frames
        // crosses about 2 * f * N / rate times.
        if (i > onset && (out[static_cast<std::size_t>(i)] < 0.0f) != (out[static_cast<std::size_t>(i - 1)] < 0.0f))
            ++shape.zeroCrossings;
    }
    return shape;
}

TEST(Metronome, ClicksOnEveryBeatWithBeatOneHigherAndLouder) {
    struct Case {
        double bpm;
        int sampleRate;
        int seconds;
    };
    // 173 BPM gives non-integer beats: 2880000 / 173 ≈ 16647.40 frames at 48 kHz and ≈ 15294.80 at
    // 44.1 kHz. The grid must stay within a frame for seconds of play.
    const Case cases[] = {{60.0, 48000, 9}, {120.0, 48000, 5}, {173.0, 48000, 4}, {173.0, 44100, 4}, {120.0, 96000, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpm << " BPM at " << c.sampleRate << " Hz");
        MixerEngine engine;
        engine.prepare(clickProject(c.bpm, true, c.sampleRate), 256);
        const std::vector<float> out = playLive(engine, 0, c.seconds * c.sampleRate);

        const std::vector<std::int64_t> heard = test::clickOnsets(out);
        const double beatFrames = 60.0 * c.sampleRate / c.bpm;
        std::vector<std::int64_t> expected;
        // Each expected onset is rounded from the exact beat position, not built up beat by beat.
        // For example, beat 3 at 173 BPM and 48 kHz is 49942.196, which rounds to 49942.
        for (int beat = 0; beat * beatFrames < static_cast<double>(out.size()); ++beat)
            expected.push_back(static_cast<std::int64_t>(std::llround(beat * beatFrames)));
        // ASSERT stops this case before heard[k] is indexed past its end when the counts differ.
        ASSERT_EQ(heard.size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k)
            EXPECT_LE(std::llabs(heard[k] - expected[k]), 1) << "beat " << k;

        const int clickFrames = engine.metronome().clickFrames();
        const ClickShape one = shapeAt(out, heard[0], clickFrames);
        for (std::size_t k = 0; k < heard.size(); ++k) {
            const ClickShape shape = shapeAt(out, heard[k], clickFrames);
            // Every fourth beat from frame 0 is taken as beat one of a four-beat bar.
            if (k % 4 == 0) {
                // Exact equality: every bar's first click has the same peak as the song's first
                // click.
                EXPECT_EQ(shape.peak, one.peak) << "beat one of bar " << k / 4;
                continue;
            }
            EXPECT_LT(shape.peak, 0.6f * one.peak) << "beat " << k % 4 + 1 << " is quieter";
            // Fewer than two thirds of beat one's zero crossings over the same window means a
            // clearly lower pitch.
            EXPECT_LT(shape.zeroCrossings, one.zeroCrossings * 2 / 3) << "beat " << k % 4 + 1 << " is lower";
        }
        EXPECT_LE(one.peak, 1.0f) << "0 dB: the click peaks at full scale at most";
        // The output carries clicks, but the published peak meter stays at exactly 0.
        EXPECT_EQ(engine.meterSnapshot().peak, 0.0f) << "the meters never hear the click";
    }
}

TEST(Metronome, SilentWhenOffOrStoppedAndQuieterAtALowerLevel) {
    MixerEngine off;
    off.prepare(clickProject(120.0, false), 256);
    // The metronome is off and there is no count-in, so one second of play must give no onset at
    // all.
    const std::vector<float> outOff = playLive(off, 0, kRate);
    EXPECT_TRUE(test::clickOnsets(outOff).empty());

    MixerEngine stopped;
    stopped.prepare(clickProject(120.0, true), 256);
    stopped.transport.playing = false;
    std::vector<float> left(4096), right(4096);
    // A single 4096-frame call, longer than the prepared block of 256, with the transport stopped.
    stopped.processBlock(4096, left.data(), right.data(), nullptr, nullptr);
    EXPECT_TRUE(test::clickOnsets(left).empty()) << "a stopped transport does not click";

    MixerEngine loud, quiet;
    loud.prepare(clickProject(120.0, true), 256);
    Project lower = clickProject(120.0, true);
    lower.click.levelDb = -20.0f;
    quiet.prepare(lower, 256);
    const std::vector<float> a = playLive(loud, 0, 2000), b = playLive(quiet, 0, 2000);
    // -20 dB is an amplitude factor of 0.1. The 2000-frame window from frame 0 holds only the
    // first click, since the next one is at 24000.
    EXPECT_NEAR(shapeAt(b, 0, 2000).peak, 0.1f * shapeAt(a, 0, 2000).peak, 1e-5f);

    // Switched on the running engine, as the session does.
    EngineCommand command;
    command.kind = EngineCommand::Kind::Click;
    command.on = true;
    command.value = 0.0f;
    off.apply(command);
    // One second from frame 0 at 120 BPM holds beats at frames 0 and 24000. The beat at 48000 lies
    // just past the end of the output.
    EXPECT_EQ(test::clickOnsets(playLive(off, 0, kRate)).size(), 2u);
}

// A count-in from a negative frame: beats before 0 keep the grid (the bar
// before the song ends on beat four), and only beats before the count-in's
// end click when the metronome is off.
TEST(Metronome, CountInClicksOnTheSameGridBeforeZeroAndStopsAtItsEnd) {
    MixerEngine engine;
    engine.prepare(clickProject(120.0, false), 256);
    // The count-in ends at frame 24000. The metronome is off in this project, so only the count-in
    // can click.
    engine.transport.countInEndFrame = kRate / 2; // REC at 0.5 s
    // Starts at -72000, so the 192000 output frames cover the timeline from -72000 to 120000.
    const std::int64_t start = kRate / 2 - 2 * kRate; // one 2 s bar earlier
    const std::vector<float> out = playLive(engine, start, 4 * kRate);
    const std::vector<std::int64_t> heard = test::clickOnsets(out);
    // -1.5 s, -1 s, -0.5 s and 0 s, as frames of the output.
    const std::vector<std::int64_t> expected = {0, kRate / 2, kRate, 3 * kRate / 2};
    // Beats at -72000, -48000, -24000 and 0 fall before the count-in's end. They land at output
    // frames 0, 24000, 48000 and 72000. The beat at 24000 and later beats stay silent.
    EXPECT_EQ(heard, expected);
    const int clickFrames = engine.metronome().clickFrames();
    // With 96000-frame bars, timeline frame -72000 is beat two of the bar before the song, so it
    // is the quieter click. Timeline 0 is beat one.
    EXPECT_GT(shapeAt(out, 3 * kRate / 2, clickFrames).peak, 1.5f * shapeAt(out, 0, clickFrames).peak)
        << "0 s is beat one";
    // Once playback passes the count-in's end, countInEndFrame is set back to kNoFrame.
    EXPECT_EQ(engine.transport.countInEndFrame, Metronome::kNoFrame) << "a pass over it again does not click";
}

// The loop splits a block where it wraps: clicks made span by span equal
// clicks made in one go.
TEST(Metronome, SpansGiveTheSameClicksAsOneCall) {
    Metronome metronome;
    metronome.prepare(kRate, 173.0);
    // Starts at a negative frame so the spans cross 0, where the bars of the tempo grid begin.
    const std::int64_t start = -30000;
    const int frames = 100000;
    std::vector<float> whole(frames), wholeR(frames), split(frames), splitR(frames);
    // addClicks adds into the buffers, which start zeroed, so the single pass and the split passes
    // build the same sum.
    metronome.addClicks(start, frames, whole.data(), wholeR.data(), 1.0f);
    // Span lengths follow n = n * 3 % 997 + 1: 1, 4, 13, 40, 121, 364, 96 and so on. They stay
    // between 1 and 997 and are cut at the end by the remaining frames.
    for (int done = 0, n = 1; done < frames; n = n * 3 % 997 + 1) {
        const int m = std::min(n, frames - done);
        metronome.addClicks(start + done, m, split.data() + done, splitR.data() + done, 1.0f);
        done += m;
    }
    // Exact sample equality: where a span boundary falls must not move or change any click.
    EXPECT_EQ(split, whole);
    // 120 BPM gives four beats of 24000 frames each, so 96000 frames, which is two seconds.
    EXPECT_EQ(Metronome::barFramesAt(kRate, 120.0), 2 * kRate);
    EXPECT_EQ(Metronome::barFramesAt(kRate, std::nan("")), 2 * kRate) << "no tempo: 120 BPM";
}

TEST(Metronome, ARenderHasNoClick) {
    AudioBuffer tone;
    tone.sampleRate = kRate;
    tone.channels = 1;
    tone.frames = kRate;
    tone.samples.resize(static_cast<std::size_t>(kRate));
    for (int i = 0; i < kRate; ++i)
        tone.samples[static_cast<std::size_t>(i)] = 0.2f * static_cast<float>(std::sin(2.0 * M_PI * 220.0 * i / kRate));
    AssetTable assets;
    assets["tone"] = std::make_shared<const AudioBuffer>(tone);
    const auto project = [](bool clickOn) {
        Project p = clickProject(120.0, clickOn);
        Track track;
        track.id = "trk_tone";
        Clip clip;
        clip.id = "clip_tone";
        clip.assetId = "tone";
        clip.lengthSec = 1.0;
        track.clips.push_back(clip);
        p.tracks.push_back(track);
        return p;
    };
    AudioBuffer withClick, without;
    MixerEngine a, b;
    a.prepare(project(true), 256);
    b.prepare(project(false), 256);
    // The renders use different thread counts, so the equality below also requires that the render
    // thread count leaves the samples unchanged.
    a.setRenderThreads(1);
    b.setRenderThreads(3);
    const MeterSnapshot metersWith = a.render(assets, withClick);
    const MeterSnapshot metersWithout = b.render(assets, without);
    // Exact equality, although engine a has the metronome on.
    EXPECT_EQ(withClick.samples, without.samples);
    EXPECT_EQ(metersWith.lufs, metersWithout.lufs);
}

} // namespace
} // namespace oxa
