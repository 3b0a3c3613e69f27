#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "dsp/loudness_gating.h"

namespace oxa::dsp {
namespace {

// Gating by hand: blocks at -20, -25 and -75 LUFS. -75 is under the absolute
// gate; the mean of the rest is -22.2 LUFS, so the relative gate is at
// -32.2 and both count.
TEST(LoudnessGating, ExactGatingOfAListOfBlocks) {
    struct Row {
        std::vector<double> blocksLufs;
        double lufs;
    };
    for (const Row& row : {Row{{-20.0, -25.0, -75.0}, -10.0 * std::log10(2.0 / (std::pow(10.0, -2.0) + std::pow(10.0, -2.5)))},
                           Row{{-20.0, -20.0, -20.0, -32.0}, -20.0},
                           Row{{-75.0, -80.0}, kLoudnessFloorLufs},
                           Row{{}, kLoudnessFloorLufs},
                           Row{{-69.9}, -69.9}}) {
        std::vector<double> energies;
        for (double l : row.blocksLufs) energies.push_back(energyOfLufs(l));
        EXPECT_NEAR(lufsOfEnergy(gatedEnergy(energies)), row.lufs, 1e-9);
        LoudnessHistogram h;
        for (double e : energies) h.add(e);
        EXPECT_NEAR(lufsOfEnergy(h.gatedEnergy()), row.lufs, 1e-9);
    }
}

// The histogram sums the exact energies of its bins: only blocks in the bin
// of the relative gate are gated together. On random material between -100
// and +20 LUFS it stays within 0.05 LU of exact gating.
TEST(LoudnessGating, HistogramFollowsExactGating) {
    std::mt19937 random(3);
    for (double spreadLu : {3.0, 12.0, 20.0}) {
        std::normal_distribution<double> level(-40.0, spreadLu);
        std::vector<double> energies;
        LoudnessHistogram h;
        for (int i = 0; i < 20000; ++i) {
            energies.push_back(energyOfLufs(std::clamp(level(random), -100.0, 20.0)));
            h.add(energies.back());
            if (i % 997 == 0) {
                EXPECT_NEAR(lufsOfEnergy(h.gatedEnergy()), lufsOfEnergy(gatedEnergy(energies)), 0.05)
                    << "spread " << spreadLu << " LU after " << i + 1 << " blocks";
            }
        }
    }
}

TEST(LoudnessGating, StepsMakeTheWindows) {
    LoudnessSteps steps;
    for (int i = 0; i < 3; ++i) steps.push(1.0);
    EXPECT_FALSE(steps.blockReady());
    EXPECT_DOUBLE_EQ(steps.meanOfLast(4), 0.75); // reaches back over silence
    steps.push(1.0);
    EXPECT_TRUE(steps.blockReady());
    EXPECT_DOUBLE_EQ(steps.meanOfLast(4), 1.0);
    for (int i = 0; i < 40; ++i) steps.push(i < 37 ? 4.0 : 0.0);
    EXPECT_DOUBLE_EQ(steps.meanOfLast(4), 1.0);
    EXPECT_DOUBLE_EQ(steps.meanOfLast(30), 4.0 * 27 / 30);
}

} // namespace
} // namespace oxa::dsp
