#pragma once
// Four floats processed at once: the left and right channel of a frame side by
// side (lanes 0 and 1; lanes 2 and 3 carry zeros), or four frames or four
// filters of one channel. Every operation is the same IEEE single-precision
// operation as its scalar form, lane by lane, so code that keeps the scalar
// order of operations gives bit-identical results. SSE2 (always present on
// x86-64); elsewhere a plain four-float fallback with the same behaviour.
//
// The exponential, logarithm and tanh forms built on it are in fast_math.h.

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define OXA_SIMD_SSE2 1
#include <emmintrin.h>
#endif

namespace oxa::dsp {

#if OXA_SIMD_SSE2

struct Vec4 {
    __m128 v;

    static Vec4 zero() noexcept { return {_mm_setzero_ps()}; }
    static Vec4 splat(float x) noexcept { return {_mm_set1_ps(x)}; }
    static Vec4 of(float a, float b, float c, float d) noexcept { return {_mm_setr_ps(a, b, c, d)}; }
    // Lanes (l, r, 0, 0).
    static Vec4 pair(float l, float r) noexcept { return {_mm_unpacklo_ps(_mm_set_ss(l), _mm_set_ss(r))}; }
    static Vec4 load(const float* p) noexcept { return {_mm_loadu_ps(p)}; }
    void store(float* p) const noexcept { _mm_storeu_ps(p, v); }
    float lane0() const noexcept { return _mm_cvtss_f32(v); }
    float lane1() const noexcept { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1))); }
    void storePair(float* l, float* r) const noexcept {
        _mm_store_ss(l, v);
        _mm_store_ss(r, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
    }

    // (a0, a1, b0, b1) and (a2, a3, b0, b1).
    static Vec4 lowsOf(Vec4 a, Vec4 b) noexcept { return {_mm_movelh_ps(a.v, b.v)}; }
    static Vec4 highLowOf(Vec4 a, Vec4 b) noexcept { return {_mm_shuffle_ps(a.v, b.v, _MM_SHUFFLE(1, 0, 3, 2))}; }

    friend Vec4 operator+(Vec4 a, Vec4 b) noexcept { return {_mm_add_ps(a.v, b.v)}; }
    friend Vec4 operator-(Vec4 a, Vec4 b) noexcept { return {_mm_sub_ps(a.v, b.v)}; }
    friend Vec4 operator*(Vec4 a, Vec4 b) noexcept { return {_mm_mul_ps(a.v, b.v)}; }
    friend Vec4 operator/(Vec4 a, Vec4 b) noexcept { return {_mm_div_ps(a.v, b.v)}; }
};

inline Vec4 abs(Vec4 a) noexcept { return {_mm_and_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)))}; }
// Rows become columns: afterwards a holds the old lanes 0 of a, b, c, d, etc.
inline void transpose(Vec4& a, Vec4& b, Vec4& c, Vec4& d) noexcept { _MM_TRANSPOSE4_PS(a.v, b.v, c.v, d.v); }
// Lane-wise a > b ? a : b and a < b ? a : b: where either is NaN the result
// is b, so maxOf(limit, x) and minOf(limit, x) keep a NaN x.
inline Vec4 maxOf(Vec4 a, Vec4 b) noexcept { return {_mm_max_ps(a.v, b.v)}; }
inline Vec4 minOf(Vec4 a, Vec4 b) noexcept { return {_mm_min_ps(a.v, b.v)}; }
// Lane-wise cond ? yes : no, where cond comes from a comparison below.
struct Mask4 {
    __m128 m;
};
inline Mask4 operator<(Vec4 a, Vec4 b) noexcept { return {_mm_cmplt_ps(a.v, b.v)}; }
inline Mask4 operator>(Vec4 a, Vec4 b) noexcept { return {_mm_cmpgt_ps(a.v, b.v)}; }
inline Mask4 operator&&(Mask4 a, Mask4 b) noexcept { return {_mm_and_ps(a.m, b.m)}; }
inline Mask4 operator!(Mask4 a) noexcept { return {_mm_xor_ps(a.m, _mm_castsi128_ps(_mm_set1_epi32(-1)))}; }
inline Vec4 select(Mask4 cond, Vec4 yes, Vec4 no) noexcept {
    return {_mm_or_ps(_mm_and_ps(cond.m, yes.v), _mm_andnot_ps(cond.m, no.v))};
}
inline bool anyOf(Mask4 m) noexcept { return _mm_movemask_ps(m.m) != 0; }
inline bool anyOfFirstTwo(Mask4 m) noexcept { return (_mm_movemask_ps(m.m) & 3) != 0; }

