#include "dsp/sinc_resampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace oxa::dsp {
namespace {

// Kaiser window for 110 dB of stopband attenuation (10 dB beyond what is
// promised, for the table's rounding), passband edge at 0.9 and stopband edge
// at 1.0 of the lower Nyquist frequency.
constexpr double stopbandDb = 110.0;
constexpr double kaiserBeta = 0.1102 * (stopbandDb - 8.7);
constexpr double passbandEdge = 0.9;
constexpr double stopbandEdge = 1.0;

// Above this many phases the exact polyphase table would be too large (odd
// rate pairs such as 44100 → 47999); the kernel is then tabulated at this many
// phases per input sample and interpolated linearly, which stays ~140 dB below
// the signal.
constexpr std::int64_t maxExactPhases = 4096;

double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    const double quarterSquare = x * x / 4.0;
    for (int k = 1; k < 200 && term > sum * 1e-17; ++k) {
        term *= quarterSquare / (static_cast<double>(k) * k);
        sum += term;
    }
    return sum;
}

struct Kernel {
    int halfTaps = 0;     // taps on each side of the output instant
    std::int64_t phases = 0;
    bool interpolate = false;
    std::vector<float> table; // (phases + 1) rows of 2 × halfTaps taps
    const float* row(std::int64_t phase) const {
        return table.data() + static_cast<std::size_t>(phase) * static_cast<std::size_t>(2 * halfTaps);
    }
};

// The low-pass kernel in input samples: cutoff between the pass- and stopband
// edges, scaled to the lower of the two rates.
Kernel makeKernel(int fromRate, int toRate, std::int64_t exactPhases) {
    const double lowerShare = std::min(1.0, static_cast<double>(toRate) / fromRate);
    const double cutoff = 0.25 * (passbandEdge + stopbandEdge) * lowerShare;      // cycles per input sample
    const double transition = 0.5 * (stopbandEdge - passbandEdge) * lowerShare;   // cycles per input sample
    // Kaiser's length estimate, rounded up to whole taps per side.
    const double taps = (stopbandDb - 7.95) / (2.285 * 2.0 * std::numbers::pi * transition) + 1.0;
    Kernel k;
    k.halfTaps = (static_cast<int>(std::ceil(taps / 2.0)) + 3) / 4 * 4; // 2 × halfTaps a multiple of 8
    k.interpolate = exactPhases > maxExactPhases;
    k.phases = k.interpolate ? maxExactPhases : exactPhases;
    const int width = 2 * k.halfTaps;
    k.table.resize(static_cast<std::size_t>(k.phases + 1) * static_cast<std::size_t>(width));
    const double windowNorm = besselI0(kaiserBeta);
    std::vector<double> row(static_cast<std::size_t>(width));
    for (std::int64_t p = 0; p <= k.phases; ++p) {
        const double fraction = static_cast<double>(p) / static_cast<double>(k.phases);
        double sum = 0;
        for (int j = 0; j < width; ++j) {
            // Tap j weighs input sample floor(t) - halfTaps + 1 + j; x is its
            // distance from the output instant t.
            const double x = fraction + k.halfTaps - 1 - j;
            const double r = x / k.halfTaps;
            const double window = std::abs(r) >= 1.0 ? 0.0 : besselI0(kaiserBeta * std::sqrt(1.0 - r * r)) / windowNorm;
            const double arg = 2.0 * cutoff * x;
            const double sinc = arg == 0.0 ? 1.0 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
            row[static_cast<std::size_t>(j)] = 2.0 * cutoff * sinc * window;
            sum += row[static_cast<std::size_t>(j)];
        }
        // Every phase passes DC at exactly unity, so a constant stays constant
        // and no phase-dependent ripple appears at low frequencies.
        float* out = k.table.data() + static_cast<std::size_t>(p) * static_cast<std::size_t>(width);
        for (int j = 0; j < width; ++j) out[j] = static_cast<float>(row[static_cast<std::size_t>(j)] / sum);
    }
    return k;
}

