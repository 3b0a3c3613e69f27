#include "dsp/song_analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <vector>

#include "dsp/fft.h"

namespace oxa::dsp {

namespace {

// Krumhansl–Kessler probe-tone profiles: weight of the pitch class i semitones above the root.
constexpr std::array<double, 12> kMaj = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
constexpr std::array<double, 12> kMin = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17};
constexpr const char* kNoteNames[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};

constexpr double kAnalysisRateHz = 12000.0; // the mono mix is decimated to about this
constexpr double kMinSeconds = 2.0;
constexpr int kFluxWindow = 512;   // 43 ms at 12 kHz
constexpr int kFluxHop = 128;      // 10.7 ms
constexpr int kChromaWindow = 4096; // 2.9 Hz bins at 12 kHz
constexpr int kChromaHop = 2048;
constexpr double kMinBpm = 57.0;   // the octave folding keeps results in 57 … 190
constexpr double kMaxBpm = 190.0;
constexpr double kPriorCentreBpm = 120.0;
constexpr double kPriorOctaves = 1.0;  // standard deviation of the log-normal prior
constexpr double kUpRatio = 0.7;   // interleaved onsets this strong make the faster tempo the beat
constexpr double kDownRatio = 0.45; // every other beat this weak makes the slower tempo the beat

bool isEmpty(const AudioBuffer& b) { return b.frames <= 0 || b.samples.empty(); }

struct Mono {
    std::vector<float> x;
    double rate = kAnalysisRateHz;
};

// The mean of the channels, low-passed (Hann-windowed sinc at 0.45 of the
// new rate) and decimated by a whole factor to about 12 kHz.
Mono decimatedMono(const AudioBuffer& b) {
    const int channels = std::max(1, b.channels);
    const std::size_t frames = std::min(static_cast<std::size_t>(b.frames), b.samples.size() / static_cast<std::size_t>(channels));
    std::vector<float> mono(frames);
    const float scale = 1.0f / static_cast<float>(channels);
    for (std::size_t i = 0; i < frames; ++i) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c) sum += b.samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
        mono[i] = std::isfinite(sum) ? sum * scale : 0.0f;
    }
    // Without its DC offset, so that a constant reads as silence.
    double mean = 0.0;
    for (float v : mono) mean += v;
    if (!mono.empty()) mean /= static_cast<double>(mono.size());
    for (float& v : mono) v = static_cast<float>(v - mean);
    const double rate = std::max(1, b.sampleRate);
    const int factor = std::max(1, static_cast<int>(std::lround(rate / kAnalysisRateHz)));
    Mono out;
    out.rate = rate / factor;
    if (factor == 1) {
        out.x = std::move(mono);
        return out;
    }
    const int half = 4 * factor;
    std::vector<float> taps(static_cast<std::size_t>(2 * half + 1));
    const double cutoff = 0.45 / factor; // cycles per input sample
    double sum = 0.0;
    for (int t = -half; t <= half; ++t) {
        const double sinc = t == 0 ? 2.0 * cutoff : std::sin(2.0 * std::numbers::pi * cutoff * t) / (std::numbers::pi * t);
        const double window = 0.5 + 0.5 * std::cos(std::numbers::pi * t / (half + 1));
        taps[static_cast<std::size_t>(t + half)] = static_cast<float>(sinc * window);
        sum += sinc * window;
    }
    for (float& t : taps) t = static_cast<float>(t / sum);
    const std::size_t outFrames = frames / static_cast<std::size_t>(factor);
    out.x.resize(outFrames);
    for (std::size_t j = 0; j < outFrames; ++j) {
        const long centre = static_cast<long>(j) * factor;
        float acc = 0.0f;
        if (centre - half >= 0 && centre + half < static_cast<long>(frames)) {
            const float* src = mono.data() + centre - half;
            for (std::size_t t = 0; t < taps.size(); ++t) acc += src[t] * taps[t];
        } else {
            for (int t = -half; t <= half; ++t) { // the end samples extended, so the edges make no step
                const long at = std::clamp<long>(centre + t, 0, static_cast<long>(frames) - 1);
                acc += mono[static_cast<std::size_t>(at)] * taps[static_cast<std::size_t>(t + half)];
            }
        }
        out.x[j] = acc;
    }
    return out;
}

std::vector<float> hannWindow(int n) {
    std::vector<float> w(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) w[static_cast<std::size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n));
    return w;
}

