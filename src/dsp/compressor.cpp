#include "dsp/compressor.h"

#include <algorithm>
#include <cmath>

#include "dsp/biquad.h"
#include "dsp/fast_math.h"

namespace oxa::dsp {

namespace {
constexpr float kMinEnvelope = 1e-8f;
constexpr float kMinThreshold = 1e-12f;
} // namespace

float compressorGainDb(float levelDb, float thresholdDb, float ratio, float kneeDb) noexcept {
    const float x = levelDb;
    const float t = thresholdDb;
    if (kneeDb > 0.0f && t - 0.5f * kneeDb < x && x < t + 0.5f * kneeDb) {
        const float over = x - t + 0.5f * kneeDb;
        return (1.0f / ratio - 1.0f) * over * over / (2.0f * kneeDb);
    }
    if (x > t) return t + (x - t) / ratio - x;
    return 0.0f;
}

void Compressor::prepare(double sampleRate) noexcept {
    sampleRate_ = sampleRate;
}

void Compressor::setParams(const CompressorSettings& s) noexcept {
    const float fs = static_cast<float>(sampleRate_);
    threshold_ = std::pow(10.0f, 0.05f * s.thresholdDb);
    ratio_ = std::max(1.0f, s.ratio);
    attackCoeff_ = std::exp(-1.0f / std::max(1.0f, s.attackMs * 0.001f * fs));
    releaseCoeff_ = std::exp(-1.0f / std::max(1.0f, s.releaseMs * 0.001f * fs));
    makeup_ = std::pow(10.0f, 0.05f * s.makeupDb);
    kneeDb_ = std::max(0.0f, s.kneeDb);

    thresholdDb_ = 20.0f * std::log10(std::max(threshold_, kMinThreshold));
    // Below the knee's lower edge the curve is exactly 0 dB, so the loop can
    // skip the logarithm. The edge is moved down by a hair so that levels the
    // float logarithm would put right on the edge still take the full path.
    const float lowEdgeDb = thresholdDb_ - 0.5f * kneeDb_;
    quietBelow_ = std::pow(10.0f, 0.05f * lowEdgeDb) * 0.9999f;
    neverReduces_ = ratio_ == 1.0f;
}

// The detector runs frame by frame into a chunk buffer; the gains of the
// chunk are then computed four frames at a time, with levelDb and gainOfDb in
// place of 20·log10 and 10^(0.05·dB) (within 1e-6 of full scale of the
// library forms; a test compares them).
void Compressor::process(float* left, float* right, int frames) noexcept {
    constexpr int kChunk = 64;
    alignas(16) float gains[kChunk + 3];
    const Vec4 quietBelow = Vec4::splat(quietBelow_);
    const Vec4 minEnvelope = Vec4::splat(kMinEnvelope);
    const Vec4 t = Vec4::splat(thresholdDb_);
    const Vec4 ratio = Vec4::splat(ratio_);
    const Vec4 halfKnee = Vec4::splat(0.5f * kneeDb_);
    const Vec4 kneeSlope = Vec4::splat(1.0f / ratio_ - 1.0f);
    const Vec4 twoKnee = Vec4::splat(2.0f * kneeDb_);
    const Vec4 makeup = Vec4::splat(makeup_);
    const bool soft = kneeDb_ > 0.0f;
    const EnvelopeCoeffs follower(attackCoeff_, releaseCoeff_);
    const float quietBelowLevel = quietBelow_;
    float env = envelope_;
    for (int start = 0; start < frames; start += kChunk) {
        const int n = std::min(kChunk, frames - start);
        float* l = left + start;
        float* r = right + start;
        bool anyLoud = false;
        for (int i = 0; i < n; ++i) {
            const float level = std::max(std::fabs(l[i]), std::fabs(r[i]));
            env = follower.follow(level, env);
            gains[i] = env;
            // NaN fails the comparison and takes the full path, so it propagates.
            anyLoud = anyLoud || !(env < quietBelowLevel);
        }
        // Ratio 1 gives 0 dB everywhere; under the knee the curve is 0 dB too.
        if (neverReduces_ || !anyLoud) {
            for (int i = 0; i < n; ++i) {
                l[i] *= makeup_;
                r[i] *= makeup_;
            }
            continue;
        }
        for (int i = n; i < n + 3; ++i) gains[i] = 0.0f;
        for (int i = 0; i < n; i += 4) {
            const Vec4 e = Vec4::load(gains + i);
            const Vec4 x = levelDb(select(e < minEnvelope, minEnvelope, e));
            // compressorGainDb, four lanes, same operations in the same order.
            Vec4 gainDb = select(x > t, t + (x - t) / ratio - x, Vec4::zero());
            if (soft) {
                const Vec4 over = x - t + halfKnee;
                gainDb = select(t - halfKnee < x && x < t + halfKnee, kneeSlope * over * over / twoKnee, gainDb);
            }
            select(!(e < quietBelow), gainOfDb(gainDb) * makeup, makeup).store(gains + i);
        }
        for (int i = 0; i < n; ++i) {
            l[i] *= gains[i];
            r[i] *= gains[i];
        }
    }
    envelope_ = env;
}

} // namespace oxa::dsp
