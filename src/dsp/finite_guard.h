#pragma once
// The guard every unit of the effects and master chains sits behind: a NaN or
// an infinity in a block is replaced by silence, and the unit that produced it
// is reset, so one bad sample never keeps a filter, envelope or line poisoned
// beyond the block it arrived in. Audio thread; allocates nothing.

#include <bit>
#include <cstdint>

namespace oxa::dsp {

// True when any of the n samples is a NaN or an infinity (all exponent bits set).
inline bool anyNonFinite(const float* x, int n) noexcept {
    std::uint32_t bad = 0;
    for (int i = 0; i < n; ++i) bad |= static_cast<std::uint32_t>((std::bit_cast<std::uint32_t>(x[i]) & 0x7f800000u) == 0x7f800000u);
    return bad != 0;
}

// Replaces every non-finite sample of both channels by 0; true when there was one.
inline bool scrubNonFinite(float* left, float* right, int n) noexcept {
    if (!anyNonFinite(left, n) && !anyNonFinite(right, n)) return false;
    for (int i = 0; i < n; ++i) {
        if ((std::bit_cast<std::uint32_t>(left[i]) & 0x7f800000u) == 0x7f800000u) left[i] = 0.0f;
        if ((std::bit_cast<std::uint32_t>(right[i]) & 0x7f800000u) == 0x7f800000u) right[i] = 0.0f;
    }
    return true;
}

} // namespace oxa::dsp
