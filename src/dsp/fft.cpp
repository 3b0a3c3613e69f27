/*
 * Radix-2 FFT plans and a real-input transform built on them. The FftPlan constructor stores the
 * bit-reversal swap pairs and one twiddle table per pass. transform and transformSplit apply the
 * swaps, then run butterfly passes of doubling span that read those tables at running offsets, so
 * the table layout and the pass order must agree. RealFft runs an N/2-point FftPlan (half_) and
 * converts its result to and from bins 0 … N/2 with its own twiddles. Its forward and inverse
 * share its work arrays.
 */
#include "dsp/fft.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace oxa::dsp {

namespace {

// n & (n − 1) clears the lowest set bit, so it is zero only for a single bit; 0 and negatives fail
// n > 0.
bool isPowerOfTwo(int n) noexcept { return n > 0 && (n & (n - 1)) == 0; }

} // namespace

template <typename Real>
FftPlan<Real>::FftPlan(int size) : size_(size) {
    // Size 0 leaves every table empty; sizes 0 and 1 make both transforms return at once.
    if (size == 0) return;
    if (!isPowerOfTwo(size)) throw std::invalid_argument("FFT: length is not a power of two");
    // j is kept as the bit reversal of i by a reversed increment: clear j's set bits from the top,
    // then set the first clear one. For size 8 this stores (1, 4) and (3, 6). Keeping only i < j
    // makes each pair swap once.
    for (int i = 1, j = 0; i < size; ++i) {
        int bit = size >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) {
            swaps_.push_back(i);
            swaps_.push_back(j);
        }
    }
    // The passes hold 1 + 2 + … + size/2 = size − 1 twiddles, and the pass of span d starts at
    // offset d/2 − 1.
    twiddleRe_.reserve(static_cast<std::size_t>(size));
    twiddleIm_.reserve(static_cast<std::size_t>(size));
    for (int span = 2; span <= size; span <<= 1) {
        for (int j = 0; j < span / 2; ++j) {
            const double angle = -2.0 * std::numbers::pi * j / span;
            twiddleRe_.push_back(static_cast<Real>(std::cos(angle)));
            twiddleIm_.push_back(static_cast<Real>(std::sin(angle)));
        }
    }
}

template <typename Real>
void FftPlan<Real>::transform(std::complex<Real>* data, bool inverse) const noexcept {
    if (size_ <= 1) return;
    for (std::size_t i = 0; i < swaps_.size(); i += 2) std::swap(data[swaps_[i]], data[swaps_[i + 1]]);
    // std::complex<Real> is laid out as two Reals (real, imaginary).
    Real* p = reinterpret_cast<Real*>(data);
    // A negated imaginary part turns e^(−i…) into e^(+i…) for the inverse.
    const Real sign = inverse ? Real(-1) : Real(1);
    // Span 2: the only twiddle is 1.
    for (int a = 0; a < size_; a += 2) {
        const Real br = p[2 * a + 2];
        const Real bi = p[2 * a + 3];
        p[2 * a + 2] = p[2 * a] - br;
        p[2 * a + 3] = p[2 * a + 1] - bi;
        p[2 * a] += br;
        p[2 * a + 1] += bi;
    }
    std::size_t offset = 1;
    for (int span = 4; span <= size_; span <<= 1) {
        const int half = span / 2;
        const Real* wr = twiddleRe_.data() + offset;
        const Real* wi = twiddleIm_.data() + offset;
        offset += static_cast<std::size_t>(half);
        // In each group, x is the first half and y the second half; t = w·y, and the halves become
        // x + t and x − t.
        for (int start = 0; start < size_; start += span) {
            Real* x = p + 2 * start;
            Real* y = x + 2 * half;
            for (int j = 0; j < half; ++j) {
                const Real cr = wr[j];
                const Real ci = sign * wi[j];
                const Real br = y[2 * j];
                const Real bi = y[2 * j + 1];
                const Real tr = br * cr - bi * ci;
                const Real ti = br * ci + bi * cr;
                const Real ar = x[2 * j];
                const Real ai = x[2 * j + 1];
                y[2 * j] = ar - tr;
                y[2 * j + 1] = ai - ti;
                x[2 * j] = ar + tr;
                x[2 * j + 1] = ai + ti;
            }
        }
    }
}

