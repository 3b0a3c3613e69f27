// What the window paints, checked at the pixels the layout fixes: colours of
// faces, fills, outlines and bars, and text by the ink inside its box.
#include "window_fixture.h"

#include <QFontMetrics>

#include "app/slider_tables.h"
#include "app/studio_paint.h"

namespace oxa::test {
namespace {

namespace c = draw::colour;

// Every image a painting test made is kept beside the test for a look.
void keep(const QImage& image, const std::string& name) {
    const auto dir = std::filesystem::current_path() / "window_artifacts";
    std::filesystem::create_directories(dir);
    image.save(QString::fromStdString((dir / (name + ".png")).string()));
}

#define EXPECT_PIXEL(image, x, y, colour)                                                          \
    EXPECT_EQ(colourText(pixel(image, x, y)), colourText(colour)) << "at (" << (x) << ", " << (y) << ")"

TEST_F(StudioTest, ImageSizeFollowsTheDevicePixelRatio) {
    const QImage image = render();
    EXPECT_EQ(image.width(), kW);
    EXPECT_EQ(image.height(), kH);
    EXPECT_EQ(image.devicePixelRatio(), 1.0);
    // A high-density screen: twice the pixels, the same layout.
    const QImage dense = renderStudio(app, fonts, kW, kH, 2.0);
    EXPECT_EQ(dense.width(), 2 * kW);
    EXPECT_EQ(dense.height(), 2 * kH);
    EXPECT_EQ(pixel(dense, 2 * 20, 2 * 94), rgb(c::accent));      // the current tab
    EXPECT_EQ(pixel(dense, 2 * 88, 2 * 60), rgb(c::band));        // right of REC
    EXPECT_EQ(pixel(dense, 2 * 20, 2 * 60), rgb(c::buttonFace));  // REC face
}

// The frame around every view: background, header band, title, tabs, the
// transport faces and the bottom panel.
TEST_F(StudioTest, HeaderAndPanelInEveryView) {
    for (View view : {View::Arrange, View::MixDesk, View::Master}) {
        SCOPED_TRACE(static_cast<int>(view));
        app.ui.view = view;
        const QImage image = render();
        keep(image, "frame_view" + std::to_string(static_cast<int>(view)));

        EXPECT_PIXEL(image, 1300, 100, c::band);           // header band
        EXPECT_PIXEL(image, 1300, kP + 100, c::band);      // bottom panel
        EXPECT_PIXEL(image, 20, 60, c::buttonFace);        // REC, not recording
        EXPECT_PIXEL(image, 18, 58, c::buttonBorder);      // its border
        EXPECT_PIXEL(image, 87, 85, c::buttonBorder);      // …on its last row and column
        EXPECT_PIXEL(image, 88, 60, c::band);              // and nothing beyond
        EXPECT_PIXEL(image, 342, 94, c::assistantFace);
        EXPECT_PIXEL(image, 340, 92, c::accent);           // assistant border
        EXPECT_PIXEL(image, 1090, kH - 46, c::pitchNrFace);
        EXPECT_PIXEL(image, 882, kP + 50, c::buttonFace);  // first preset button
        for (int k = 0; k < layout::kTabCount; ++k) {
            const bool current = k == static_cast<int>(view);
            EXPECT_PIXEL(image, 20 + 100 * k, 94, current ? c::accent : c::buttonFace);
        }
        // The accent title: solid glyph cores in the accent colour.
        EXPECT_GT(colourCount(image, layout::titleBox(), c::accent), 60);
        // Text boxes hold ink.
        for (const layout::Box& box : {layout::subtitleBox(), layout::timeBox(), layout::meterLineBox(),
                                       layout::inLabelBox(), layout::outLabelBox()}) {
            EXPECT_GT(inkCount(image, box, c::band), 20) << box.left << "," << box.top;
        }
        for (const layout::Box& box : {layout::panelTitleBox(kH), layout::panelMessageBox(kW, kH)}) {
            EXPECT_GT(inkCount(image, box, c::band), 20) << box.left << "," << box.top;
        }
    }
}

TEST_F(StudioTest, BackgroundShowsBetweenAndBelowLanes) {
    const QImage image = render();
    EXPECT_PIXEL(image, 800, 600, c::background);                 // below the three lanes
    EXPECT_PIXEL(image, 800, layout::laneTop(0) + 76, c::background); // the gap between lanes
    EXPECT_PIXEL(image, 800, layout::laneTop(0) + 75, c::lane);
}

TEST_F(StudioTest, TransportFacesFollowTheTransport) {
    std::string err;
    ASSERT_TRUE(app.session.startPlayback());
    QImage image = render();
    EXPECT_PIXEL(image, 98, 60, c::active); // PLAY while playing
    EXPECT_PIXEL(image, 96, 58, c::accent);
    EXPECT_PIXEL(image, 20, 60, c::buttonFace);

    ASSERT_TRUE(app.session.startRecording(err)) << err;
    image = render();
    keep(image, "recording");
    EXPECT_PIXEL(image, 20, 60, c::active); // REC while recording
    EXPECT_PIXEL(image, 18, 58, c::accent);
    EXPECT_PIXEL(image, 98, 60, c::buttonFace); // PLAY is not active while recording
    app.session.stopPlayback();
}

// Meter bars: length 160 × min(peak, 1), red above 0.95.
TEST_F(StudioTest, LevelMeterBars) {
    struct Case {
        float peak;
        int length;
        QRgb inColour;
        QRgb outColour;
    };
    const Case cases[] = {
        {0.0f, 0, c::teal, c::accent},     {0.5f, 80, c::teal, c::accent},
        {0.95f, 152, c::teal, c::accent},  {0.96f, 153, c::active, c::active},
        {2.0f, 160, c::active, c::active}, {-0.5f, 0, c::teal, c::accent},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.peak);
        app.session.inputPeak.store(k.peak);
        app.session.outputPeak.store(k.peak);
        const QImage image = render();
        for (const auto& [y, colour] : {std::pair{33, k.inColour}, std::pair{63, k.outColour}}) {
            if (k.length > 0) {
                EXPECT_PIXEL(image, 1100, y, colour);
                EXPECT_PIXEL(image, 1100 + k.length - 1, y, colour);
            }
            if (k.length < 160) {
                EXPECT_PIXEL(image, 1100 + k.length, y, c::meterTrack);
            }
            EXPECT_PIXEL(image, 1260, y, c::band);
        }
    }
}

// Track meters: the playing backing track's meter fills (in the Arrange
// header and beside its Mix desk fader) as far as its level reaches on the
// -60 … 0 dB scale; the silent vocal tracks' meters stay empty; after stop
// they fall back to empty, and then the window stops repainting.
TEST_F(StudioTest, TrackMetersShowThePlayingTrack) {
    ASSERT_TRUE(app.session.startPlayback());
    runDevice(0.3);
    const float level = app.session.trackMeterLevel(0);
    ASSERT_GT(level, 0.01f) << "the demo backing plays on track 0";
    for (const View view : {View::Arrange, View::MixDesk}) {
        SCOPED_TRACE(static_cast<int>(view));
        app.ui.view = view;
        const QImage image = render();
        keep(image, view == View::Arrange ? "track_meters_arrange" : "track_meters_mix");
        const layout::Box playing = view == View::Arrange ? layout::arrangeMeter(0) : layout::mixMeter(0, kH);
        const bool upright = view == View::MixDesk;
        const int length = upright ? playing.height() : playing.width();
        const int fill = layout::trackMeterFillPx(level, length);
        ASSERT_GT(fill, length / 4);
        ASSERT_LT(fill, length);
        EXPECT_EQ(colourCount(image, playing, c::teal), fill * (upright ? playing.width() : playing.height()));
        if (upright) {
            EXPECT_PIXEL(image, playing.left, playing.bottom - fill, c::teal);
            EXPECT_PIXEL(image, playing.left, playing.bottom - fill - 1, c::meterTrack);
        } else {
            EXPECT_PIXEL(image, playing.left + fill - 1, playing.top, c::teal);
            EXPECT_PIXEL(image, playing.left + fill, playing.top, c::meterTrack);
        }
        for (std::size_t silent : {std::size_t{1}, std::size_t{2}}) {
            const layout::Box box = view == View::Arrange ? layout::arrangeMeter(silent) : layout::mixMeter(silent, kH);
            EXPECT_EQ(colourCount(image, box, c::meterTrack), box.width() * box.height()) << "track " << silent;
        }
    }

    app.session.stopPlayback();
    runDevice(4.0);
    EXPECT_TRUE(app.tick(kW, kH)) << "the meter fell";
    const QImage image = render();
    const layout::Box box = layout::mixMeter(0, kH);
    EXPECT_EQ(colourCount(image, box, c::meterTrack), box.width() * box.height());
    EXPECT_FALSE(app.tick(kW, kH)) << "stopped and fallen: nothing to repaint";
}

// The Arrange view: headers, clips of both kinds, the selected clip's
// outline, waveform ink and the playhead.
TEST_F(StudioTest, ArrangeClipsOutlineWaveformAndPlayhead) {
    const Project before = project();
    ASSERT_EQ(before.tracks.size(), 3u);
    ASSERT_EQ(before.tracks[0].clips.size(), 1u);
    const Clip bed = before.tracks[0].clips[0];
    // A vocal clip at 2 s for 1 s, cut from the same audio.
    editProject([&](Project& p) {
        Clip vocal = bed;
        vocal.id = "clip_v";
        vocal.timelineStartSec = 2.0;
        vocal.lengthSec = 1.0;
        p.tracks[1].clips.push_back(vocal);
    });
    app.session.seekSeconds(5.0);
    QImage image = render();
    keep(image, "arrange");

    const int lane0 = layout::laneTop(0);
    const int lane1 = layout::laneTop(1);
    EXPECT_PIXEL(image, 5, lane1 + 2, c::headerSelected); // track 1 is selected
    EXPECT_PIXEL(image, 5, lane0 + 2, c::headerPlain);
    EXPECT_PIXEL(image, 5, lane1 + 77, c::trackColumn);   // the header is 76 high
    EXPECT_PIXEL(image, 60, lane1 + 36, c::active);       // R: track 1 armed
    EXPECT_PIXEL(image, 84, lane1 + 36, c::teal);         // I: its input is heard
    EXPECT_PIXEL(image, 12, lane0 + 36, c::sliderTrack);  // M off
    EXPECT_PIXEL(image, 300, lane0 + 9, c::musicClip);    // music face above the waveform
    EXPECT_PIXEL(image, 176 + 160 + 2, lane1 + 9, c::vocalClip);
    EXPECT_PIXEL(image, 176 + 240, lane1 + 9, c::lane);   // the vocal clip ends at 3 s
    EXPECT_PIXEL(image, 300, lane0 + 8 + 29, c::waveform); // every column has ink at mid
    EXPECT_GT(colourCount(image, {176, lane0 + 8, 1440, lane0 + 66}, c::waveform), 5000);
    EXPECT_PIXEL(image, 300, lane0 + 8, c::musicClip); // not selected: no outline

    // Playhead at 5 s: two columns from the ruler to the scroll bar.
    const int scrollBarTop = kP - layout::kScrollBarPx;
    EXPECT_PIXEL(image, 576, 130, c::playhead);
    EXPECT_PIXEL(image, 577, scrollBarTop - 1, c::playhead);
    EXPECT_PIXEL(image, 578, 600, c::background);
    EXPECT_PIXEL(image, 576, scrollBarTop, c::scrollTrack);
    EXPECT_PIXEL(image, 576, scrollBarTop + 5, c::scrollThumb); // the whole song nearly fits
    EXPECT_PIXEL(image, 576, kP, c::band);

    // Selecting the bed outlines it.
    ASSERT_TRUE(app.session.selectClip(0, bed.id));
    image = render();
    keep(image, "arrange_selected");
    EXPECT_PIXEL(image, 300, lane0 + 8, c::clipSelected);
    EXPECT_PIXEL(image, 300, lane0 + 65, c::clipSelected);
    EXPECT_PIXEL(image, 176, lane0 + 10, c::clipSelected);
    EXPECT_PIXEL(image, 300, lane0 + 9, c::musicClip);
}

TEST_F(StudioTest, ArrangeFaderPanAndRuler) {
    app.session.setTrackVolume(0, 0.0f);  // 24/36 of 56 = 37 px
    app.session.setTrackPan(0, -1.0f);    // marker at 108 … 112
    app.session.setTrackVolume(1, 30.0f); // beyond the top: full
    app.session.setTrackPan(1, 1.0f);     // marker at 164 … 168
    const QImage image = render();
    const int y0 = layout::laneTop(0);
    const int y1 = layout::laneTop(1);
    EXPECT_PIXEL(image, 110 + 36, y0 + 40, c::accent);
    EXPECT_PIXEL(image, 110 + 37, y0 + 40, c::sliderTrack);
    EXPECT_PIXEL(image, 165, y1 + 40, c::accent);
    EXPECT_PIXEL(image, 108, y0 + 56, c::teal);
    EXPECT_PIXEL(image, 111, y0 + 61, c::teal);
    EXPECT_PIXEL(image, 112, y0 + 56, c::sliderTrack);
    EXPECT_PIXEL(image, 167, y1 + 56, c::teal);
    EXPECT_PIXEL(image, 164, y1 + 56, c::teal);
    EXPECT_PIXEL(image, 163, y1 + 56, c::sliderTrack);
    // Ruler marks at each whole second (80 px/s).
    EXPECT_PIXEL(image, 176, 129, c::playhead); // the playhead at 0 s covers the first mark
    EXPECT_PIXEL(image, 256, 149, c::buttonBorder);
    EXPECT_PIXEL(image, 257, 140, c::ruler);
    EXPECT_GT(inkCount(image, layout::rulerLabel(256), c::ruler), 10);
}

// The ruler's marks keep at least 64 pixels apart at every zoom, and follow
// the scroll.
TEST_F(StudioTest, RulerMarksFollowZoomAndScroll) {
    struct Case {
        float pxPerSec;
        double scrollSec;
        int firstMarkX; // the first mark at or right of the lanes' left edge
        int spacingPx;
    };
    const Case cases[] = {
        {240.0f, 0.0, 176, 120},       // every 0.5 s
        {80.0f, 0.0, 176, 80},         // every second
        {24.0f, 0.0, 176, 120},        // every 5 s
        {24.0f, 7.5, 176 + 60, 120},   // scrolled by 7.5 s: the 10 s mark is 2.5 s in
        {1.0f, 0.0, 176, 120},         // every 2 minutes
        {1252.0f, 100.0, 176, 125},    // 1 s across: every 0.1 s
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.pxPerSec);
        app.ui.pxPerSec = k.pxPerSec;
        app.ui.scrollSec = k.scrollSec;
        app.session.seekSeconds(9999.0); // the playhead out of the way
        const QImage image = render();
        EXPECT_PIXEL(image, k.firstMarkX, 129, c::buttonBorder);
        EXPECT_PIXEL(image, k.firstMarkX + k.spacingPx, 129, c::buttonBorder);
        EXPECT_PIXEL(image, k.firstMarkX + 1, 129, c::ruler);
        EXPECT_PIXEL(image, k.firstMarkX + k.spacingPx - 1, 129, c::ruler);
    }
}

