#include "dsp/pitch_corrector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "dsp/yin_detector.h"

namespace oxa::dsp {

namespace {

constexpr int kHop = 512;
constexpr int kWindow = 2048;
constexpr float kSmoothing = 0.35f;       // share of the way to the target ratio per hop
constexpr double kUnvoicedGrain = 256.0;  // half-width and spacing of the copy-through grains

constexpr std::array<int, 7> kMajorDegrees = {0, 2, 4, 5, 7, 9, 11};
constexpr std::array<int, 7> kMinorDegrees = {0, 2, 3, 5, 7, 8, 10};

// Analysis of the take: per hop the smoothed ratio and the detected period
// (0 for an unvoiced hop), and the voiced runs of hops.
struct Track {
    std::vector<float> ratio;       // hops + 1 entries
    std::vector<double> periodFrames;
    int hops = 0;

    // Ratio at a frame position, between the hops around it.
    double ratioAt(double frame) const {
        const double h = std::clamp(frame / kHop, 0.0, static_cast<double>(hops - 1));
        const int i = static_cast<int>(h);
        const int j = std::min(i + 1, hops - 1);
        const double f = h - i;
        return (1.0 - f) * ratio[static_cast<std::size_t>(i)] + f * ratio[static_cast<std::size_t>(j)];
    }
    // Period at a frame position inside the voiced run of hops first … last.
    double periodAt(double frame, int first, int last) const {
        const double h = std::clamp(frame / kHop, static_cast<double>(first), static_cast<double>(last));
        const int i = static_cast<int>(h);
        const int j = std::min(i + 1, last);
        const double f = h - i;
        return (1.0 - f) * periodFrames[static_cast<std::size_t>(i)] + f * periodFrames[static_cast<std::size_t>(j)];
    }
};

// Overlap-adds Hann grains into the output; the output is later divided by the weight sum.
class GrainWriter {
public:
    GrainWriter(const AudioBuffer& input, AudioBuffer& output, std::vector<float>& weights)
        : in_(input.samples), out_(output.samples), weights_(weights),
          channels_(static_cast<std::size_t>(output.channels)), frames_(output.frames) {}

    // A Hann grain of half-width `halfWidth` read around `sourceFrame` and laid
    // down around `targetFrame`. Its weight in the normalising sum is a Hann of
    // half-width `coverHalfWidth` (at least halfWidth): grains further apart
    // than their own half-width leave quiet gaps between them (a lower pitch)
    // instead of being stretched back into the source's waveform.
    void add(double targetFrame, double sourceFrame, double halfWidth, double coverHalfWidth) {
        coverHalfWidth = std::max(coverHalfWidth, halfWidth);
        const double offset = sourceFrame - targetFrame;
        const long long first = std::max(0LL, static_cast<long long>(std::floor(targetFrame - coverHalfWidth)) + 1);
        const long long last =
            std::min(frames_ - 1, static_cast<long long>(std::ceil(targetFrame + coverHalfWidth)) - 1);
        const double base = std::floor(offset);
        const auto shift = static_cast<long long>(base);
        const auto frac = static_cast<float>(offset - base);
        // Catmull–Rom weights of the four neighbours; a whole-frame offset reads one sample.
        const float c0 = frac * (-0.5f + frac * (1.0f - 0.5f * frac));
        const float c1 = 1.0f + frac * frac * (-2.5f + 1.5f * frac);
        const float c2 = frac * (0.5f + frac * (2.0f - 1.5f * frac));
        const float c3 = frac * frac * (-0.5f + 0.5f * frac);
        const double scale = std::numbers::pi / halfWidth;
        const double coverScale = std::numbers::pi / coverHalfWidth;
        for (long long n = first; n <= last; ++n) {
            const double d = static_cast<double>(n) - targetFrame;
            weights_[static_cast<std::size_t>(n)] += static_cast<float>(0.5 * (1.0 + std::cos(d * coverScale)));
            if (std::fabs(d) >= halfWidth) continue;
            const auto w = static_cast<float>(0.5 * (1.0 + std::cos(d * scale)));
            const long long src = n + shift;
            float* out = &out_[static_cast<std::size_t>(n) * channels_];
            for (std::size_t c = 0; c < channels_; ++c) {
                const float v = frac == 0.0f ? sample(src, c)
                                             : c0 * sample(src - 1, c) + c1 * sample(src, c) + c2 * sample(src + 1, c) +
                                                   c3 * sample(src + 2, c);
                out[c] += w * v;
            }
        }
    }

