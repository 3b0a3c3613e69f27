#include "engine/loudness_meter.h"

#include <ebur128.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace oxa {

namespace {

constexpr int kChunkFrames = 256;
constexpr int kShortTermSteps = 30; // 3 s of 100 ms steps
constexpr int kMomentarySteps = 4;  // 400 ms
constexpr double kFloorLufs = -120.0;

struct StateDeleter {
    void operator()(ebur128_state* st) const noexcept { ebur128_destroy(&st); }
};
using StatePtr = std::unique_ptr<ebur128_state, StateDeleter>;

float finiteOrZero(float x) noexcept { return std::fabs(x) <= FLT_MAX ? x : 0.0f; }

double floored(double lufs) noexcept { return lufs > kFloorLufs ? lufs : kFloorLufs; }

// Mean K-weighted power of a loudness reading (0 for -inf).
double powerOf(double lufs) noexcept { return lufs > -200.0 ? std::pow(10.0, (lufs + 0.691) / 10.0) : 0.0; }

double lufsOf(double power) noexcept { return power > 0.0 ? floored(10.0 * std::log10(power) - 0.691) : kFloorLufs; }

float truePeakDbOf(double linear) noexcept {
    return linear > 0.0 ? static_cast<float>(std::max(kFloorLufs, 20.0 * std::log10(linear))) : -120.0f;
}

} // namespace

struct LoudnessMeter::State {
    StatePtr meter;
    int stepFrames = 4800;   // frames in 100 ms, rounded as the library rounds them
    int framesIntoStep = 0;
    int stepsTaken = 0;
    int ringPos = 0;
    std::array<double, kShortTermSteps> stepPower{}; // power of the last 30 steps, a ring
    double truePeak = 0.0;                             // linear
    std::array<float, 2 * kChunkFrames> interleaved{};
};

LoudnessMeter::LoudnessMeter() = default;
LoudnessMeter::~LoudnessMeter() = default;
LoudnessMeter::LoudnessMeter(LoudnessMeter&&) noexcept = default;
LoudnessMeter& LoudnessMeter::operator=(LoudnessMeter&&) noexcept = default;

void LoudnessMeter::prepare(double sampleRate) noexcept {
    sampleRate_ = sampleRate;
    reset();
}

void LoudnessMeter::reset() noexcept {
    peakHold_ = 0.0f;
    clipCount_ = 0;
    nonFinite_ = false;
    readings_ = MeterSnapshot{};
    try {
        if (!state_) state_ = std::make_unique<State>();
        const auto rate = static_cast<unsigned long>(std::clamp(sampleRate_, 8000.0, 768000.0));
        state_->meter.reset(ebur128_init(2, rate, EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK |
                                                      EBUR128_MODE_HISTOGRAM));
        state_->stepFrames = static_cast<int>((rate + 5) / 10);
    } catch (...) {
        state_.reset(); // out of memory: the meter measures peaks only
        return;
    }
    state_->framesIntoStep = 0;
    state_->stepsTaken = 0;
    state_->ringPos = 0;
    state_->stepPower.fill(0.0);
    state_->truePeak = 0.0;
}

void LoudnessMeter::process(const float* left, const float* right, int frames) noexcept {
    for (int done = 0; done < frames;) {
        int n = std::min(kChunkFrames, frames - done);
        if (state_) n = std::min(n, state_->stepFrames - state_->framesIntoStep);
        addChunk(left + done, right + done, n);
        done += n;
    }
}

void LoudnessMeter::addChunk(const float* left, const float* right, int frames) noexcept {
    for (int i = 0; i < frames; ++i) {
        const float l = std::fabs(left[i]);
        const float r = std::fabs(right[i]);
        if (!(l <= FLT_MAX) || !(r <= FLT_MAX)) nonFinite_ = true;
        peakHold_ = std::max({peakHold_, finiteOrZero(l), finiteOrZero(r)});
        if (l >= 0.999f || r >= 0.999f) ++clipCount_;
    }
    if (!state_ || !state_->meter) return;
    State& s = *state_;
    for (int i = 0; i < frames; ++i) {
        s.interleaved[static_cast<std::size_t>(2 * i)] = finiteOrZero(left[i]);
        s.interleaved[static_cast<std::size_t>(2 * i + 1)] = finiteOrZero(right[i]);
    }
    ebur128_add_frames_float(s.meter.get(), s.interleaved.data(), static_cast<std::size_t>(frames));
    for (unsigned channel = 0; channel < 2; ++channel) {
        double peak = 0.0;
        if (ebur128_prev_true_peak(s.meter.get(), channel, &peak) == EBUR128_SUCCESS)
            s.truePeak = std::max(s.truePeak, peak);
    }
    readings_.truePeakDb = truePeakDbOf(s.truePeak);
    s.framesIntoStep += frames;
    if (s.framesIntoStep >= s.stepFrames) {
        s.framesIntoStep = 0;
        stepReadings();
    }
}