// Nearest integer (ties to even) as an integer vector, and 2^n for integer
// n in −126 … 127, built from the exponent bits.
struct Int4 {
    __m128i v;
};
inline Int4 roundToInt(Vec4 a) noexcept { return {_mm_cvtps_epi32(a.v)}; }
inline Vec4 toFloat(Int4 n) noexcept { return {_mm_cvtepi32_ps(n.v)}; }
inline Vec4 exp2Int(Int4 n) noexcept {
    return {_mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(n.v, _mm_set1_epi32(127)), 23))};
}
// Splits positive normal x into 2^e · m with m in [1, 2): returns m, sets e.
inline Vec4 splitExponent(Vec4 x, Vec4& e) noexcept {
    const __m128i bits = _mm_castps_si128(x.v);
    const __m128i exponent = _mm_sub_epi32(_mm_srli_epi32(bits, 23), _mm_set1_epi32(127));
    e = {_mm_cvtepi32_ps(exponent)};
    const __m128i mantissa = _mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007fffff)), _mm_set1_epi32(0x3f800000));
    return {_mm_castsi128_ps(mantissa)};
}

#else // plain fallback with the same lane-wise behaviour

}  // namespace oxa::dsp
#include <climits>
#include <cmath>
#include <utility>
namespace oxa::dsp {

struct Vec4 {
    float v[4];