// Magnitude spectra of successive windows, handed to `visit(frameIndex, magnitudes)`.
template <typename Visit>
void forEachSpectrum(const std::vector<float>& x, int window, int hop, Visit visit) {
    if (static_cast<int>(x.size()) < window) return;
    RealFft<float> fft(window);
    const std::vector<float> w = hannWindow(window);
    std::vector<float> frame(static_cast<std::size_t>(window));
    std::vector<std::complex<float>> spectrum(static_cast<std::size_t>(window / 2 + 1));
    std::vector<float> magnitude(spectrum.size());
    const float norm = 4.0f / static_cast<float>(window); // a full-scale sine peaks near 1
    int index = 0;
    for (std::size_t start = 0; start + static_cast<std::size_t>(window) <= x.size(); start += static_cast<std::size_t>(hop), ++index) {
        for (int i = 0; i < window; ++i) frame[static_cast<std::size_t>(i)] = x[start + static_cast<std::size_t>(i)] * w[static_cast<std::size_t>(i)];
        fft.forward(frame.data(), spectrum.data());
        for (std::size_t k = 0; k < spectrum.size(); ++k) magnitude[k] = std::abs(spectrum[k]) * norm;
        visit(index, magnitude);
    }
}

// ---- Tempo ------------------------------------------------------------------

// Half-wave rectified spectral flux of the log-compressed spectrum, minus its
// local mean (about ±0.25 s), rectified again.
std::vector<float> onsetEnvelope(const Mono& mono) {
    std::vector<float> flux;
    std::vector<float> previous;
    forEachSpectrum(mono.x, kFluxWindow, kFluxHop, [&](int, const std::vector<float>& magnitude) {
        std::vector<float> current(magnitude.size());
        for (std::size_t k = 0; k < magnitude.size(); ++k) current[k] = std::log1p(1000.0f * magnitude[k]);
        float sum = 0.0f;
        if (!previous.empty())
            for (std::size_t k = 1; k < current.size(); ++k) sum += std::max(0.0f, current[k] - previous[k]);
        flux.push_back(sum);
        previous.swap(current);
    });
    const int n = static_cast<int>(flux.size());
    std::vector<float> envelope(flux.size(), 0.0f);
    constexpr int kHalf = 24;
    double running = 0.0;
    int count = 0;
    int lo = 0, hi = -1;
    for (int i = 0; i < n; ++i) {
        while (hi < std::min(n - 1, i + kHalf)) { running += flux[static_cast<std::size_t>(++hi)]; ++count; }
        while (lo < i - kHalf) { running -= flux[static_cast<std::size_t>(lo++)]; --count; }
        envelope[static_cast<std::size_t>(i)] = std::max(0.0f, flux[static_cast<std::size_t>(i)] - static_cast<float>(running / count));
    }
    return envelope;
}

// Autocorrelation for lags 0 … maxLag, each divided by its number of products.
std::vector<double> autocorrelation(const std::vector<float>& o, int maxLag) {
    const int n = static_cast<int>(o.size());
    std::vector<double> r(static_cast<std::size_t>(maxLag + 1), 0.0);
    for (int lag = 0; lag <= maxLag && lag < n; ++lag) {
        double sum = 0.0;
        for (int i = 0; i + lag < n; ++i) sum += static_cast<double>(o[static_cast<std::size_t>(i)]) * o[static_cast<std::size_t>(i + lag)];
        r[static_cast<std::size_t>(lag)] = sum / (n - lag);
    }
    return r;
}

double interpolated(const std::vector<double>& r, double lag) {
    const auto i = static_cast<std::size_t>(lag);
    if (i + 1 >= r.size()) return 0.0;
    const double f = lag - static_cast<double>(i);
    return r[i] * (1.0 - f) + r[i + 1] * f;
}

// Strength of the onsets at beats of `periodFrames` in their best phase:
// the envelope's maximum within ±2 frames of each beat, summed separately over
// even and odd beats. Returns min/max of the two sums (1: every beat alike).
double alternation(const std::vector<float>& o, double periodFrames) {
    const int n = static_cast<int>(o.size());
    if (periodFrames < 2.0 || n < 4 * periodFrames) return 1.0;
    auto strengthAt = [&](double position) {
        const long centre = std::lround(position);
        float best = 0.0f;
        for (long j = std::max(0L, centre - 2); j <= std::min<long>(n - 1, centre + 2); ++j) best = std::max(best, o[static_cast<std::size_t>(j)]);
        return static_cast<double>(best);
    };
    double bestTotal = -1.0, even = 0.0, odd = 0.0;
    for (int phase = 0; phase < static_cast<int>(periodFrames); ++phase) {
        double sums[2] = {0.0, 0.0};
        int beat = 0;
        for (double p = phase; p < n; p += periodFrames, ++beat) sums[beat % 2] += strengthAt(p);
        if (sums[0] + sums[1] > bestTotal) {
            bestTotal = sums[0] + sums[1];
            even = sums[0];
            odd = sums[1];
        }
    }
    const double larger = std::max(even, odd);
    return larger > 0.0 ? std::min(even, odd) / larger : 1.0;
}