// At every 100 ms boundary: the power of the step just completed goes into
// the ring; momentary and short-term are the mean powers of the last 4 and
// 30 steps, and the integrated figure is read from the library's histogram.
void LoudnessMeter::stepReadings() noexcept {
    State& s = *state_;
    double stepLufs = -HUGE_VAL;
    ebur128_loudness_window(s.meter.get(), 100, &stepLufs);
    s.stepPower[static_cast<std::size_t>(s.ringPos)] = powerOf(stepLufs);
    s.ringPos = (s.ringPos + 1) % kShortTermSteps;
    s.stepsTaken = std::min(s.stepsTaken + 1, kShortTermSteps);

    auto meanOfLast = [&](int steps) {
        double sum = 0.0;
        for (int k = 1; k <= steps; ++k)
            sum += s.stepPower[static_cast<std::size_t>((s.ringPos - k + kShortTermSteps) % kShortTermSteps)];
        return sum / steps; // windows reach back over silence before the first step
    };
    readings_.momentaryLufs = static_cast<float>(lufsOf(meanOfLast(kMomentarySteps)));
    readings_.shortTermLufs = static_cast<float>(lufsOf(meanOfLast(kShortTermSteps)));

    double integrated = -HUGE_VAL;
    if (ebur128_loudness_global(s.meter.get(), &integrated) == EBUR128_SUCCESS && integrated > kFloorLufs) {
        readings_.lufs = static_cast<float>(integrated);
        readings_.weightedDb = static_cast<float>(integrated + 0.691);
    } else {
        readings_.lufs = -120.0f;
        readings_.weightedDb = -120.0f;
    }
}

MeterSnapshot LoudnessMeter::snapshot() const noexcept {
    MeterSnapshot m = readings_;
    m.peak = peakHold_;
    m.clipCount = clipCount_;
    m.nonFinite = nonFinite_;
    m.frames = 0;
    return m;
}

LoudnessFigures measureLoudness(const AudioBuffer& buffer) {
    LoudnessFigures figures;
    const int channels = buffer.channels;
    if (channels <= 0 || buffer.frames <= 0 || buffer.sampleRate <= 0) return figures;
    const auto rate = static_cast<unsigned long>(std::clamp(buffer.sampleRate, 8000, 768000));
    StatePtr meter(ebur128_init(static_cast<unsigned>(channels), rate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK));
    if (!meter) throw std::bad_alloc();
    const auto width = static_cast<std::size_t>(channels);
    const std::size_t total = std::min(buffer.samples.size() / width, static_cast<std::size_t>(buffer.frames));
    std::vector<float> chunk(kChunkFrames * width);
    for (std::size_t start = 0; start < total; start += kChunkFrames) {
        const std::size_t n = std::min<std::size_t>(kChunkFrames, total - start);
        for (std::size_t k = 0; k < n * width; ++k) {
            const float x = buffer.samples[start * width + k];
            chunk[k] = finiteOrZero(x);
            figures.samplePeak = std::max(figures.samplePeak, static_cast<double>(std::fabs(chunk[k])));
        }
        ebur128_add_frames_float(meter.get(), chunk.data(), n);
    }
    double integrated = -HUGE_VAL;
    if (ebur128_loudness_global(meter.get(), &integrated) == EBUR128_SUCCESS) figures.integratedLufs = floored(integrated);
    double peak = 0.0;
    for (unsigned c = 0; c < static_cast<unsigned>(channels); ++c) {
        double channelPeak = 0.0;
        if (ebur128_true_peak(meter.get(), c, &channelPeak) == EBUR128_SUCCESS) peak = std::max(peak, channelPeak);
    }
    figures.truePeakDb = truePeakDbOf(peak);
    return figures;
}

} // namespace oxa
