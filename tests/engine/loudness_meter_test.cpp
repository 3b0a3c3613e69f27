#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/loudness_meter.h"

namespace oxa {
namespace {

TEST(LoudnessMeter, FullScaleSineAt1kHzReadsTheKWeightedLevel) {
    for (int block : {1, 128, 1000}) {
        LoudnessMeter meter;
        meter.prepare(48000.0);
        const int frames = 48000 * 3;
        std::vector<float> sine(static_cast<std::size_t>(frames));
        int expectedClips = 0;
        for (int i = 0; i < frames; ++i) {
            sine[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * i / 48000.0));
            if (std::fabs(sine[static_cast<std::size_t>(i)]) >= 0.999f) ++expectedClips;
        }
        for (int i = 0; i < frames; i += block) {
            const int n = std::min(block, frames - i);
            meter.process(sine.data() + i, sine.data() + i, n);
        }
        const MeterSnapshot m = meter.snapshot();
        EXPECT_NEAR(m.weightedDb, -2.35f, 0.03f) << "block " << block;
        EXPECT_NEAR(m.lufs, -3.05f, 0.03f) << "block " << block;
        EXPECT_NEAR(m.lufs, m.weightedDb - 0.691f, 1e-4f);
        EXPECT_NEAR(m.peak, 1.0f, 1e-6f);
        EXPECT_EQ(m.clipCount, expectedClips);
        EXPECT_FALSE(m.nonFinite);
        EXPECT_EQ(m.frames, 0);
    }
}

TEST(LoudnessMeter, NothingMeasuredReadsMinus120AndNonFiniteSamplesAreFlagged) {
    LoudnessMeter meter;
    meter.prepare(44100.0);
    EXPECT_EQ(meter.snapshot(), MeterSnapshot{});
    const float silence[4] = {};
    meter.process(silence, silence, 4);
    EXPECT_NEAR(meter.snapshot().weightedDb, -120.0f, 1e-3f); // floor of 1e-12 power
    EXPECT_FALSE(meter.snapshot().nonFinite);
    const float bad[2] = {std::numeric_limits<float>::infinity(), 0.0f};
    meter.process(bad, silence, 2);
    EXPECT_TRUE(meter.snapshot().nonFinite);
    meter.reset();
    EXPECT_EQ(meter.snapshot(), MeterSnapshot{});
}

} // namespace
} // namespace oxa