template <typename Real>
void FftPlan<Real>::transformSplit(Real* re, Real* im, bool inverse) const noexcept {
    if (size_ <= 1) return;
    for (std::size_t i = 0; i < swaps_.size(); i += 2) {
        std::swap(re[swaps_[i]], re[swaps_[i + 1]]);
        std::swap(im[swaps_[i]], im[swaps_[i + 1]]);
    }
    // Two points give no group of four for the combined first stage, so the single butterfly is
    // done here.
    if (size_ == 2) {
        const Real br = re[1], bi = im[1];
        re[1] = re[0] - br;
        im[1] = im[0] - bi;
        re[0] += br;
        im[0] += bi;
        return;
    }
    // Spans 2 and 4 together: their twiddles are 1 and ∓i.
    const Real rot = inverse ? Real(-1) : Real(1);
    // a0 and a1 are the span-2 sum and difference of points a and a + 1, and a2 and a3 those of a
    // + 2 and a + 3. The span-4 pass pairs a0 with a2 (twiddle 1) and a1 with a3.
    for (int a = 0; a < size_; a += 4) {
        const Real a0r = re[a] + re[a + 1], a0i = im[a] + im[a + 1];
        const Real a1r = re[a] - re[a + 1], a1i = im[a] - im[a + 1];
        const Real a2r = re[a + 2] + re[a + 3], a2i = im[a + 2] + im[a + 3];
        const Real a3r = re[a + 2] - re[a + 3], a3i = im[a + 2] - im[a + 3];
        // t = e^(∓iπ/2)·a3
        const Real tr = rot * a3i, ti = -rot * a3r;
        re[a] = a0r + a2r;
        im[a] = a0i + a2i;
        re[a + 2] = a0r - a2r;
        im[a + 2] = a0i - a2i;
        re[a + 1] = a1r + tr;
        im[a + 1] = a1i + ti;
        re[a + 3] = a1r - tr;
        im[a + 3] = a1i - ti;
    }
    const Real sign = inverse ? Real(-1) : Real(1);
    std::size_t offset = 3; // the twiddles of spans 2 and 4
    int span = 8;
    // Two passes at once (spans d and 2d): each element is loaded and stored
    // once per pair of passes.
    for (; span * 2 <= size_; span *= 4) {
        // A group of 2d elements splits into quarters r0 … r3 of d/2 each. Span d pairs r0 with r1
        // and r2 with r3, both with w1[j]. Span 2d pairs r0 with r2 using w2[j] and r1 with r3
        // using w2[j + half].
        const int half = span / 2;
        const Real* __restrict w1r = twiddleRe_.data() + offset;
        const Real* __restrict w1i = twiddleIm_.data() + offset;
        const Real* __restrict w2r = w1r + half;
        const Real* __restrict w2i = w1i + half;
        // Skips the d/2 span-d and d span-2d twiddles to reach the table of span 4d.
        offset += static_cast<std::size_t>(half + span);
        for (int start = 0; start < size_; start += 2 * span) {
            Real* __restrict r0 = re + start;
            Real* __restrict i0 = im + start;
            Real* __restrict r1 = r0 + half;
            Real* __restrict i1 = i0 + half;
            Real* __restrict r2 = r0 + span;
            Real* __restrict i2 = i0 + span;
            Real* __restrict r3 = r2 + half;
            Real* __restrict i3 = i2 + half;
            for (int j = 0; j < half; ++j) {
                const Real c1r = w1r[j], c1i = sign * w1i[j];
                const Real t1r = r1[j] * c1r - i1[j] * c1i, t1i = r1[j] * c1i + i1[j] * c1r;
                const Real t3r = r3[j] * c1r - i3[j] * c1i, t3i = r3[j] * c1i + i3[j] * c1r;
                const Real a0r = r0[j] + t1r, a0i = i0[j] + t1i;
                const Real a1r = r0[j] - t1r, a1i = i0[j] - t1i;
                const Real a2r = r2[j] + t3r, a2i = i2[j] + t3i;
                const Real a3r = r2[j] - t3r, a3i = i2[j] - t3i;
                const Real c2r = w2r[j], c2i = sign * w2i[j];
                const Real c3r = w2r[j + half], c3i = sign * w2i[j + half];
                const Real vr = a2r * c2r - a2i * c2i, vi = a2r * c2i + a2i * c2r;
                const Real qr = a3r * c3r - a3i * c3i, qi = a3r * c3i + a3i * c3r;
                r0[j] = a0r + vr;
                i0[j] = a0i + vi;
                r2[j] = a0r - vr;
                i2[j] = a0i - vi;
                r1[j] = a1r + qr;
                i1[j] = a1i + qi;
                r3[j] = a1r - qr;
                i3[j] = a1i - qi;
            }
        }
    }
    // Here span·2 exceeds size, so span equals size when one pass is left. Size 8 runs only this
    // pass, size 16 does not run it, and size 32 runs it after the span-8/16 pair.
    if (span <= size_) {
        const int half = span / 2;
        const Real* __restrict wr = twiddleRe_.data() + offset;
        const Real* __restrict wi = twiddleIm_.data() + offset;
        Real* __restrict xr = re;
        Real* __restrict xi = im;
        Real* __restrict yr = re + half;
        Real* __restrict yi = im + half;
        for (int j = 0; j < half; ++j) {
            const Real cr = wr[j];
            const Real ci = sign * wi[j];
            const Real tr = yr[j] * cr - yi[j] * ci;
            const Real ti = yr[j] * ci + yi[j] * cr;
            const Real ar = xr[j];
            const Real ai = xi[j];
            yr[j] = ar - tr;
            yi[j] = ai - ti;
            xr[j] = ar + tr;
            xi[j] = ai + ti;
        }
    }
}

