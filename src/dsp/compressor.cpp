#include "dsp/compressor.h"

#include <algorithm>
#include <cmath>

#include "dsp/biquad.h"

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

void Compressor::process(float* left, float* right, int frames) noexcept {
    float env = envelope_;
    for (int i = 0; i < frames; ++i) {
        const float level = std::max(std::fabs(left[i]), std::fabs(right[i]));
        const float k = level > env ? attackCoeff_ : releaseCoeff_;
        env = flushTiny((1.0f - k) * level + k * env);
        float gain = makeup_;
        // Ratio 1 gives 0 dB everywhere; under the knee the curve is 0 dB too.
        // NaN fails the comparison and takes the full path, so it propagates.
        if (!neverReduces_ && !(env < quietBelow_)) {
            const float x = 20.0f * std::log10(env < kMinEnvelope ? kMinEnvelope : env);
            const float gainDb = compressorGainDb(x, thresholdDb_, ratio_, kneeDb_);
            gain = std::pow(10.0f, 0.05f * gainDb) * makeup_;
        }
        left[i] *= gain;
        right[i] *= gain;
    }
    envelope_ = env;
}

} // namespace oxa::dsp
