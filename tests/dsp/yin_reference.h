#pragma once
// The YIN detector written the plain way: the difference function as a direct
// double loop. It is the yardstick for the transform-based detector (tests)
// and its cost is the comparison for the benchmark.

#include <algorithm>
#include <cmath>
#include <vector>

namespace oxa::dsp::test {

struct YinPick {
    int tau = -1;      // chosen lag, −1 when unvoiced
    float hz = 0.0f;
};

// Threshold, fallback and parabola over a cumulative-mean-normalised difference.
inline YinPick pickYinLag(const std::vector<float>& cmnd, int sampleRate, int tauMin, int tauMax) {
    int tau = -1;
    for (int t = tauMin; t < tauMax; ++t) {
        if (cmnd[t] < 0.12f) {
            tau = t;
            while (tau + 1 < tauMax && cmnd[tau + 1] < cmnd[tau]) ++tau;
            break;
        }
    }
    if (tau < 0) {
        float best = 1.0f;
        for (int t = tauMin; t < tauMax; ++t) {
            if (cmnd[t] < best) {
                best = cmnd[t];
                tau = t;
            }
        }
        if (tau < 0 || best > 0.35f) return {};
    }
    const int left = tau - 1 > 0 ? tau - 1 : 1;
    const int right = std::min(tau + 1, tauMax - 1);
    const float den = cmnd[left] - 2.0f * cmnd[tau] + cmnd[right];
    const float shift = std::fabs(den) < 1e-12f ? 0.0f : 0.5f * (cmnd[left] - cmnd[right]) / den;
    const float period = static_cast<float>(tau) + shift;
    if (period <= 1.0f) return {};
    return {tau, static_cast<float>(sampleRate) / period};
}

inline void yinLagRange(int sampleRate, int frames, int& tauMin, int& tauMax) {
    tauMin = std::max(2, sampleRate / 800);
    tauMax = std::min(sampleRate / 70, frames / 2 - 1);
}

// Direct-loop YIN with the silence rule (energy about the mean below 1e-20 is unvoiced).
inline YinPick directYin(const float* x, int count, int windowSize, int sampleRate) {
    const int n = std::min(windowSize, count);
    if (n <= 15) return {};
    int tauMin = 0;
    int tauMax = 0;
    yinLagRange(sampleRate, n, tauMin, tauMax);
    if (tauMax <= tauMin) return {};
    double mean = 0.0;
    for (int j = 0; j < n; ++j) mean += x[j];
    mean /= n;
    double spread = 0.0;
    for (int j = 0; j < n; ++j) spread += (x[j] - mean) * (x[j] - mean);
    if (spread < 1e-20) return {};

    std::vector<float> diff(static_cast<std::size_t>(windowSize / 2), 0.0f);
    std::vector<float> cmnd(diff.size(), 0.0f);
    for (int tau = 1; tau < tauMax; ++tau) {
        double sum = 0.0;
        for (int j = 0; j < n - tau; ++j) {
            const double d = static_cast<double>(x[j]) - x[j + tau];
            sum += d * d;
        }
        diff[tau] = static_cast<float>(sum);
    }
    cmnd[0] = 1.0f;
    double running = 0.0;
    for (int tau = 1; tau < tauMax; ++tau) {
        running += diff[tau];
        cmnd[tau] = static_cast<float>(tau) * diff[tau] / static_cast<float>(std::max(1e-12, running));
    }
    return pickYinLag(cmnd, sampleRate, tauMin, tauMax);
}

} // namespace oxa::dsp::test