void detectTempo(const Mono& mono, SongAnalysis& result) {
    const std::vector<float> o = onsetEnvelope(mono);
    const double hopSec = kFluxHop / mono.rate;
    const auto lagOf = [&](double bpm) { return 60.0 / (bpm * hopSec); };
    const int maxLag = static_cast<int>(std::ceil(4.0 * lagOf(40.0))) + 2;
    if (static_cast<int>(o.size()) < 2 * static_cast<int>(lagOf(40.0))) return;
    const std::vector<double> r = autocorrelation(o, maxLag);
    if (!(r[0] > 1e-9)) return; // no onsets at all: silence, DC or a steady tone

    // Comb over the first multiples, weighed by the tempo prior.
    const auto comb = [&](double lag) { return interpolated(r, lag) + 0.5 * interpolated(r, 2.0 * lag); };
    double bestBpm = kPriorCentreBpm, bestScore = -1.0;
    for (double bpm = 40.0; bpm <= 250.0; bpm *= 1.002) {
        const double octaves = std::log2(bpm / kPriorCentreBpm) / kPriorOctaves;
        const double score = comb(lagOf(bpm)) * std::exp(-0.5 * octaves * octaves);
        if (score > bestScore) {
            bestScore = score;
            bestBpm = bpm;
        }
    }
    // Between octaves: faster while the interleaved onsets are nearly as
    // strong as the beats, slower while every other beat is much weaker.
    double bpm = bestBpm;
    while (bpm * 2.0 <= kMaxBpm && alternation(o, lagOf(bpm * 2.0)) >= kUpRatio) bpm *= 2.0;
    while (bpm * 0.5 >= kMinBpm && alternation(o, lagOf(bpm)) < kDownRatio) bpm *= 0.5;
    while (bpm > kMaxBpm) bpm *= 0.5;
    while (bpm < kMinBpm) bpm *= 2.0;

    // Refined on the autocorrelation at the first four multiples of the period.
    double refined = bpm, refinedScore = -1.0;
    for (double b = bpm * 0.97; b <= bpm * 1.03; b *= 1.0005) {
        const double lag = lagOf(b);
        double score = 0.0;
        for (int k = 1; k <= 4; ++k) score += interpolated(r, k * lag);
        if (score > refinedScore) {
            refinedScore = score;
            refined = b;
        }
    }
    result.bpm = static_cast<float>(refined);
    result.tempoConfidence = static_cast<float>(std::clamp(interpolated(r, lagOf(refined)) / r[0], 0.0, 1.0));
}

// ---- Key --------------------------------------------------------------------

double pearson(const std::array<double, 12>& a, const std::array<double, 12>& b) {
    double ma = 0.0, mb = 0.0;
    for (int i = 0; i < 12; ++i) {
        ma += a[static_cast<std::size_t>(i)];
        mb += b[static_cast<std::size_t>(i)];
    }
    ma /= 12.0;
    mb /= 12.0;
    double num = 0.0, da = 0.0, db = 0.0;
    for (std::size_t i = 0; i < 12; ++i) {
        num += (a[i] - ma) * (b[i] - mb);
        da += (a[i] - ma) * (a[i] - ma);
        db += (b[i] - mb) * (b[i] - mb);
    }
    return da > 0.0 && db > 0.0 ? num / std::sqrt(da * db) : 0.0;
}