TEST_F(StudioTest, TinyClipIsFourPixelsWide) {
    editProject([](Project& p) {
        Clip tiny;
        tiny.id = "clip_tiny";
        tiny.assetId = "nothing";
        tiny.timelineStartSec = 10.0;
        tiny.lengthSec = 0.01;
        p.tracks[2].clips.push_back(tiny);
    });
    const QImage image = render();
    const int y = layout::laneTop(2) + 20;
    EXPECT_PIXEL(image, 976, y, c::vocalClip);
    EXPECT_PIXEL(image, 979, y, c::vocalClip);
    EXPECT_PIXEL(image, 980, y, c::lane);
}

TEST_F(StudioTest, EffectSlidersShowTheSelectedTrack) {
    dsp::EffectParams fx = project().tracks[1].fx;
    fx.highpassHz = 140.0f; // half of 40 … 240: 90 px of 180
    fx.width = 1.0f;        // full
    fx.chorusMix = -3.0f;   // below the range: empty
    app.session.setTrackFx(1, fx);
    const QImage image = render();
    const int y0 = kP + 48 + 16 + 2;
    EXPECT_PIXEL(image, 16 + 89, y0, c::accent);
    EXPECT_PIXEL(image, 16 + 90, y0, c::sliderTrack);
    EXPECT_PIXEL(image, 16 + 630 + 179, y0 + 72, c::accent); // slider 11 ("Width")
    EXPECT_PIXEL(image, 16, y0 + 72, c::sliderTrack);        // slider 8 ("Chorus")
    for (int k = 0; k < layout::kFxSliderCount; ++k) {
        EXPECT_GT(inkCount(image, layout::fxSliderLabel(k, kH), c::band), 10) << kFxSliders[k].label;
    }
}

