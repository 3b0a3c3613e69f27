/*
 * Loudness conversions and gating of integrated loudness. LoudnessSteps keeps a ring of recent
 * step energies for windowed means. LoudnessHistogram sums block energies per bin, so the gated
 * mean needs no list of blocks. gatedEnergy over a span applies the same gates exactly, block by
 * block.
 */
#include "dsp/loudness_gating.h"

#include <algorithm>
#include <cmath>

namespace oxa::dsp {

namespace {

// Mean square of a full-scale 997 Hz sine after K-weighting: the standard's
// offset makes it read -3.01 LUFS on one channel.
constexpr double kOffsetDb = -0.691;

// Computed once at start-up: the absolute gate as an energy and the relative gate as an energy
// ratio.
const double kAbsoluteGateEnergy = std::pow(10.0, (kAbsoluteGateLufs - kOffsetDb) / 10.0);
const double kRelativeGateFactor = std::pow(10.0, kRelativeGateLu / 10.0);

} // namespace

double lufsOfEnergy(double energy) noexcept {
    // The negated test also sends NaN and negative energy to the floor.
    if (!(energy > 0.0)) return kLoudnessFloorLufs;
    return std::max(kLoudnessFloorLufs, kOffsetDb + 10.0 * std::log10(energy));
}

double energyOfLufs(double lufs) noexcept { return std::pow(10.0, (lufs - kOffsetDb) / 10.0); }

void LoudnessSteps::reset() noexcept {
    energies_.fill(0.0);
    next_ = 0;
    stepsTaken_ = 0;
}

void LoudnessSteps::push(double stepEnergy) noexcept {
    energies_[static_cast<std::size_t>(next_)] = stepEnergy;
    // next_ is the slot the next push overwrites; the newest value sits just behind it.
    next_ = (next_ + 1) % kShortTermSteps;
    stepsTaken_ = std::min(stepsTaken_ + 1, kShortTermSteps);
}

double LoudnessSteps::meanOfLast(int steps) const noexcept {
    // Slots not pushed since reset hold 0 and still count in the mean.
    steps = std::clamp(steps, 1, kShortTermSteps);
    double sum = 0.0;
    for (int k = 1; k <= steps; ++k)
        sum += energies_[static_cast<std::size_t>((next_ - k + kShortTermSteps) % kShortTermSteps)];
    return sum / steps;
}

void LoudnessHistogram::reset() noexcept {
    counts_.fill(0);
    energies_.fill(0.0);
    totalCount_ = 0;
    totalEnergy_ = 0.0;
}

namespace {

int binOf(double energy) noexcept {
    // Bins are kBinLu wide, counted up from the absolute gate; results out of range are clamped to
    // the first or last bin.
    const double lu = lufsOfEnergy(energy) - kAbsoluteGateLufs;
    return std::clamp(static_cast<int>(std::floor(lu / LoudnessHistogram::kBinLu)), 0, LoudnessHistogram::kBins - 1);
}

} // namespace

void LoudnessHistogram::add(double blockEnergy) noexcept {
    // The negated comparison also rejects NaN; isfinite rejects infinity.
    if (!(blockEnergy >= kAbsoluteGateEnergy) || !std::isfinite(blockEnergy)) return;
    const auto bin = static_cast<std::size_t>(binOf(blockEnergy));
    ++counts_[bin];
    energies_[bin] += blockEnergy;
    ++totalCount_;
    totalEnergy_ += blockEnergy;
}

double LoudnessHistogram::gatedEnergy() const noexcept {
    if (totalCount_ == 0) return 0.0;
    // The relative threshold is the mean of the blocks that passed the absolute gate times the
    // relative factor.
    const double threshold = totalEnergy_ / static_cast<double>(totalCount_) * kRelativeGateFactor;
    // Bins below the threshold's bin are skipped whole; only the threshold's own bin is judged by
    // its mean.
    const int first = threshold < kAbsoluteGateEnergy ? 0 : binOf(threshold);
    double energy = 0.0;
    std::uint64_t count = 0;
    for (int b = first; b < kBins; ++b) {
        const auto bin = static_cast<std::size_t>(b);
        if (counts_[bin] == 0) continue;
        // The bin holding the threshold counts as a whole if its mean reaches it.
        if (b == first && energies_[bin] / counts_[bin] < threshold) continue;
        energy += energies_[bin];
        count += counts_[bin];
    }
    // 0 when no block passes both gates.
    return count > 0 ? energy / static_cast<double>(count) : 0.0;
}

// Same two gates, but each block is compared with the threshold on its own; the first pass finds
// the threshold.
double gatedEnergy(std::span<const double> blockEnergies) noexcept {
    double sum = 0.0;
    std::size_t count = 0;
    for (double e : blockEnergies) {
        if (e >= kAbsoluteGateEnergy && std::isfinite(e)) {
            sum += e;
            ++count;
        }
    }
    if (count == 0) return 0.0;
    const double threshold = sum / static_cast<double>(count) * kRelativeGateFactor;
    double gated = 0.0;
    std::size_t gatedCount = 0;
    for (double e : blockEnergies) {
        if (e >= kAbsoluteGateEnergy && std::isfinite(e) && e >= threshold) {
            gated += e;
            ++gatedCount;
        }
    }
    return gatedCount > 0 ? gated / static_cast<double>(gatedCount) : 0.0;
}

} // namespace oxa::dsp
