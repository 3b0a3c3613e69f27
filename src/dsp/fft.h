#pragma once
// Radix-2 decimation-in-time FFT shared by the pitch detector and the spectral
// denoiser. A plan precomputes the bit-reversal swaps and the twiddle factors
// of one size once; transforming never allocates. The butterflies write the
// real and imaginary parts out instead of multiplying std::complex values
// (GCC turns complex multiplication into a library call for the NaN rules).
//
// Forward: X[k] = sum_n x[n]·e^(−i·2π·k·n/N); inverse uses e^(+i…). Neither scales.

#include <complex>
#include <vector>

namespace oxa::dsp {

template <typename Real>
class FftPlan {
public:
    FftPlan() = default;
    // size: a power of two ≥ 1 (or 0 for an empty plan); throws std::invalid_argument otherwise.
    explicit FftPlan(int size);

    int size() const noexcept { return size_; }
    void forward(std::complex<Real>* data) const noexcept { transform(data, false); }
    void inverse(std::complex<Real>* data) const noexcept { transform(data, true); }
    // The same transforms on separate real and imaginary arrays (the layout the
    // compiler can vectorise; the real transforms use it).
    void forward(Real* re, Real* im) const noexcept { transformSplit(re, im, false); }
    void inverse(Real* re, Real* im) const noexcept { transformSplit(re, im, true); }

private:
    void transform(std::complex<Real>* data, bool inverse) const noexcept;
    void transformSplit(Real* re, Real* im, bool inverse) const noexcept;

    int size_ = 0;
    std::vector<int> swaps_;       // index pairs of the bit-reversal permutation
    std::vector<Real> twiddleRe_;  // pass of span d: e^(−i·2π·j/d), j < d/2, passes in order
    std::vector<Real> twiddleIm_;
};

// Transform of N real samples (N a power of two ≥ 4) through one complex
// transform of N/2 points. Owns its work buffer, so one instance serves one
// thread at a time.
template <typename Real>
class RealFft {
public:
    RealFft() = default;
    explicit RealFft(int size);

    int size() const noexcept { return size_; }
    // spectrum: N/2 + 1 bins (0 … N/2) of the forward transform of `input` (N samples).
    void forward(const Real* input, std::complex<Real>* spectrum) noexcept;
    // output: N samples of the unscaled inverse transform of the Hermitian
    // spectrum whose bins 0 … N/2 are given (N × the true inverse).
    void inverse(const std::complex<Real>* spectrum, Real* output) noexcept;

private:
    int size_ = 0;
    FftPlan<Real> half_;
    std::vector<Real> unpackRe_;  // e^(−i·2π·k/N), k < N/2
    std::vector<Real> unpackIm_;
    std::vector<Real> workRe_;
    std::vector<Real> workIm_;
};

extern template class FftPlan<float>;
extern template class FftPlan<double>;
extern template class RealFft<float>;
extern template class RealFft<double>;

// Forward transform in place, no scaling. The length must be a power of two
// (std::invalid_argument otherwise); lengths 0 and 1 stay unchanged.
// Builds a plan per call: loops use an FftPlan instead.
void fft(std::vector<std::complex<float>>& data);

} // namespace oxa::dsp