TEST_F(StudioTest, MixDeskStripsFadersAndMasterStrip) {
    app.ui.view = View::MixDesk;
    app.session.setTrackVolume(0, 0.0f);
    app.session.setTrackPan(0, 0.0f);
    app.session.toggleMute(2);
    app.session.toggleSolo(0);
    const QImage image = render();
    keep(image, "mix_desk");
    const int f = kP - 274;                  // 440
    const int fill = f * 24 / 36;            // 293 px for 0 dB
    EXPECT_PIXEL(image, 17, 140, c::stripPlain);      // strip 0 (x 16 … 116)
    EXPECT_PIXEL(image, 125, 140, c::stripSelected);  // strip 1 is selected
    EXPECT_PIXEL(image, 65, 196 + f - 1, c::accent);
    EXPECT_PIXEL(image, 65, 196 + f - fill, c::accent);
    EXPECT_PIXEL(image, 65, 196 + f - fill - 1, c::mixFaderTrack);
    EXPECT_PIXEL(image, 28 + 40, kP - 44, c::teal);   // pan marker at the middle
    EXPECT_PIXEL(image, 28 + 42, kP - 44, c::sliderTrack);
    EXPECT_PIXEL(image, 28 + 30, 170, c::soloed);     // S of track 0
    EXPECT_PIXEL(image, 2 * 108 + 28 - 2, 170, c::muted); // M of track 2
    EXPECT_PIXEL(image, 108 + 28 + 58, 170, c::active);   // R of track 1
    EXPECT_PIXEL(image, 108 + 28 + 66, 170, c::teal);     // I of track 1
    // Master strip after three tracks: x 352 … 472.
    EXPECT_PIXEL(image, 353, 140, c::masterStrip);
    EXPECT_PIXEL(image, 471, kP - 9, c::masterStrip);
    EXPECT_PIXEL(image, 472, 140, c::background);
    EXPECT_GT(colourCount(image, layout::masterStripTitle(3), c::accent), 20);
    for (const layout::Box& box : {layout::masterStripLufs(3), layout::masterStripPeak(3),
                                   layout::masterStripHint(3), layout::mixName(0),
                                   layout::mixFaderValue(0, kH), layout::mixPanLabel(0, kH)}) {
        EXPECT_GT(inkCount(image, box, c::masterStrip) + 0, 0);
    }
}

