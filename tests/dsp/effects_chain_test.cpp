// The whole track chain: run conditions, block-size independence, reset after
// non-finite input, and every preset at every common device rate.

#include "dsp/effects_chain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "dsp_test_util.h"

namespace oxa::dsp {
namespace {

// Ten preset names, each looked up with presetByName; the finite-output test runs all of them at
// every rate in test::kRates.
const char* const kPresets[] = {"vocal_studio", "dry", "pop", "hall", "wide", "radio", "robot", "dirty", "bright",
                                "whisper"};

// Every unit on, with settings that exercise its feedback paths.
EffectParams everythingOn() {
    // Starts from the vocal_studio preset and adds chorus, flanger, phaser, drive, doubler and
    // width; delay feedback 0.6 and room 0.9 make the recursive paths ring long enough to expose
    // state bugs.
    EffectParams p = presetByName("vocal_studio");
    p.chorusMix = 0.3f;
    p.flangerMix = 0.4f;
    p.phaserMix = 0.3f;
    p.drive = 0.4f;
    p.doubleMix = 0.3f;
    p.width = 0.5f;
    p.delayFeedback = 0.6f;
    p.reverbRoom = 0.9f;
    p.deessDb = 12.0f;
    return p;
}

// Settings a user could store that lie outside every sensible range.
EffectParams extremes() {
    EffectParams p = everythingOn();
    // A 30000 Hz high-pass lies above half of any rate in this file, so the chain must bring the
    // corner into range rather than build an unstable filter.
    p.highpassHz = 30000.0f;
    p.midHz = 1e6f;
    p.midQ = 0.0f;
    p.midDb = 30.0f;
    p.presenceHz = -100.0f;
    p.presenceDb = 24.0f;
    p.highShelfDb = 24.0f;
    p.lowShelfDb = -40.0f;
    p.compRatio = 0.0f;
    p.compAttackMs = -5.0f;
    p.compReleaseMs = 0.0f;
    p.compKneeDb = -3.0f;
    p.deessDb = 100.0f;
    p.enhance = 7.0f;
    // A delay of 1e9 ms is far longer than any line, feedback 5 is above unity and the mixes
    // exceed 1; the finite test only demands that the output stays finite and below 1e4.
    p.delayMs = 1e9f;
    p.delayFeedback = 5.0f;
    p.delayMix = 3.0f;
    p.reverbRoom = 10.0f;
    p.reverbDamp = -2.0f;
    p.reverbMix = 2.0f;
    p.chorusMix = 4.0f;
    p.flangerMix = 4.0f;
    p.phaserMix = 4.0f;
    p.drive = 9.0f;
    p.doubleMix = 9.0f;
    p.width = 9.0f;
    return p;
}

// Voice-like material: two partials, a sibilant burst and noise.
void testSignal(double fs, int frames, std::vector<float>& l, std::vector<float>& r, unsigned seed = 3) {
    // A fixed seed makes every call with the same arguments return identical samples, so two
    // chains can be fed the same input; other tests pass seeds 5 or 7 for different material.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    l.resize(static_cast<std::size_t>(frames));
    r.resize(l.size());
    for (int i = 0; i < frames; ++i) {
        const double t = i / fs;
        // i / (fs / 8) counts eighth-second slots and odd slots carry the 6500 Hz burst; at 48000
        // Hz a slot is 6000 samples, so samples 6000 to 11999 hold the burst and 12000 to 17999 do
        // not.
        const double burst = (i / static_cast<int>(fs / 8)) % 2 == 1 ? 0.2 * std::sin(2 * std::numbers::pi * 6500 * t) : 0.0;
        const double v = 0.3 * std::sin(2 * std::numbers::pi * 220 * t) + 0.1 * std::sin(2 * std::numbers::pi * 1800 * t) + burst;
        l[static_cast<std::size_t>(i)] = static_cast<float>(v) + noise(rng);
        // The right channel is the same voice at 0.8 times the level, plus its own noise draws
        // from the shared generator.
        r[static_cast<std::size_t>(i)] = static_cast<float>(0.8 * v) + noise(rng);
    }
}

// Calls prepare before setParams and returns the chain by value, which relies on EffectsChain
// being copyable, as CopyContinuesFromTheSameState also checks.
EffectsChain preparedChain(double fs, const EffectParams& p) {
    EffectsChain chain;
    chain.prepare(fs, 256);
    chain.setParams(p);
    return chain;
}

TEST(EffectsChain, DryPresetPassesA1kHzSineWithin0p1Db) {
    for (double fs : test::kRates) {
        EffectsChain chain = preparedChain(fs, presetByName("dry"));
        std::vector<float> l = test::sine(1000, fs, static_cast<int>(fs / 2), 0.5), r = l;
        chain.process(l.data(), r.data(), static_cast<int>(l.size()));
        // RMS over only the second half skips the DC blocker's start-up; the reference is the
        // sine's RMS, 0.5 / √2 ≈ 0.354, so a 0 dB result means unity gain.
        const double db = test::toDb(test::rms(l, l.size() / 2, l.size()) / (0.5 / std::sqrt(2.0)));
        EXPECT_NEAR(db, 0.0, 0.1) << "fs " << fs;
    }
}

// With deess and enhance unbypassed but at amount 0, the output must still match bit for bit a
// one-pole DC blocker y = 0.995 · y + x − x_prev, flushed by flushTiny, run separately on each
// channel.
TEST(EffectsChain, AllUnitsSkippedLeavesOnlyTheDcBlocker) {
    EffectParams p = presetByName("dry");
    p.bypassDeess = false;   // skipped anyway: amount 0
    p.bypassEnhance = false; // skipped anyway: amount 0
    for (double fs : {16000.0, 48000.0}) {
        EffectsChain chain = preparedChain(fs, p);
        std::vector<float> l, r;
        testSignal(fs, 5000, l, r);
        // Holding 0.7 for the first 100 samples gives the blocker a step; at sample 50 the
        // reference has decayed to 0.7 · 0.995^50 ≈ 0.545.
        for (std::size_t i = 0; i < 100; ++i) l[i] = r[i] = 0.7f; // a DC step at the start
        std::vector<float> expectL = l, expectR = r;
        float xl = 0, yl = 0, xr = 0, yr = 0;
        // The reference is computed in the same float arithmetic and order as the blocker, so any
        // change to the coefficient, the flush or the evaluation order fails the exact comparison.
        for (std::size_t i = 0; i < l.size(); ++i) {
            yl = flushTiny(0.995f * yl + expectL[i] - xl);
            xl = expectL[i];
            expectL[i] = yl;
            yr = flushTiny(0.995f * yr + expectR[i] - xr);
            xr = expectR[i];
            expectR[i] = yr;
        }
        chain.process(l.data(), r.data(), static_cast<int>(l.size()));
        EXPECT_EQ(test::firstDifference(l, expectL), -1) << "fs " << fs;
        EXPECT_EQ(test::firstDifference(r, expectR), -1) << "fs " << fs;
        // The DC step decays by 0.995 per sample.
        EXPECT_NEAR(l[50], 0.7 * std::pow(0.995, 50), 1e-5);
    }
}

// Output must be bit-identical whether the 0.75 s signal goes in one call or in cuts of 1, 7, 64,
// 256 or 1000 frames, or in random cuts (kind −1); 1000 exceeds the 256 passed to prepare, so
// larger blocks must work too.
TEST(EffectsChain, OutputDoesNotDependOnBlockCuts) {
    std::vector<EffectParams> settings;
    for (const char* name : {"vocal_studio", "pop", "hall", "robot", "wide"}) settings.push_back(presetByName(name));
    settings.push_back(everythingOn());
    for (double fs : {22050.0, 48000.0}) {
        const int frames = static_cast<int>(fs * 0.75);
        std::vector<float> srcL, srcR;
        testSignal(fs, frames, srcL, srcR);
        for (std::size_t s = 0; s < settings.size(); ++s) {
            EffectsChain whole = preparedChain(fs, settings[s]);
            std::vector<float> refL = srcL, refR = srcR;
            whole.process(refL.data(), refR.data(), frames);
            // The generator is seeded once per setting and used only by the random kind, so the
            // random cut pattern is the same on every run.
            std::mt19937 rng(11);
            for (int blockKind : {1, 7, 64, 256, 1000, -1}) {
                EffectsChain cut = preparedChain(fs, settings[s]);
                std::vector<float> l = srcL, r = srcR;
                std::uniform_int_distribution<int> randomBlock(1, 700);
                for (int done = 0; done < frames;) {
                    // The last block is clipped to the frames left, so cuts that do not divide the
                    // length still cover every sample exactly once.
                    const int n = std::min(frames - done, blockKind > 0 ? blockKind : randomBlock(rng));
                    cut.process(l.data() + done, r.data() + done, n);
                    done += n;
                }
                EXPECT_EQ(test::firstDifference(l, refL), -1) << "settings " << s << " fs " << fs << " block " << blockKind;
                EXPECT_EQ(test::firstDifference(r, refR), -1) << "settings " << s << " fs " << fs << " block " << blockKind;
            }
        }
    }
}

// After NaN, infinity and 1e30 have passed through, reset must leave no trace: a new one-second
// signal must come out identical to a fresh chain's on both channels.
TEST(EffectsChain, ResetAfterNonFiniteInputMatchesAFreshChain) {
    for (double fs : test::kRates) {
        for (const EffectParams& p : {everythingOn(), presetByName("hall")}) {
            EffectsChain poisoned = preparedChain(fs, p);
            std::vector<float> l, r;
            testSignal(fs, 2000, l, r);
            l[100] = NAN;
            r[300] = INFINITY;
            l[500] = 1e30f;
            poisoned.process(l.data(), r.data(), 2000);
            poisoned.reset();

            EffectsChain fresh = preparedChain(fs, p);
            std::vector<float> a, aR;
            testSignal(fs, static_cast<int>(fs), a, aR, 5);
            std::vector<float> b = a, bR = aR;
            poisoned.process(a.data(), aR.data(), static_cast<int>(a.size()));
            fresh.process(b.data(), bR.data(), static_cast<int>(b.size()));
            EXPECT_TRUE(test::allFinite(a)) << "fs " << fs;
            EXPECT_EQ(test::firstDifference(a, b), -1) << "fs " << fs;
            EXPECT_EQ(test::firstDifference(aR, bR), -1) << "fs " << fs;
        }
    }
}

// Without any reset from outside: NaN and infinity in the input are heard as
// silence (the output equals a fresh chain's on the input with those samples
// zeroed), and a unit that overflows on huge input is reset within the block,
// so every later block is finite and sounds again.
TEST(EffectsChain, NonFiniteInputIsSilencedAndEveryUnitRecoversWithinOneBlock) {
    for (double fs : test::kRates) {
        for (const EffectParams& p : {everythingOn(), presetByName("hall"), presetByName("robot")}) {
            std::vector<float> l, r;
            testSignal(fs, static_cast<int>(fs), l, r, 7);
            std::vector<float> zeroedL = l, zeroedR = r;
            // Odd indices get NaN and even ones −infinity on the left, so 101 is NaN and 100, 700
            // and 5000 are −infinity; the right channel gets +infinity three samples later, and
            // the zeroed copies put 0 at the same places.
            for (int i : {100, 101, 700, 5000}) {
                l[static_cast<std::size_t>(i)] = i % 2 ? NAN : -INFINITY;
                r[static_cast<std::size_t>(i + 3)] = INFINITY;
                zeroedL[static_cast<std::size_t>(i)] = 0.0f;
                zeroedR[static_cast<std::size_t>(i + 3)] = 0.0f;
            }
            EffectsChain poisoned = preparedChain(fs, p), fresh = preparedChain(fs, p);
            // Both chains run in matching 256-frame blocks, so any difference comes from the input
            // values alone and not from block cuts.
            for (int done = 0; done < static_cast<int>(l.size()); done += 256) {
                const int n = std::min(256, static_cast<int>(l.size()) - done);
                poisoned.process(l.data() + done, r.data() + done, n);
                fresh.process(zeroedL.data() + done, zeroedR.data() + done, n);
            }
            EXPECT_EQ(test::firstDifference(l, zeroedL), -1) << "fs " << fs;
            EXPECT_EQ(test::firstDifference(r, zeroedR), -1) << "fs " << fs;

            // 1e30 overflows the filters' and lines' arithmetic.
            EffectsChain overflowed = preparedChain(fs, p);
            // −3e38 is close to the largest finite float, so almost any gain above 1 overflows;
            // the check after the call expects finite output already in this same block.
            std::vector<float> huge(256, 1e30f), hugeR(256, -3e38f);
            overflowed.process(huge.data(), hugeR.data(), 256);
            EXPECT_TRUE(test::allFinite(huge) && test::allFinite(hugeR)) << "fs " << fs;
            std::vector<float> a, aR;
            testSignal(fs, static_cast<int>(fs / 2), a, aR, 5);
            for (int done = 0; done < static_cast<int>(a.size()); done += 256) {
                const int n = std::min(256, static_cast<int>(a.size()) - done);
                overflowed.process(a.data() + done, aR.data() + done, n);
            }
            EXPECT_TRUE(test::allFinite(a) && test::allFinite(aR)) << "fs " << fs;
            // Finite output alone would pass a chain that got stuck at zero, so the RMS over the
            // second half must also stay above 1e-4.
            EXPECT_GT(test::rms(a, a.size() / 2, a.size()), 1e-4) << "fs " << fs << ": the chain went silent";
        }
    }
}

// Ten presets plus the two hand-made settings, two seconds each in 480-frame blocks at every rate;
// the last block is shortened to the frames left.
TEST(EffectsChain, EveryPresetAndExtremeSettingsStayFiniteAtEveryRate) {
    std::vector<std::pair<std::string, EffectParams>> settings;
    for (const char* name : kPresets) settings.emplace_back(name, presetByName(name));
    settings.emplace_back("everything on", everythingOn());
    settings.emplace_back("extremes", extremes());
    for (double fs : test::kRates) {
        std::vector<float> srcL, srcR;
        testSignal(fs, static_cast<int>(fs * 2), srcL, srcR);
        for (const auto& [name, p] : settings) {
            EffectsChain chain = preparedChain(fs, p);
            std::vector<float> l = srcL, r = srcR;
            for (int done = 0; done < static_cast<int>(l.size()); done += 480) {
                chain.process(l.data() + done, r.data() + done, std::min(480, static_cast<int>(l.size()) - done));
            }
            const double peak = std::max(test::peakAbs(l, 0, l.size()), test::peakAbs(r, 0, r.size()));
            EXPECT_TRUE(test::allFinite(l) && test::allFinite(r)) << name << " at fs " << fs;
            // Extreme boosts may be loud, but nothing runs away.
            EXPECT_LT(peak, name == "extremes" ? 1e4 : 8.0) << name << " at fs " << fs;
            if (name != "extremes") { // whose 0.45 × fs high-pass rightly leaves almost nothing
                EXPECT_GT(test::rms(l, l.size() / 2, l.size()), 1e-4) << name << " at fs " << fs << " went silent";
            }
        }
    }
}

// An unprepared chain must leave its buffers unchanged; spot checks of l[3] and r[0] stand for all
// eight samples.
TEST(EffectsChain, ZeroFramesAndUnpreparedChainTouchNothing) {
    EffectsChain unprepared;
    float l[4] = {0.1f, 0.2f, 0.3f, 0.4f}, r[4] = {0.4f, 0.3f, 0.2f, 0.1f};
    unprepared.process(l, r, 4);
    EXPECT_EQ(l[3], 0.4f);
    EXPECT_EQ(r[0], 0.4f);

    EffectsChain chain = preparedChain(48000, presetByName("hall"));
    std::vector<float> a, aR;
    testSignal(48000, 1000, a, aR);
    std::vector<float> b = a, bR = aR;
    // The twin copies the prepared state before any call, so if the 0- and −5-frame calls changed
    // anything, the following 1000-frame outputs would differ.
    EffectsChain twin = chain;
    chain.process(a.data(), aR.data(), 0);
    chain.process(a.data(), aR.data(), -5);
    chain.process(a.data(), aR.data(), 1000);
    twin.process(b.data(), bR.data(), 1000);
    EXPECT_EQ(test::firstDifference(a, b), -1) << "a 0-frame call changed the state";
}

// Copying halfway through must give an independent chain with the full running state: both
// continue from frame 10000 and must produce identical output on both channels.
TEST(EffectsChain, CopyContinuesFromTheSameState) {
    EffectsChain chain = preparedChain(44100, everythingOn());
    std::vector<float> l, r;
    testSignal(44100, 20000, l, r);
    chain.process(l.data(), r.data(), 10000);
    EffectsChain copy = chain;
    std::vector<float> a(l.begin() + 10000, l.end()), aR(r.begin() + 10000, r.end());
    std::vector<float> b = a, bR = aR;
    chain.process(a.data(), aR.data(), 10000);
    copy.process(b.data(), bR.data(), 10000);
    EXPECT_EQ(test::firstDifference(a, b), -1);
    EXPECT_EQ(test::firstDifference(aR, bR), -1);
}

// Each case applies the same tweak to both settings and adds the explicit skip only to b;
// identical left outputs show that tiny or negative amounts take the same path as a bypass.
TEST(EffectsChain, UnitsBelowTheirThresholdsAreSkipped) {
    struct Case {
        const char* name;
        void (*tweak)(EffectParams&);
        void (*skip)(EffectParams&);
    };
    const Case cases[] = {
        {"de-esser 0.01 dB", [](EffectParams& p) { p.deessDb = 0.01f; }, [](EffectParams& p) { p.bypassDeess = true; }},
        {"de-esser negative", [](EffectParams& p) { p.deessDb = -3.0f; }, [](EffectParams& p) { p.bypassDeess = true; }},
        {"enhancer 0.001", [](EffectParams& p) { p.enhance = 0.001f; }, [](EffectParams& p) { p.bypassEnhance = true; }},
        {"drive 0.001", [](EffectParams& p) { p.drive = 0.001f; }, [](EffectParams& p) { p.drive = 0.0f; }},
        {"width negative", [](EffectParams& p) { p.width = -1.0f; }, [](EffectParams& p) { p.width = 0.0f; }},
        {"chorus 0.0005", [](EffectParams& p) { p.chorusMix = 0.0005f; }, [](EffectParams& p) { p.chorusMix = 0.0f; }},
        {"reverb mix 0 still runs the tank but outputs dry", [](EffectParams& p) { p.reverbMix = 0.0f; },
         [](EffectParams& p) { p.bypassReverb = true; }},
    };
    for (const Case& c : cases) {
        // Both start from vocal_studio, so each unit under test runs within a full chain of other
        // active units.
        EffectParams a = presetByName("vocal_studio"), b = a;
        c.tweak(a);
        c.tweak(b);
        c.skip(b);
        EffectsChain ca = preparedChain(48000, a), cb = preparedChain(48000, b);
        std::vector<float> l, r;
        testSignal(48000, 9600, l, r);
        std::vector<float> l2 = l, r2 = r;
        ca.process(l.data(), r.data(), 9600);
        cb.process(l2.data(), r2.data(), 9600);
        EXPECT_EQ(test::firstDifference(l, l2), -1) << c.name;
    }
}

TEST(EffectsChain, SetParamsTakesEffectAtTheNextBlockWithoutClearingState) {
    // A delay tail keeps ringing when only the mix changes between blocks.
    EffectParams p = presetByName("dry");
    // 10 ms at 48000 Hz is 480 samples, and with feedback 0 the impulse at sample 0 gives a single
    // echo at sample 480, just past the two 240-frame blocks.
    p.bypassDelay = false;
    p.delayMs = 10.0f;
    p.delayMix = 1.0f;
    p.delayFeedback = 0.0f;
    EffectsChain chain = preparedChain(48000, p);
    std::vector<float> l(480, 0.0f), r(480, 0.0f);
    l[0] = r[0] = 1.0f;
    chain.process(l.data(), r.data(), 240);
    // Only the mix changes; if setParams cleared the delay line, the echo checked below would be
    // missing rather than at half level.
    p.delayMix = 0.5f;
    chain.setParams(p);
    chain.process(l.data() + 240, r.data() + 240, 240);
    // Before the echo only the DC blocker's small undershoot is left.
    EXPECT_NEAR(l[480 - 1], 0.0f, 1e-3f);
    // The impulse arrives 480 samples late, in the next block, at the new mix.
    std::vector<float> next(10, 0.0f), nextR(10, 0.0f);
    chain.process(next.data(), nextR.data(), 10);
    EXPECT_NEAR(next[0], 0.5f, 1e-3f) << "echo at half mix";
}

TEST(EffectsChain, LineSizesAfterPrepare) {
    EffectsChain chain;
    chain.prepare(48000, 128);
    // These lengths fix how each line is sized at 48000 Hz; 1920, 2400 and 960 samples are 40, 50
    // and 20 ms at that rate.
    EXPECT_EQ(chain.delay().lineLength(), 96008);
    EXPECT_EQ(chain.doubler().lineLength(), 1920);
    EXPECT_EQ(chain.chorus().lineLength(), 2400);
    EXPECT_EQ(chain.flanger().lineLength(), 960);
    EXPECT_EQ(chain.reverb().combLength(0), 1214);
    // A sample rate that is not a rate is brought into range rather than
    // sizing lines from nonsense.
    chain.prepare(0.0, 128);
    // A rate of 0 is raised to 8000 Hz, while NaN, which compares false with any bound, falls back
    // to 48000 Hz.
    EXPECT_EQ(chain.sampleRate(), 8000.0);
    chain.prepare(NAN, 128);
    EXPECT_EQ(chain.sampleRate(), 48000.0);
}

// A chain prepared without echo and reverb lines gets them from provideLines
// only for the units the settings switch on, and then sounds exactly like a
// chain prepared with every line; before, those units are skipped.
TEST(EffectsChain, EchoAndReverbLinesComeOnlyWithTheirUnit) {
    // Echo is switched off through delayMix 0 rather than a bypass flag, so provideLines must
    // judge from the mix as well as from bypassReverb.
    struct Case {
        const char* name;
        bool delayOn, reverbOn;
    };
    const Case cases[] = {{"both", true, true}, {"echo only", true, false}, {"reverb only", false, true},
                          {"neither", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectParams p = everythingOn();
        if (!c.delayOn) p.delayMix = 0.0f;
        if (!c.reverbOn) p.bypassReverb = true;

        EffectsChain lean;
        lean.prepareWithoutLines(48000, 256);
        EXPECT_FALSE(lean.delay().ready());
        EXPECT_FALSE(lean.reverb().ready());
        // provideLines must succeed and may allocate only the lines the settings need; readiness
        // then shows which lines it gave.
        ASSERT_TRUE(lean.provideLines(p));
        lean.setParams(p);
        EXPECT_EQ(lean.delay().ready(), c.delayOn);
        EXPECT_EQ(lean.reverb().ready(), c.reverbOn);

        // The full chain is prepared with every line, and the lean chain must match it sample for
        // sample over one second; ASSERT_EQ stops at the first mismatch and reports where it
        // occurred.
        EffectsChain full = preparedChain(48000, p);
        std::vector<float> l1, r1;
        testSignal(48000, 48000, l1, r1);
        std::vector<float> l2 = l1, r2 = r1;
        lean.process(l1.data(), r1.data(), 48000);
        full.process(l2.data(), r2.data(), 48000);
        for (std::size_t i = 0; i < l1.size(); ++i) {
            ASSERT_EQ(l1[i], l2[i]) << "left differs at " << i;
            ASSERT_EQ(r1[i], r2[i]) << "right differs at " << i;
        }
    }
    // Switched on later, the unit is heard from a silent line.
    EffectsChain later;
    // A lean chain with delay switched on before its first block must give a real echo at sample
    // 480 from a freshly provided, silent line.
    later.prepareWithoutLines(48000, 256);
    EffectParams p = presetByName("dry");
    p.bypassDelay = false;
    p.delayMix = 1.0f;
    p.delayMs = 10.0f;
    ASSERT_TRUE(later.provideLines(p));
    later.setParams(p);
    std::vector<float> l(1024, 0.0f), r(1024, 0.0f);
    l[0] = r[0] = 1.0f;
    later.process(l.data(), r.data(), 1024);
    EXPECT_GT(std::fabs(l[480]), 0.5f) << "no echo 10 ms after the impulse";
}

} // namespace
} // namespace oxa::dsp
