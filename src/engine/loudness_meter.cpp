/*
 * Measures loudness in two ways. LoudnessMeter follows a stereo stream block by block: sample
 * peak, clip count and the non-finite flag are always kept, and when its State could be allocated
 * it also tracks K-weighted 100 ms steps, momentary, short-term and gated integrated loudness, and
 * true peak. measureLoudness computes integrated loudness and peaks for a whole buffer of any
 * channel count in one pass. Both turn each step into mean power, average the last four steps into
 * 400 ms blocks and gate the blocks for the integrated figure. Until prepare() builds the State,
 * process() tracks only peaks and clips.
 */
#include "engine/loudness_meter.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <vector>

#include "dsp/k_weighting.h"
#include "dsp/loudness_gating.h"
#include "dsp/true_peak_detector.h"

namespace oxa {

namespace {

constexpr double kFloorLufs = dsp::kLoudnessFloorLufs;

// False for both infinities and NaN, which then count as 0.
float finiteOrZero(float x) noexcept { return std::fabs(x) <= FLT_MAX ? x : 0.0f; }

// Frames in one 100 ms step, rounded to the nearest frame.
int stepFramesAt(double sampleRate) noexcept {
    // 48000 Hz gives 4800 frames and 44100 Hz gives 4410; rates outside 8–768 kHz are clamped
    // first, as in prepare and measureLoudness.
    return std::max(1, static_cast<int>(std::lround(std::clamp(sampleRate, 8000.0, 768000.0) / 10.0)));
}

float truePeakDbOf(double linear) noexcept {
    // Zero gives −120; any other value is floored at the loudness floor. A linear peak of 0.5
    // reads about −6.02 dBTP.
    return linear > 0.0 ? static_cast<float>(std::max(kFloorLufs, 20.0 * std::log10(linear))) : -120.0f;
}

} // namespace

struct LoudnessMeter::State {
    std::array<dsp::KWeightingFilter, 2> weighting;
    std::array<dsp::TruePeakDetector, 2> truePeak;
    dsp::LoudnessSteps steps;
    dsp::LoudnessHistogram histogram;
    int stepFrames = 4800;
    int framesIntoStep = 0;
    double stepSum = 0.0; // K-weighted squares of both channels so far in this step
    double truePeakLinear = 0.0;
};

LoudnessMeter::LoudnessMeter() = default;
LoudnessMeter::~LoudnessMeter() = default;
LoudnessMeter::LoudnessMeter(LoudnessMeter&&) noexcept = default;
LoudnessMeter& LoudnessMeter::operator=(LoudnessMeter&&) noexcept = default;

void LoudnessMeter::prepare(double sampleRate) noexcept {
    sampleRate_ = sampleRate;
    try {
        if (!state_) state_ = std::make_unique<State>();
    } catch (...) {
        state_.reset(); // out of memory: the meter measures sample peaks only
    }
    if (state_) {
        const double rate = std::clamp(sampleRate_, 8000.0, 768000.0);
        for (auto& w : state_->weighting) w.prepare(rate);
        for (auto& t : state_->truePeak) t.prepare(rate);
        state_->stepFrames = stepFramesAt(rate);
    }
    // Called after every prepare, so filters and sums start fresh at the new rate.
    reset();
}

void LoudnessMeter::reset() noexcept {
    peakHold_ = 0.0f;
    clipCount_ = 0;
    nonFinite_ = false;
    readings_ = MeterSnapshot{};
    if (!state_) return;
    State& s = *state_;
    for (auto& w : s.weighting) w.reset();
    for (auto& t : s.truePeak) t.reset();
    s.steps.reset();
    s.histogram.reset();
    s.framesIntoStep = 0;
    s.stepSum = 0.0;
    s.truePeakLinear = 0.0;
}

void LoudnessMeter::process(const float* left, const float* right, int frames) noexcept {
    for (int i = 0; i < frames; ++i) {
        const float l = std::fabs(left[i]);
        const float r = std::fabs(right[i]);
        // The negated comparisons catch NaN as well as infinities.
        if (!(l <= FLT_MAX) || !(r <= FLT_MAX)) nonFinite_ = true;
        peakHold_ = std::max({peakHold_, finiteOrZero(l), finiteOrZero(r)});
        // Counted per frame: a frame with both sides at or above 0.999 counts once.
        if (l >= 0.999f || r >= 0.999f) ++clipCount_;
    }
    if (!state_) return;
    State& s = *state_;
    for (int done = 0; done < frames;) {
        // n never crosses a step boundary, so stepReadings sees exactly one step's sum.
        const int n = std::min(frames - done, s.stepFrames - s.framesIntoStep);
        s.stepSum += s.weighting[0].sumOfSquares(left + done, n) + s.weighting[1].sumOfSquares(right + done, n);
        s.truePeakLinear = std::max({s.truePeakLinear, static_cast<double>(s.truePeak[0].process(left + done, n)),
                                     static_cast<double>(s.truePeak[1].process(right + done, n))});
        s.framesIntoStep += n;
        done += n;
        if (s.framesIntoStep == s.stepFrames) stepReadings();
    }
    // The interpolator lags by a few frames: the newest samples count at once.
    s.truePeakLinear = std::max(s.truePeakLinear, static_cast<double>(peakHold_));
    readings_.truePeakDb = truePeakDbOf(s.truePeakLinear);
}

// At every 100 ms boundary: the step's mean power goes into the ring;
// momentary and short-term are the mean powers of the last 4 and 30 steps,
// and each 400 ms block (the last 4 steps) goes into the histogram.
void LoudnessMeter::stepReadings() noexcept {
    State& s = *state_;
    // The sum covers both channels, so this is the sum of the two channels' mean powers.
    s.steps.push(s.stepSum / s.stepFrames);
    s.stepSum = 0.0;
    s.framesIntoStep = 0;
    readings_.momentaryLufs = static_cast<float>(dsp::lufsOfEnergy(s.steps.meanOfLast(dsp::LoudnessSteps::kBlockSteps)));
    readings_.shortTermLufs =
        static_cast<float>(dsp::lufsOfEnergy(s.steps.meanOfLast(dsp::LoudnessSteps::kShortTermSteps)));
    // The histogram and integrated loudness wait until four steps exist; until then they keep
    // their last values.
    if (!s.steps.blockReady()) return;
    s.histogram.add(s.steps.meanOfLast(dsp::LoudnessSteps::kBlockSteps));
    const double integrated = dsp::lufsOfEnergy(s.histogram.gatedEnergy());
    readings_.lufs = static_cast<float>(integrated);
    // At or below the floor weightedDb reads −120 instead of floor + 0.691.
    readings_.weightedDb = integrated > kFloorLufs ? static_cast<float>(integrated + 0.691) : -120.0f;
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
    const double rate = std::clamp(static_cast<double>(buffer.sampleRate), 8000.0, 768000.0);
    const auto width = static_cast<std::size_t>(channels);
    // Counts only whole frames that are really stored, even when `frames` claims more.
    const std::size_t total = std::min(buffer.samples.size() / width, static_cast<std::size_t>(buffer.frames));
    const auto stepFrames = static_cast<std::size_t>(stepFramesAt(rate));

    std::vector<dsp::KWeightingFilter> weighting(width);
    std::vector<dsp::TruePeakDetector> truePeak(width);
    for (auto& w : weighting) w.prepare(rate);
    for (auto& t : truePeak) t.prepare(rate);
    dsp::LoudnessSteps steps;
    std::vector<double> blocks;
    blocks.reserve(total / stepFrames + 1);
    std::vector<float> channel(stepFrames);
    double truePeakLinear = 0.0;

    // Step by step (only whole steps count, as only whole blocks do), one
    // channel at a time.
    for (std::size_t start = 0; start < total; start += stepFrames) {
        const std::size_t n = std::min(stepFrames, total - start);
        double sum = 0.0;
        for (std::size_t c = 0; c < width; ++c) {
            for (std::size_t i = 0; i < n; ++i) {
                // Non-finite samples count as 0 in every figure, peaks included.
                channel[i] = finiteOrZero(buffer.samples[(start + i) * width + c]);
                figures.samplePeak = std::max(figures.samplePeak, static_cast<double>(std::fabs(channel[i])));
            }
            sum += weighting[c].sumOfSquares(channel.data(), static_cast<int>(n));
            truePeakLinear = std::max(truePeakLinear, static_cast<double>(truePeak[c].process(channel.data(), static_cast<int>(n))));
        }
        // A partial last step still feeds both peaks but adds no loudness step.
        if (n < stepFrames) break;
        steps.push(sum / static_cast<double>(stepFrames));
        if (steps.blockReady()) blocks.push_back(steps.meanOfLast(dsp::LoudnessSteps::kBlockSteps));
    }
    figures.integratedLufs = dsp::lufsOfEnergy(dsp::gatedEnergy(blocks));
    // The sample peak is included for the same reason as in process(): the interpolator lags, so
    // the last samples may not reach it.
    figures.truePeakDb = truePeakDbOf(std::max(truePeakLinear, figures.samplePeak));
    return figures;
}

} // namespace oxa