template <typename Real>
RealFft<Real>::RealFft(int size) : size_(size), half_(size / 2) {
    if (size < 4 || !isPowerOfTwo(size)) throw std::invalid_argument("FFT: real length is not a power of two of at least 4");
    const int half = size / 2;
    unpackRe_.resize(static_cast<std::size_t>(half));
    unpackIm_.resize(static_cast<std::size_t>(half));
    for (int k = 0; k < half; ++k) {
        const double angle = -2.0 * std::numbers::pi * k / size;
        unpackRe_[static_cast<std::size_t>(k)] = static_cast<Real>(std::cos(angle));
        unpackIm_[static_cast<std::size_t>(k)] = static_cast<Real>(std::sin(angle));
    }
    workRe_.resize(static_cast<std::size_t>(half));
    workIm_.resize(static_cast<std::size_t>(half));
}

// The even samples go into the real parts and the odd ones into the imaginary
// parts of a half-length transform Z; then E[k] = (Z[k] + conj Z[H−k]) / 2 and
// O[k] = (Z[k] − conj Z[H−k]) / 2i are the spectra of the two halves, and
// X[k] = E[k] + W^k·O[k], X[H−k] = conj(E[k] − W^k·O[k]).
template <typename Real>
void RealFft<Real>::forward(const Real* input, std::complex<Real>* spectrum) noexcept {
    const int half = size_ / 2;
    Real* zr = workRe_.data();
    Real* zi = workIm_.data();
    for (int i = 0; i < half; ++i) {
        zr[i] = input[2 * i];
        zi[i] = input[2 * i + 1];
    }
    half_.forward(zr, zi);
    Real* s = reinterpret_cast<Real*>(spectrum);
    // E[0] = Re Z[0] and O[0] = Im Z[0]; bins 0 and N/2 are E[0] ± O[0], both real for real input.
    s[0] = zr[0] + zi[0];
    s[1] = 0;
    s[2 * half] = zr[0] - zi[0];
    s[2 * half + 1] = 0;
    // Each k fills bins k and H − k. For N = 8 (H = 4), k = 1 fills bins 1 and 3. k = 2 fills bin
    // 2, where m equals k and the later writes stay.
    for (int k = 1; k <= half / 2; ++k) {
        const int m = half - k;
        const Real zkr = zr[k], zki = zi[k];
        const Real zmr = zr[m], zmi = zi[m];
        // Dividing Z[k] − conj Z[m] by 2i multiplies it by −i/2, which gives orr and oi.
        const Real er = Real(0.5) * (zkr + zmr);
        const Real ei = Real(0.5) * (zki - zmi);
        const Real orr = Real(0.5) * (zki + zmi);
        const Real oi = Real(-0.5) * (zkr - zmr);
        const Real c = unpackRe_[static_cast<std::size_t>(k)];
        const Real sn = unpackIm_[static_cast<std::size_t>(k)];
        const Real tr = c * orr - sn * oi;
        const Real ti = c * oi + sn * orr;
        s[2 * k] = er + tr;
        s[2 * k + 1] = ei + ti;
        s[2 * m] = er - tr;
        s[2 * m + 1] = -(ei - ti);
    }
}

