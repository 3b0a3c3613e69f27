/*
 * Checks the float and double FFTs against a direct DFT, both on signals with known spectra and on
 * random complex signals at every power-of-two size from 1 to 1024, in interleaved and in separate
 * real/imaginary form. The inverse is unnormalised, so each round trip divides by N before
 * comparing. It also covers the conjugate identity, empty and length-one input, the throw on other
 * lengths with the input left as it was, and RealFft, whose N/2 + 1 bins must equal the first bins
 * of the complex transform and invert back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

#include "dsp/fft.h"

namespace oxa::dsp {
namespace {

using cd = std::complex<double>;

// Direct O(N²) transform; sign −1 is the forward direction and +1 the unnormalised inverse.
// Reducing k·j modulo n before scaling keeps every angle within one turn, so the polar call never
// sees the large arguments that k·j reaches at n = 1024.
std::vector<cd> naiveDft(const std::vector<cd>& x, double sign) {
    const std::size_t n = x.size();
    std::vector<cd> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        cd sum = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            sum += x[j] * std::polar(1.0, sign * 2.0 * std::numbers::pi * static_cast<double>((k * j) % n) / static_cast<double>(n));
        }
        out[k] = sum;
    }
    return out;
}

// Real and imaginary parts are uniform in [−1, 1]; the braced pair is evaluated left to right, so
// a given seed always yields the same signal.
std::vector<cd> randomSignal(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<cd> x(n);
    for (auto& v : x) v = {u(rng), u(rng)};
    return x;
}

TEST(Fft, KnownSignals) {
    // A unit impulse has a flat spectrum; a cosine on bin 3 puts N/2 on bins 3 and N−3.
    const int n = 16;
    std::vector<std::complex<float>> impulse(n), cosine(n);
    impulse[0] = 1.0f;
    for (int j = 0; j < n; ++j) cosine[static_cast<std::size_t>(j)] = static_cast<float>(std::cos(2.0 * std::numbers::pi * 3 * j / n));
    fft(impulse);
    fft(cosine);
    for (int k = 0; k < n; ++k) {
        const auto i = static_cast<std::size_t>(k);
        EXPECT_NEAR(impulse[i].real(), 1.0f, 1e-6f) << "bin " << k;
        EXPECT_NEAR(impulse[i].imag(), 0.0f, 1e-6f) << "bin " << k;
        // With n = 16 a cosine of unit amplitude on bin 3 gives 8 on bins 3 and 13 and zero on
        // every other bin.
        const float expected = (k == 3 || k == n - 3) ? n / 2.0f : 0.0f;
        EXPECT_NEAR(cosine[i].real(), expected, 1e-5f) << "bin " << k;
        EXPECT_NEAR(cosine[i].imag(), 0.0f, 1e-5f) << "bin " << k;
    }
}

TEST(Fft, MatchesTheDefinitionAtEverySize) {
    for (int n = 1; n <= 1024; n *= 2) {
        // The size doubles as the seed, so each size gets a different but repeatable signal.
        const auto x = randomSignal(static_cast<std::size_t>(n), static_cast<unsigned>(n));
        const auto expected = naiveDft(x, -1.0);
        std::vector<std::complex<float>> xf(x.begin(), x.end());
        fft(xf);
        std::vector<cd> xd = x;
        FftPlan<double>(n).forward(xd.data());
        std::vector<cd> back = expected;
        // The inverse is fed the exact spectrum, so its error is measured apart from any forward
        // error.
        FftPlan<double>(n).inverse(back.data());
        std::vector<double> re(x.size()), im(x.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            re[i] = x[i].real();
            im[i] = x[i].imag();
        }
        // One const plan runs both directions on the separate arrays, so forward and inverse must
        // be callable on a const plan.
        const FftPlan<double> plan(n);
        plan.forward(re.data(), im.data());
        for (std::size_t k = 0; k < x.size(); ++k) {
            // The tolerance grows with n, since rounding accumulates over more butterflies: 1e-11
            // · 1024 is about 1e-8 at the largest size.
            ASSERT_LT(std::abs(cd(re[k], im[k]) - expected[k]), 1e-11 * n) << "separate arrays, n = " << n << ", bin " << k;
        }
        plan.inverse(re.data(), im.data());
        for (std::size_t i = 0; i < x.size(); ++i) {
            ASSERT_LT(std::abs(cd(re[i], im[i]) / static_cast<double>(n) - x[i]), 1e-12) << "separate round trip, n = " << n;
        }
        for (std::size_t k = 0; k < x.size(); ++k) {
            // Float gets 1e-5 · n, which is about 0.01 at n = 1024 on bins that can reach
            // magnitudes near n.
            ASSERT_LT(std::abs(cd(xf[k]) - expected[k]), 1e-5 * n) << "float, n = " << n << ", bin " << k;
            ASSERT_LT(std::abs(xd[k] - expected[k]), 1e-11 * n) << "double, n = " << n << ", bin " << k;
            ASSERT_LT(std::abs(back[k] / static_cast<double>(n) - x[k]), 1e-12) << "round trip, n = " << n << ", sample " << k;
        }
    }
}

TEST(Fft, RoundTripThroughTheConjugate) {
    // The inverse of X is conj(fft(conj X)) / N.
    auto x = randomSignal(256, 7);
    std::vector<std::complex<float>> v(x.begin(), x.end());
    fft(v);
    // Conjugating, transforming forward again and conjugating back computes the inverse without an
    // inverse routine, as the next loop checks.
    for (auto& c : v) c = std::conj(c);
    fft(v);
    for (std::size_t i = 0; i < v.size(); ++i) {
        const std::complex<float> back = std::conj(v[i]) / 256.0f;
        ASSERT_NEAR(back.real(), x[i].real(), 1e-5) << i;
        ASSERT_NEAR(back.imag(), x[i].imag(), 1e-5) << i;
    }
}

TEST(Fft, ShortAndInvalidLengths) {
    std::vector<std::complex<float>> empty;
    // An empty vector is accepted and stays empty instead of throwing.
    fft(empty);
    EXPECT_TRUE(empty.empty());
    std::vector<std::complex<float>> one{{0.25f, -2.0f}};
    fft(one);
    EXPECT_EQ(one[0], std::complex<float>(0.25f, -2.0f));
    // 1000 is even but not a power of two; each of these lengths must throw before any sample is
    // written.
    for (std::size_t n : {3u, 6u, 12u, 1000u}) {
        std::vector<std::complex<float>> bad(n, 1.0f);
        EXPECT_THROW(fft(bad), std::invalid_argument) << n;
        EXPECT_EQ(bad[0], std::complex<float>(1.0f)) << "left untouched, n = " << n;
    }
    // RealFft rejects 2 even though it is a power of two, and rejects 24.
    EXPECT_THROW(RealFft<float>(2), std::invalid_argument);
    EXPECT_THROW(RealFft<double>(24), std::invalid_argument);
}

TEST(RealFft, MatchesTheComplexTransformAndRoundTrips) {
    for (int n : {4, 8, 64, 1024, 4096}) {
        std::mt19937 rng(static_cast<unsigned>(n));
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        std::vector<double> x(static_cast<std::size_t>(n));
        for (double& v : x) v = u(rng);
        std::vector<cd> full(x.begin(), x.end());
        FftPlan<double>(n).forward(full.data());

        RealFft<double> real(n);
        // The half spectrum runs from DC to Nyquist; for n = 8 that is 5 bins.
        std::vector<cd> half(static_cast<std::size_t>(n / 2 + 1));
        real.forward(x.data(), half.data());
        for (std::size_t k = 0; k < half.size(); ++k) {
            ASSERT_LT(std::abs(half[k] - full[k]), 1e-11 * n) << "n = " << n << ", bin " << k;
        }
        std::vector<double> back(static_cast<std::size_t>(n));
        real.inverse(half.data(), back.data());
        for (std::size_t i = 0; i < x.size(); ++i) {
            ASSERT_NEAR(back[i] / n, x[i], 1e-12) << "n = " << n << ", sample " << i;
        }

        // The float transform is checked only for its round trip, with a looser 1e-5 tolerance.
        std::vector<float> xf(x.begin(), x.end());
        RealFft<float> realF(n);
        std::vector<std::complex<float>> halfF(half.size());
        realF.forward(xf.data(), halfF.data());
        std::vector<float> backF(xf.size());
        realF.inverse(halfF.data(), backF.data());
        for (std::size_t i = 0; i < x.size(); ++i) {
            ASSERT_NEAR(backF[i] / static_cast<float>(n), xf[i], 1e-5f) << "float, n = " << n << ", sample " << i;
        }
    }
}

} // namespace
} // namespace oxa::dsp
