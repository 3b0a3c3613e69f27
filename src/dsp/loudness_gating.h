#pragma once
// The gating of ITU-R BS.1770-4 over K-weighted mean powers ("energies",
// channel-weighted sums of mean squares): loudness = -0.691 + 10 log10(energy).
// A 400 ms block counts when it reaches the absolute gate (-70 LUFS); the
// integrated loudness is the mean energy of the counted blocks that reach the
// relative gate, 10 LU below the mean of all counted blocks.
//
// LoudnessSteps keeps the energies of the last 30 steps of 100 ms, from which
// the 400 ms blocks, the momentary (400 ms) and the short-term (3 s) windows
// are means. LoudnessHistogram gates blocks without allocating: blocks are
// counted in 0.1 LU bins that also sum their exact energies, so only blocks
// in the bin the relative gate falls into are gated as a group (by the bin's
// mean); gatedEnergy gates a list of blocks exactly.

#include <array>
#include <cstdint>
#include <span>

namespace oxa::dsp {

inline constexpr double kLoudnessFloorLufs = -120.0;
inline constexpr double kAbsoluteGateLufs = -70.0;
inline constexpr double kRelativeGateLu = -10.0;

// -120 (the floor) for 0 or anything quieter.
double lufsOfEnergy(double energy) noexcept;
double energyOfLufs(double lufs) noexcept;

class LoudnessSteps {
public:
    static constexpr int kBlockSteps = 4;      // 400 ms
    static constexpr int kShortTermSteps = 30; // 3 s

    void reset() noexcept;
    void push(double stepEnergy) noexcept;
    // The mean of the last `steps` step energies (1 … 30); windows reach
    // back over silence before the first step.
    double meanOfLast(int steps) const noexcept;
    // Whether a whole 400 ms block has been measured.
    bool blockReady() const noexcept { return stepsTaken_ >= kBlockSteps; }

private:
    std::array<double, kShortTermSteps> energies_{};
    int next_ = 0;
    int stepsTaken_ = 0;
};

class LoudnessHistogram {
public:
    static constexpr double kBinLu = 0.1;
    static constexpr int kBins = 1000; // -70 … +30 LUFS; louder blocks share the top bin

    void reset() noexcept;
    // Counts a 400 ms block if it reaches the absolute gate. No allocation.
    void add(double blockEnergy) noexcept;
    // The gated mean energy of the blocks so far; 0 when none counted.
    double gatedEnergy() const noexcept;

private:
    std::array<std::uint32_t, kBins> counts_{};
    std::array<double, kBins> energies_{};
    std::uint64_t totalCount_ = 0;
    double totalEnergy_ = 0.0;
};

// The gated mean energy of a list of 400 ms block energies (exact); 0 when
// no block passes the gates.
double gatedEnergy(std::span<const double> blockEnergies) noexcept;

} // namespace oxa::dsp
