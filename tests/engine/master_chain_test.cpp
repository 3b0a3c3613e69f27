// The master bus: limiter step response and delay, width and output gain
// figures, reset after non-finite input, every common device rate.

#include "engine/master_chain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace oxa::dsp {
namespace {

// Device rates from 16 to 96 kHz that each per-rate test loops over.
constexpr double kRates[] = {16000.0, 22050.0, 44100.0, 48000.0, 96000.0};

// Mono sine starting at phase zero, computed in double and then stored as float.
std::vector<float> sine(double hz, double fs, int frames, double amplitude) {
    std::vector<float> out(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        out[static_cast<std::size_t>(i)] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * i / fs));
    }
    return out;
}

// RMS over the range [from, to). The range must not be empty, or the division is by zero.
double rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double s = 0.0;
    for (std::size_t i = from; i < to; ++i) s += static_cast<double>(x[i]) * x[i];
    return std::sqrt(s / static_cast<double>(to - from));
}

// Index of the first differing sample, or -1 if there is none. A NaN on either side compares
// unequal and counts as a difference. b must be at least as long as a.
long firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i])) return static_cast<long>(i);
    }
    return -1;
}

// Settings under which only the 30 Hz high-pass (and a compressor far above
// the signal) act.
MasterSettings neutral() {
    MasterSettings s;
    s.lowShelfDb = 0.0f;
    s.highShelfDb = 0.0f;
    // A 0 dBFS threshold sits above the -30 to -6 dBFS test signals, so the compressor stays idle.
    s.compThresholdDb = 0.0f;
    // Width 0 leaves the side signal at factor 1.0, as the width test below checks.
    s.stereoWidth = 0.0f;
    s.makeupDb = 0.0f;
    s.limiterEnabled = false;
    return s;
}

// Prepares with 256 as the block argument, then applies the settings. The tests also pass blocks
// of up to 48000 frames in a single call.
MasterChain prepared(double fs, const MasterSettings& s) {
    MasterChain m;
    m.prepare(fs, 256);
    m.setMaster(s);
    return m;
}

// The step at frame 100 must come out exactly 64 frames later for every block size, from single
// frames to one block that covers everything.
TEST(LookaheadLimiter, StepResponseIs64FramesLateAndSettlesAtTheCeiling) {
    for (int block : {1, 13, 64, 256, 3000}) {
        LookaheadLimiter lim;
        lim.setCeilingDb(-1.0f);
        lim.reset();
        const int frames = 3000;
        std::vector<float> l(static_cast<std::size_t>(frames), 0.0f), r(l);
        const int step = 100;
        for (int i = step; i < frames; ++i) l[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)] = 1.0f;
        for (int done = 0; done < frames; done += block) {
            lim.process(l.data() + done, r.data() + done, std::min(block, frames - done));
        }
        int first = -1;
        for (int i = 0; i < frames && first < 0; ++i) {
            if (l[static_cast<std::size_t>(i)] != 0.0f) first = i;
        }
        ASSERT_EQ(first, step + 64) << "block " << block;
        // The gain moves 5% of the way toward the ceiling 10^(-1/20) = 0.89125 on each of the 65
        // frames from 100 to 164: 0.89125 + 0.10875·0.95^65 ≈ 0.8951.
        EXPECT_NEAR(l[static_cast<std::size_t>(first)], 0.8951f, 1e-4f) << "block " << block;
        // After about 2900 frames at the attack rate, the gain has settled on the ceiling itself,
        // 0.8913.
        EXPECT_NEAR(l.back(), 0.8913f, 1e-4f) << "block " << block;
        EXPECT_EQ(l.back(), r.back());
        // The gain only falls while the step is held, so no sample exceeds the first one that
        // comes out.
        for (float v : l) ASSERT_LE(v, 0.8952f) << "block " << block;
    }
}

