/*
 * Removes steady background noise from each channel of a take on its own. learnProfile averages
 * the magnitude spectra of Hann-windowed frames from the take's start. A short-time transform over
 * the whole channel then lowers each bin by that profile, keeps its phase, and overlap-adds the
 * frames back. One Work holds the window, block, spectrum and transform that windowedBlock,
 * learnProfile and the main loop all reuse. So each channel's profile is learned before its own
 * frames overwrite the block.
 */
#include "dsp/spectral_denoiser.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "dsp/fft.h"

namespace oxa::dsp {

namespace {

constexpr int kFrame = 1024;
constexpr int kHop = 256;
// A real transform of 1024 samples yields 513 bins, from DC up to Nyquist.
constexpr int kBins = kFrame / 2 + 1;

// Reads one channel of an interleaved buffer; zeros outside the take (and
// beyond a sample vector shorter than frames × channels).
struct ChannelReader {
    const std::vector<float>& samples;
    std::size_t channels;
    std::size_t channel;
    long long frames;
    float operator()(long long frame) const {
        if (frame < 0 || frame >= frames) return 0.0f;
        const std::size_t i = static_cast<std::size_t>(frame) * channels + channel;
        return i < samples.size() ? samples[i] : 0.0f;
    }
};

struct Work {
    std::vector<float> window;
    std::vector<float> block;
    std::vector<std::complex<float>> spectrum;
    RealFft<float> transform{kFrame};
};

void windowedBlock(const ChannelReader& read, long long start, Work& w) {
    for (int j = 0; j < kFrame; ++j) w.block[static_cast<std::size_t>(j)] = w.window[static_cast<std::size_t>(j)] * read(start + j);
}

void learnProfile(const ChannelReader& read, long long profileFrames, Work& w, std::vector<float>& profile) {
    std::fill(profile.begin(), profile.end(), 0.0f);
    // Also taken when profileFrames is zero or −1, the values a non-finite or negative length
    // becomes.
    if (profileFrames <= kFrame) {
        // The take's first samples, zero-padded; the reader's zeros past the end pad a short take.
        windowedBlock(read, 0, w);
        w.transform.forward(w.block.data(), w.spectrum.data());
        for (int k = 0; k < kBins; ++k) profile[static_cast<std::size_t>(k)] = std::abs(w.spectrum[static_cast<std::size_t>(k)]);
        return;
    }
    // Frames start at 0, 256, … below profileFrames − 1024. Those that begin
    // past the end of the take are silent: they count, but need no transform.
    const long long limit = profileFrames - kFrame;
    // Rounds up to the number of frame starts below limit. For example, 0.2 s at 48 kHz gives 9600
    // frames, limit 8576 and 34 starts, 0 through 8448.
    const long long count = (limit + kHop - 1) / kHop;
    for (long long start = 0; start < limit && start < read.frames; start += kHop) {
        windowedBlock(read, start, w);
        w.transform.forward(w.block.data(), w.spectrum.data());
        for (int k = 0; k < kBins; ++k) profile[static_cast<std::size_t>(k)] += std::abs(w.spectrum[static_cast<std::size_t>(k)]);
    }
    // Divides by count, not by the frames transformed, so the silent frames past the take's end
    // dilute the average.
    for (float& p : profile) p /= static_cast<float>(count);
}

} // namespace

AudioBuffer SpectralDenoiser::process(const AudioBuffer& input, const Settings& settings) const {
    // Written as !(amount > 0.01) so that a NaN amount also returns the input unchanged.
    if (input.frames <= 0 || input.samples.empty() || !(settings.amount > 0.01f)) return input;

    AudioBuffer out;
    out.sampleRate = input.sampleRate;
    out.channels = std::max(1, input.channels);
    out.frames = input.frames;
    out.samples.assign(static_cast<std::size_t>(out.frames) * static_cast<std::size_t>(out.channels), 0.0f);

    Work w;
    w.window.resize(kFrame);
    for (int j = 0; j < kFrame; ++j) {
        // A symmetric Hann window, which is zero at both ends because it divides by kFrame − 1.
        w.window[static_cast<std::size_t>(j)] = static_cast<float>(0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * j / (kFrame - 1))));
    }
    w.block.resize(kFrame);
    w.spectrum.resize(kBins);
    std::vector<float> profile(kBins);
    std::vector<float> accumulated(static_cast<std::size_t>(input.frames));
    std::vector<float> weights(static_cast<std::size_t>(input.frames));

    // A non-finite profile length counts as none; a huge one stays countable.
    const double profileSpan = static_cast<double>(input.sampleRate) * settings.profileSeconds;
    const long long profileFrames = std::isfinite(profileSpan) ? static_cast<long long>(std::clamp(profileSpan, -1.0, 1e15)) : 0;
    // The default of −24 dB gives a floor gain of about 0.063.
    const float floorGain = std::pow(10.0f, 0.05f * settings.floorDb);
    const float share = std::min(settings.amount, 1.0f);
    const float inverseScale = 1.0f / kFrame;
    const long long frames = input.frames;

    for (int c = 0; c < out.channels; ++c) {
        const ChannelReader read{input.samples, static_cast<std::size_t>(out.channels), static_cast<std::size_t>(c), frames};
        learnProfile(read, profileFrames, w, profile);
        std::fill(accumulated.begin(), accumulated.end(), 0.0f);
        std::fill(weights.begin(), weights.end(), 0.0f);
        // Starting half a frame early gives the first samples nonzero weight. At frame 0 the
        // weight is w[512]² + w[256]² ≈ 1.25, whereas the frame starting at 0 alone has window 0
        // there.
        for (long long start = -2 * kHop; start < frames; start += kHop) {
            windowedBlock(read, start, w);
            w.transform.forward(w.block.data(), w.spectrum.data());
            for (int k = 0; k < kBins; ++k) {
                std::complex<float>& bin = w.spectrum[static_cast<std::size_t>(k)];
                const float re = bin.real();
                const float im = bin.imag();
                const float magnitude = std::sqrt(re * re + im * im);
                // The magnitude minus share × noise, kept at or above floorGain × magnitude,
                // divided by the magnitude. For example, magnitude 1, noise 0.8 and share 0.5 give
                // a gain of 0.6. Near-zero bins get a gain of 0.
                const float gain = magnitude > 1e-8f
                                       ? std::max(floorGain * magnitude, magnitude - share * profile[static_cast<std::size_t>(k)]) / magnitude
                                       : 0.0f;
                bin = {re * gain, im * gain};
            }
            w.transform.inverse(w.spectrum.data(), w.block.data());
            const long long first = std::max(0LL, -start);
            // first and last clip the frame to the take, so only samples 0 … frames − 1 are
            // written.
            const long long last = std::min<long long>(kFrame, frames - start);
            for (long long j = first; j < last; ++j) {
                const float wj = w.window[static_cast<std::size_t>(j)];
                const auto at = static_cast<std::size_t>(start + j);
                // inverseScale undoes the unnormalised inverse transform. Weighting by the window
                // again and summing w² lets the division below restore unity gain when no bin
                // changes.
                accumulated[at] += w.block[static_cast<std::size_t>(j)] * inverseScale * wj;
                weights[at] += wj * wj;
            }
        }
        for (long long f = 0; f < frames; ++f) {
            const auto i = static_cast<std::size_t>(f);
            const float sum = weights[i];
            // Frames whose summed weight is near zero are written as silence rather than divided.
            out.samples[i * static_cast<std::size_t>(out.channels) + static_cast<std::size_t>(c)] = sum > 1e-6f ? accumulated[i] / sum : 0.0f;
        }
    }
    return out;
}

} // namespace oxa::dsp
