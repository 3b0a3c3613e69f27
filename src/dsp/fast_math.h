#pragma once
// Cheaper forms of the library functions that sample loops used to call, four
// lanes at a time, and the stereo Biquad step. Each form stays far inside
// 1e-6 of full scale of the library result where the units use it (tests
// measure every one against the library function over its whole range):
//   expApprox    e^x: range reduction by ln 2 and a degree-7 polynomial,
//                about 2e-7 relative.
//   tanhApprox   (e^2x − 1)/(e^2x + 1) with expApprox, within 1.4e-7 of tanh.
//   levelDb      20·log10 x for normal x > 0: exponent split and an atanh
//                series, within 2e-6 dB plus two float steps of the value
//                (6e-6 dB at ±60 dB).
//   gainOfDb     10^(0.05·dB): expApprox of the same single-precision
//                product 0.05·dB that the library form took, within 3e-7
//                relative for gains down to −120 dB.
// The scalar versions are lane 0 of the same code, so a scalar caller and a
// vector loop give identical values.

#include <limits>

#include "dsp/biquad.h"
#include "dsp/simd.h"

namespace oxa::dsp {

inline Vec4 expApprox(Vec4 x) noexcept {
    constexpr float kLog2e = 1.44269504f;
    constexpr float kLn2Hi = 0.693359375f;  // few bits: n·kLn2Hi is exact
    constexpr float kLn2Lo = -2.12194440e-4f;
    // Keeps 2^n a normal float; a NaN x stays NaN.
    const Vec4 t = minOf(Vec4::splat(126.0f), maxOf(Vec4::splat(-126.0f), x * Vec4::splat(kLog2e)));
    const Int4 n = roundToInt(t);
    const Vec4 nf = toFloat(n);
    const Vec4 r = x - nf * Vec4::splat(kLn2Hi) - nf * Vec4::splat(kLn2Lo);
    Vec4 p = Vec4::splat(1.0f / 5040.0f);
    p = p * r + Vec4::splat(1.0f / 720.0f);
    p = p * r + Vec4::splat(1.0f / 120.0f);
    p = p * r + Vec4::splat(1.0f / 24.0f);
    p = p * r + Vec4::splat(1.0f / 6.0f);
    p = p * r + Vec4::splat(0.5f);
    p = p * r + Vec4::splat(1.0f);
    p = p * r + Vec4::splat(1.0f);
    return p * exp2Int(n);
}

inline Vec4 tanhApprox(Vec4 x) noexcept {
    // Beyond ±9 tanh is 1 in float; the clamp keeps a NaN x as NaN.
    const Vec4 c = minOf(Vec4::splat(9.0f), maxOf(Vec4::splat(-9.0f), x));
    const Vec4 e = expApprox(c + c);
    const Vec4 one = Vec4::splat(1.0f);
    return (e - one) / (e + one);
}

// x must be positive and normal, or infinity, or NaN.
inline Vec4 levelDb(Vec4 x) noexcept {
    constexpr float kLn2Hi = 0.693359375f;
    constexpr float kLn2Lo = -2.12194440e-4f;
    constexpr float kDbPerNeper = 8.68588963806503655f; // 20 / ln 10
    Vec4 e;
    Vec4 m = splitExponent(x, e); // 1 ≤ m < 2
    const Mask4 high = Vec4::splat(1.41421356f) < m;
    m = select(high, m * Vec4::splat(0.5f), m); // √½ ≤ m < √2
    e = select(high, e + Vec4::splat(1.0f), e);
    const Vec4 s = (m - Vec4::splat(1.0f)) / (m + Vec4::splat(1.0f));
    const Vec4 s2 = s * s;
    Vec4 q = Vec4::splat(1.0f / 9.0f);
    q = q * s2 + Vec4::splat(1.0f / 7.0f);
    q = q * s2 + Vec4::splat(1.0f / 5.0f);
    q = q * s2 + Vec4::splat(1.0f / 3.0f);
    q = q * s2 + Vec4::splat(1.0f);
    const Vec4 lnM = (s + s) * q;
    const Vec4 ln = e * Vec4::splat(kLn2Hi) + (e * Vec4::splat(kLn2Lo) + lnM);
    // Infinity gives infinity and NaN gives NaN, as from the library.
    const Mask4 finite = abs(x) < Vec4::splat(std::numeric_limits<float>::infinity());
    return select(finite, ln * Vec4::splat(kDbPerNeper), x);
}

inline Vec4 gainOfDb(Vec4 db) noexcept {
    constexpr float kLn10 = 2.30258509f;
    return expApprox(Vec4::splat(0.05f) * db * Vec4::splat(kLn10));
}

inline float tanhApprox(float x) noexcept { return tanhApprox(Vec4::splat(x)).lane0(); }
inline float levelDb(float x) noexcept { return levelDb(Vec4::splat(x)).lane0(); }
inline float gainOfDb(float db) noexcept { return gainOfDb(Vec4::splat(db)).lane0(); }

// A left and a right Biquad run as one: lanes 0 and 1 of every register, the
// same arithmetic in the same order as Biquad::process. Load at the start of
// a block, store the states back at its end.
struct StereoBiquad {
    Vec4 b0, b1, b2, a1, a2, z1, z2;