TEST_F(StudioTest, MasterViewSliders) {
    app.ui.view = View::Master;
    MasterSettings m = project().master;
    m.lowShelfDb = 0.0f;        // half: 180 px of 360
    m.targetLufs = -9.0f;       // full
    m.makeupDb = -20.0f;        // below: empty
    app.session.setMaster(m);
    const QImage image = render();
    keep(image, "master");
    EXPECT_PIXEL(image, 20, 140, c::panel);
    EXPECT_PIXEL(image, 40 + 179, 232, c::accent);
    EXPECT_PIXEL(image, 40 + 180, 232, c::sliderTrack);
    EXPECT_PIXEL(image, 460 + 359, 208 + 156 + 24, c::accent); // slider 7
    EXPECT_PIXEL(image, 40, 208 + 104 + 24, c::sliderTrack);   // slider 4
    EXPECT_GT(inkCount(image, layout::masterHeading(), c::panel), 20);
    EXPECT_GT(inkCount(image, layout::masterSubheading(), c::panel), 20);
    for (int k = 0; k < layout::kMasterSliderCount; ++k) {
        EXPECT_GT(inkCount(image, layout::masterSliderLabel(k), c::panel), 10) << kMasterSliders[k].label;
    }
    const layout::Box calibrate = layout::masterCalibrateButton();
    EXPECT_PIXEL(image, calibrate.left + 2, calibrate.top + 2, c::buttonFace);
    EXPECT_GT(inkCount(image, calibrate, c::buttonFace), 20);
    EXPECT_GT(inkCount(image, layout::masterLatencyText(), c::panel), 40);
}