    float sample(long long frame, std::size_t channel) const {
        if (frame < 0 || frame >= frames_) return 0.0f;
        const std::size_t i = static_cast<std::size_t>(frame) * channels_ + channel;
        return i < in_.size() ? in_[i] : 0.0f;
    }

private:
    const std::vector<float>& in_;
    std::vector<float>& out_;
    std::vector<float>& weights_;
    std::size_t channels_;
    long long frames_;
};

Track analyse(const AudioBuffer& input, const PitchCorrector::Settings& settings, int frames, int channels) {
    // Mono analysis signal: the mean of all channels.
    std::vector<float> mono(static_cast<std::size_t>(frames), 0.0f);
    const auto ch = static_cast<std::size_t>(channels);
    for (std::size_t f = 0; f < mono.size(); ++f) {
        float sum = 0.0f;
        for (std::size_t c = 0; c < ch; ++c) {
            const std::size_t i = f * ch + c;
            if (i < input.samples.size()) sum += input.samples[i];
        }
        mono[f] = sum / static_cast<float>(ch);
    }

    Track track;
    track.hops = (frames + kHop - 1) / kHop;
    track.ratio.assign(static_cast<std::size_t>(track.hops) + 1, 1.0f);
    track.periodFrames.assign(static_cast<std::size_t>(track.hops), 0.0);

    YinDetector yin;
    yin.prepare(input.sampleRate, kWindow);
    std::vector<float> window(kWindow);
    const float strength = std::isnan(settings.strength) ? 0.0f : std::clamp(settings.strength, 0.0f, 1.0f);
    const float semitones = std::isfinite(settings.semitones) ? settings.semitones : 0.0f;
    const bool fullShift = settings.shiftAtFullSize;
    const float shift = fullShift ? std::pow(2.0f, semitones / 12.0f) : 1.0f;
    const float noteShift = fullShift ? 0.0f : semitones;
    float u = shift;
    for (int i = 0; i < track.hops; ++i) {
        const long long start = static_cast<long long>(kHop) * i - kWindow / 2;
        for (int j = 0; j < kWindow; ++j) {
            const long long f = start + j;
            window[static_cast<std::size_t>(j)] = f >= 0 && f < frames ? mono[static_cast<std::size_t>(f)] : 0.0f;
        }
        const float hz = yin.detectHz(window.data(), kWindow);
        float c = 0.0f;
        if (hz > 60.0f) {
            const float midi = 69.0f + 12.0f * std::log2(hz / 440.0f);
            const float target = PitchCorrector::snapMidi(midi, settings.scale, settings.root);
            c = 440.0f * std::pow(2.0f, (noteShift + target - 69.0f) / 12.0f) / hz - 1.0f;
            track.periodFrames[static_cast<std::size_t>(i)] = static_cast<double>(input.sampleRate) / hz;
        }
        u += ((strength * c + 1.0f) * shift - u) * kSmoothing;
        track.ratio[static_cast<std::size_t>(i)] = u;
    }
    return track;
}

} // namespace

float PitchCorrector::snapMidi(float midi, ScaleType scale, int root) noexcept {
    if (scale != ScaleType::Major && scale != ScaleType::Minor) return std::round(midi);
    const auto& degrees = scale == ScaleType::Major ? kMajorDegrees : kMinorDegrees;
    const float rel = midi - static_cast<float>(root);
    const float octave = 12.0f * std::floor(rel / 12.0f);
    float pc = rel - octave;
    if (pc < 0.0f) pc += 12.0f;
    int best = degrees[0];
    float bestDistance = 1e9f;
    for (int degree : degrees) {
        const float d = std::fabs(pc - static_cast<float>(degree));
        const float distance = std::min(d, 12.0f - d);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = degree;
        }
    }
    float target = static_cast<float>(best);
    if (std::fabs(pc - target) > 6.0f) target = target >= pc ? target - 12.0f : target + 12.0f;
    return static_cast<float>(root) + octave + target;
}

