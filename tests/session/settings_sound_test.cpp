// Every track and master setter, heard: the demo session plays its backing
// bed on track 0 (the "dry" preset) through a master made linear (ratio 1,
// flat shelves, no width, no limiter), so a setting's effect on the output
// is plain arithmetic on the untouched render.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "session/session.h"
#include "session_test_support.h"

namespace oxa {
namespace {

using test::TempDir;

constexpr int kBlock = 256;
constexpr int kFrames = kBlock * 94; // about half a second
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kHalf = 0.5011872f; // −6 dB

struct Render {
    std::vector<float> left, right;
};

MasterSettings linearMaster() {
    MasterSettings m;
    m.limiterEnabled = false;
    m.lowShelfDb = 0.0f;
    m.highShelfDb = 0.0f;
    m.compRatio = 1.0f;
    m.makeupDb = 0.0f;
    m.stereoWidth = 0.0f;
    return m;
}

// Half a second of the demo session after `change`, heard through processAudio.
// A few blocks run with the transport stopped first, so that a setting handed
// to the audio thread has arrived before playback starts.
Render renderAfter(const std::function<void(Session&)>& change) {
    TempDir root;
    auto session = test::demoSession(root);
    session->setMaster(linearMaster());
    change(*session);
    Render out;
    out.left.resize(kFrames);
    out.right.resize(kFrames);
    std::vector<float> scratchL(kBlock), scratchR(kBlock);
    for (int i = 0; i < 4; ++i) session->processAudio(kBlock, nullptr, nullptr, scratchL.data(), scratchR.data());
    EXPECT_TRUE(session->startPlayback());
    for (int done = 0; done < kFrames; done += kBlock)
        session->processAudio(kBlock, nullptr, nullptr, out.left.data() + done, out.right.data() + done);
    return out;
}

// The largest |sample|; NaN when any sample is not a number.
float peakOf(const std::vector<float>& x) {
    float peak = 0.0f;
    for (float v : x)
        if (!(std::fabs(v) <= peak)) peak = std::isnan(v) ? v : std::fabs(v);
    return peak;
}

double rmsOf(const std::vector<float>& x) {
    double sum = 0.0;
    for (float v : x) sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
}

// The largest |got − gain × want|, relative to the peak of want; NaN when a
// sample is not a number.
float worstScaledDifference(const std::vector<float>& got, const std::vector<float>& want, float gain) {
    std::vector<float> difference(got.size());
    for (std::size_t i = 0; i < got.size(); ++i) difference[i] = got[i] - gain * want[i];
    return peakOf(difference) / std::max(peakOf(want), 1e-9f);
}

// What a case's render must be, compared with the untouched render.
enum class Heard {
    Scaled,      // left ×gainL and right ×gainR, sample for sample (within 0.1 % of the peak)
    Silent,      // both channels below −100 dBFS
    Different,   // the difference carries at least a fifth of the untouched level
    PeakAtMost,  // the peak is at most gainL (+1 %) and above half of it
};

struct Case {
    const char* what;
    std::function<void(Session&)> change;
    Heard heard;
    float gainL = 1.0f;
    float gainR = 1.0f;
};

TEST(SettingsHeard, EachSetterChangesTheRenderedOutputAsItSays) {
    dsp::EffectParams highpass = dsp::presetByName("dry");
    highpass.bypassEq = false;
    highpass.highpassHz = 6000.0f;

    const Case cases[] = {
        {"nothing", [](Session&) {}, Heard::Scaled},
        {"volume -6 dB", [](Session& s) { s.setTrackVolume(0, -6.0f); }, Heard::Scaled, kHalf, kHalf},
        {"volume NaN is 0 dB", [](Session& s) { s.setTrackVolume(0, kNaN); }, Heard::Scaled},
        {"volume -inf is silence", [](Session& s) { s.setTrackVolume(0, -kInf); }, Heard::Silent},
        {"volume of an empty track", [](Session& s) { s.setTrackVolume(1, -40.0f); }, Heard::Scaled},
        {"pan full left", [](Session& s) { s.setTrackPan(0, -1.0f); }, Heard::Scaled, std::sqrt(2.0f), 0.0f},
        {"pan full right", [](Session& s) { s.setTrackPan(0, 1.0f); }, Heard::Scaled, 0.0f, std::sqrt(2.0f)},
        {"pan NaN is centre", [](Session& s) { s.setTrackPan(0, kNaN); }, Heard::Scaled},
        {"mute the bed", [](Session& s) { s.toggleMute(0); }, Heard::Silent},
        {"mute twice", [](Session& s) { s.toggleMute(0); s.toggleMute(0); }, Heard::Scaled},
        {"mute an empty track", [](Session& s) { s.toggleMute(1); }, Heard::Scaled},
        {"solo an empty track", [](Session& s) { s.toggleSolo(2); }, Heard::Silent},
        {"solo the bed", [](Session& s) { s.toggleSolo(0); }, Heard::Scaled},
        {"mute wins over solo", [](Session& s) { s.toggleSolo(0); s.toggleMute(0); }, Heard::Silent},
        {"effects: high-pass at 6 kHz", [&](Session& s) { s.setTrackFx(0, highpass); }, Heard::Different},
        {"preset radio", [](Session& s) { s.applyPreset(0, "radio"); }, Heard::Different},
        {"preset dry again", [](Session& s) { s.applyPreset(0, "radio"); s.applyPreset(0, "dry"); }, Heard::Scaled},
        {"master make-up +6 dB",
         [](Session& s) {
             MasterSettings m = linearMaster();
             m.makeupDb = 6.0f;
             s.setMaster(m);
         },
         Heard::Scaled, 1.0f / kHalf, 1.0f / kHalf},
        {"master make-up NaN is 0 dB",
         [](Session& s) {
             MasterSettings m = linearMaster();
             m.makeupDb = kNaN;
             s.setMaster(m);
         },
         Heard::Scaled},
        {"master limiter at -24 dB, below the bed's peaks",
         [](Session& s) {
             MasterSettings m = linearMaster();
             m.limiterEnabled = true;
             m.limiterCeilingDb = -24.0f;
             s.setMaster(m);
         },
         Heard::PeakAtMost, 0.0631f},
    };

    const Render plain = renderAfter([](Session&) {});
    ASSERT_GT(peakOf(plain.left), 0.05f) << "the demo bed must sound in the first half second";
    ASSERT_GT(peakOf(plain.right), 0.05f);
    const double plainRms = rmsOf(plain.left) + rmsOf(plain.right);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Render got = renderAfter(c.change);
        switch (c.heard) {
        case Heard::Scaled:
            EXPECT_LT(worstScaledDifference(got.left, plain.left, c.gainL), 1e-3f);
            EXPECT_LT(worstScaledDifference(got.right, plain.right, c.gainR), 1e-3f);
            break;
        case Heard::Silent:
            EXPECT_LT(peakOf(got.left), 1e-5f);
            EXPECT_LT(peakOf(got.right), 1e-5f);
            break;
        case Heard::Different: {
            std::vector<float> diffL(kFrames), diffR(kFrames);
            for (int i = 0; i < kFrames; ++i) {
                diffL[static_cast<std::size_t>(i)] = got.left[static_cast<std::size_t>(i)] - plain.left[static_cast<std::size_t>(i)];
                diffR[static_cast<std::size_t>(i)] = got.right[static_cast<std::size_t>(i)] - plain.right[static_cast<std::size_t>(i)];
            }
            EXPECT_GT(rmsOf(diffL) + rmsOf(diffR), 0.2 * plainRms);
            break;
        }
        case Heard::PeakAtMost:
            ASSERT_GT(peakOf(plain.left), 1.5f * c.gainL) << "the case needs a ceiling below the bed's peaks";
            EXPECT_LE(peakOf(got.left), 1.01f * c.gainL);
            EXPECT_LE(peakOf(got.right), 1.01f * c.gainL);
            EXPECT_GT(peakOf(got.left), 0.5f * c.gainL);
            break;
        }
    }
}

// Effect records with NaN fields sound exactly as the default record does.
TEST(SettingsHeard, NaNEffectFieldsSoundAsTheirDefaults) {
    dsp::EffectParams nanFx;
    nanFx.reverbMix = kNaN;
    nanFx.highpassHz = kNaN;
    nanFx.compRatio = kNaN;
    nanFx.delayMs = kNaN;
    const Render defaults = renderAfter([](Session& s) { s.setTrackFx(0, dsp::EffectParams{}); });
    const Render withNaN = renderAfter([&](Session& s) { s.setTrackFx(0, nanFx); });
    EXPECT_EQ(worstScaledDifference(withNaN.left, defaults.left, 1.0f), 0.0f);
    EXPECT_EQ(worstScaledDifference(withNaN.right, defaults.right, 1.0f), 0.0f);
}

} // namespace
} // namespace oxa