TEST_F(StudioTest, WithoutTracksOnlyTheMasterStripAndPanelText) {
    editProject([](Project& p) { p.tracks.clear(); });
    app.ui.view = View::MixDesk;
    const QImage image = render();
    EXPECT_PIXEL(image, 29, 140, c::masterStrip); // x 28 … 148
    EXPECT_PIXEL(image, 147, 140, c::masterStrip);
    EXPECT_PIXEL(image, 148, 140, c::background);
    EXPECT_EQ(inkCount(image, {0, kP + 47, kW, kH}, c::band), 0); // no sliders, presets or button
    EXPECT_GT(inkCount(image, layout::panelMessageBox(kW, kH), c::band), 20);
}

TEST(StudioText, TimeAndMeterLines) {
    EXPECT_EQ(formatTimeLine(0.0, 16.0), "00:00.00  /  00:16.00");
    EXPECT_EQ(formatTimeLine(83.456, 125.0), "01:23.46  /  02:05.00");
    EXPECT_EQ(formatTimeLine(-3.5, 1.0), "00:00.00  /  00:01.00");
    SessionStatus s;
    s.truePeakDb = -1.04f;
    s.shortTermLufs = -14.04f;
    s.bpm = 85.7f;
    s.keyName = "F# minor";
    EXPECT_EQ(formatMeterLine(s), "TP -1.0   LUFS -14.0   86 BPM   F# minor");
    s.bpm = 0.0f;
    s.keyName = "\u2014";
    EXPECT_EQ(formatMeterLine(s), "TP -1.0   LUFS -14.0   \u2014 BPM   \u2014");
}