    StereoBiquad(const Biquad& l, const Biquad& r) noexcept
        : b0(Vec4::pair(l.b0, r.b0)), b1(Vec4::pair(l.b1, r.b1)), b2(Vec4::pair(l.b2, r.b2)),
          a1(Vec4::pair(l.a1, r.a1)), a2(Vec4::pair(l.a2, r.a2)), z1(Vec4::pair(l.z1, r.z1)),
          z2(Vec4::pair(l.z2, r.z2)) {}

    Vec4 process(Vec4 x) noexcept {
        const Vec4 y = b0 * x + z1;
        z1 = flushTinyPair(b1 * x - a1 * y + z2);
        z2 = flushTinyPair(b2 * x - a2 * y);
        return y;
    }
    void storeStates(Biquad& l, Biquad& r) const noexcept {
        l.z1 = z1.lane0();
        r.z1 = z1.lane1();
        l.z2 = z2.lane0();
        r.z2 = z2.lane1();
    }
};

// One step of an envelope follower: the attack coefficient while the level
// is above the envelope, else the release one; flushed. Both candidates are
// formed and one is picked by a mask, not a branch (audio crosses its
// envelope too irregularly for a branch to be predicted), so only the
// selection waits for the comparison; the value is exactly that of
// (1 − k)·level + k·envelope with the chosen k.
struct EnvelopeCoeffs {
    Vec4 attack, release;
    Vec4 attackRest, releaseRest; // 1 − attack, 1 − release

    EnvelopeCoeffs(float attackCoeff, float releaseCoeff) noexcept
        : attack(Vec4::splat(attackCoeff)), release(Vec4::splat(releaseCoeff)),
          attackRest(Vec4::splat(1.0f - attackCoeff)), releaseRest(Vec4::splat(1.0f - releaseCoeff)) {}

    float follow(float level, float envelope) const noexcept {
        const Vec4 l = Vec4::splat(level);
        const Vec4 e = Vec4::splat(envelope);
        const Vec4 rising = attackRest * l + attack * e;
        const Vec4 falling = releaseRest * l + release * e;
        return flushTinyRarely(select(l > e, rising, falling).lane0());
    }
};

// Two stereo sections in one register: lanes (left, right) of section a and
// (left, right) of section b; the same arithmetic as Biquad::process. Without
// a section b (b passes its input through) only the lanes of a are flushed.
template <bool kTwoSections>
struct SectionPair {
    Vec4 b0, b1, b2, a1, a2, z1, z2;

    SectionPair(const Biquad& la, const Biquad& ra, const Biquad& lb, const Biquad& rb) noexcept
        : b0(Vec4::of(la.b0, ra.b0, lb.b0, rb.b0)), b1(Vec4::of(la.b1, ra.b1, lb.b1, rb.b1)),
          b2(Vec4::of(la.b2, ra.b2, lb.b2, rb.b2)), a1(Vec4::of(la.a1, ra.a1, lb.a1, rb.a1)),
          a2(Vec4::of(la.a2, ra.a2, lb.a2, rb.a2)), z1(Vec4::of(la.z1, ra.z1, lb.z1, rb.z1)),
          z2(Vec4::of(la.z2, ra.z2, lb.z2, rb.z2)) {}

    Vec4 process(Vec4 x) noexcept {
        const Vec4 y = b0 * x + z1;
        if constexpr (kTwoSections) {
            z1 = flushTinyRarely(b1 * x - a1 * y + z2);
            z2 = flushTinyRarely(b2 * x - a2 * y);
        } else {
            z1 = flushTinyPair(b1 * x - a1 * y + z2);
            z2 = flushTinyPair(b2 * x - a2 * y);
        }
        return y;
    }
    // Only the lanes in `active` take the step; the others keep their state.
    Vec4 process(Vec4 x, Mask4 active) noexcept {
        const Vec4 y = b0 * x + z1;
        z1 = select(active, flushTiny4(b1 * x - a1 * y + z2), z1);
        z2 = select(active, flushTiny4(b2 * x - a2 * y), z2);
        return y;
    }
    void storeStates(Biquad& la, Biquad& ra, Biquad& lb, Biquad& rb) const noexcept {
        alignas(16) float s1[4], s2[4];
        z1.store(s1);
        z2.store(s2);
        la.z1 = s1[0], ra.z1 = s1[1], lb.z1 = s1[2], rb.z1 = s1[3];
        la.z2 = s2[0], ra.z2 = s2[1], lb.z2 = s2[2], rb.z2 = s2[3];
    }
};


} // namespace oxa::dsp