// A +6 dB ceiling would allow 2.0. The output is still clamped to ±1, as in the plain-scan model
// below.
TEST(LookaheadLimiter, OutputNeverExceedsFullScaleWhateverTheCeiling) {
    LookaheadLimiter lim;
    lim.setCeilingDb(+6.0f);
    lim.reset();
    std::vector<float> l = sine(100, 48000, 4800, 4.0), r = sine(150, 48000, 4800, 4.0);
    lim.process(l.data(), r.data(), 4800);
    for (std::size_t i = 0; i < l.size(); ++i) {
        ASSERT_LE(std::fabs(l[i]), 1.0f) << i;
        ASSERT_LE(std::fabs(r[i]), 1.0f) << i;
    }
}

// The gain follows the largest of the newest 64 peaks, however that maximum
// is found: a plain scan of all 64 entries per frame gives the same bits,
// with bursts, silences and a NaN passing through the ring.
TEST(LookaheadLimiter, EqualsAPlainScanOfAll64Peaks) {
    // The plain-scan model: a 64-slot ring of delayed samples and their stereo peaks, with a
    // one-pole gain that uses 0.05 toward a lower target and 0.002 toward a higher one.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> level(-1.5f, 1.5f);
    const int frames = 20000;
    std::vector<float> l(frames), r(frames);
    for (int i = 0; i < frames; ++i) {
        // The level cycles every 700 frames: ×3 (well over the ceiling), ×0.2 (under it), then
        // silence.
        const float burst = (i / 700) % 3 == 0 ? 3.0f : ((i / 700) % 3 == 1 ? 0.2f : 0.0f);
        l[static_cast<std::size_t>(i)] = burst * level(rng);
        r[static_cast<std::size_t>(i)] = burst * level(rng);
    }
    // std::max(fabs(inL), NaN) returns its first argument, so the NaN never enters the peak ring.
    // The sample itself comes out 64 frames later still NaN, because clamp passes NaN through, and
    // the final check accepts NaN on both sides.
    r[5000] = NAN;
    std::vector<float> expectL = l, expectR = r;
    const float ceiling = std::pow(10.0f, 0.05f * -1.0f);
    float ringL[64] = {}, ringR[64] = {}, ringPeak[64] = {};
    float gain = 1.0f;
    // w is the slot that is read and then rewritten in each frame. Reading the slot before
    // overwriting it gives the 64-frame delay.
    for (int i = 0, w = 0; i < frames; ++i, w = (w + 1) % 64) {
        const float inL = expectL[static_cast<std::size_t>(i)], inR = expectR[static_cast<std::size_t>(i)];
        ringPeak[w] = std::max(std::fabs(inL), std::fabs(inR));
        float u = 0.0f;
        // The plain maximum over all 64 peaks. A NaN could not win here either, because v > u is
        // false for NaN.
        for (float v : ringPeak) u = v > u ? v : u;
        const float target = u > ceiling ? ceiling / u : 1.0f;
        gain = gain + (target - gain) * (target < gain ? 0.05f : 0.002f);
        // A gain smaller than 1e-20 is set to exactly zero.
        if (std::fabs(gain) < 1e-20f) gain = 0.0f;
        expectL[static_cast<std::size_t>(i)] = std::clamp(ringL[w] * gain, -1.0f, 1.0f);
        expectR[static_cast<std::size_t>(i)] = std::clamp(ringR[w] * gain, -1.0f, 1.0f);
        ringL[w] = inL;
        ringR[w] = inR;
    }
    LookaheadLimiter lim;
    lim.setCeilingDb(-1.0f);
    lim.reset();
    // Call sizes follow cut = cut·5 mod 311 + 1, giving 3, 16, 81, 95, 165 and so on, which is
    // anywhere from 1 to 311 frames per call.
    for (int done = 0, cut = 3; done < frames; cut = cut * 5 % 311 + 1) {
        const int n = std::min(cut, frames - done);
        lim.process(l.data() + done, r.data() + done, n);
        done += n;
    }
    for (int i = 0; i < frames; ++i) {
        ASSERT_EQ(l[static_cast<std::size_t>(i)], expectL[static_cast<std::size_t>(i)]) << "frame " << i;
        const float a = r[static_cast<std::size_t>(i)], b = expectR[static_cast<std::size_t>(i)];
        ASSERT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << "frame " << i;
    }
}

