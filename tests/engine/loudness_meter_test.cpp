#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "audio/wav_file.h"
#include "dsp/demo_karaoke.h"
#include "engine/loudness_meter.h"
#include "engine/mixer_engine.h"
#include "support/ffmpeg_loudness.h"
#include "support/loudness_signals.h"
#include "support/temp_dir.h"

namespace oxa {
namespace {

using test::addSine;
using test::pinkNoise;
using test::silenceOf;
using test::sine;

// The demo bed through the mixer and master chain (limiter on): a rendered song.
AudioBuffer renderedSong(int rate) {
    Project project;
    project.sampleRate = rate;
    Track track;
    track.id = "trk";
    track.type = TrackType::Music;
    track.fx = dsp::presetByName("dry");
    Clip clip;
    clip.id = "clip";
    clip.assetId = "bed";
    clip.lengthSec = 12.0;
    track.clips.push_back(clip);
    project.tracks.push_back(track);
    project.master.makeupDb = 6.0f;
    AssetTable assets;
    assets["bed"] = shareAudio(makeDemoKaraoke(rate, 12.0f));
    MixerEngine engine;
    engine.setRenderThreads(1);
    engine.prepare(project, 256);
    AudioBuffer out;
    engine.render(assets, out);
    return out;
}

struct LoudnessCase {
    std::string name;
    AudioBuffer audio;
};

std::vector<LoudnessCase> loudnessCases() {
    std::vector<LoudnessCase> cases;
    cases.push_back({"997 Hz mono -20 dBFS", sine(48000, 1, 997.0, -20.0, 10.0)});
    cases.push_back({"997 Hz stereo -3 dBFS", sine(48000, 2, 997.0, -3.0, 10.0)});
    cases.push_back({"1 kHz mono -23 dBFS 44.1 kHz", sine(44100, 1, 1000.0, -23.0, 10.0)});
    cases.push_back({"1 kHz stereo -18 dBFS", sine(48000, 2, 1000.0, -18.0, 10.0)});
    cases.push_back({"pink noise stereo", pinkNoise(48000, 2, 20.0, 0.08)});
    cases.push_back({"pink noise mono 44.1 kHz", pinkNoise(44100, 1, 15.0, 0.05)});
    // Absolute gate: 3 s of tone and 20 s of digital silence read as the tone.
    AudioBuffer loudThenSilent = silenceOf(48000, 2, 23.0);
    addSine(loudThenSilent, 1000.0, -12.0, 0.0, 3.0);
    cases.push_back({"tone then long silence", loudThenSilent});
    // Relative gate: a tone 30 dB down for 20 s after 5 s at -6 dBFS is gated out.
    AudioBuffer loudThenQuiet = silenceOf(48000, 2, 25.0);
    addSine(loudThenQuiet, 1000.0, -6.0, 0.0, 5.0);
    addSine(loudThenQuiet, 1000.0, -36.0, 5.0, 25.0);
    cases.push_back({"loud part then quiet part", loudThenQuiet});
    // Inter-sample peaks: an 8 kHz sine sampled at 48 kHz never hits its
    // crests (samples at 0, 60, 120 … degrees): the sample peak is 1.25 dB below it.
    // Faded in and out: an abrupt start rings in any oversampling filter.
    cases.push_back({"8 kHz inter-sample peaks", [] {
                         AudioBuffer b = sine(48000, 2, 8000.0, -2.0, 5.0);
                         const int fade = 4800;
                         for (int i = 0; i < fade; ++i) {
                             const auto g = static_cast<float>(0.5 - 0.5 * std::cos(M_PI * i / fade));
                             for (int c = 0; c < 2; ++c) {
                                 b.samples[static_cast<std::size_t>(2 * i + c)] *= g;
                                 b.samples[static_cast<std::size_t>(2 * (b.frames - 1 - i) + c)] *= g;
                             }
                         }
                         return b;
                     }()});
    cases.push_back({"rendered demo song", renderedSong(48000)});
    cases.push_back({"rendered demo song 44.1 kHz", renderedSong(44100)});
    return cases;
}

// The library measurement of a whole buffer and the live meter (stereo cases)
// against ffmpeg's ebur128 on the same file: 0.1 LU integrated, 0.2 dB true peak.
TEST(LoudnessMeter, AgreesWithFfmpegEbur128OnTheTestMaterial) {
#if defined(_WIN32)
    GTEST_SKIP() << "ffmpeg is Debian's Linux program; LoudnessMeter.MeetsTheStandardsTestSignals runs here";
#endif
    test::TempDir dir;
    for (const LoudnessCase& c : loudnessCases()) {
        SCOPED_TRACE(c.name);
        const auto file = dir.path() / "material.wav";
        writeWavFloat32(file, c.audio);
        const test::FfmpegLoudness reference = test::ffmpegLoudness(file, dir.path());
        ASSERT_TRUE(reference.ok) << "ffmpeg did not measure " << c.name;

        const LoudnessFigures figures = measureLoudness(c.audio);
        EXPECT_NEAR(figures.integratedLufs, reference.integratedLufs, 0.1);
        EXPECT_NEAR(figures.truePeakDb, reference.truePeakDb, 0.2);

        if (c.audio.channels == 2) {
            for (int block : {61, 256, 997}) {
                LoudnessMeter meter;
                meter.prepare(c.audio.sampleRate);
                std::vector<float> left(static_cast<std::size_t>(c.audio.frames));
                std::vector<float> right(left.size());
                for (std::size_t i = 0; i < left.size(); ++i) {
                    left[i] = c.audio.samples[2 * i];
                    right[i] = c.audio.samples[2 * i + 1];
                }
                for (int i = 0; i < c.audio.frames; i += block) {
                    const int n = std::min(block, c.audio.frames - i);
                    meter.process(left.data() + i, right.data() + i, n);
                }
                const MeterSnapshot m = meter.snapshot();
                EXPECT_NEAR(m.lufs, reference.integratedLufs, 0.1) << "block " << block;
                EXPECT_NEAR(m.truePeakDb, reference.truePeakDb, 0.2) << "block " << block;
                EXPECT_NEAR(m.lufs, m.weightedDb - 0.691f, 1e-4f);
            }
        }
        std::printf("%-30s  ffmpeg I %8.3f TP %6.2f   ours I %8.3f TP %6.2f\n", c.name.c_str(),
                    reference.integratedLufs, reference.truePeakDb, figures.integratedLufs, figures.truePeakDb);
    }
}

// The standard's own test signals (EBU Tech 3341's stereo 1 kHz cases and
// its true-peak case), read by the whole-buffer measurement and by the live
// meter in 997-frame blocks; these run on every platform.
TEST(LoudnessMeter, MeetsTheStandardsTestSignals) {
    struct Passage {
        double levelDbfs;
        double seconds;
    };
    struct Row {
        const char* name;
        int rate;
        std::vector<Passage> passages; // stereo 1 kHz, one after another
        double lufs;
        double truePeakDb; // NAN: not checked
    };
    const std::vector<Row> rows = {
        {"-23 dBFS for 20 s reads -23 LUFS", 48000, {{-23.0, 20.0}}, -23.0, NAN},
        {"-33 dBFS for 20 s reads -33 LUFS", 44100, {{-33.0, 20.0}}, -33.0, NAN},
        {"-36/-23/-36: the quiet ends fall under the relative gate", 48000, {{-36.0, 10.0}, {-23.0, 60.0}, {-36.0, 10.0}}, -23.0, NAN},
        {"-72/-36/-23/-36/-72: and under the absolute gate", 48000,
         {{-72.0, 10.0}, {-36.0, 10.0}, {-23.0, 60.0}, {-36.0, 10.0}, {-72.0, 10.0}}, -23.0, NAN},
        {"-26/-20/-26 averages to -23", 48000, {{-26.0, 20.0}, {-20.0, 20.1}, {-26.0, 20.0}}, -23.0, NAN},
    };
    auto check = [](const AudioBuffer& b, double lufs, double truePeakDb) {
        const LoudnessFigures figures = measureLoudness(b);
        EXPECT_NEAR(figures.integratedLufs, lufs, 0.1);
        if (!std::isnan(truePeakDb)) {
            EXPECT_NEAR(figures.truePeakDb, truePeakDb, 0.2);
        }
        std::vector<float> left(static_cast<std::size_t>(b.frames)), right(left.size());
        for (std::size_t i = 0; i < left.size(); ++i) {
            left[i] = b.samples[2 * i];
            right[i] = b.samples[2 * i + 1];
        }
        LoudnessMeter meter;
        meter.prepare(b.sampleRate);
        for (int i = 0; i < b.frames; i += 997)
            meter.process(left.data() + i, right.data() + i, std::min(997, b.frames - i));
        EXPECT_NEAR(meter.snapshot().lufs, lufs, 0.1);
        if (!std::isnan(truePeakDb)) {
            EXPECT_NEAR(meter.snapshot().truePeakDb, truePeakDb, 0.2);
        }
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        double total = 0.0;
        for (const Passage& p : row.passages) total += p.seconds;
        AudioBuffer b = silenceOf(row.rate, 2, total);
        double at = 0.0;
        for (const Passage& p : row.passages) {
            addSine(b, 1000.0, p.levelDbfs, at, at + p.seconds);
            at += p.seconds;
        }
        check(b, row.lufs, row.truePeakDb);
    }
    // True peak: a sine at a quarter of the sample rate, sampled 45 degrees
    // off its crests, peaks at -6 dBFS between samples 3 dB higher than any sample.
    for (int rate : {44100, 48000}) {
        SCOPED_TRACE("quarter-rate sine at " + std::to_string(rate) + " Hz");
        AudioBuffer b = silenceOf(rate, 2, 5.0);
        addSine(b, rate / 4.0, -6.0, 0.0, 5.0, M_PI / 4.0, -1, 0.01);
        // K-weighting at rate/4 lifts the sine by the shelf's gain there.
        const LoudnessFigures f = measureLoudness(b);
        EXPECT_NEAR(f.samplePeak, std::pow(10.0, -9.01 / 20.0), 1e-3);
        check(b, f.integratedLufs, -6.02);
    }
}

// Momentary (400 ms) and short-term (3 s) loudness follow a level step: a
// stereo 1 kHz tone at -20 dBFS (-20 LUFS) for 5 s, then 2 s of silence.
TEST(LoudnessMeter, MomentaryAndShortTermFollowTheirWindows) {
    const int rate = 48000;
    AudioBuffer b = silenceOf(rate, 2, 7.0);
    addSine(b, 1000.0, -20.0, 0.0, 5.0);
    std::vector<float> left(static_cast<std::size_t>(b.frames)), right(left.size());
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = right[i] = b.samples[2 * i];
    LoudnessMeter meter;
    meter.prepare(rate);
    auto runTo = [&, done = 0](double sec) mutable {
        const int to = static_cast<int>(sec * rate);
        meter.process(left.data() + done, right.data() + done, to - done);
        done = to;
        return meter.snapshot();
    };
    const MeterSnapshot at5 = runTo(5.0);
    EXPECT_NEAR(at5.momentaryLufs, -20.0f, 0.1f);
    EXPECT_NEAR(at5.shortTermLufs, -20.0f, 0.1f);
    EXPECT_NEAR(at5.lufs, -20.0f, 0.1f);
    const MeterSnapshot at55 = runTo(5.5); // the momentary window is all silence, 1/6 of the short-term one
    EXPECT_LT(at55.momentaryLufs, -100.0f);
    EXPECT_NEAR(at55.shortTermLufs, -20.0f + 10.0f * std::log10(2.5f / 3.0f), 0.1f);
    const MeterSnapshot at7 = runTo(7.0);
    EXPECT_NEAR(at7.shortTermLufs, -20.0f + 10.0f * std::log10(1.0f / 3.0f), 0.1f);
    // Silence is gated out of the integrated figure; the three blocks that
    // straddle the end of the tone (3/4, 1/2 and 1/4 tone) pass both gates:
    // 47 whole blocks and 1.5 blocks' worth of tone over 50 blocks.
    EXPECT_NEAR(at7.lufs, at5.lufs + 10.0f * std::log10(48.5f / 50.0f), 0.02f);
}

TEST(LoudnessMeter, NothingMeasuredReadsMinus120AndNonFiniteSamplesAreFlaggedAndMeasuredAsZero) {
    LoudnessMeter meter;
    meter.prepare(44100.0);
    EXPECT_EQ(meter.snapshot(), MeterSnapshot{});
    std::vector<float> silence(44100, 0.0f);
    meter.process(silence.data(), silence.data(), 44100);
    EXPECT_EQ(meter.snapshot().lufs, -120.0f);
    EXPECT_EQ(meter.snapshot().truePeakDb, -120.0f);
    EXPECT_FALSE(meter.snapshot().nonFinite);

    std::vector<float> tone(44100 * 2);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.1f * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / 44100.0));
    std::vector<float> poisoned = tone;
    poisoned[100] = std::numeric_limits<float>::infinity();
    poisoned[200] = std::numeric_limits<float>::quiet_NaN();
    meter.reset();
    meter.process(poisoned.data(), tone.data(), static_cast<int>(tone.size()));
    const MeterSnapshot m = meter.snapshot();
    EXPECT_TRUE(m.nonFinite);
    EXPECT_TRUE(std::isfinite(m.lufs));
    EXPECT_NEAR(m.peak, 0.1f, 1e-3f);
    // The sample zeroed in place of a poisoned one rings a little in the oversampling filter.
    EXPECT_NEAR(m.truePeakDb, -20.0f, 2.0f);
    meter.reset();
    EXPECT_EQ(meter.snapshot(), MeterSnapshot{});
}

} // namespace
} // namespace oxa