void detectKey(const Mono& mono, SongAnalysis& result) {
    // Pitch class of every bin from 65 Hz to 2 kHz; the bass range ends at 260 Hz.
    const int bins = kChromaWindow / 2 + 1;
    std::vector<int> pitchClass(static_cast<std::size_t>(bins), -1);
    int bassEnd = 0, lastBin = 0;
    for (int k = 1; k < bins; ++k) {
        const double hz = k * mono.rate / kChromaWindow;
        if (hz < 65.0 || hz > 2000.0) continue;
        const long midi = std::lround(69.0 + 12.0 * std::log2(hz / 440.0));
        pitchClass[static_cast<std::size_t>(k)] = static_cast<int>(((midi % 12) + 12) % 12);
        if (hz <= 260.0) bassEnd = k;
        lastBin = k;
    }
    std::vector<std::array<double, 12>> frames;
    std::vector<double> frameEnergy;
    forEachSpectrum(mono.x, kChromaWindow, kChromaHop, [&](int, const std::vector<float>& magnitude) {
        std::array<double, 12> full{}, bass{};
        double energy = 0.0;
        for (int k = 1; k <= lastBin; ++k) {
            const int pc = pitchClass[static_cast<std::size_t>(k)];
            if (pc < 0) continue;
            const double m = magnitude[static_cast<std::size_t>(k)];
            full[static_cast<std::size_t>(pc)] += m * m;
            if (k <= bassEnd) bass[static_cast<std::size_t>(pc)] += m * m;
            energy += m * m;
        }
        // Each part normalised to its largest class, so loud passages and the
        // many harmonics of the upper range do not outweigh the rest.
        std::array<double, 12> chroma{};
        const double fullMax = *std::max_element(full.begin(), full.end());
        const double bassMax = *std::max_element(bass.begin(), bass.end());
        for (std::size_t i = 0; i < 12; ++i) {
            if (fullMax > 0.0) chroma[i] += std::sqrt(full[i] / fullMax);
            if (bassMax > 0.0) chroma[i] += std::sqrt(bass[i] / bassMax);
        }
        frames.push_back(chroma);
        frameEnergy.push_back(energy);
    });
    if (frames.empty()) return;
    const double loudest = *std::max_element(frameEnergy.begin(), frameEnergy.end());
    if (!(loudest > 1e-10)) return; // no pitched content: silence or DC
    std::array<double, 12> profile{};
    for (std::size_t f = 0; f < frames.size(); ++f) {
        if (frameEnergy[f] < loudest * 1e-4) continue; // -40 dB below the loudest frame
        for (std::size_t i = 0; i < 12; ++i) profile[i] += frames[f][i];
    }
    double best = -2.0;
    for (int root = 0; root < 12; ++root) {
        for (ScaleType scale : {ScaleType::Major, ScaleType::Minor}) {
            std::array<double, 12> rotated{};
            const auto& base = scale == ScaleType::Major ? kMaj : kMin;
            for (int i = 0; i < 12; ++i) rotated[static_cast<std::size_t>((i + root) % 12)] = base[static_cast<std::size_t>(i)];
            const double r = pearson(profile, rotated);
            if (r > best) {
                best = r;
                result.rootMidi = root;
                result.scale = scale;
            }
        }
    }
    result.keyConfidence = static_cast<float>(std::max(0.0, best));
    result.keyName = keyName(result.rootMidi, result.scale);
}

} // namespace

const char* keyName(int root, ScaleType scale) {
    thread_local char text[16];
    const int pc = ((root % 12) + 12) % 12;
    std::snprintf(text, sizeof text, "%s %s", kNoteNames[pc], scale == ScaleType::Minor ? "minor" : "major");
    return text;
}

float rmsDbOf(const AudioBuffer& buffer) {
    if (isEmpty(buffer)) return -90.0f;
    double sum = 0.0;
    for (float x : buffer.samples) sum += static_cast<double>(x) * x;
    const float rms = std::max(1e-12f, static_cast<float>(std::sqrt(sum / static_cast<double>(buffer.samples.size()))));
    return 20.0f * std::log10(rms);
}

bool foundNothing(const SongAnalysis& analysis) noexcept {
    constexpr float kSilentPeak = 1e-4f; // −80 dBFS
    return analysis.keyName.empty() || !(analysis.peak >= kSilentPeak);
}

SongAnalysis analyzeSong(const AudioBuffer& buffer) {
    SongAnalysis result;
    if (isEmpty(buffer)) return result;
    result.rmsDb = rmsDbOf(buffer);
    for (float x : buffer.samples) result.peak = std::max(result.peak, std::fabs(x));
    result.keyName = keyName(0, ScaleType::Major);
    if (buffer.frames < kMinSeconds * std::max(1, buffer.sampleRate)) return result;
    const Mono mono = decimatedMono(buffer);
    detectTempo(mono, result);
    detectKey(mono, result);
    return result;
}

} // namespace oxa::dsp