// Even outputs come from X[k] + X[k+H], odd ones from (X[k] − X[k+H])·e^(+i2πk/N);
// packed as real and imaginary parts they need one half-length inverse.
template <typename Real>
void RealFft<Real>::inverse(const std::complex<Real>* spectrum, Real* output) noexcept {
    const int half = size_ / 2;
    const Real* s = reinterpret_cast<const Real*>(spectrum);
    Real* zr = workRe_.data();
    Real* zi = workIm_.data();
    // At k = 0, m is H, so the N/2 bin is read and spectrum must hold all N/2 + 1 bins.
    for (int k = 0; k < half; ++k) {
        const int m = half - k; // X[k+H] = conj X[H−k]
        const Real ar = s[2 * k], ai = s[2 * k + 1];
        // conj X[H − k] stands for X[k + H], so S and D give the even and odd outputs.
        const Real br = s[2 * m], bi = -s[2 * m + 1];
        const Real sr = ar + br, si = ai + bi;
        const Real dr = ar - br, di = ai - bi;
        const Real c = unpackRe_[static_cast<std::size_t>(k)];
        const Real sn = unpackIm_[static_cast<std::size_t>(k)];
        // T = D·conj(W^k); Y = S + i·T
        const Real tr = dr * c + di * sn;
        const Real ti = di * c - dr * sn;
        zr[k] = sr - ti;
        zi[k] = si + tr;
    }
    // half_.inverse does not scale; interleaving its real and imaginary parts gives the even and
    // odd samples.
    half_.inverse(zr, zi);
    for (int i = 0; i < half; ++i) {
        output[2 * i] = zr[i];
        output[2 * i + 1] = zi[i];
    }
}

// The templates are defined only here; these instantiations supply what the header's extern
// declarations refer to.
template class FftPlan<float>;
template class FftPlan<double>;
template class RealFft<float>;
template class RealFft<double>;

void fft(std::vector<std::complex<float>>& data) {
    if (data.size() <= 1) return;
    // Lengths above 2^30 would not fit the int cast; other non-powers of two are rejected by the
    // FftPlan constructor.
    if (data.size() > static_cast<std::size_t>(1 << 30)) throw std::invalid_argument("FFT: length is not a power of two");
    const FftPlan<float> plan(static_cast<int>(data.size()));
    plan.forward(data.data());
}

} // namespace oxa::dsp