// At amplitude 0.3 the limiter must leave the gain at exactly 1 and only delay the signal: every
// sample must match the unlimited output 64 frames earlier, bit for bit.
TEST(MasterChain, LimiterDelaysTheMixBy64Frames) {
    MasterSettings off = MasterSettings{};
    off.limiterEnabled = false;
    MasterSettings on = off;
    on.limiterEnabled = true;
    for (double fs : kRates) {
        MasterChain a = prepared(fs, off), b = prepared(fs, on);
        std::vector<float> l = sine(440, fs, 4000, 0.3), r = sine(660, fs, 4000, 0.3);
        std::vector<float> l2 = l, r2 = r;
        a.process(l.data(), r.data(), 4000);
        b.process(l2.data(), r2.data(), 4000);
        EXPECT_EQ(a.latencyFrames(), 0);
        EXPECT_EQ(b.latencyFrames(), 64);
        for (std::size_t i = 0; i < 64; ++i) ASSERT_EQ(l2[i], 0.0f) << "fs " << fs;
        for (std::size_t i = 0; i + 64 < l.size(); ++i) {
            ASSERT_EQ(l2[i + 64], l[i]) << "fs " << fs << " at " << i;
            ASSERT_EQ(r2[i + 64], r[i]) << "fs " << fs << " at " << i;
        }
    }
}

// Side factor 1 + 1.6·width, with width held to the range 0 to 1. For example, 0.12 gives 1.192,
// 0.5 gives 1.8, and both -0.5 and 3.0 land at the ends, 1.0 and 2.6.
TEST(MasterChain, WidthRaisesTheSideSignal) {
    const struct {
        float stereoWidth;
        double sideFactor;
    } cases[] = {{0.12f, 1.192}, {0.0f, 1.0}, {-0.5f, 1.0}, {0.5f, 1.8}, {1.0f, 2.6}, {3.0f, 2.6}};
    for (const auto& c : cases) {
        MasterSettings s = neutral();
        s.stereoWidth = c.stereoWidth;
        MasterChain m = prepared(48000, s);
        // Pure side: L = −R at −30 dBFS, 1 kHz.
        std::vector<float> l = sine(1000, 48000, 9600, 0.03), r = l;
        for (float& v : r) v = -v;
        m.process(l.data(), r.data(), 9600);
        // The input's side RMS is 0.03/√2 for a sine. It is measured over the last 4800 frames,
        // after the high-pass has settled.
        const double factor = rms(l, 4800, 9600) / (0.03 / std::sqrt(2.0));
        EXPECT_NEAR(factor, c.sideFactor, 0.002) << "stereoWidth " << c.stereoWidth;
        EXPECT_NEAR(l[9000], -r[9000], 1e-6f) << "the mid stays 0";
    }
}

