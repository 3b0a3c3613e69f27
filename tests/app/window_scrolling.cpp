// The Arrange view on a whole song: what is under the pointer at any scroll
// and zoom, following the playhead, Fit, the wheel and the scroll bars, and
// lanes beyond the window's height.
#include "window_fixture.h"

#include <cmath>
#include <string>
#include <vector>

#include "app/slider_tables.h"
#include "app/timeline_view.h"

namespace oxa::test {
namespace {

namespace c = draw::colour;

constexpr double kSongSec = 180.0;
constexpr int kViewWidth = kW - layout::kTimelineLeft - layout::kScrollBarPx; // 1252

// A 3-minute song: the backing over the whole length on track 0, and on
// track 1 a 4-second vocal clip every 10 s ("v0" at 0 s … "v17" at 170 s).
void makeSong(Studio& s) {
    s.editProject([](Project& p) {
        Clip& bed = p.tracks[0].clips.at(0);
        bed.lengthSec = kSongSec;
        const std::string asset = bed.assetId;
        p.tracks[1].clips.clear();
        for (int k = 0; k < 18; ++k) {
            Clip v;
            v.id = "v" + std::to_string(k);
            v.assetId = asset;
            v.timelineStartSec = 10.0 * k;
            v.lengthSec = 4.0;
            p.tracks[1].clips.push_back(v);
        }
    });
}

// The client x of a time at the window's zoom and scroll.
int xOf(const Studio& s, double sec) {
    return layout::kTimelineLeft + static_cast<int>(std::floor((sec - s.app.ui.scrollSec) * s.app.ui.pxPerSec));
}

// The vocal clip a time falls in, or "".
std::string vocalAt(double sec) {
    const int k = static_cast<int>(sec / 10.0);
    return sec - 10.0 * k < 4.0 && k < 18 ? "v" + std::to_string(k) : std::string();
}

// At each zoom and scroll, a press on a vocal clip's face selects exactly the
// clip painted there; a press on the empty lane between clips selects none.
TEST(StudioScrolling, TheClipUnderThePointerIsTheOneHit) {
    struct View {
        float pxPerSec;
        double scrollSec;
    };
    const View views[] = {
        {static_cast<float>(kViewWidth / (kSongSec * 1.02)), 0.0}, // the whole song
        {24.0f, 0.0}, {24.0f, 130.0}, {80.0f, 61.3}, {400.0f, 152.0}, {1252.0f, 41.5},
    };
    Studio s;
    ASSERT_TRUE(s.started);
    makeSong(s);
    const int y = layout::laneTop(1) + 30;
    for (const View& v : views) {
        SCOPED_TRACE(testing::Message() << v.pxPerSec << " px/s from " << v.scrollSec << " s");
        s.app.ui.pxPerSec = v.pxPerSec;
        s.app.ui.scrollSec = v.scrollSec;
        const double shown = kViewWidth / v.pxPerSec;
        int checked = 0;
        // Sample times across the view: clip middles and the gaps' middles.
        for (double t = std::floor(v.scrollSec / 5.0) * 5.0 + 2.0; t < v.scrollSec + shown; t += 5.0) {
            if (t < v.scrollSec) continue;
            const int x = xOf(s, t);
            if (x >= kW - layout::kScrollBarPx) continue;
            s.app.session.selectClip(0, ""); // nothing selected on the vocal track
            s.app.session.setSelectedTrack(0);
            const QImage before = s.render();
            const std::string expected = vocalAt(t);
            EXPECT_EQ(rgb(pixel(before, x, y)), rgb(expected.empty() ? c::lane : c::vocalClip)) << t << " s at x " << x;
            s.press(x, y);
            s.app.release();
            EXPECT_EQ(s.app.session.selectedClipId(), expected) << t << " s at x " << x;
            ++checked;
        }
        EXPECT_GT(checked, 0);
    }
}

// While playing, the playhead at 95 % of the view turns the page: the view
// then starts just before it. Following off, the view stays.
TEST(StudioScrolling, FollowingPagesAtNinetyFivePercent) {
    for (const bool follow : {true, false}) {
        SCOPED_TRACE(follow);
        Studio s;
        ASSERT_TRUE(s.started);
        makeSong(s);
        s.app.ui.pxPerSec = 80.0f; // 15.65 s shown
        s.app.ui.scrollSec = 30.0;
        s.app.ui.follow = follow;
        const double shown = kViewWidth / 80.0;
        ASSERT_TRUE(s.app.session.startPlayback());
        s.render();
        s.app.session.seekSeconds(30.0 + 0.94 * shown);
        s.app.tick(kW, kH);
        EXPECT_EQ(s.app.ui.scrollSec, 30.0); // not yet
        const double at = 30.0 + 0.951 * shown;
        s.app.session.seekSeconds(at);
        EXPECT_TRUE(s.app.tick(kW, kH)); // a change to paint either way: the playhead moved
        const QImage image = s.render();
        if (follow) {
            EXPECT_NEAR(s.app.ui.scrollSec, at - 0.05 * shown, 1e-3);
            // The playhead is drawn near the view's left end, 5 % in.
            EXPECT_EQ(rgb(pixel(image, 176 + 62, 400)), rgb(c::playhead));
        } else {
            EXPECT_EQ(s.app.ui.scrollSec, 30.0);
            EXPECT_EQ(rgb(pixel(image, xOf(s, at), 400)), rgb(c::playhead));
        }
        s.app.session.stopPlayback();
    }
}

// Fit shows the whole song from 0 s, by the F key, the Fit button and a
// double-click on the ruler; the song's last clip is then on screen.
TEST(StudioScrolling, FitShowsTheWholeSong) {
    const std::vector<std::pair<const char*, std::function<void(Studio&)>>> ways = {
        {"F", [](Studio& s) { s.app.key(keys::f); }},
        {"Fit button", [](Studio& s) { s.press(20, 140); }},
        {"double-click on the ruler", [](Studio& s) { s.app.doubleClick(700, 140, kW, kH); }},
    };
    for (const auto& [name, fit] : ways) {
        SCOPED_TRACE(name);
        Studio s;
        ASSERT_TRUE(s.started);
        makeSong(s);
        s.app.ui.pxPerSec = 300.0f;
        s.app.ui.scrollSec = 77.0;
        fit(s);
        EXPECT_EQ(s.app.ui.scrollSec, 0.0);
        EXPECT_NEAR(kViewWidth / s.app.ui.pxPerSec, kSongSec * 1.02, 0.01);
        const QImage image = s.render();
        EXPECT_EQ(rgb(pixel(image, xOf(s, 172.0), layout::laneTop(1) + 30)), rgb(c::vocalClip)); // the last clip
        EXPECT_EQ(rgb(pixel(image, xOf(s, 179.5), layout::laneTop(0) + 10)), rgb(c::musicClip));
    }
}

// The wheel: Ctrl zooms keeping the time under the pointer in place; Shift
// and the sideways wheel scroll by an eighth of the view; the plain wheel
// zooms while all lanes fit.
TEST(StudioScrolling, WheelZoomsAtThePointerAndScrolls) {
    Studio s;
    ASSERT_TRUE(s.started);
    makeSong(s);
    s.app.ui.pxPerSec = 80.0f;
    s.app.ui.scrollSec = 50.0;
    const int x = 900;
    const double under = layout::timelineSec(x, s.app.ui.timeline());
    for (int i = 0; i < 6; ++i) s.app.wheel(x, 300, 0, 120, keys::ctrlMod, kW, kH);
    EXPECT_NEAR(s.app.ui.pxPerSec, 80.0f * std::pow(1.1f, 6.0f), 0.01f);
    EXPECT_NEAR(layout::timelineSec(x, s.app.ui.timeline()), under, 1e-6);
    for (int i = 0; i < 3; ++i) s.app.wheel(x, 300, 0, -120, keys::ctrlMod, kW, kH);
    EXPECT_NEAR(layout::timelineSec(x, s.app.ui.timeline()), under, 1e-6);

    s.app.ui.pxPerSec = 80.0f;
    s.app.ui.scrollSec = 50.0;
    const double eighth = kViewWidth / 80.0 / 8.0;
    s.app.wheel(x, 300, 0, -120, keys::shiftMod, kW, kH); // down: later
    EXPECT_NEAR(s.app.ui.scrollSec, 50.0 + eighth, 1e-9);
    s.app.wheel(x, 300, 120, 0, 0, kW, kH); // sideways, left
    EXPECT_NEAR(s.app.ui.scrollSec, 50.0, 1e-9);
    for (int i = 0; i < 100; ++i) s.app.wheel(x, 300, 120, 0, 0, kW, kH);
    EXPECT_EQ(s.app.ui.scrollSec, 0.0); // not before the start
    for (int i = 0; i < 400; ++i) s.app.wheel(x, 300, -120, 0, 0, kW, kH);
    EXPECT_NEAR(s.app.ui.scrollSec + kViewWidth / 80.0, kSongSec + 0.05 * kViewWidth / 80.0, 1e-6); // the end shows
    s.app.wheel(x, 300, 0, 120, 0, kW, kH); // plain, three lanes fit: zoom
    EXPECT_NEAR(s.app.ui.pxPerSec, 88.0f, 1e-3);
    EXPECT_EQ(s.app.ui.laneScrollPx, 0);
}

// Dragging the horizontal scroll bar's thumb moves the view by the share of
// the song the pointer moved over the bar; the thumb is drawn there.
TEST(StudioScrolling, ScrollBarThumbDrags) {
    Studio s;
    ASSERT_TRUE(s.started);
    makeSong(s);
    s.app.ui.pxPerSec = 80.0f;
    s.render();
    const layout::Box thumb = timelineThumb(s.app.ui, kW, kH, kSongSec);
    const int y = kP - 6;
    s.press(thumb.left + 5, y);
    EXPECT_EQ(s.app.ui.dragMode, DragMode::ScrollTimeline);
    s.drag(thumb.left + 5 + 313, y); // a quarter of the bar
    s.app.release();
    const double extent = kSongSec + 0.05 * kViewWidth / 80.0;
    EXPECT_NEAR(s.app.ui.scrollSec, 313.0 * extent / kViewWidth, 1e-6);
    const QImage image = s.render();
    EXPECT_EQ(rgb(pixel(image, thumb.left + 313 + 2, y)), rgb(c::scrollThumb));
    EXPECT_EQ(rgb(pixel(image, thumb.left + 2, y)), rgb(c::scrollTrack));
    // The clip now under x 700 is the one painted and hit there.
    const double t = layout::timelineSec(700, s.app.ui.timeline());
    s.press(700, layout::laneTop(1) + 30);
    EXPECT_EQ(s.app.session.selectedClipId(), vocalAt(t));
}

// Twelve tracks do not fit: "Add vocal" shows each new track, the wheel over
// the lanes and the vertical scroll bar scroll them, the ruler stays, and
// the last track's M button acts where it is drawn.
TEST(StudioScrolling, TwelveTracksScrollIntoView) {
    Studio s;
    ASSERT_TRUE(s.started);
    for (int k = 0; k < 9; ++k) s.press(400, 60); // Add vocal
    ASSERT_EQ(s.project().tracks.size(), 12u);
    EXPECT_EQ(s.selectedTrack(), 11u);
    // The new track was scrolled into view: its lane ends at the view's bottom.
    const int viewBottom = kP - layout::kScrollBarPx;
    EXPECT_EQ(layout::laneTop(11, s.app.ui.laneScrollPx) + layout::kLaneHeight, viewBottom);
    QImage image = s.render();
    const layout::Box m = layout::arrangeToggle(11, 0, s.app.ui.laneScrollPx);
    EXPECT_EQ(rgb(pixel(image, m.left + 2, m.top + 2)), rgb(c::sliderTrack));
    EXPECT_EQ(rgb(pixel(image, 5, layout::laneTop(11, s.app.ui.laneScrollPx) + 2)), rgb(c::headerSelected));
    EXPECT_EQ(rgb(pixel(image, 400, 140)), rgb(c::ruler)); // the ruler stays in place
    s.press(m.left + 2, m.top + 2);
    EXPECT_TRUE(s.project().tracks[11].mute);
    image = s.render();
    EXPECT_EQ(rgb(pixel(image, m.left + 2, m.top + 2)), rgb(c::muted));

    // The plain wheel over the lanes scrolls them (all the way up, then down).
    for (int i = 0; i < 40; ++i) s.app.wheel(600, 400, 0, 120, 0, kW, kH);
    EXPECT_EQ(s.app.ui.laneScrollPx, 0);
    EXPECT_EQ(s.app.ui.pxPerSec, kStartPxPerSec); // no zoom
    image = s.render();
    EXPECT_EQ(rgb(pixel(image, 5, layout::laneTop(0) + 2)), rgb(c::headerPlain));
    for (int i = 0; i < 40; ++i) s.app.wheel(600, 400, 0, -120, 0, kW, kH);
    EXPECT_EQ(s.app.ui.laneScrollPx, 12 * layout::kLaneHeight - (viewBottom - layout::kRulerBottom));

    // The vertical scroll bar: a press at its top end scrolls to the top.
    s.press(kW - 6, layout::kRulerBottom + 1);
    s.drag(kW - 6, layout::kRulerBottom - 50);
    s.app.release();
    EXPECT_EQ(s.app.ui.laneScrollPx, 0);
    // Track 11 is now below the view: a press where its M would be, if the
    // lanes went on, reaches the panel instead and mutes nothing.
    s.press(m.left + 2, layout::arrangeToggle(11, 0).top + 2);
    EXPECT_TRUE(s.project().tracks[11].mute);
    // A lane scrolled half out of view reacts only where it shows.
    s.app.ui.laneScrollPx = 40;
    s.press(20, layout::kRulerBottom - 3); // the ruler's corner, over track 0's hidden M
    EXPECT_FALSE(s.project().tracks[0].mute);
}

// Twelve strips do not fit a 1000-pixel window: Shift+wheel moves them
// sideways until the twelfth strip's fader shows, and that fader acts where
// it is drawn; the scroll bar under the strips brings the first one back.
TEST(StudioScrolling, TwelveStripsOnTheMixDeskScrollSideways) {
    constexpr int w = 1000;
    Studio s;
    ASSERT_TRUE(s.started);
    for (int k = 0; k < 9; ++k) s.press(400, 60); // Add vocal
    ASSERT_EQ(s.project().tracks.size(), 12u);
    const layout::Box mixTab = layout::tabButton(1);
    s.app.press(mixTab.left + 2, mixTab.top + 2, w, kH);
    ASSERT_EQ(s.app.ui.view, View::MixDesk);
    const int furthest = layout::mixDeskWidth(12) - w;
    ASSERT_GT(layout::mixFaderHit(11, kH).left, w) << "unscrolled, the last fader is beyond the window";

    QImage image = renderStudio(s.app, s.fonts, w, kH);
    const layout::Box bar = layout::mixScrollTrack(w, kH);
    EXPECT_EQ(rgb(pixel(image, bar.left + 4, bar.top + 6)), rgb(c::scrollThumb));
    EXPECT_EQ(rgb(pixel(image, bar.right - 4, bar.top + 6)), rgb(c::scrollTrack));

    for (int i = 0; i < 10; ++i) s.app.wheel(500, 400, 0, -120, keys::shiftMod, w, kH); // down: further right
    EXPECT_EQ(s.app.ui.mixScrollPx, furthest);
    const layout::Box fader = layout::mixFaderHit(11, kH, furthest);
    ASSERT_GE(fader.left, 0);
    ASSERT_LE(fader.right, w);
    image = renderStudio(s.app, s.fonts, w, kH);
    std::filesystem::create_directories("window_artifacts");
    image.save("window_artifacts/mix_desk_scrolled.png");
    const layout::Box faderTrack = layout::mixFaderTrack(11, kH, furthest);
    EXPECT_EQ(rgb(pixel(image, faderTrack.left + 2, faderTrack.bottom - 2)), rgb(c::accent)); // its fill
    EXPECT_EQ(rgb(pixel(image, bar.right - 4, bar.top + 6)), rgb(c::scrollThumb));          // the thumb at the end

    // The fader's top is +12 dB, its bottom -24 dB.
    const int x = (fader.left + fader.right) / 2;
    s.app.press(x, fader.top, w, kH);
    EXPECT_FLOAT_EQ(s.project().tracks[11].volumeDb, kFaderRangeDb.max);
    s.drag(x, fader.bottom - 1);
    s.app.release();
    EXPECT_NEAR(s.project().tracks[11].volumeDb, kFaderRangeDb.min, 0.1f);
    EXPECT_FLOAT_EQ(s.project().tracks[10].volumeDb, 0.0f);

    // The scroll bar: its thumb dragged to the left end shows the first strip again.
    const layout::Box thumb = mixThumb(s.app.ui, w, kH, 12);
    s.app.press(thumb.left + 2, bar.top + 6, w, kH);
    s.drag(thumb.left - w, bar.top + 6);
    s.app.release();
    EXPECT_EQ(s.app.ui.mixScrollPx, 0);
    const layout::Box mute = layout::mixToggle(0, 0);
    s.app.press(mute.left + 2, mute.top + 2, w, kH);
    EXPECT_TRUE(s.project().tracks[0].mute);
}

} // namespace
} // namespace oxa::test