// Every label of the window fits its box with the fonts this machine has.
TEST(StudioText, LabelsFitTheirBoxes) {
    const StudioFonts fonts = StudioFonts::make(96);
    EXPECT_EQ(fonts.small.pixelSize(), 12);
    EXPECT_EQ(fonts.label.pixelSize(), 15);
    EXPECT_EQ(fonts.title.pixelSize(), 21);
    struct Label {
        const char* text;
        const QFont* font;
        layout::Box box;
    };
    std::vector<Label> labels = {
        {"CORVANTA", &fonts.title, layout::titleBox()},
        {"Recording  \u00b7  Mix desk  \u00b7  Mastering  \u00b7  Auto Tune / Mix / Tempo / Sing", &fonts.small,
         layout::subtitleBox()},
        {"REC", &fonts.small, layout::transportButton(0)},
        {"Import karaoke", &fonts.small, layout::transportButton(3)},
        {"Add vocal", &fonts.small, layout::transportButton(4)},
        {"Export", &fonts.small, layout::transportButton(7)},
        {"MIX DESK", &fonts.small, layout::tabButton(1)},
        {"AUTO MASTER", &fonts.small, layout::assistantButton(4)},
        {"AUTO TEMPO", &fonts.small, layout::assistantButton(2)},
        {"88:88.88  /  88:88.88", &fonts.label, layout::timeBox()},
        {"TP -70.0   LUFS -70.0   120 BPM   C# minor", &fonts.small, layout::meterLineBox()},
        {"OUT", &fonts.small, layout::outLabelBox()},
        {"39 s", &fonts.small, layout::rulerLabel(0)},
        {"Vocal 4", &fonts.label, layout::trackName(0)},
        {"M", &fonts.label, layout::arrangeToggle(0, 0)},
        {"+12.0 dB", &fonts.small, layout::mixFaderValue(0, kH)},
        {"MASTER", &fonts.label, layout::masterStripTitle(0)},
        {"LUFS -70.0", &fonts.small, layout::masterStripLufs(0)},
        {"TP -70.0 dB", &fonts.small, layout::masterStripPeak(0)},
        {"Mastering studio", &fonts.label, layout::masterHeading()},
        {"EQ  \u00b7  bus compressor  \u00b7  stereo width  \u00b7  limiter  \u00b7  loudness target", &fonts.small,
         layout::masterSubheading()},
        {"Track effects  \u00b7  chorus / drive / double / width", &fonts.label, layout::panelTitleBox(kH)},
        {"vocal_studio", &fonts.small, layout::presetButton(0, kH)},
        {"Pitch + NR", &fonts.small, layout::pitchNrButton(kH)},
        {"Calibrate", &fonts.small, layout::masterCalibrateButton()},
        {"Round trip 24000 frames (500.0 ms); takes move back by it. Loop the output into the input, then "
         "Calibrate.",
         &fonts.small, layout::masterLatencyText()},
        {"M", &fonts.label, layout::arrangeToggle(0, 0)},
        {"I", &fonts.label, layout::arrangeToggle(0, 3)},
    };
    for (const FxSliderRow& s : kFxSliders) labels.push_back({s.label, &fonts.small, layout::fxSliderLabel(0, kH)});
    for (const MasterSliderRow& s : kMasterSliders) labels.push_back({s.label, &fonts.small, layout::masterSliderLabel(0)});
    for (const Label& l : labels) {
        const QFontMetrics metrics(*l.font);
        const QString text = QString::fromUtf8(l.text);
        EXPECT_LE(metrics.horizontalAdvance(text), l.box.width()) << l.text;
        EXPECT_LE(metrics.height(), l.box.height() + 4) << l.text;
    }
    // The master strip's hint needs three lines where its box holds two; it
    // is drawn unclipped and stays inside the strip.
    const QFontMetrics small(fonts.small);
    const QRect wrapped = small.boundingRect(QRect(0, 0, layout::masterStripHint(0).width(), 1000),
                                             Qt::TextWordWrap, QStringLiteral("Use AUTO MIX then AUTO MASTER"));
    EXPECT_LE(wrapped.width(), layout::masterStripHint(0).width());
    EXPECT_LE(layout::masterStripHint(0).top + wrapped.height(), layout::masterStrip(0, kH).bottom);
}

} // namespace
} // namespace oxa::test
