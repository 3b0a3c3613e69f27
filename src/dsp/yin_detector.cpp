#include "dsp/yin_detector.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace oxa::dsp {

namespace {

// A window whose energy about its own mean is below this is unvoiced: digital
// silence and constant windows (a faded file's −1 LSB tail) have no pitch,
// while a single 32-bit PCM step alone already lies above it.
constexpr double kSilentEnergy = 1e-20;

constexpr float kThreshold = 0.12f;
constexpr float kFallbackCeiling = 0.35f;

} // namespace

void YinDetector::prepare(int rate, int size) {
    sampleRate = rate;
    windowSize = std::max(0, size);
    const auto half = static_cast<std::size_t>(windowSize / 2);
    diff.assign(half, 0.0f);
    cmnd.assign(half, 0.0f);
    const int transformSize = static_cast<int>(std::bit_ceil(static_cast<unsigned>(std::max(4, windowSize))));
    halves_ = FftPlan<double>(transformSize);
    inverse_ = RealFft<double>(transformSize);
    re_.assign(static_cast<std::size_t>(transformSize), 0.0);
    im_.assign(static_cast<std::size_t>(transformSize), 0.0);
    spectrum_.assign(static_cast<std::size_t>(transformSize / 2 + 1), {});
    correlation_.assign(static_cast<std::size_t>(transformSize), 0.0);
    energyPrefix_.assign(static_cast<std::size_t>(windowSize) + 1, 0.0);
}

// diff[τ] = Σ_{j<N−τ} (x[j] − x[j+τ])² = E(0, N−τ) + E(τ, N) − 2·r(τ), with the
// energies from prefix sums and the autocorrelation r from transforms.
//
// The window (N ≤ M samples, M the transform size) is split into halves a and
// b of M/2 samples, each zero-padded to M. For the lags needed (τ < M/2)
//   r(τ) = r_a(τ) + r_b(τ) + Σ_j a[j]·b[j + τ − M/2],
// whose spectrum is |A|² + |B|² + (−1)^k·conj(A)·B. One complex transform of
// a + i·b gives A and B; the sum is real and even, so one half-size inverse
// gives r. This costs an M-point and an M/2-point transform instead of two
// M-point ones over a 2M-point padding.
void YinDetector::differenceFunction(const float* samples, int frames, int tauMax) {
    const auto n = static_cast<std::size_t>(frames);
    const auto size = static_cast<std::size_t>(halves_.size());
    const std::size_t half = size / 2;
    std::fill(re_.begin(), re_.end(), 0.0);
    std::fill(im_.begin(), im_.end(), 0.0);
    double running = 0.0;
    energyPrefix_[0] = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
        const double x = samples[j];
        if (j < half) re_[j] = x;
        else im_[j - half] = x;
        running += x * x;
        energyPrefix_[j + 1] = running;
    }

    halves_.forward(re_.data(), im_.data());
    for (std::size_t k = 0; k <= half; ++k) {
        const std::size_t m = (size - k) & (size - 1);
        const double zr = re_[k], zi = im_[k];
        const double wr = re_[m], wi = im_[m];
        // A = (Z[k] + conj Z[−k]) / 2, B = (Z[k] − conj Z[−k]) / 2i
        const double ar = 0.5 * (zr + wr), ai = 0.5 * (zi - wi);
        const double br = 0.5 * (zi + wi), bi = -0.5 * (zr - wr);
        // conj(A)·B
        double cr = ar * br + ai * bi;
        double ci = ar * bi - ai * br;
        if (k & 1) {
            cr = -cr;
            ci = -ci;
        }
        spectrum_[k] = {ar * ar + ai * ai + br * br + bi * bi + cr, ci};
    }
    inverse_.inverse(spectrum_.data(), correlation_.data()); // size × r(τ)

    const double scale = 1.0 / static_cast<double>(size);
    const double total = energyPrefix_[n];
    for (int tau = 1; tau < tauMax; ++tau) {
        const auto t = static_cast<std::size_t>(tau);
        const double d = energyPrefix_[n - t] + (total - energyPrefix_[t]) - 2.0 * scale * correlation_[t];
        diff[t] = static_cast<float>(std::max(0.0, d)); // rounding must not make a sum of squares negative
    }
}

float YinDetector::detectHz(const float* samples, int count) {
    const int frames = std::min(windowSize, count);
    if (frames <= 15 || samples == nullptr) return 0.0f;
    const int tauMin = std::max(2, sampleRate / 800);
    const int tauMax = std::min(sampleRate / 70, frames / 2 - 1);
    if (tauMax <= tauMin) return 0.0f;

    double sum = 0.0;
    for (int j = 0; j < frames; ++j) sum += samples[j];
    const double mean = sum / frames;
    double spread = 0.0;
    for (int j = 0; j < frames; ++j) {
        const double d = samples[j] - mean;
        spread += d * d;
    }
    if (spread < kSilentEnergy) return 0.0f;

    differenceFunction(samples, frames, tauMax);

    cmnd[0] = 1.0f;
    double running = 0.0;
    for (int tau = 1; tau < tauMax; ++tau) {
        const auto t = static_cast<std::size_t>(tau);
        running += diff[t];
        cmnd[t] = static_cast<float>(tau) * diff[t] / static_cast<float>(std::max(1e-12, running));
    }

    int tau = -1;
    for (int t = tauMin; t < tauMax; ++t) {
        if (cmnd[static_cast<std::size_t>(t)] < kThreshold) {
            tau = t;
            while (tau + 1 < tauMax && cmnd[static_cast<std::size_t>(tau) + 1] < cmnd[static_cast<std::size_t>(tau)]) ++tau;
            break;
        }
    }
    if (tau < 0) {
        float best = 1.0f;
        for (int t = tauMin; t < tauMax; ++t) {
            if (cmnd[static_cast<std::size_t>(t)] < best) {
                best = cmnd[static_cast<std::size_t>(t)];
                tau = t;
            }
        }
        if (tau < 0 || best > kFallbackCeiling) return 0.0f;
    }

    const int left = tau - 1 > 0 ? tau - 1 : 1;
    const int right = std::min(tau + 1, tauMax - 1);
    const float cl = cmnd[static_cast<std::size_t>(left)];
    const float cc = cmnd[static_cast<std::size_t>(tau)];
    const float cr = cmnd[static_cast<std::size_t>(right)];
    const float den = cl - 2.0f * cc + cr;
    const float shift = std::fabs(den) < 1e-12f ? 0.0f : 0.5f * (cl - cr) / den;
    const float period = static_cast<float>(tau) + shift;
    if (period <= 1.0f) return 0.0f;
    return static_cast<float>(sampleRate) / period;
}

} // namespace oxa::dsp
