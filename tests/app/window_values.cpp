// Every value visible: slider texts with units, the preset the panel names,
// dimmed sliders of switched-out units, and double-click resets.
#include "window_fixture.h"

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "app/slider_tables.h"
#include "app/slider_text.h"
#include "dsp/effect_params.h"

namespace oxa::test {
namespace {

namespace c = draw::colour;

TEST(StudioValues, SliderTexts) {
    struct Case {
        float value;
        SliderUnit unit;
        const char* text;
    };
    const Case cases[] = {
        {-6.0f, SliderUnit::Db, "\u22126.0 dB"},
        {3.0f, SliderUnit::Db, "+3.0 dB"},
        {-0.04f, SliderUnit::Db, "0.0 dB"}, // never "−0.0"
        {0.0f, SliderUnit::Db, "0.0 dB"},
        {120.0f, SliderUnit::Hz, "120 Hz"},
        {85.4f, SliderUnit::Hz, "85 Hz"},
        {0.35f, SliderUnit::Percent, "35 %"},
        {0.0f, SliderUnit::Percent, "0 %"},
        {1.0f, SliderUnit::Percent, "100 %"},
        {3.6f, SliderUnit::Ratio, "3.6:1"},
        {-14.0f, SliderUnit::Lufs, "\u221214.0 LUFS"},
        {std::numeric_limits<float>::quiet_NaN(), SliderUnit::Db, "\u2014"},
    };
    for (const Case& k : cases) EXPECT_EQ(sliderValueText(k.value, k.unit), k.text) << k.value;
}

// Each slider's value is drawn right-aligned over its track's right end, in
// bright text while its unit is in.
TEST_F(StudioTest, SliderValuesAreDrawn) {
    app.session.setSelectedTrack(1);
    QImage image = render();
    for (int k = 0; k < layout::kFxSliderCount; ++k) {
        const layout::Box value = layout::fxSliderValue(k, kH);
        EXPECT_GT(brightInk(image, {value.right - 24, value.top, value.right, value.bottom}), 3)
            << kFxSliders[k].label;
    }
    app.ui.view = View::Master;
    image = render();
    for (int k = 0; k < layout::kMasterSliderCount; ++k) {
        const layout::Box value = layout::masterSliderValue(k);
        EXPECT_GT(brightInk(image, {value.right - 24, value.top, value.right, value.bottom}), 3)
            << kMasterSliders[k].label;
    }
}

// Each preset button installs effects that the panel names by that preset;
// a slider moved afterwards makes them "custom".
TEST_F(StudioTest, PanelNamesThePreset) {
    app.session.setSelectedTrack(1);
    for (int k = 0; k < layout::kPresetCount; ++k) {
        const layout::Box b = layout::presetButton(k, kH);
        press(b.left + 4, b.top + 4);
        EXPECT_EQ(presetNameOf(project().tracks[1].fx), kPresetNames[k]);
    }
    const layout::Box track = layout::fxSliderTrack(0, kH);
    press(track.left + 30, track.top);
    drag(track.left + 31, track.top);
    app.release();
    EXPECT_EQ(presetNameOf(project().tracks[1].fx), "custom");
}

// Per preset, the sliders whose unit the preset switches out are dimmed: the
// value text is drawn without bright ink and the fill in grey.
TEST(StudioValues, DimmedSlidersPerPreset) {
    const std::set<int> dryDimmed = {0, 1, 2, 3, 4, 5, 6, 7}; // EQ, comp, delay, reverb, enhance, gate
    for (const char* preset : kPresetNames) {
        SCOPED_TRACE(preset);
        Studio s;
        ASSERT_TRUE(s.started);
        s.app.session.setSelectedTrack(1);
        s.app.session.applyPreset(1, preset);
        const QImage image = s.render();
        const dsp::EffectParams fx = dsp::presetByName(preset);
        for (int k = 0; k < layout::kFxSliderCount; ++k) {
            const bool dimmed = std::string(preset) == "dry" && dryDimmed.count(k) > 0;
            const layout::Box value = layout::fxSliderValue(k, kH);
            EXPECT_EQ(brightInk(image, value) == 0, dimmed) << kFxSliders[k].label;
            const layout::Box track = layout::fxSliderTrack(k, kH);
            if (layout::sliderFillWidth(fx.*kFxSliders[k].field, kFxSliders[k].min, kFxSliders[k].max, 180) > 0) {
                EXPECT_EQ(rgb(pixel(image, track.left, track.top + 2)), rgb(dimmed ? c::dimmedFill : c::accent))
                    << kFxSliders[k].label;
            }
        }
    }
}

// The Karaoke track starts "dry": moving its dimmed reverb slider switches
// the reverb in, and the slider is drawn in full colour again.
TEST_F(StudioTest, MovingADimmedSliderBringsItsUnitIn) {
    app.session.setSelectedTrack(0);
    ASSERT_TRUE(project().tracks[0].fx.bypassReverb);
    const layout::Box track = layout::fxSliderTrack(5, kH); // "Reverb"
    press(track.left + 10, track.top);
    drag(track.left + 90, track.top);
    app.release();
    const dsp::EffectParams fx = project().tracks[0].fx;
    EXPECT_FALSE(fx.bypassReverb);
    EXPECT_NEAR(fx.reverbMix, 0.35f, 1e-6f);
    const QImage image = render();
    EXPECT_EQ(rgb(pixel(image, track.left, track.top + 2)), rgb(c::accent));
    EXPECT_GT(brightInk(image, layout::fxSliderValue(5, kH)), 3);
    // The other switched-out units stay out.
    EXPECT_TRUE(fx.bypassDelay);
    const layout::Box highPass = layout::fxSliderTrack(0, kH);
    EXPECT_EQ(rgb(pixel(image, highPass.left, highPass.top + 2)), rgb(c::dimmedFill));
}

// A double-click puts a slider or fader back to its default.
TEST_F(StudioTest, DoubleClickResets) {
    app.session.setSelectedTrack(1);
    dsp::EffectParams fx = project().tracks[1].fx;
    fx.highpassHz = 200.0f;
    app.session.setTrackFx(1, fx);
    const layout::Box hpf = layout::fxSliderTrack(0, kH);
    app.doubleClick(hpf.left + 5, hpf.top, kW, kH);
    EXPECT_EQ(project().tracks[1].fx.highpassHz, dsp::EffectParams{}.highpassHz);

    app.session.setTrackVolume(2, -12.0f);
    app.session.setTrackPan(2, 0.7f);
    const layout::Box fader = layout::arrangeFaderTrack(2);
    app.doubleClick(fader.left + 3, fader.top + 2, kW, kH);
    const layout::Box pan = layout::arrangePanTrack(2);
    app.doubleClick(pan.left + 3, pan.top + 2, kW, kH);
    EXPECT_EQ(project().tracks[2].volumeDb, 0.0f);
    EXPECT_EQ(project().tracks[2].pan, 0.0f);

    app.ui.view = View::Master;
    MasterSettings m = project().master;
    m.makeupDb = 7.0f;
    app.session.setMaster(m);
    const layout::Box makeup = layout::masterSliderTrack(4);
    app.doubleClick(makeup.left + 100, makeup.top + 2, kW, kH);
    EXPECT_EQ(project().master.makeupDb, MasterSettings{}.makeupDb);
}

} // namespace
} // namespace oxa::test
