#pragma once
// Test-side pitch measurement, independent of the studio's own detector: the
// period is the lag at which the signal best repeats itself, found coarsely
// over one period and then refined over eight periods with a parabola
// through the three best lags, so a steady tone is measured to well under a
// cent.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace oxa::test {

// Normalised squared difference between the signal and itself `lag` later,
// over a fixed span: 0 for a perfect repetition, about 1 for unrelated signals.
inline double repetitionError(const std::vector<float>& x, std::size_t from, std::size_t span, std::size_t lag) {
    double diff = 0.0, energy = 0.0;
    for (std::size_t j = from; j < from + span; ++j) {
        const double a = x[j], b = x[j + lag];
        diff += (a - b) * (a - b);
        energy += a * a + b * b;
    }
    return energy > 0.0 ? diff / energy : 1.0;
}

// Fundamental in Hz of the steady stretch x[from, to), between 70 and 1000 Hz;
// 0 when nothing repeats. The stretch must hold at least nine periods.
inline double measureHz(const std::vector<float>& x, std::size_t from, std::size_t to, int sampleRate) {
    const auto minLag = static_cast<std::size_t>(sampleRate / 1000);
    const auto maxLag = static_cast<std::size_t>(sampleRate / 70);
    if (to <= from || to - from <= 9 * maxLag) return 0.0;
    // Coarse: the first clear dip (a local minimum below 0.2) is the period,
    // not one of its multiples.
    const std::size_t coarseSpan = std::min<std::size_t>(to - from - maxLag - 1, 4096);
    std::size_t period = 0;
    for (std::size_t lag = minLag + 1; lag < maxLag; ++lag) {
        const double e = repetitionError(x, from, coarseSpan, lag);
        if (e < 0.2 && e <= repetitionError(x, from, coarseSpan, lag - 1) &&
            e <= repetitionError(x, from, coarseSpan, lag + 1)) {
            period = lag;
            break;
        }
    }
    if (period == 0) return 0.0;
    // Fine: the best lag near eight periods, refined by a parabola.
    const std::size_t lo = 8 * period - period / 2, hi = 8 * period + period / 2;
    const std::size_t fineSpan = to - from - hi - 2;
    std::size_t best = lo;
    double bestError = 2.0;
    for (std::size_t lag = lo; lag <= hi; ++lag) {
        const double e = repetitionError(x, from, fineSpan, lag);
        if (e < bestError) {
            bestError = e;
            best = lag;
        }
    }
    const double left = repetitionError(x, from, fineSpan, best - 1);
    const double right = repetitionError(x, from, fineSpan, best + 1);
    const double den = left - 2.0 * bestError + right;
    const double shift = den > 1e-15 ? 0.5 * (left - right) / den : 0.0;
    return sampleRate / ((static_cast<double>(best) + shift) / 8.0);
}

inline double midiOfHz(double hz) { return 69.0 + 12.0 * std::log2(hz / 440.0); }
inline double hzOfMidi(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

} // namespace oxa::test
