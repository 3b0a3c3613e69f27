// Our BS.1770-4 measurement against libebur128, the reference implementation
// Debian packages, on the same signals: integrated loudness of whole buffers
// (measureLoudness) and of the live meter, the live meter's momentary and
// short-term readings at every 100 ms step, and true peak.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/loudness_meter.h"
#include "support/loudness_signals.h"

#if defined(OXA_HAVE_EBUR128)
#include <ebur128.h>
#endif

namespace oxa {
namespace {

#if defined(OXA_HAVE_EBUR128)

using test::addPinkNoise;
using test::addSine;
using test::silenceOf;

// Lets a unique_ptr own an ebur128 state. ebur128_destroy takes the address of the pointer, so the
// deleter passes the address of its own copy.
struct ReferenceDeleter {
    void operator()(ebur128_state* st) const noexcept { ebur128_destroy(&st); }
};
using Reference = std::unique_ptr<ebur128_state, ReferenceDeleter>;

// Clamps a loudness reading to -120 so that a minus-infinity reading (fully gated or empty input)
// compares as the -120 the meter shows for silence.
double floored(double lufs) { return std::max(-120.0, lufs); }

// Converts a linear peak to dB with the same -120 floor. A peak of zero or less gives -120 instead
// of log10's minus infinity or NaN.
double dbOf(double linear) { return linear > 0.0 ? std::max(-120.0, 20.0 * std::log10(linear)) : -120.0; }

struct ReferenceCase {
    std::string name;
    AudioBuffer audio;
};

// Gives the live meter the two channels it takes. A stereo buffer is returned as is. Otherwise the
// first channel of each frame is copied into both left and right.
AudioBuffer stereoOf(const AudioBuffer& b) {
    if (b.channels == 2) return b;
    // Starts from a zero-length stereo buffer so the rate and channel count are filled in, then
    // sets the frame count and sample storage by hand.
    AudioBuffer s = silenceOf(b.sampleRate, 2, 0.0);
    s.frames = b.frames;
    s.samples.resize(static_cast<std::size_t>(b.frames) * 2);
    for (int i = 0; i < b.frames; ++i)
        s.samples[static_cast<std::size_t>(2 * i)] = s.samples[static_cast<std::size_t>(2 * i + 1)] =
            b.samples[static_cast<std::size_t>(i * b.channels)];
    return s;
}

// Sines fade in and out over 10 ms: an abrupt start rings differently in two
// different oversampling filters.
constexpr double kFadeSec = 0.01;

// Builds the comparison table: sines over a range of rates, channel counts, frequencies and
// levels, pink noise, one-sided stereo, cases for both gates, and buffers shorter than or close to
// one 400 ms block.
std::vector<ReferenceCase> referenceCases() {
    std::vector<ReferenceCase> cases;
    struct SineRow {
        int rate;
        int channels;
        double hz;
        double levelDbfs;
    };
    // The rows include 40 Hz, where the K-weighting high-pass cuts hardest, 25 kHz at 96 kHz
    // (above the band of the lower rates), and a -60 dBFS tone that stays just above the absolute
    // gate.
    for (const SineRow& r : {SineRow{48000, 2, 997.0, -3.0}, SineRow{48000, 1, 997.0, -20.0},
                             SineRow{48000, 2, 100.0, -12.0}, SineRow{48000, 2, 40.0, -6.0},
                             SineRow{48000, 2, 5000.0, -30.0}, SineRow{48000, 2, 10000.0, -1.0},
                             SineRow{48000, 2, 15000.0, -6.0}, SineRow{44100, 2, 1000.0, -23.0},
                             SineRow{44100, 1, 12000.0, -9.0}, SineRow{96000, 2, 1000.0, -18.0},
                             SineRow{96000, 2, 25000.0, -10.0}, SineRow{48000, 2, 997.0, -60.0}}) {
        AudioBuffer b = silenceOf(r.rate, r.channels, 5.0);
        // Each tone starts at phase 0.3 and fades over kFadeSec at both ends.
        addSine(b, r.hz, r.levelDbfs, 0.0, 5.0, 0.3, -1, kFadeSec);
        // 96 characters holds the longest name built here, for example "10000 Hz -60 dBFS stereo
        // 44.1 kHz".
        char name[96];
        std::snprintf(name, sizeof name, "%g Hz %g dBFS %s %g kHz", r.hz, r.levelDbfs,
                      r.channels == 1 ? "mono" : "stereo", r.rate / 1000.0);
        cases.push_back({name, b});
    }
    for (int rate : {44100, 48000, 96000}) {
        AudioBuffer b = silenceOf(rate, 2, 8.0);
        addPinkNoise(b, 0.08);
        cases.push_back({"pink noise " + std::to_string(rate) + " Hz", b});
    }
    {
        AudioBuffer b = silenceOf(48000, 2, 8.0);
        addSine(b, 440.0, -12.0, 0.0, 8.0, 0.0, 0, kFadeSec);
        addPinkNoise(b, 0.03, 7, 1);
        cases.push_back({"stereo: 440 Hz left, noise right", b});
    }
    {
        AudioBuffer b = silenceOf(44100, 2, 6.0);
        addSine(b, 3000.0, -6.0, 0.0, 6.0, 0.0, 1, kFadeSec);
        cases.push_back({"stereo: right channel only 44.1 kHz", b});
    }
    {
        // Absolute gate: tone, silence, tone.
        AudioBuffer b = silenceOf(48000, 2, 12.0);
        // Tone from 0 to 2 s and from 9 to 12 s. The 400 ms blocks inside the silence fall below
        // -70 LUFS and drop out of the integrated figure.
        addSine(b, 1000.0, -14.0, 0.0, 2.0, 0.0, -1, kFadeSec);
        addSine(b, 1000.0, -14.0, 9.0, 12.0, 0.0, -1, kFadeSec);
        cases.push_back({"tone, 7 s of silence, tone", b});
    }
    {
        // Relative gate: a quiet passage 25 dB down between two loud ones.
        AudioBuffer b = silenceOf(44100, 2, 14.0);
        addPinkNoise(b, 0.1);
        // Frames from 4 s to 10 s are scaled by 0.056, and 20·log10(0.056) ≈ -25 dB. That puts
        // them well under the relative gate, 10 LU below the mean of the ungated blocks.
        for (int i = 4 * 44100; i < 10 * 44100; ++i)
            for (int c = 0; c < 2; ++c) b.samples[static_cast<std::size_t>(2 * i + c)] *= 0.056f;
        cases.push_back({"noise with a passage 25 dB down", b});
    }
    {
        // A passage near the relative gate: 9 and 11 dB under the loud part.
        AudioBuffer b = silenceOf(48000, 2, 12.0);
        // In power, the three 4 s parts average about 4 dB below the -10 dBFS part, which puts the
        // relative gate about 14 dB below it. Both steps therefore sit a few dB above the gate and
        // count.
        addSine(b, 800.0, -10.0, 0.0, 4.0, 0.0, -1, kFadeSec);
        addSine(b, 800.0, -19.0, 4.0, 8.0, 0.0, -1, kFadeSec);
        addSine(b, 800.0, -21.0, 8.0, 12.0, 0.0, -1, kFadeSec);
        cases.push_back({"steps 9 and 11 dB down", b});
    }
    // 0.3 s is shorter than one 400 ms block, 0.45 s just holds one, and 1.25 s holds a few
    // overlapping blocks. The name keeps four characters of to_string, for example "0.300000"
    // becomes "0.30".
    for (double seconds : {0.3, 0.45, 1.25}) {
        AudioBuffer b = silenceOf(48000, 2, seconds);
        addSine(b, 997.0, -10.0, 0.0, seconds, 0.0, -1, kFadeSec);
        cases.push_back({"short: " + std::to_string(seconds).substr(0, 4) + " s", b});
    }
    return cases;
}

struct ReferenceFigures {
    double integratedLufs = -120.0;
    double truePeakDb = -120.0;
};

// Measures a whole buffer with libebur128 in integrated and true-peak modes. The true peak is the
// largest over all channels, giving one figure per buffer to compare.
ReferenceFigures referenceOf(const AudioBuffer& b) {
    Reference st(ebur128_init(static_cast<unsigned>(b.channels), static_cast<unsigned long>(b.sampleRate),
                              EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK));
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void.
    EXPECT_TRUE(st);
    ebur128_add_frames_float(st.get(), b.samples.data(), static_cast<std::size_t>(b.frames));
    ReferenceFigures f;
    // Preset to minus infinity so that, if the call leaves it untouched, it floors to -120.
    double lufs = -HUGE_VAL;
    ebur128_loudness_global(st.get(), &lufs);
    f.integratedLufs = floored(lufs);
    // Starts at 0, so a buffer with no peak reads -120 through dbOf.
    double peak = 0.0;
    for (unsigned c = 0; c < static_cast<unsigned>(b.channels); ++c) {
        double p = 0.0;
        ebur128_true_peak(st.get(), c, &p);
        peak = std::max(peak, p);
    }
    f.truePeakDb = dbOf(peak);
    return f;
}

// The worst differences over the whole table, printed at the end.
struct Worst {
    double integrated = 0.0;
    double momentary = 0.0;
    double shortTerm = 0.0;
    double truePeak = 0.0;
};

TEST(LoudnessReference, AgreesWithLibebur128) {
    Worst worst;
    for (const ReferenceCase& c : referenceCases()) {
        SCOPED_TRACE(c.name);
        // The whole buffer, its own channel count.
        const ReferenceFigures ref = referenceOf(c.audio);
        const LoudnessFigures ours = measureLoudness(c.audio);
        EXPECT_NEAR(ours.integratedLufs, ref.integratedLufs, 0.1);
        EXPECT_NEAR(ours.truePeakDb, ref.truePeakDb, 0.2);
        worst.integrated = std::max(worst.integrated, std::fabs(ours.integratedLufs - ref.integratedLufs));
        worst.truePeak = std::max(worst.truePeak, std::fabs(ours.truePeakDb - ref.truePeakDb));

        // The live meter (stereo) step by step, each step in two odd pieces.
        const AudioBuffer stereo = stereoOf(c.audio);
        std::vector<float> left(static_cast<std::size_t>(stereo.frames)), right(left.size());
        for (std::size_t i = 0; i < left.size(); ++i) {
            left[i] = stereo.samples[2 * i];
            right[i] = stereo.samples[2 * i + 1];
        }
        // A second reference state is fed step by step. Short-term mode also provides momentary
        // loudness, so both can be read after every step.
        Reference live(ebur128_init(2, static_cast<unsigned long>(stereo.sampleRate),
                                    EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK));
        LoudnessMeter meter;
        meter.prepare(stereo.sampleRate);
        // One step is 100 ms: 4800 frames at 48 kHz, 4410 at 44.1 kHz, 9600 at 96 kHz.
        const int stepFrames = static_cast<int>(std::lround(stereo.sampleRate / 10.0));
        for (int at = 0; at + stepFrames <= stereo.frames; at += stepFrames) {
            // Each step is cut after 61 frames, so the meter's readings must not depend on where
            // process calls split the signal.
            meter.process(left.data() + at, right.data() + at, 61);
            meter.process(left.data() + at + 61, right.data() + at + 61, stepFrames - 61);
            // The reference takes the interleaved stereo samples of exactly the same step.
            ebur128_add_frames_float(live.get(), stereo.samples.data() + 2 * static_cast<std::size_t>(at),
                                     static_cast<std::size_t>(stepFrames));
            const MeterSnapshot m = meter.snapshot();
            double refM = -HUGE_VAL, refS = -HUGE_VAL;
            ebur128_loudness_momentary(live.get(), &refM);
            ebur128_loudness_shortterm(live.get(), &refS);
            // Below the absolute gate a reading is only "silence" on the meter.
            if (refM > -70.0) {
                EXPECT_NEAR(m.momentaryLufs, refM, 0.1) << "at " << at / stepFrames << " steps";
                worst.momentary = std::max(worst.momentary, std::fabs(m.momentaryLufs - refM));
            }
            if (refS > -70.0) {
                EXPECT_NEAR(m.shortTermLufs, refS, 0.1) << "at " << at / stepFrames << " steps";
                worst.shortTerm = std::max(worst.shortTerm, std::fabs(m.shortTermLufs - refS));
            }
        }
        // Reference for the whole stereo buffer, including the frames that no whole step covered.
        const ReferenceFigures liveRef = referenceOf(stereo);
        // The integrated figure is read before the leftover frames go in. The true peak is read
        // afterwards, so it covers every sample the reference saw.
        const MeterSnapshot m = meter.snapshot();
        // Frames covered by whole steps. For example, 0.45 s at 48 kHz is 21600 frames, and four
        // steps of 4800 cover 19200, leaving 2400.
        const int wholeSteps = stereo.frames / stepFrames * stepFrames;
        if (wholeSteps < stereo.frames) meter.process(left.data() + wholeSteps, right.data() + wholeSteps,
                                                      stereo.frames - wholeSteps);
        EXPECT_NEAR(m.lufs, liveRef.integratedLufs, 0.1);
        EXPECT_NEAR(meter.snapshot().truePeakDb, liveRef.truePeakDb, 0.2);
        worst.integrated = std::max(worst.integrated, std::fabs(m.lufs - liveRef.integratedLufs));
        worst.truePeak = std::max(worst.truePeak, std::fabs(meter.snapshot().truePeakDb - liveRef.truePeakDb));
        std::printf("%-38s  libebur128 I %8.3f TP %7.3f   ours I %8.3f TP %7.3f   live I %8.3f TP %7.3f\n",
                    c.name.c_str(), ref.integratedLufs, ref.truePeakDb, ours.integratedLufs, ours.truePeakDb,
                    static_cast<double>(m.lufs), static_cast<double>(meter.snapshot().truePeakDb));
    }
    std::printf("largest differences: integrated %.1e LU, momentary %.1e LU, short-term %.1e LU, true peak %.3f dB\n",
                worst.integrated, worst.momentary, worst.shortTerm, worst.truePeak);
}

#else

TEST(LoudnessReference, AgreesWithLibebur128) {
    GTEST_SKIP() << "libebur128 is built by Debian for Linux only; LoudnessMeter.MeetsTheStandardsTestSignals "
                    "checks the meter here";
}

#endif

} // namespace
} // namespace oxa