TEST(MasterChain, OutputGainAndCompressorFigures) {
    struct Case {
        const char* what;
        float makeupDb;
        float compThresholdDb;
        float compRatio;
        bool limiter;
        double expectedDb; // settled level of a −6 dBFS constant-amplitude sine … measured at 1 kHz
    };
    // Makeup of +12 dB on a -6 dBFS sine gives +6 dBFS with no limiter. A ratio of 0.5 leaves the
    // level unchanged even with a -30 dBFS threshold. With the limiter on, the level sits at its
    // -1 dB ceiling.
    const Case cases[] = {
        {"makeup +12 without limiter goes beyond full scale", 12.0f, 0.0f, 2.2f, false, 6.0},
        {"ratio below 1 acts as 1", 0.0f, -30.0f, 0.5f, false, -6.0},
        {"neutral", 0.0f, 0.0f, 2.2f, false, -6.0},
        {"limiter holds the ceiling", 12.0f, 0.0f, 2.2f, true, -1.0},
    };
    for (const Case& c : cases) {
        MasterSettings s = neutral();
        s.makeupDb = c.makeupDb;
        s.compThresholdDb = c.compThresholdDb;
        s.compRatio = c.compRatio;
        s.limiterEnabled = c.limiter;
        MasterChain m = prepared(48000, s);
        const double amplitude = std::pow(10.0, -6.0 / 20.0);
        std::vector<float> l = sine(1000, 48000, 48000, amplitude), r = l;
        m.process(l.data(), r.data(), 48000);
        double peak = 0.0;
        // The peak is taken over the second half second only, once the compressor and limiter
        // gains have settled.
        for (std::size_t i = 24000; i < l.size(); ++i) peak = std::max(peak, std::fabs(static_cast<double>(l[i])));
        EXPECT_NEAR(20 * std::log10(peak), c.expectedDb, 0.05) << c.what;
    }
    MasterSettings s = neutral();
    s.makeupDb = 12.0f;
    // 10^(12/20) ≈ 3.981.
    EXPECT_NEAR(prepared(48000, s).outputGain(), 3.981f, 1e-3f);
}

// Applying the same settings again mid-stream must keep every filter and limiter state: the output
// must be bit-identical to one uninterrupted run.
TEST(MasterChain, SetMasterKeepsTheSignalState) {
    const MasterSettings s{};
    MasterChain continuous = prepared(44100, s), reconfigured = prepared(44100, s);
    std::vector<float> l = sine(220, 44100, 8000, 0.9), r = sine(330, 44100, 8000, 0.9);
    std::vector<float> l2 = l, r2 = r;
    continuous.process(l.data(), r.data(), 8000);
    reconfigured.process(l2.data(), r2.data(), 4000);
    reconfigured.setMaster(s);
    reconfigured.process(l2.data() + 4000, r2.data() + 4000, 4000);
    EXPECT_EQ(firstDifference(l, l2), -1);
}

// Full-scale white noise with +12 dB shelves, +12 dB makeup and full width must still come out
// finite and, on the left, within ±1.
TEST(MasterChain, StaysFiniteAndWithinFullScaleAtEveryRate) {
    MasterSettings hot{};
    hot.lowShelfDb = 12.0f;
    hot.highShelfDb = 12.0f;
    hot.makeupDb = 12.0f;
    hot.stereoWidth = 1.0f;
    for (double fs : kRates) {
        for (const MasterSettings& s : {MasterSettings{}, hot}) {
            MasterChain m = prepared(fs, s);
            std::mt19937 rng(5);
            std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
            std::vector<float> l(static_cast<std::size_t>(fs)), r(l.size());
            for (std::size_t i = 0; i < l.size(); ++i) {
                l[i] = noise(rng);
                r[i] = noise(rng);
            }
            for (int done = 0; done < static_cast<int>(l.size()); done += 512) {
                m.process(l.data() + done, r.data() + done, std::min(512, static_cast<int>(l.size()) - done));
            }
            for (std::size_t i = 0; i < l.size(); ++i) {
                ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << "fs " << fs << " at " << i;
                ASSERT_LE(std::fabs(l[i]), 1.0f) << "fs " << fs << " at " << i;
            }
        }
    }
}

