#include "dsp/round_trip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace oxa::dsp {

namespace {

constexpr int kClicks = 4;
constexpr double kClickSec = 0.005;
constexpr double kClickSpacingSec = 0.25;
// Below this normalised correlation the best lag is taken for chance: noise
// alone over a second of lags stays well below it.
constexpr double kMinCorrelation = 0.5;
// The clicks must come back no more than 40 dB down.
constexpr double kMinGain = 0.01;

} // namespace

std::vector<float> roundTripClicks(int sampleRate, std::size_t lengthFrames) {
    const auto clickFrames = static_cast<std::size_t>(std::max(16.0, kClickSec * sampleRate));
    const auto spacingFrames = static_cast<std::size_t>(kClickSpacingSec * sampleRate);
    const std::size_t span = spacingFrames * (kClicks - 1) + clickFrames;
    std::vector<float> clicks(std::max(lengthFrames, span), 0.0f);
    std::uint32_t state = 0x2545F491u; // fixed: the same clicks every time
    for (int c = 0; c < kClicks; ++c) {
        const std::size_t at = spacingFrames * static_cast<std::size_t>(c);
        for (std::size_t i = 0; i < clickFrames; ++i) {
            state = state * 1664525u + 1013904223u;
            const float noise = static_cast<float>(state >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
            clicks[at + i] = 0.5f * noise;
        }
    }
    return clicks;
}

int measureRoundTripFrames(const std::vector<float>& played, const std::vector<float>& heard,
                           int maxDelayFrames) {
    // The clicks are short: correlate over the frames where something plays.
    std::vector<std::size_t> sounding;
    double playedEnergy = 0.0;
    for (std::size_t i = 0; i < played.size(); ++i) {
        if (played[i] != 0.0f) {
            sounding.push_back(i);
            playedEnergy += static_cast<double>(played[i]) * played[i];
        }
    }
    if (sounding.empty() || maxDelayFrames < 0) return -1;
    int best = -1;
    double bestCorrelation = 0.0, bestGain = 0.0;
    for (int delay = 0; delay <= maxDelayFrames; ++delay) {
        if (sounding.back() + static_cast<std::size_t>(delay) >= heard.size()) break;
        double product = 0.0, heardEnergy = 0.0;
        for (std::size_t i : sounding) {
            const double h = heard[i + static_cast<std::size_t>(delay)];
            product += h * played[i];
            heardEnergy += h * h;
        }
        if (product <= 0.0 || heardEnergy <= 0.0) continue;
        const double correlation = product / std::sqrt(playedEnergy * heardEnergy);
        if (correlation > bestCorrelation) {
            bestCorrelation = correlation;
            bestGain = product / playedEnergy;
            best = delay;
        }
    }
    if (bestCorrelation < kMinCorrelation || bestGain < kMinGain) return -1;
    return best;
}

} // namespace oxa::dsp
