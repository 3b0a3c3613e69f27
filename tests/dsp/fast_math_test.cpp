// The cheaper forms that replace library calls in the sample loops, each
// against the library function over the range where the units use it. The
// worst errors are recorded as test properties (--gtest_output=xml shows them).

#include "dsp/fast_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "dsp/compressor.h"
#include "dsp/enhancer.h"
#include "dsp_test_util.h"

namespace oxa::dsp {
namespace {

std::string sci(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", x);
    return text;
}

struct Worst {
    double error = 0.0;
    double at = 0.0;
    void see(double e, double x) {
        if (e > error) {
            error = e;
            at = x;
        }
    }
};

TEST(FastMath, ExponentialWithinTwoTenMillionthsRelative) {
    Worst worst;
    for (int i = -400000; i <= 400000; ++i) {
        const float x = static_cast<float>(i) * 5e-5f; // −20 … 20: tanh arguments and every gain exponent
        const double exact = std::exp(static_cast<double>(x));
        worst.see(std::fabs(static_cast<double>(expApprox(Vec4::splat(x)).lane0()) - exact) / exact, x);
    }
    RecordProperty("worst_relative_error", sci(worst.error));
    EXPECT_LT(worst.error, 2e-7) << "at x = " << worst.at;
    EXPECT_TRUE(std::isnan(expApprox(Vec4::splat(NAN)).lane0()));
}

// Within 2e-6 dB plus two float steps of the result (which is all a float
// holds at −143 dB, say).
TEST(FastMath, LevelInDbWithinTwoMillionthsOfADbPlusFloatSteps) {
    Worst worst, absoluteDb;
    // 1e-8 (the compressor's floor, −160 dB) … 1e4 (+80 dB), 40 steps per dB.
    for (int i = -6400; i <= 3200; ++i) {
        const double target = static_cast<double>(i) / 40.0;
        const float x = static_cast<float>(std::pow(10.0, target / 20.0));
        const double exact = 20.0 * std::log10(static_cast<double>(x));
        worst.see(std::fabs(static_cast<double>(levelDb(x)) - exact) / (2e-6 + 2.4e-7 * std::fabs(exact)), x);
        if (std::fabs(exact) <= 60.0) absoluteDb.see(std::fabs(static_cast<double>(levelDb(x)) - exact), x);
    }
    // Every float between 0.5 and 2 in a coarse comb: the mantissa split.
    for (float x = 0.5f; x < 2.0f; x = std::nextafter(x, 4.0f) + 1e-5f)
        worst.see(std::fabs(static_cast<double>(levelDb(x)) - 20.0 * std::log10(static_cast<double>(x))) / 2e-6, x);
    RecordProperty("worst_error_share_of_tolerance", sci(worst.error));
    RecordProperty("worst_error_db_within_60_db", sci(absoluteDb.error));
    EXPECT_LT(worst.error, 1.0) << "at x = " << worst.at;
    EXPECT_EQ(levelDb(std::numeric_limits<float>::infinity()), std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(levelDb(NAN)));
}

// The compressor's gains: 0 dB and below.
TEST(FastMath, GainOfDbWithinOneMillionthOfFullScale) {
    Worst absolute, relative, relativeDeep;
    for (int i = -24000; i <= 0; ++i) { // −240 … 0 dB in 0.01 dB steps
        const float db = static_cast<float>(i) * 0.01f;
        const double library = std::pow(10.0f, 0.05f * db); // the form the units used
        const double fast = gainOfDb(db);
        absolute.see(std::fabs(fast - library), db);
        (db >= -40.0f ? relative : relativeDeep).see(std::fabs(fast - library) / library, db);
    }
    RecordProperty("worst_absolute_error", sci(absolute.error));
    RecordProperty("worst_relative_error_to_minus_40_db", sci(relative.error));
    RecordProperty("worst_relative_error_below", sci(relativeDeep.error));
    EXPECT_LT(absolute.error, 1e-6) << "at " << absolute.at << " dB";
    EXPECT_LT(relative.error, 4e-7) << "at " << relative.at << " dB";
    EXPECT_LT(relativeDeep.error, 2e-6) << "at " << relativeDeep.at << " dB"; // the argument's own rounding
    EXPECT_TRUE(std::isnan(gainOfDb(NAN)));
}

// The enhancer against the same filters and std::tanh, frame by frame, on a
// signal that reaches full scale.
TEST(FastMath, EnhancerWithinOneMillionthOfTheLibraryForm) {
    for (double fs : test::kRates) {
        for (float amount : {0.4f, 1.0f}) {
            Enhancer enhancer;
            enhancer.prepare(fs);
            enhancer.setAmount(amount);
            enhancer.reset();
            std::vector<float> l = test::sine(180, fs, 20000, 1.0), r = test::sine(3700, fs, 20000, 0.9);
            const std::vector<float> inL = l, inR = r;
            enhancer.process(l.data(), r.data(), static_cast<int>(l.size()));

            Biquad h[2], p[2], s[2];
            for (int c = 0; c < 2; ++c) {
                h[c].setCoeffs(highpassCoeffs(fs, 80.0, 0.707));
                p[c].setCoeffs(peakingCoeffs(fs, 3800.0, 3.0, 1.15));
                s[c].setCoeffs(highShelfCoeffs(fs, 11000.0, 2.0));
            }
            double worst = 0.0;
            for (std::size_t i = 0; i < inL.size(); ++i) {
                for (int c = 0; c < 2; ++c) {
                    const float x = c == 0 ? inL[i] : inR[i];
                    const float t = s[c].process(p[c].process(h[c].process(x)));
                    const float sat = t + 0.25f * amount * (std::tanh((1.0f + 0.35f * amount) * t) - t);
                    const float expected = x + amount * (sat - x);
                    worst = std::max(worst, std::fabs(static_cast<double>((c == 0 ? l[i] : r[i]) - expected)));
                }
            }
            EXPECT_LT(worst, 1e-6) << "fs " << fs << " amount " << amount;
            if (fs == 48000.0 && amount == 1.0f) RecordProperty("worst_error_48k_amount_1", sci(worst));
        }
    }
}

} // namespace
} // namespace oxa::dsp