// After a block of NaN, infinity and 1e30 followed by reset, the output and limiter gain must
// match a fresh chain bit for bit at every rate.
TEST(MasterChain, ResetAfterNonFiniteInputMatchesAFreshChain) {
    for (double fs : kRates) {
        MasterChain poisoned = prepared(fs, MasterSettings{}), fresh = prepared(fs, MasterSettings{});
        std::vector<float> bad(1000, NAN), badR(1000, INFINITY);
        bad[3] = 1e30f;
        poisoned.process(bad.data(), badR.data(), 1000);
        poisoned.reset();
        std::vector<float> l = sine(440, fs, 8000, 0.99), r = sine(550, fs, 8000, 0.99);
        std::vector<float> l2 = l, r2 = r;
        poisoned.process(l.data(), r.data(), 8000);
        fresh.process(l2.data(), r2.data(), 8000);
        EXPECT_EQ(firstDifference(l, l2), -1) << "fs " << fs;
        EXPECT_EQ(firstDifference(r, r2), -1) << "fs " << fs;
        EXPECT_EQ(poisoned.limiterGain(), fresh.limiterGain());
    }
}

// Without any reset from outside: a block of NaN and infinity is heard as
// silence (the next block equals that of a fresh chain fed silence), and one
// of huge values that overflow the stages comes out finite, as does the next.
TEST(MasterChain, RecoversFromNonFiniteInputWithinOneBlock) {
    for (double fs : kRates) {
        MasterSettings loud;
        loud.makeupDb = 12.0f;
        for (const MasterSettings& s : {MasterSettings{}, loud, neutral()}) {
            MasterChain poisoned = prepared(fs, s), fresh = prepared(fs, s);
            std::vector<float> bad(256, NAN), badR(256, INFINITY);
            badR[9] = -INFINITY;
            poisoned.process(bad.data(), badR.data(), 256);
            for (std::size_t i = 0; i < bad.size(); ++i)
                ASSERT_TRUE(std::isfinite(bad[i]) && std::isfinite(badR[i])) << "frame " << i << " fs " << fs;
            std::vector<float> l = sine(440, fs, 8000, 0.5), r = sine(550, fs, 8000, 0.5);
            std::vector<float> l2 = l, r2 = r;
            std::vector<float> silence(256, 0.0f), silenceR(256, 0.0f);
            // The poisoned chain must act as if its bad block had been silence, so the fresh chain
            // hears 256 frames of silence first.
            fresh.process(silence.data(), silenceR.data(), 256); // the block the poisoned one heard
            poisoned.process(l.data(), r.data(), 8000);
            fresh.process(l2.data(), r2.data(), 8000);
            EXPECT_EQ(firstDifference(l, l2), -1) << "fs " << fs;
            EXPECT_EQ(firstDifference(r, r2), -1) << "fs " << fs;

            MasterChain overflowed = prepared(fs, s);
            // The right channel is close to float's maximum, about 3.4e38, so any gain above about
            // 1.13 (+1.1 dB) overflows it to infinity inside the chain.
            std::vector<float> huge(256, 1e30f), hugeR(256, -3e38f);
            overflowed.process(huge.data(), hugeR.data(), 256);
            std::vector<float> after = sine(440, fs, 512, 0.5), afterR = after;
            overflowed.process(after.data(), afterR.data(), 512);
            for (std::size_t i = 0; i < huge.size(); ++i)
                ASSERT_TRUE(std::isfinite(huge[i]) && std::isfinite(hugeR[i])) << "frame " << i << " fs " << fs;
            for (std::size_t i = 0; i < after.size(); ++i)
                ASSERT_TRUE(std::isfinite(after[i]) && std::isfinite(afterR[i])) << "frame " << i << " fs " << fs;
        }
    }
}

// Zero and negative frame counts must leave the buffers untouched and the limiter gain at 1.
TEST(MasterChain, ZeroFramesDoNothing) {
    MasterChain m = prepared(48000, MasterSettings{});
    float l[2] = {0.5f, 0.5f}, r[2] = {0.5f, 0.5f};
    m.process(l, r, 0);
    m.process(l, r, -1);
    EXPECT_EQ(l[0], 0.5f);
    EXPECT_EQ(m.limiterGain(), 1.0f);
}

} // namespace
} // namespace oxa::dsp
