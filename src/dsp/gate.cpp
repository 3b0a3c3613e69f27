/*
 * Hysteresis noise gate. prepare sets the follower coefficients, setParams turns dB into linear
 * values, and process carries the envelope and gain across blocks.
 */
#include "dsp/gate.h"

#include <algorithm>
#include <cmath>

#include "dsp/biquad.h"
#include "dsp/fast_math.h"

namespace oxa::dsp {

void Gate::prepare(double sampleRate) noexcept {
    sampleRate_ = sampleRate;
    const float fs = static_cast<float>(sampleRate);
    // The time constants are in samples, at least 1. At 48 kHz the attack is 96 samples
    // (coefficient ≈ 0.990) and the release is 3840.
    attackCoeff_ = std::exp(-1.0f / std::max(1.0f, 0.002f * fs));
    releaseCoeff_ = std::exp(-1.0f / std::max(1.0f, 0.08f * fs));
}

void Gate::setParams(float thresholdDb, float floorDb) noexcept {
    threshold_ = std::pow(10.0f, 0.05f * thresholdDb);
    floor_ = std::pow(10.0f, 0.05f * floorDb);
}

void Gate::reset() noexcept {
    envelope_ = 0.0f;
    gain_ = 1.0f;
}

void Gate::process(float* left, float* right, int frames) noexcept {
    const float openAbove = 1.05f * threshold_;
    const float closeBelow = 0.8f * threshold_;
    const EnvelopeCoeffs follower(attackCoeff_, releaseCoeff_);
    const float floorGain = floor_;
    float env = envelope_;
    float gain = gain_;
    for (int i = 0; i < frames; ++i) {
        const float level = std::max(std::fabs(left[i]), std::fabs(right[i]));
        env = follower.follow(level, env);
        // Starting from the current gain makes the band from 0.8 to 1.05 × threshold hold the
        // gain.
        float target = gain;
        if (env > openAbove) {
            target = 1.0f;
        } else if (env < closeBelow) {
            target = floorGain;
        }
        // From closed with floor 0, after 28 frames 0.92^28 ≈ 0.097 of the gap remains, under 1 ms
        // at 48 kHz.
        gain = gain + 0.08f * (target - gain);
        left[i] *= gain;
        right[i] *= gain;
    }
    envelope_ = env;
    gain_ = gain;
}

} // namespace oxa::dsp