// The tap sum in eight running sums, which the compiler turns into vector
// code (one running sum would be a serial chain: float addition does not
// reorder). The width is always a multiple of 8 (see makeKernel).
float dot(const float* in, const float* taps, int width) {
    float partial[8] = {};
    for (int j = 0; j < width; j += 8)
        for (int k = 0; k < 8; ++k) partial[k] += in[j + k] * taps[j + k];
    return ((partial[0] + partial[4]) + (partial[1] + partial[5])) + ((partial[2] + partial[6]) + (partial[3] + partial[7]));
}

} // namespace

AudioBuffer sincResampleTo(AudioBuffer buffer, int targetRate) {
    if (targetRate <= 0 || buffer.sampleRate <= 0 || buffer.channels <= 0)
        throw std::runtime_error("Resample: invalid sample rate");
    if (buffer.sampleRate == targetRate || buffer.frames <= 0) {
        if (buffer.frames <= 0) buffer.sampleRate = targetRate;
        return buffer;
    }
    const double outFramesExact =
        std::round(static_cast<double>(buffer.frames) * targetRate / static_cast<double>(buffer.sampleRate));
    if (outFramesExact > 2147483647.0) throw std::runtime_error("Resample: result too long");

    // Output frame n sits at input time n × step ÷ phases, kept as a whole
    // number of input samples and a remainder so long buffers lose no time.
    const std::int64_t divisor = std::gcd(buffer.sampleRate, targetRate);
    const std::int64_t step = buffer.sampleRate / divisor;    // input samples per `phases` outputs
    const std::int64_t exactPhases = targetRate / divisor;
    const Kernel kernel = makeKernel(buffer.sampleRate, targetRate, exactPhases);
    const int width = 2 * kernel.halfTaps;

    const int channels = buffer.channels;
    const int inFrames = buffer.frames;
    AudioBuffer out;
    out.sampleRate = targetRate;
    out.channels = channels;
    out.frames = static_cast<int>(outFramesExact);
    out.samples.assign(static_cast<std::size_t>(out.frames) * static_cast<std::size_t>(channels), 0.0f);

    // One channel at a time, padded with silence on both sides so the tap loop
    // needs no edge tests and runs over contiguous memory.
    const std::size_t pad = static_cast<std::size_t>(width);
    std::vector<float> line(static_cast<std::size_t>(inFrames) + 2 * pad, 0.0f);
    std::vector<float> blend(kernel.interpolate ? static_cast<std::size_t>(width) : 0);
    for (int c = 0; c < channels; ++c) {
        for (int i = 0; i < inFrames; ++i)
            line[pad + static_cast<std::size_t>(i)] =
                buffer.samples[static_cast<std::size_t>(i) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
        for (std::int64_t n = 0; n < out.frames; ++n) {
            const std::int64_t numerator = n * step;
            const std::int64_t whole = numerator / exactPhases;
            const std::int64_t remainder = numerator % exactPhases;
            const float* taps;
            if (!kernel.interpolate) {
                taps = kernel.row(remainder);
            } else {
                const double position = static_cast<double>(remainder) * static_cast<double>(kernel.phases) /
                                        static_cast<double>(exactPhases);
                const std::int64_t index = static_cast<std::int64_t>(position);
                const float weight = static_cast<float>(position - static_cast<double>(index));
                const float* a = kernel.row(index);
                const float* b = kernel.row(index + 1);
                for (int j = 0; j < width; ++j) blend[static_cast<std::size_t>(j)] = a[j] + weight * (b[j] - a[j]);
                taps = blend.data();
            }
            const float* in = line.data() + pad + static_cast<std::size_t>(whole) - static_cast<std::size_t>(kernel.halfTaps - 1);
            out.samples[static_cast<std::size_t>(n) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = dot(in, taps, width);
        }
    }
    return out;
}

} // namespace oxa::dsp