AudioBuffer PitchCorrector::process(const AudioBuffer& input, const Settings& settings) const {
    AudioBuffer out;
    out.sampleRate = input.sampleRate;
    out.channels = std::max(1, input.channels);
    out.frames = std::max(0, input.frames);
    out.samples.assign(static_cast<std::size_t>(out.frames) * static_cast<std::size_t>(out.channels), 0.0f);
    if (out.frames == 0) return out;

    const Track track = analyse(input, settings, out.frames, out.channels);
    const std::size_t count = std::min(out.samples.size(), input.samples.size());
    if (std::all_of(track.ratio.begin(), track.ratio.begin() + track.hops, [](float r) { return r == 1.0f; })) {
        std::copy_n(input.samples.begin(), count, out.samples.begin());
        return out;
    }

    std::vector<float> weights(static_cast<std::size_t>(out.frames), 0.0f);
    GrainWriter grains(input, out, weights);
    const double frames = out.frames;
    const int lastHop = track.hops - 1;
    auto voiced = [&](int hop) { return track.periodFrames[static_cast<std::size_t>(hop)] > 0.0; };
    double t = 0.0; // next synthesis mark
    while (t < frames) {
        const int hop = std::min(lastHop, static_cast<int>((t + kHop / 2) / kHop));
        if (!voiced(hop)) {
            // Copied through: grains read where they are written.
            grains.add(t, t, kUnvoicedGrain, kUnvoicedGrain);
            double next = t + kUnvoicedGrain;
            for (int k = hop + 1; k <= lastHop && static_cast<double>(kHop) * k - kHop / 2 < next; ++k) {
                if (voiced(k)) {
                    next = static_cast<double>(kHop) * k - kHop / 2;
                    break;
                }
            }
            t = next;
            continue;
        }
        // A voiced run of hops: its samples lie within 256 frames of a voiced hop.
        int first = hop;
        while (first > 0 && voiced(first - 1)) --first;
        int last = hop;
        while (last < lastHop && voiced(last + 1)) ++last;
        const double runEnd = last == lastHop ? frames : std::min(frames, static_cast<double>(kHop) * last + kHop / 2);
        // Analysis marks one detected period apart; each synthesis mark takes
        // the grain of the nearest one and the next mark follows period ÷ ratio later.
        double mark = t;
        double nextMark = mark + track.periodAt(mark, first, last);
        while (t < runEnd) {
            const double period = track.periodAt(t, first, last);
            const double ratio = std::clamp(track.ratioAt(t), 0.125, 8.0);
            const double spacing = std::max(1.0, period / ratio);
            while (std::fabs(nextMark - t) < std::fabs(mark - t)) {
                mark = nextMark;
                nextMark = mark + track.periodAt(mark, first, last);
            }
            // At most two source periods per grain, however far apart the grains
            // lie: a grain as wide as a spacing of whole periods would read the
            // very waveform it replaces and leave the pitch where it was. Above
            // the source pitch the grains are as wide as their spacing, so that
            // each point fades between two grains only (wider ones cancel a pure
            // tone an octave up).
            grains.add(t, mark, std::min(period, spacing), spacing);
            t += spacing;
        }
    }

    // Every frame lies under some grain; the fallback only guards the edges of a grain's support.
    const auto channels = static_cast<std::size_t>(out.channels);
    for (std::size_t f = 0; f < weights.size(); ++f) {
        const float w = weights[f];
        for (std::size_t c = 0; c < channels; ++c) {
            const std::size_t i = f * channels + c;
            out.samples[i] = w > 1e-6f ? out.samples[i] / w : (i < count ? input.samples[i] : 0.0f);
        }
    }
    return out;
}

} // namespace oxa::dsp