    static Vec4 zero() noexcept { return {{0.0f, 0.0f, 0.0f, 0.0f}}; }
    static Vec4 splat(float x) noexcept { return {{x, x, x, x}}; }
    static Vec4 of(float a, float b, float c, float d) noexcept { return {{a, b, c, d}}; }
    static Vec4 pair(float l, float r) noexcept { return {{l, r, 0.0f, 0.0f}}; }
    static Vec4 load(const float* p) noexcept { return {{p[0], p[1], p[2], p[3]}}; }
    void store(float* p) const noexcept { std::memcpy(p, v, sizeof v); }
    float lane0() const noexcept { return v[0]; }
    float lane1() const noexcept { return v[1]; }
    void storePair(float* l, float* r) const noexcept {
        *l = v[0];
        *r = v[1];
    }
    static Vec4 lowsOf(Vec4 a, Vec4 b) noexcept { return {{a.v[0], a.v[1], b.v[0], b.v[1]}}; }
    static Vec4 highLowOf(Vec4 a, Vec4 b) noexcept { return {{a.v[2], a.v[3], b.v[0], b.v[1]}}; }
    template <typename F>
    static Vec4 map(Vec4 a, Vec4 b, F f) noexcept {
        return {{f(a.v[0], b.v[0]), f(a.v[1], b.v[1]), f(a.v[2], b.v[2]), f(a.v[3], b.v[3])}};
    }
    friend Vec4 operator+(Vec4 a, Vec4 b) noexcept { return map(a, b, [](float x, float y) { return x + y; }); }
    friend Vec4 operator-(Vec4 a, Vec4 b) noexcept { return map(a, b, [](float x, float y) { return x - y; }); }
    friend Vec4 operator*(Vec4 a, Vec4 b) noexcept { return map(a, b, [](float x, float y) { return x * y; }); }
    friend Vec4 operator/(Vec4 a, Vec4 b) noexcept { return map(a, b, [](float x, float y) { return x / y; }); }
};

inline Vec4 abs(Vec4 a) noexcept {
    return Vec4::map(a, a, [](float x, float) { return x < 0.0f || (x == 0.0f && std::signbit(x)) ? -x : x; });
}
inline void transpose(Vec4& a, Vec4& b, Vec4& c, Vec4& d) noexcept {
    Vec4* rows[4] = {&a, &b, &c, &d};
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) std::swap(rows[i]->v[j], rows[j]->v[i]);
}
inline Vec4 maxOf(Vec4 a, Vec4 b) noexcept { return Vec4::map(a, b, [](float x, float y) { return x > y ? x : y; }); }
inline Vec4 minOf(Vec4 a, Vec4 b) noexcept { return Vec4::map(a, b, [](float x, float y) { return x < y ? x : y; }); }
struct Mask4 {
    bool m[4];
};
inline Mask4 operator<(Vec4 a, Vec4 b) noexcept {
    return {{a.v[0] < b.v[0], a.v[1] < b.v[1], a.v[2] < b.v[2], a.v[3] < b.v[3]}};
}
inline Mask4 operator>(Vec4 a, Vec4 b) noexcept { return b < a; }
inline Mask4 operator&&(Mask4 a, Mask4 b) noexcept {
    return {{a.m[0] && b.m[0], a.m[1] && b.m[1], a.m[2] && b.m[2], a.m[3] && b.m[3]}};
}
inline Mask4 operator!(Mask4 a) noexcept { return {{!a.m[0], !a.m[1], !a.m[2], !a.m[3]}}; }
inline Vec4 select(Mask4 c, Vec4 yes, Vec4 no) noexcept {
    return {{c.m[0] ? yes.v[0] : no.v[0], c.m[1] ? yes.v[1] : no.v[1], c.m[2] ? yes.v[2] : no.v[2],
             c.m[3] ? yes.v[3] : no.v[3]}};
}
inline bool anyOf(Mask4 m) noexcept { return m.m[0] || m.m[1] || m.m[2] || m.m[3]; }
inline bool anyOfFirstTwo(Mask4 m) noexcept { return m.m[0] || m.m[1]; }
struct Int4 {
    std::int32_t v[4];
};
inline Int4 roundToInt(Vec4 a) noexcept {
    Int4 n;
    for (int k = 0; k < 4; ++k) n.v[k] = a.v[k] == a.v[k] ? static_cast<std::int32_t>(std::nearbyint(a.v[k])) : INT32_MIN;
    return n;
}
inline Vec4 toFloat(Int4 n) noexcept {
    return {{static_cast<float>(n.v[0]), static_cast<float>(n.v[1]), static_cast<float>(n.v[2]),
             static_cast<float>(n.v[3])}};
}
inline Vec4 exp2Int(Int4 n) noexcept {
    Vec4 r;
    for (int k = 0; k < 4; ++k) {
        const std::uint32_t bits = static_cast<std::uint32_t>(n.v[k] + 127) << 23;
        std::memcpy(&r.v[k], &bits, 4);
    }
    return r;
}
inline Vec4 splitExponent(Vec4 x, Vec4& e) noexcept {
    Vec4 m;
    for (int k = 0; k < 4; ++k) {
        std::uint32_t bits;
        std::memcpy(&bits, &x.v[k], 4);
        e.v[k] = static_cast<float>(static_cast<std::int32_t>(bits >> 23) - 127);
        bits = (bits & 0x007fffffu) | 0x3f800000u;
        std::memcpy(&m.v[k], &bits, 4);
    }
    return m;
}

#endif

// Recursive values below 1e-20 in magnitude become 0 (NaN stays NaN), lane by
// lane, exactly as flushTiny does for one value.
inline Vec4 flushTiny4(Vec4 x) noexcept {
    return select(abs(x) < Vec4::splat(1e-20f), Vec4::zero(), x);
}
// The same for lanes 0 and 1 of a stereo pair, as a branch that is almost
// never taken: the recursion does not wait for the comparison, which keeps
// the feedback paths of filters as short as in scalar code.
inline Vec4 flushTinyPair(Vec4 x) noexcept {
    const Mask4 tiny = abs(x) < Vec4::splat(1e-20f);
    return anyOfFirstTwo(tiny) ? select(tiny, Vec4::zero(), x) : x;
}
// Four lanes in use.
inline Vec4 flushTinyRarely(Vec4 x) noexcept {
    const Mask4 tiny = abs(x) < Vec4::splat(1e-20f);
    return anyOf(tiny) ? select(tiny, Vec4::zero(), x) : x;
}

} // namespace oxa::dsp
