#pragma once
// True peak after ITU-R BS.1770-4 Annex 2: the largest magnitude of the
// signal oversampled to at least 192 kHz (4× below 96 kHz, 2× below 192 kHz,
// the samples themselves above) by a polyphase windowed-sinc interpolator of
// 16 taps per phase. One phase is the input itself, so the true peak is never
// below the sample peak. The interpolated signal lags the input by 8 frames.

#include <array>

namespace oxa::dsp {

class TruePeakDetector {
public:
    static constexpr int kTapsPerPhase = 16;
    static constexpr int kMaxFactor = 4;

    // Designs the interpolator for sampleRate and resets. No allocation.
    void prepare(double sampleRate) noexcept;
    void reset() noexcept;
    // Audio thread. The largest |interpolated sample| produced while taking
    // x[0 … frames) (0 for none); a non-finite sample counts as 0.
    float process(const float* x, int frames) noexcept;

    int factor() const noexcept { return factor_; }

private:
    int factor_ = 4;
    // phases_[p][k]: tap k of phase p, applied to the input k frames back.
    std::array<std::array<float, kTapsPerPhase>, kMaxFactor> phases_{};
    // The last kTapsPerPhase inputs, written twice so that any window is contiguous.
    std::array<float, 2 * kTapsPerPhase> history_{};
    int writePos_ = 0;
};

} // namespace oxa::dsp
