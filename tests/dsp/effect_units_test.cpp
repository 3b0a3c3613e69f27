// The track chain's units on their own: line lengths, impulse timing, static
// curves and physical figures.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "dsp/chorus.h"
#include "dsp/compressor.h"
#include "dsp/de_esser.h"
#include "dsp/delay_effect.h"
#include "dsp/doubler.h"
#include "dsp/drive.h"
#include "dsp/enhancer.h"
#include "dsp/equalizer.h"
#include "dsp/fast_tanh.h"
#include "dsp/flanger.h"
#include "dsp/gate.h"
#include "dsp/phaser.h"
#include "dsp/reverb_effect.h"
#include "dsp/stereo_width.h"
#include "dsp_test_util.h"

namespace oxa::dsp {
namespace {

// Sweeps x over 800001 points in 5e-5 steps against double-precision tanh, keeping the worst error
// and where it occurred.
TEST(FastTanh, WithinOneMillionthOfTanhEverywhere) {
    double worst = 0.0;
    float worstX = 0.0f;
    for (int i = -400000; i <= 400000; ++i) {
        const float x = static_cast<float>(i) * 5e-5f; // −20 … 20
        const double err = std::fabs(static_cast<double>(fastTanh(x)) - std::tanh(static_cast<double>(x)));
        if (err > worst) {
            worst = err;
            worstX = x;
        }
    }
    EXPECT_LT(worst, 1e-6) << "worst at x = " << worstX;
    // Records the worst error scaled by 1e9 with an e-9 suffix, so the report reads in units of
    // 1e-9.
    RecordProperty("worst_error", std::to_string(worst * 1e9) + "e-9");
    // NaN must propagate, and the infinities must saturate to exactly ±1.
    EXPECT_TRUE(std::isnan(fastTanh(NAN)));
    EXPECT_EQ(fastTanh(INFINITY), 1.0f);
    EXPECT_EQ(fastTanh(-INFINITY), -1.0f);
}

TEST(Drive, MapsInputsAsTheSaturationCurve) {
    struct Case {
        float x, amount;
        double expected;
    };
    // The expected values follow x + m·(tanh(g·x) − x), with m = 0.15 + 0.7·amount and g = 1 +
    // 4·amount. For x = −0.8 at amount 0.45, m = 0.465 and g·x = −2.24.
    const Case cases[] = {
        {1.0f, 1.0f, 1.0 + 0.85 * (std::tanh(5.0) - 1.0)},  // ≈ 0.99992
        {0.1f, 1.0f, 0.1 + 0.85 * (std::tanh(0.5) - 0.1)},  // ≈ 0.408
        {0.5f, 0.0f, 0.5 + 0.15 * (std::tanh(0.5) - 0.5)},
        {-0.8f, 0.45f, -0.8 + 0.465 * (std::tanh(-2.24) + 0.8)},
        {0.0f, 0.7f, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(driveSample(c.x, c.amount), c.expected, 2e-6) << "x " << c.x << " amount " << c.amount;
    }
    EXPECT_NEAR(driveSample(1.0f, 1.0f), 0.99992, 1e-5);
    EXPECT_NEAR(driveSample(0.1f, 1.0f), 0.408, 1e-3);
    // processDrive must apply exactly driveSample to each sample of both channels.
    float l[2] = {1.0f, 0.1f}, r[2] = {0.1f, 1.0f};
    processDrive(l, r, 2, 1.0f);
    EXPECT_EQ(l[0], driveSample(1.0f, 1.0f));
    EXPECT_EQ(r[0], driveSample(0.1f, 1.0f));
}

TEST(StereoWidth, RaisesOnlyTheSideSignal) {
    const struct {
        float amount;
        float sideFactor;
    } cases[] = {{0.0f, 1.0f}, {0.2f, 1.32f}, {0.55f, 1.88f}, {1.0f, 2.6f}};
    for (const auto& c : cases) {
        float l[1] = {0.75f}, r[1] = {0.25f}; // mid 0.5, side 0.25
        processWidth(l, r, 1, c.amount);
        EXPECT_NEAR(0.5f * (l[0] + r[0]), 0.5f, 1e-6f) << "mid, amount " << c.amount;
        EXPECT_NEAR(0.5f * (l[0] - r[0]), 0.25f * c.sideFactor, 1e-6f) << "side, amount " << c.amount;
    }
    // A gain of 2.6 is 20·log10(2.6) ≈ 8.30 dB.
    EXPECT_NEAR(test::toDb(widthSideFactor(1.0f)), 8.3, 0.01);
}

TEST(Compressor, StaticCurveAtAndAroundTheKnee) {
    struct Case {
        float levelDb, thresholdDb, ratio, kneeDb, expectedDb;
    };
    // Inside the knee the gain is (1/ratio − 1)·(level − threshold + knee/2)²/(2·knee), e.g. 5²/12
    // at −16 dB. Above the knee it is (1/ratio − 1)·(level − threshold), e.g. −(2/3)·10 at −8 dB.
    // At the upper knee edge both forms give −2.
    const Case cases[] = {
        {-18, -18, 3, 6, -0.5f},              // at threshold: (1/3 − 1)·0.75
        {-18, -18, 3, 0, 0.0f},               // hard corner
        {-21, -18, 3, 6, 0.0f},               // lower knee edge (strict) gives 0
        {-15, -18, 3, 6, -2.0f},              // upper knee edge: straight line
        {-16, -18, 3, 6, -(2.0f / 3) * 25 / 12}, // inside the knee
        {-8, -18, 3, 6, -20.0f / 3},          // above the knee
        {-8, -18, 3, 0, -20.0f / 3},
        {-30, -18, 3, 6, 0.0f},               // below
        {0, -12, 2.2f, 4, -12 + 12 / 2.2f},   // master defaults
        {0, -18, 1, 6, 0.0f},                 // ratio 1
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(compressorGainDb(c.levelDb, c.thresholdDb, c.ratio, c.kneeDb), c.expectedDb, 1e-4)
            << "level " << c.levelDb << " threshold " << c.thresholdDb << " ratio " << c.ratio << " knee " << c.kneeDb;
    }
}

// Steady level of a constant input through a compressor: the detector settles
// on the input, so the output shows the static curve plus make-up.
TEST(Compressor, SettledGainOnConstantInput) {
    struct Case {
        float inputDb, ratio, kneeDb, makeupDb, expectedOutDb;
    };
    const Case cases[] = {
        {-6, 3, 0, 0, -6 + (-18 + 12.0f / 3 + 6)}, // −8 dB of reduction
        {-6, 3, 6, 2, -6 - 8 + 2},
        {-18, 3, 6, 0, -18.5f},
        {-30, 3, 6, 2, -28},                       // below: make-up only
        {-6, 0.5f, 6, 2, -4},                      // ratio below 1 acts as 1
    };
    for (double fs : test::kRates) {
        for (const Case& c : cases) {
            Compressor comp;
            comp.prepare(fs);
            // In order these are threshold −18 dB, the ratio, 12 ms attack, 90 ms release, make-up
            // and knee.
            comp.setParams({-18.0f, c.ratio, 12.0f, 90.0f, c.makeupDb, c.kneeDb});
            comp.reset();
            const float x = std::pow(10.0f, 0.05f * c.inputDb);
            // Half a second of constant level lets the detector settle. The right channel is the
            // left inverted, so both present the same peak.
            std::vector<float> l(static_cast<std::size_t>(fs / 2), x), r(l.size(), -x);
            comp.process(l.data(), r.data(), static_cast<int>(l.size()));
            EXPECT_NEAR(test::toDb(l.back()), c.expectedOutDb, 0.01) << "fs " << fs << " input " << c.inputDb;
            // Both channels share one gain, so the output stays exactly antisymmetric.
            EXPECT_EQ(l.back(), -r.back());
        }
    }
}

// The loop skips the logarithm below the knee; a plain per-frame evaluation
// of the curve must give the same output within float rounding.
TEST(Compressor, MatchesAPlainPerFrameEvaluation) {
    for (float kneeDb : {0.0f, 6.0f}) {
        const double fs = 48000;
        const CompressorSettings s{-18.0f, 3.2f, 12.0f, 90.0f, 2.0f, kneeDb};
        Compressor comp;
        comp.prepare(fs);
        comp.setParams(s);
        comp.reset();
        // A level sweep through the knee: −40 … 0 dBFS and back.
        std::vector<float> l(96000), r(96000);
        for (std::size_t i = 0; i < l.size(); ++i) {
            // The level in dB rises from −40 to 0 at the midpoint of the 96000 frames and falls
            // back. The channels use different carriers, with the right at 0.7 of the left's
            // level.
            const double db = -40.0 + 40.0 * std::sin(std::numbers::pi * static_cast<double>(i) / 96000.0);
            const double a = std::pow(10.0, db / 20.0);
            l[i] = static_cast<float>(a * std::sin(0.05 * static_cast<double>(i)));
            r[i] = static_cast<float>(0.7 * a * std::sin(0.031 * static_cast<double>(i)));
        }
        std::vector<float> refL = l, refR = r;
        comp.process(l.data(), r.data(), static_cast<int>(l.size()));

        // The reference detector smooths the larger channel magnitude with one pole. Its
        // coefficient is exp(−1/samples), with at least one sample of time constant. The attack
        // applies while the level rises and the release otherwise.
        const float attack = std::exp(-1.0f / std::max(1.0f, 12.0f * 0.001f * 48000.0f));
        const float release = std::exp(-1.0f / std::max(1.0f, 90.0f * 0.001f * 48000.0f));
        // The threshold is −18 dB taken to linear and back in float, so the reference uses that
        // rounded value rather than the literal −18.
        const float t = 20.0f * std::log10(std::pow(10.0f, 0.05f * -18.0f));
        const float makeup = std::pow(10.0f, 0.05f * 2.0f);
        float env = 0.0f;
        double worst = 0.0;
        for (std::size_t i = 0; i < refL.size(); ++i) {
            const float level = std::max(std::fabs(refL[i]), std::fabs(refR[i]));
            const float k = level > env ? attack : release;
            env = flushTiny((1.0f - k) * level + k * env);
            // The 1e-8 floor keeps the logarithm finite while the envelope is still at zero.
            const float x = 20.0f * std::log10(std::max(env, 1e-8f));
            const float g = std::pow(10.0f, 0.05f * compressorGainDb(x, t, 3.2f, kneeDb)) * makeup;
            worst = std::max(worst, std::fabs(static_cast<double>(refL[i] * g - l[i])));
            worst = std::max(worst, std::fabs(static_cast<double>(refR[i] * g - r[i])));
        }
        EXPECT_LT(worst, 1e-6) << "knee " << kneeDb;
        RecordProperty(kneeDb > 0.0f ? "worst_error_knee_6" : "worst_error_knee_0", std::to_string(worst * 1e9) + "e-9");
    }
}

// The equaliser runs its sections as a pipeline; that must give exactly the
// values of five plain sections per channel, at any block cuts, also when
// the signal decays into the flush range.
TEST(Equalizer, EqualsFivePlainSectionsPerChannelBitForBit) {
    for (double fs : {16000.0, 48000.0}) {
        // In order: highpass Hz, low-shelf dB, mid Hz, mid dB, mid Q, presence Hz, presence dB and
        // high-shelf dB, as the reference sections below read them.
        const EqualizerSettings settings{95.0f, -2.0f, 900.0f, 4.0f, 0.6f, 4200.0f, 3.0f, -3.0f};
        Equalizer eq;
        eq.prepare(fs);
        eq.setSettings(settings);
        // The reference runs the sections in this order, and the pipelined equaliser must
        // reproduce it exactly.
        const BiquadCoeffs coeffs[5] = {
            highpassCoeffs(fs, settings.highpassHz, kHighpassQ),
            lowShelfCoeffs(fs, kLowShelfHz, settings.lowShelfDb),
            peakingCoeffs(fs, settings.midHz, settings.midDb, settings.midQ),
            peakingCoeffs(fs, settings.presenceHz, settings.presenceDb, kPresenceQ),
            highShelfCoeffs(fs, kHighShelfHz, settings.highShelfDb),
        };
        Biquad plain[2][5];
        for (auto& channel : plain)
            for (int k = 0; k < 5; ++k) channel[k].setCoeffs(coeffs[k]);
        const int frames = 30000;
        std::vector<float> l = test::sine(150, fs, frames, 0.8), r = test::sine(2500, fs, frames, 0.6);
        // The last two thirds are silent, so the filter state decays until it is flushed to zero.
        for (int i = frames / 3; i < frames; ++i) l[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)] = 0.0f;
        std::vector<float> expectL = l, expectR = r;
        // Each frame passes through all five sections of its channel before the next frame starts.
        for (int i = 0; i < frames; ++i) {
            for (int k = 0; k < 5; ++k) {
                expectL[static_cast<std::size_t>(i)] = plain[0][k].process(expectL[static_cast<std::size_t>(i)]);
                expectR[static_cast<std::size_t>(i)] = plain[1][k].process(expectR[static_cast<std::size_t>(i)]);
            }
        }
        // The cut sizes run 1, 4, 13, 40, 121, 107 and so on.
        for (int done = 0, cut = 1; done < frames; cut = cut * 3 % 257 + 1) { // 1 … 257, many below 5
            const int n = std::min(cut, frames - done);
            eq.process(l.data() + done, r.data() + done, n);
            done += n;
        }
        // With a tolerance of 0, the outputs must be bit-identical.
        EXPECT_EQ(test::firstDifference(l, expectL), -1) << "fs " << fs;
        EXPECT_EQ(test::firstDifference(r, expectR), -1) << "fs " << fs;
        // A final sample of exactly 0 shows that the decay reached the flush range, so flushing is
        // compared too.
        EXPECT_EQ(expectL.back(), 0.0f) << "the decay reached the flush";
    }
}

TEST(Gate, OpensClosesAndHoldsInsideTheHysteresisBand) {
    const double fs = 48000.0;
    const float threshold = std::pow(10.0f, 0.05f * -40.0f);
    // Runs one block of constant level on both channels and returns the gain on its last frame.
    auto run = [&](Gate& gate, float level, int frames) {
        std::vector<float> l(static_cast<std::size_t>(frames), level), r(l);
        gate.process(l.data(), r.data(), frames);
        return l.back() / level;
    };
    Gate gate;
    gate.prepare(fs);
    gate.setParams(-40.0f, -72.0f);
    gate.reset();
    EXPECT_EQ(gate.gain(), 1.0f);
    // Each 9600-frame block is 0.2 s at 48 kHz, enough for the envelope and gain to settle. The
    // gate opens above 1.05 × threshold, closes below 0.8 × threshold and keeps its state between
    // them. So 0.9 × threshold holds whichever state came before.
    EXPECT_NEAR(run(gate, 2.0f * threshold, 9600), 1.0f, 1e-5f) << "loud signal passes";
    EXPECT_NEAR(run(gate, 0.9f * threshold, 9600), 1.0f, 1e-5f) << "band holds open";
    EXPECT_NEAR(test::toDb(run(gate, 0.5f * threshold, 9600)), -72.0, 0.01) << "quiet signal closes to floor";
    EXPECT_NEAR(test::toDb(run(gate, 0.9f * threshold, 9600)), -72.0, 0.01) << "band holds closed";
    EXPECT_NEAR(run(gate, 1.2f * threshold, 9600), 1.0f, 1e-5f) << "reopens above 1.05 × threshold";
}

// The gate and the de-esser against their plain per-frame forms, bit for
// bit, at odd block cuts (their loops are split into passes over chunks).
TEST(EnvelopeUnits, GateAndDeEsserEqualThePlainPerFrameForms) {
    const double fs = 44100;
    const int frames = 20000;
    std::vector<float> srcL = test::sine(6800, fs, frames, 0.5), srcR = test::sine(300, fs, frames, 0.3);
    for (int i = 0; i < frames; ++i) { // bursts and pauses, so the gate opens and closes
        // Every other 3000-frame stretch is scaled by 0.002, about −54 dB, well under the −30 dB
        // gate threshold.
        if ((i / 3000) % 2 == 1) srcL[static_cast<std::size_t>(i)] *= 0.002f, srcR[static_cast<std::size_t>(i)] *= 0.002f;
    }
    // The gate's time constants are 2 ms attack and 80 ms release, and the de-esser's are 1 ms and
    // 40 ms, each at least one sample.
    const float attackGate = std::exp(-1.0f / std::max(1.0f, 0.002f * static_cast<float>(fs)));
    const float releaseGate = std::exp(-1.0f / std::max(1.0f, 0.08f * static_cast<float>(fs)));
    const float attackDeEss = std::exp(-1.0f / std::max(1.0f, 0.001f * static_cast<float>(fs)));
    const float releaseDeEss = std::exp(-1.0f / std::max(1.0f, 0.04f * static_cast<float>(fs)));

    // Plain forms.
    std::vector<float> gateL = srcL, gateR = srcR, essL = srcL, essR = srcR;
    const float threshold = std::pow(10.0f, 0.05f * -30.0f), floorGain = std::pow(10.0f, 0.05f * -60.0f);
    float env = 0.0f, gain = 1.0f;
    for (int i = 0; i < frames; ++i) {
        float& l = gateL[static_cast<std::size_t>(i)];
        float& r = gateR[static_cast<std::size_t>(i)];
        const float level = std::max(std::fabs(l), std::fabs(r));
        const float k = level > env ? attackGate : releaseGate;
        env = flushTiny((1.0f - k) * level + k * env);
        // The target is full gain above 1.05 × threshold and the floor below 0.8 × threshold;
        // between the two it stays at the current gain. The gain then moves 8% of the way toward
        // its target each frame.
        const float target = env > 1.05f * threshold ? 1.0f : (env < 0.8f * threshold ? floorGain : gain);
        gain = gain + 0.08f * (target - gain);
        l *= gain;
        r *= gain;
    }
    Biquad bandL, bandR;
    bandL.setCoeffs(bandpassCoeffs(fs, kDeEsserHz, kDeEsserQ));
    bandR.setCoeffs(bandpassCoeffs(fs, kDeEsserHz, kDeEsserQ));
    env = 0.0f;
    for (int i = 0; i < frames; ++i) {
        float& l = essL[static_cast<std::size_t>(i)];
        float& r = essR[static_cast<std::size_t>(i)];
        // Each channel is band-passed, and the two are linked by detecting on the larger
        // magnitude.
        const float bL = bandL.process(l), bR = bandR.process(r);
        const float level = std::max(std::fabs(bL), std::fabs(bR));
        const float k = level > env ? attackDeEss : releaseDeEss;
        env = flushTiny((1.0f - k) * level + k * env);
        // 0.063095726 is −24 dBFS as a linear level. Above it the cut grows toward amount/24
        // (10/24 here) as 1 − threshold/env. That fraction of the band signal is then subtracted
        // from the full signal.
        const float cut = (10.0f / 24.0f) * (env > 0.063095726f ? 1.0f - 0.063095726f / env : 0.0f);
        l -= cut * bL;
        r -= cut * bR;
    }

    Gate gate;
    gate.prepare(fs);
    gate.setParams(-30.0f, -60.0f);
    gate.reset();
    DeEsser deEsser;
    deEsser.prepare(fs);
    deEsser.setAmountDb(10.0f);
    deEsser.reset();
    std::vector<float> l = srcL, r = srcR, l2 = srcL, r2 = srcR;
    // The cut sizes run 2, 11, 56, 78, 188 and so on.
    for (int done = 0, cut = 2; done < frames; cut = cut * 5 % 203 + 1) {
        const int n = std::min(cut, frames - done);
        gate.process(l.data() + done, r.data() + done, n);
        deEsser.process(l2.data() + done, r2.data() + done, n);
        done += n;
    }
    EXPECT_EQ(test::firstDifference(l, gateL), -1);
    EXPECT_EQ(test::firstDifference(r, gateR), -1);
    EXPECT_EQ(test::firstDifference(l2, essL), -1);
    EXPECT_EQ(test::firstDifference(r2, essR), -1);
}

TEST(DeEsser, CutsTheSibilanceBandAndLeavesLowsAlone) {
    for (double fs : {44100.0, 48000.0, 96000.0}) {
        // Runs a fresh de-esser on half a second of a 0.5-amplitude sine. Returns the RMS of the
        // second half against the input sine's RMS, in dB.
        auto levelDb = [&](double hz, float amountDb) {
            DeEsser d;
            d.prepare(fs);
            d.setAmountDb(amountDb);
            d.reset();
            std::vector<float> l = test::sine(hz, fs, static_cast<int>(fs / 2), 0.5), r = l;
            d.process(l.data(), r.data(), static_cast<int>(l.size()));
            return test::toDb(test::rms(l, l.size() / 2, l.size()) / (0.5 / std::sqrt(2.0)));
        };
        EXPECT_LT(levelDb(7000, 24), -10.0) << "fs " << fs;  // band far above −24 dBFS: mostly removed
        EXPECT_NEAR(levelDb(7000, 0), 0.0, 0.01) << "fs " << fs;
        // 150 Hz lies outside the band, so even the full amount leaves it within 0.05 dB.
        EXPECT_NEAR(levelDb(150, 24), 0.0, 0.05) << "fs " << fs;
        // Raising the amount from 12 to 24 must lower the 7 kHz level further.
        EXPECT_LT(levelDb(7000, 24), levelDb(7000, 12)) << "fs " << fs;
    }
}

TEST(Enhancer, SmallSignalGainIsTheFilterCascadePlusSaturationSlope) {
    for (double fs : test::kRates) {
        for (double hz : {200.0, 1000.0, 3800.0, 6000.0}) {
            Enhancer e;
            e.prepare(fs);
            e.setAmount(1.0f);
            e.reset();
            // An amplitude of 1e-3 keeps the saturator near-linear, so the output is the filter
            // cascade times the saturator's slope at zero.
            std::vector<float> l = test::sine(hz, fs, static_cast<int>(fs / 2), 1e-3), r = l;
            e.process(l.data(), r.data(), static_cast<int>(l.size()));
            // The expected path at amount 1 is an 80 Hz high-pass, a +3 dB peak at 3800 Hz and a
            // +2 dB shelf at 11 kHz, summed in dB.
            const double cascade = test::responseDb(highpassCoeffs(fs, 80, 0.707), fs, hz) +
                                   test::responseDb(peakingCoeffs(fs, 3800, 3, 1.15), fs, hz) +
                                   test::responseDb(highShelfCoeffs(fs, 11000, 2), fs, hz);
            const double slope = test::toDb(1.0 + 0.25 * 0.35); // d/dt of the saturator at 0
            // Only the second half is measured, so the filters' start-up transient is left out.
            const double measured = test::toDb(test::rms(l, l.size() / 2, l.size()) / (1e-3 / std::sqrt(2.0)));
            EXPECT_NEAR(measured, cascade + slope, 0.03) << "fs " << fs << " hz " << hz;
        }
    }
}

TEST(ModulationLines, LengthsAndDelaysAtCommonRates) {
    struct Case {
        double fs;
        int doublerLine, doublerLeft, doublerRight, chorusLine, flangerLine;
    };
    const Case cases[] = {
        {48000, 1920, 863, 1104, 2400, 960},
        {44100, 1764, 793, 1014, 2205, 882},
        {16000, 640, 288, 368, 800, 320},
    };
    for (const Case& c : cases) {
        Doubler d;
        d.prepare(c.fs);
        Chorus ch;
        ch.prepare(c.fs);
        Flanger f;
        f.prepare(c.fs);
        EXPECT_EQ(d.lineLength(), c.doublerLine) << c.fs;
        EXPECT_EQ(d.leftDelaySamples(), c.doublerLeft) << c.fs;
        EXPECT_EQ(d.rightDelaySamples(), c.doublerRight) << c.fs;
        EXPECT_EQ(ch.lineLength(), c.chorusLine) << c.fs;
        EXPECT_EQ(f.lineLength(), c.flangerLine) << c.fs;
    }
}

TEST(Doubler, ImpulseComesBackOnEachSideAtItsDelay) {
    Doubler d;
    d.prepare(48000);
    d.setAmount(1.0f);
    // At amount 1 each side becomes half dry plus half of its delayed copy. An impulse therefore
    // gives exactly 0.5 at frame 0 and 0.5 at that side's delay, and nothing else, so the taps
    // land on whole samples with no spread.
    std::vector<float> l(2000, 0.0f), r(2000, 0.0f);
    l[0] = 1.0f;
    r[0] = 1.0f;
    d.process(l.data(), r.data(), 2000);
    EXPECT_FLOAT_EQ(l[0], 0.5f);
    EXPECT_FLOAT_EQ(r[0], 0.5f);
    for (int i = 1; i < 2000; ++i) {
        EXPECT_EQ(l[static_cast<std::size_t>(i)], i == 863 ? 0.5f : 0.0f) << "left at " << i;
        EXPECT_EQ(r[static_cast<std::size_t>(i)], i == 1104 ? 0.5f : 0.0f) << "right at " << i;
    }
}

TEST(Flanger, MixIsCappedAndTheCurrentSampleIsNeverWet) {
    Flanger f;
    f.prepare(48000);
    f.setMix(1.0f);
    // A requested mix of 1 is held at 0.85.
    EXPECT_FLOAT_EQ(f.mix(), 0.85f);
    float l[1] = {1.0f}, r[1] = {-1.0f};
    // On the first frame the delay line holds nothing, so only the dry part comes out: 1 − 0.85 =
    // 0.15.
    f.process(l, r, 1);
    EXPECT_FLOAT_EQ(l[0], 0.15f);
    EXPECT_FLOAT_EQ(r[0], -0.15f);
}

TEST(Phaser, AtFullMixKeepsTheInputMagnitude) {
    for (double fs : test::kRates) {
        for (double hz : {300.0, 1000.0, 3000.0}) {
            Phaser p;
            p.prepare(fs);
            p.setMix(1.0f);
            // Each case runs one second, and the RMS is taken from the first quarter onward to
            // skip the start-up.
            std::vector<float> l = test::sine(hz, fs, static_cast<int>(fs), 0.5), r = l;
            p.process(l.data(), r.data(), static_cast<int>(l.size()));
            EXPECT_NEAR(test::toDb(test::rms(l, l.size() / 4, l.size()) / (0.5 / std::sqrt(2.0))), 0.0, 0.05)
                << "fs " << fs << " hz " << hz;
        }
    }
    // Half wet, the swept all-pass cancels part of the dry signal somewhere.
    Phaser p;
    p.prepare(48000);
    p.setMix(0.5f);
    // Three seconds of 800 Hz are scanned in 10 ms windows starting after 0.1 s. Some window must
    // fall more than 12 dB below the input, where the all-pass output nears opposite phase to the
    // dry signal.
    std::vector<float> l = test::sine(800, 48000, 48000 * 3, 0.5), r = l;
    p.process(l.data(), r.data(), static_cast<int>(l.size()));
    double quietest = 1.0;
    for (std::size_t from = 4800; from + 480 <= l.size(); from += 480) {
        quietest = std::min(quietest, test::rms(l, from, from + 480));
    }
    EXPECT_LT(test::toDb(quietest / (0.5 / std::sqrt(2.0))), -12.0);
}

TEST(ModulationPhases, StayWithinOneTurnOverLongRuns) {
    const double fs = 16000;
    Chorus c;
    c.prepare(fs);
    c.setMix(0.5f);
    Flanger f;
    f.prepare(fs);
    f.setMix(0.5f);
    Phaser p;
    p.prepare(fs);
    p.setMix(0.5f);
    // 240 blocks of 4096 frames at 16 kHz last about 61 s, and the three units process the same
    // buffers in series.
    std::vector<float> l(4096, 0.1f), r(4096, 0.1f);
    for (int block = 0; block < 240; ++block) { // about a minute
        c.process(l.data(), r.data(), 4096);
        f.process(l.data(), r.data(), 4096);
        p.process(l.data(), r.data(), 4096);
        for (float phase : {c.phase(), f.phase(), p.phase()}) {
            ASSERT_GE(phase, 0.0f);
            // 6.2831855 is 2π rounded to float, so each phase must stay within [0, 2π] after every
            // block.
            ASSERT_LE(phase, 6.2831855f);
        }
    }
    EXPECT_TRUE(test::allFinite(l));
}

TEST(DelayEffect, ReadOffsetFromDelayTime) {
    struct Case {
        double fs;
        float delayMs;
        int samples;
        float fraction;
    };
    // Delays under one sample (0, negative, 0.01 ms and NaN) give a whole offset of 1 and no
    // fraction. Otherwise fs·ms/1000 is split into whole and fraction: 10.51 ms at 48 kHz is
    // 504.48, and 165 ms at 44.1 kHz is 7276.5. 5000 ms is held at 96006, two short of the
    // 96008-sample line.
    const Case cases[] = {
        {48000, 0.0f, 1, 0.0f},       {48000, -50.0f, 1, 0.0f}, {48000, 0.01f, 1, 0.0f},
        {48000, 10.51f, 504, 0.48f},  {48000, 5000.0f, 96006, 0.0f}, {48000, 165.0f, 7920, 0.0f},
        {44100, 165.0f, 7276, 0.5f},  {44100, 1.0f, 44, 0.1f},   {16000, NAN, 1, 0.0f},
    };
    for (const Case& c : cases) {
        DelayEffect d;
        d.prepare(c.fs);
        d.setParams(c.delayMs, 0.0f, 1.0f, false);
        const auto off = d.readOffset();
        EXPECT_EQ(off.samples, c.samples) << "fs " << c.fs << " delayMs " << c.delayMs;
        EXPECT_NEAR(off.fraction, c.fraction, 0.002f) << "fs " << c.fs << " delayMs " << c.delayMs;
    }
    DelayEffect d;
    d.prepare(48000);
    // prepare can be called again at a new rate, and the line length follows the rate.
    EXPECT_EQ(d.lineLength(), 96008);
    d.prepare(44100);
    EXPECT_EQ(d.lineLength(), 88208);
}

TEST(DelayEffect, ImpulseComesOutOnceAtTheFractionalDelay) {
    for (double fs : {44100.0, 48000.0}) {
        for (float delayMs : {0.0f, 10.51f, 165.0f, 333.3f}) {
            DelayEffect d;
            d.prepare(fs);
            // With feedback 0, mix 1 and no ping-pong, the output is the delayed signal alone.
            d.setParams(delayMs, 0.0f, 1.0f, false);
            const auto [whole, fraction] = d.readOffset();
            const int frames = static_cast<int>(fs * 0.5);
            std::vector<float> l(static_cast<std::size_t>(frames), 0.0f), r(l);
            l[0] = 1.0f;
            r[0] = -1.0f;
            // Cut into odd blocks: the timing must not depend on them.
            for (int done = 0; done < frames;) {
                const int n = std::min(frames - done, 97);
                d.process(l.data() + done, r.data() + done, n);
                done += n;
            }
            for (int i = 0; i < frames; ++i) {
                float expected = 0.0f;
                // Linear interpolation splits the impulse between frames whole and whole+1, as 1 −
                // fraction and fraction.
                if (i == whole) expected = 1.0f - fraction;
                if (i == whole + 1) expected = fraction;
                ASSERT_NEAR(l[static_cast<std::size_t>(i)], expected, 1e-6f)
                    << "fs " << fs << " delayMs " << delayMs << " at " << i;
                ASSERT_NEAR(r[static_cast<std::size_t>(i)], -expected, 1e-6f);
            }
        }
    }
}

TEST(DelayEffect, FeedbackRepeatsDecayAndPingPongAlternates) {
    const double fs = 48000;
    DelayEffect d;
    d.prepare(fs);
    // Feedback 0.95 at full mix, with ping-pong on.
    d.setParams(100.0f, 0.95f, 1.0f, true); // 4800 samples
    const int frames = 4800 * 4;
    std::vector<float> l(static_cast<std::size_t>(frames), 0.0f), r(l);
    l[0] = 1.0f; // left only
    d.process(l.data(), r.data(), frames);
    // Sums the energy over one 4800-frame delay period starting at from.
    auto energy = [](const std::vector<float>& x, int from) {
        double e = 0.0;
        for (int i = from; i < from + 4800; ++i) e += static_cast<double>(x[static_cast<std::size_t>(i)]) * x[static_cast<std::size_t>(i)];
        return e;
    };
    // First echo: left only. Second: crossed to the right. Third: back left.
    EXPECT_NEAR(energy(l, 4800), 1.0, 1e-6);
    EXPECT_EQ(energy(r, 4800), 0.0);
    EXPECT_EQ(energy(l, 9600), 0.0);
    const double second = energy(r, 9600);
    // The second echo has passed the feedback once, so its energy must lie below 0.95² and above
    // half of it.
    EXPECT_GT(second, 0.5 * 0.95 * 0.95);
    EXPECT_LT(second, 0.95 * 0.95) << "the feedback high-pass removes some energy";
    EXPECT_GT(energy(l, 14400), 0.0);
    EXPECT_EQ(energy(r, 14400), 0.0);
    // The third echo has passed the feedback again and must be lower still.
    EXPECT_LT(energy(l, 14400), second * 0.95 * 0.95);
}

// After a reset nothing written before it may come back, at any delay time
// (reset leaves the memory as it is and reads it as silence).
TEST(DelayEffect, ResetSilencesEverythingWrittenBefore) {
    const double fs = 48000;
    DelayEffect d;
    d.prepare(fs);
    d.setParams(700.0f, 0.9f, 1.0f, false);
    // 2.5 s of loud sine with a 700 ms delay and 0.9 feedback leaves content in the lines that
    // would otherwise echo back.
    std::vector<float> loud = test::sine(200, fs, static_cast<int>(fs * 2.5), 0.9), loudR = loud;
    d.process(loud.data(), loudR.data(), static_cast<int>(loud.size())); // the lines have wrapped
    d.reset();
    // For each delay time, the reset unit and a fresh one get an impulse at frame 100 and must
    // give identical output.
    for (float delayMs : {0.5f, 10.0f, 700.0f, 1999.0f}) {
        DelayEffect fresh;
        fresh.prepare(fs);
        for (DelayEffect* unit : {&d, &fresh}) unit->setParams(delayMs, 0.5f, 1.0f, false);
        std::vector<float> a(static_cast<std::size_t>(fs * 0.5), 0.0f), aR = a;
        a[100] = 1.0f;
        std::vector<float> b = a, bR = aR;
        d.process(a.data(), aR.data(), static_cast<int>(a.size()));
        fresh.process(b.data(), bR.data(), static_cast<int>(b.size()));
        EXPECT_EQ(test::firstDifference(a, b), -1) << "delayMs " << delayMs;
        EXPECT_EQ(test::firstDifference(aR, bR), -1) << "delayMs " << delayMs;
        // Resets again so the impulse just played does not reach the next delay time.
        d.reset();
    }
}

TEST(ReverbEffect, LineLengthsAtCommonRates) {
    struct Case {
        double fs;
        int combs[16];
        int allpasses[8];
    };
    // Each channel has eight combs and four all-passes. The second channel's lengths are the
    // first's plus a spread of 23 samples at 44.1 kHz and 25 at 48 kHz.
    const Case cases[] = {
        {44100,
         {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617, 1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640},
         {556, 441, 341, 225, 579, 464, 364, 248}},
        {48000,
         {1214, 1293, 1389, 1475, 1547, 1622, 1694, 1760, 1239, 1318, 1414, 1500, 1572, 1647, 1719, 1785},
         {605, 480, 371, 244, 630, 505, 396, 269}},
    };
    for (const Case& c : cases) {
        ReverbEffect rv;
        rv.prepare(c.fs);
        for (int k = 0; k < 16; ++k) EXPECT_EQ(rv.combLength(k), c.combs[k]) << "fs " << c.fs << " comb " << k;
        for (int k = 0; k < 8; ++k) EXPECT_EQ(rv.allpassLength(k), c.allpasses[k]) << "fs " << c.fs << " ap " << k;
    }
}

TEST(ReverbEffect, RoomMapsToCombFeedback) {
    const struct {
        float room;
        float feedback;
    } cases[] = {{-1.0f, 0.7f}, {0.0f, 0.7f}, {0.42f, 0.8176f}, {1.0f, 0.98f}, {2.0f, 0.98f}};
    for (const auto& c : cases) {
        ReverbEffect rv;
        rv.prepare(48000);
        rv.setParams(c.room, 0.3f, 0.5f);
        EXPECT_NEAR(rv.combFeedback(), c.feedback, 1e-6f) << "room " << c.room;
    }
}

TEST(ReverbEffect, TailStartsAtTheShortestCombAndStaysInItsTank) {
    ReverbEffect rv;
    rv.prepare(44100);
    // Mix 1 removes the dry signal, so nothing appears before the first comb returns.
    rv.setParams(0.5f, 0.3f, 1.0f);
    std::vector<float> l(44100, 0.0f), r(44100, 0.0f);
    l[0] = 1.0f; // left tank only
    rv.process(l.data(), r.data(), 44100);
    int first = -1;
    for (int i = 0; i < 44100 && first < 0; ++i) {
        if (l[static_cast<std::size_t>(i)] != 0.0f) first = i;
    }
    // The first output arrives after the shortest left comb, 1116 frames. The all-passes pass
    // their input straight through with a sign change, so they add no delay to that first arrival.
    EXPECT_EQ(first, 1116);
    // The right output stays exactly zero, so the two tanks are not cross-fed.
    EXPECT_EQ(test::peakAbs(r, 0, r.size()), 0.0);
    EXPECT_GT(test::rms(l, 22050, 44100), 1e-4) << "a half-second tail at room 0.5";
}

// The tank runs unit by unit over chunks of frames; that must give exactly
// the values of the plain frame-by-frame tank (eight damped combs summed in
// order, four all-passes in series), at any rate and any block cuts.
TEST(ReverbEffect, EqualsThePlainFrameByFrameTankBitForBit) {
    // A plain circular line holding its read/write position and, for a comb, the damping filter's
    // state.
    struct Line {
        std::vector<float> data;
        std::size_t pos = 0;
        float store = 0.0f;
    };
    for (double fs : {8000.0, 44100.0, 48000.0, 96000.0}) {
        const float room = 0.8f, damp = 0.3f, mix = 0.6f;
        ReverbEffect rv;
        rv.prepare(fs);
        rv.setParams(room, damp, mix);
        std::vector<Line> combs(16), allpasses(8);
        for (int k = 0; k < 16; ++k) combs[static_cast<std::size_t>(k)].data.assign(static_cast<std::size_t>(rv.combLength(k)), 0.0f);
        for (int k = 0; k < 8; ++k) allpasses[static_cast<std::size_t>(k)].data.assign(static_cast<std::size_t>(rv.allpassLength(k)), 0.0f);
        const float feedback = rv.combFeedback();

        const int frames = static_cast<int>(fs * 0.4);
        std::vector<float> l = test::sine(330, fs, frames, 0.7), r = test::sine(1234, fs, frames, 0.5);
        // Full-scale clicks every 997 frames excite the tank on top of the sines.
        for (int i = 0; i < frames; i += 997) l[static_cast<std::size_t>(i)] = 1.0f; // clicks
        std::vector<float> expectL = l, expectR = r;
        for (int i = 0; i < frames; ++i) {
            for (int c = 0; c < 2; ++c) {
                float& x = c == 0 ? expectL[static_cast<std::size_t>(i)] : expectR[static_cast<std::size_t>(i)];
                // Each channel feeds its own tank at 0.12 of its level.
                const float in = 0.12f * x;
                float sum = 0.0f;
                for (int k = 0; k < 8; ++k) {
                    Line& comb = combs[static_cast<std::size_t>(c * 8 + k)];
                    // Comb step: read the oldest sample and low-pass it into store with damp. Then
                    // write the input plus feedback times the damped value back.
                    const float o = comb.data[comb.pos];
                    comb.store = flushTiny((1.0f - damp) * o + damp * comb.store);
                    comb.data[comb.pos] = flushTiny(in + feedback * comb.store);
                    comb.pos = (comb.pos + 1) % comb.data.size();
                    sum += o;
                }
                float v = sum;
                for (int k = 0; k < 4; ++k) {
                    Line& ap = allpasses[static_cast<std::size_t>(c * 4 + k)];
                    const float o = ap.data[ap.pos];
                    // All-pass step: write the input plus half the delayed sample, and output the
                    // delayed sample minus the input.
                    ap.data[ap.pos] = flushTiny(v + 0.5f * o);
                    v = flushTiny(o - v);
                    ap.pos = (ap.pos + 1) % ap.data.size();
                }
                // Dry and wet are mixed with mix, and the sample is updated in place as the unit
                // does.
                x = (1.0f - mix) * x + mix * v;
            }
        }
        // The cut sizes run 1, 8, 57, 400, 256 and so on.
        for (int done = 0, cut = 1; done < frames; cut = cut * 7 % 509 + 1) { // 1 … 509 frames
            const int n = std::min(cut, frames - done);
            rv.process(l.data() + done, r.data() + done, n);
            done += n;
        }
        EXPECT_EQ(test::firstDifference(l, expectL), -1) << "fs " << fs;
        EXPECT_EQ(test::firstDifference(r, expectR), -1) << "fs " << fs;
    }
}

// Poison: run NaN and huge values through a unit, reset, and compare with a
// fresh unit on the same signal.
template <typename Unit, typename Setup>
void expectResetRestores(const char* name, Setup setup) {
    // At each rate a unit is poisoned with a block of NaN, infinities and huge values, then reset.
    // It is then compared bit for bit with a fresh unit set up the same way, on two different
    // sines.
    for (double fs : test::kRates) {
        Unit poisoned;
        setup(poisoned, fs);
        std::vector<float> bad = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, NAN, 3e38f};
        // The rest of the 4096-frame poison block is NaN.
        bad.resize(4096, NAN);
        std::vector<float> badR = bad;
        poisoned.process(bad.data(), badR.data(), static_cast<int>(bad.size()));
        poisoned.reset();
        Unit fresh;
        setup(fresh, fs);
        std::vector<float> a = test::sine(440, fs, 8192, 0.5), aR = test::sine(3000, fs, 8192, 0.3);
        std::vector<float> b = a, bR = aR;
        poisoned.process(a.data(), aR.data(), 8192);
        fresh.process(b.data(), bR.data(), 8192);
        EXPECT_EQ(test::firstDifference(a, b), -1) << name << " left, fs " << fs;
        EXPECT_EQ(test::firstDifference(aR, bR), -1) << name << " right, fs " << fs;
    }
}

TEST(EffectUnits, ResetAfterPoisonMatchesAFreshUnit) {
    expectResetRestores<Gate>("gate", [](Gate& u, double fs) { u.prepare(fs); u.setParams(-40, -72); u.reset(); });
    expectResetRestores<Compressor>("compressor", [](Compressor& u, double fs) {
        // Empty braces give the default CompressorSettings.
        u.prepare(fs); u.setParams({}); u.reset(); });
    expectResetRestores<DeEsser>("de-esser", [](DeEsser& u, double fs) { u.prepare(fs); u.setAmountDb(12); u.reset(); });
    expectResetRestores<Enhancer>("enhancer", [](Enhancer& u, double fs) { u.prepare(fs); u.setAmount(0.7f); u.reset(); });
    expectResetRestores<Doubler>("doubler", [](Doubler& u, double fs) { u.prepare(fs); u.setAmount(0.6f); });
    expectResetRestores<Chorus>("chorus", [](Chorus& u, double fs) { u.prepare(fs); u.setMix(0.6f); });
    expectResetRestores<Flanger>("flanger", [](Flanger& u, double fs) { u.prepare(fs); u.setMix(0.6f); });
    expectResetRestores<Phaser>("phaser", [](Phaser& u, double fs) { u.prepare(fs); u.setMix(0.6f); });
    expectResetRestores<DelayEffect>("delay", [](DelayEffect& u, double fs) {
        u.prepare(fs); u.setParams(12.3f, 0.9f, 0.5f, true); });
    expectResetRestores<ReverbEffect>("reverb", [](ReverbEffect& u, double fs) {
        u.prepare(fs); u.setParams(0.9f, 0.2f, 0.5f); });
}

} // namespace
} // namespace oxa::dsp
