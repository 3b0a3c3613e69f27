#include "dsp/de_esser.h"

#include <algorithm>
#include <cmath>

#include "dsp/fast_math.h"

namespace oxa::dsp {

namespace {
constexpr float kBandThreshold = 0.063095726f; // −24 dBFS
}

void DeEsser::prepare(double sampleRate) noexcept {
    sampleRate_ = sampleRate;
    const BiquadCoeffs c = bandpassCoeffs(sampleRate, kDeEsserHz, kDeEsserQ);
    bandLeft_.setCoeffs(c);
    bandRight_.setCoeffs(c);
    const float fs = static_cast<float>(sampleRate);
    attackCoeff_ = std::exp(-1.0f / std::max(1.0f, 0.001f * fs));
    releaseCoeff_ = std::exp(-1.0f / std::max(1.0f, 0.04f * fs));
}

void DeEsser::setAmountDb(float amountDb) noexcept {
    amountDb_ = std::clamp(amountDb, 0.0f, 24.0f);
}

void DeEsser::reset() noexcept {
    bandLeft_.reset();
    bandRight_.reset();
    envelope_ = 0.0f;
}

void DeEsser::process(float* left, float* right, int frames) noexcept {
    const float share = std::clamp(amountDb_ / 24.0f, 0.0f, 1.0f);
    StereoBiquad band(bandLeft_, bandRight_);
    const EnvelopeCoeffs follower(attackCoeff_, releaseCoeff_);
    float env = envelope_;
    for (int i = 0; i < frames; ++i) {
        const Vec4 b = band.process(Vec4::pair(left[i], right[i]));
        const float bL = b.lane0();
        const float bR = b.lane1();
        const float level = std::max(std::fabs(bL), std::fabs(bR));
        env = follower.follow(level, env);
        const float reduction = env > kBandThreshold ? 1.0f - kBandThreshold / env : 0.0f;
        const float cut = share * reduction;
        left[i] -= cut * bL;
        right[i] -= cut * bR;
    }
    band.storeStates(bandLeft_, bandRight_);
    envelope_ = env;
}

} // namespace oxa::dsp
