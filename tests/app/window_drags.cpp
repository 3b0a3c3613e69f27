// Drags: the value each control reaches for chosen pointer positions.
#include "window_fixture.h"

#include "app/slider_tables.h"

namespace oxa::test {
namespace {

// Tops of the first two track lanes; tests press at fixed offsets below them: +30 lands on a clip
// body, +40 on the arrange fader row and +56 on the pan row.
const int kLane0 = layout::laneTop(0);
const int kLane1 = layout::laneTop(1);

// Returns a copy of the first clip on track 0, so tests call it again after each drag to see the
// new values.
Clip bedClip(Studio& s) { return s.project().tracks[0].clips.at(0); }

// At the default 80 px per second, a start of 1 s sits at x 256, which puts time 0 at x 176.
// Dragging 1000 px left would give 1 + (−1000 / 80) = −11.5 s, so the start is held at 0 and the
// length does not change.
TEST_F(StudioTest, ClipMovePinsAtZero) {
    const Clip bed = bedClip(*this);
    ASSERT_TRUE(app.session.selectClip(0, bed.id));
    ASSERT_TRUE(app.session.moveSelectedClip(1.0)); // starts at x 256
    press(400, kLane0 + 30);
    ASSERT_EQ(app.ui.dragMode, DragMode::MoveClip);
    drag(440, kLane0 + 30); // +40 px = +0.5 s
    EXPECT_NEAR(bedClip(*this).timelineStartSec, 1.5, 1e-9);
    drag(400 - 1000, kLane0 + 30);
    EXPECT_EQ(bedClip(*this).timelineStartSec, 0.0);
    EXPECT_EQ(bedClip(*this).lengthSec, bed.lengthSec);
    app.release();
    // After release, pointer moves no longer reach the clip.
    drag(800, kLane0 + 30); // no drag any more
    EXPECT_EQ(bedClip(*this).timelineStartSec, 0.0);
}

TEST_F(StudioTest, ClipTrims) {
    // At 40 px per second, 80 px is 2 s and 40 px is 1 s in the drags below.
    app.ui.pxPerSec = 40.0f; // the 16 s bed spans x 176 … 816
    const Clip bed = bedClip(*this);
    // End trim: never shorter than 0.05 s.
    press(813, kLane0 + 30);
    ASSERT_EQ(app.ui.dragMode, DragMode::TrimClipEnd);
    drag(813 - 80, kLane0 + 30);
    EXPECT_NEAR(bedClip(*this).lengthSec, bed.lengthSec - 2.0, 1e-9);
    // Dragging to x 0 would make the length negative, so it stops at the 0.05 s minimum and the
    // source offset stays where it was.
    drag(0, kLane0 + 30);
    EXPECT_NEAR(bedClip(*this).lengthSec, 0.05, 1e-9);
    EXPECT_EQ(bedClip(*this).sourceOffsetSec, 0.0);
    app.release();

    // Start trim on a 10 s clip: offset and start move together, length shrinks.
    ASSERT_TRUE(app.session.trimSelectedClip(0.0, 10.0));
    // A press 2 px inside the left edge picks the start-trim mode.
    press(178, kLane0 + 30);
    ASSERT_EQ(app.ui.dragMode, DragMode::TrimClipStart);
    drag(178 + 40, kLane0 + 30); // +1 s
    Clip c = bedClip(*this);
    EXPECT_NEAR(c.sourceOffsetSec, 1.0, 1e-9);
    EXPECT_NEAR(c.timelineStartSec, 1.0, 1e-9);
    EXPECT_NEAR(c.lengthSec, 9.0, 1e-9);
    drag(178 + 4000, kLane0 + 30); // far right: the length stops at 0.05 s
    c = bedClip(*this);
    EXPECT_NEAR(c.lengthSec, 0.05, 1e-9);
    drag(178 - 400, kLane0 + 30); // left of the start: offset and start pinned at 0
    c = bedClip(*this);
    EXPECT_EQ(c.sourceOffsetSec, 0.0);
    EXPECT_EQ(c.timelineStartSec, 0.0);
    EXPECT_NEAR(c.lengthSec, 20.0, 1e-9);
}

// One pointer position and the value it should give; each loop moves along only one axis and
// leaves the other coordinate at 0.
struct ValueCase {
    int x;
    int y;
    float expected;
};

TEST_F(StudioTest, ArrangeFaderAndPan) {
    press(120, kLane1 + 40);
    ASSERT_EQ(app.ui.dragMode, DragMode::ArrangeFader);
    EXPECT_EQ(project().tracks[1].volumeDb, 0.0f); // nothing until the mouse moves
    // The arrange fader covers x 110 … 166, which maps 56 px onto −24 … +12 dB. The midpoint, x
    // 138, gives −6 dB, and positions past either end hold the limit.
    for (const ValueCase& c : {ValueCase{110, 0, -24.0f}, ValueCase{109, 0, -24.0f}, ValueCase{-500, 0, -24.0f},
                               ValueCase{138, 0, -6.0f}, ValueCase{166, 0, 12.0f}, ValueCase{900, 0, 12.0f}}) {
        drag(c.x, c.y);
        EXPECT_NEAR(project().tracks[1].volumeDb, c.expected, 1e-4) << c.x;
    }
    app.release();
    press(120, kLane1 + 56);
    ASSERT_EQ(app.ui.dragMode, DragMode::ArrangePan);
    // The pan control uses the same 56 px span for −1 … +1, so x 152, a quarter of the way from
    // the centre toward the right end, gives 0.5.
    for (const ValueCase& c : {ValueCase{110, 0, -1.0f}, ValueCase{100, 0, -1.0f}, ValueCase{138, 0, 0.0f},
                               ValueCase{152, 0, 0.5f}, ValueCase{166, 0, 1.0f}, ValueCase{300, 0, 1.0f}}) {
        drag(c.x, c.y);
        EXPECT_NEAR(project().tracks[1].pan, c.expected, 1e-6) << c.x;
    }
}

TEST_F(StudioTest, MixDeskFaderAndPan) {
    app.ui.view = View::MixDesk;
    // The fader is vertical with f = 440 px: y 196 gives +12 dB and y 196 + f gives −24 dB. A
    // quarter of the way down gives 12 − 36 / 4 = 3 dB.
    const int f = kP - 274; // 440
    // Strip 1 (x = 136): the fader reacts for x in [160, 190).
    press(160, 196);
    ASSERT_EQ(app.ui.dragMode, DragMode::MixFader);
    EXPECT_NEAR(project().tracks[1].volumeDb, 12.0f, 1e-4); // applied at once
    for (const ValueCase& c : {ValueCase{0, 196 + f, -24.0f}, ValueCase{0, 2000, -24.0f},
                               ValueCase{0, 196 + f / 2, -6.0f}, ValueCase{0, 196 + f / 4, 3.0f},
                               ValueCase{0, 195, 12.0f}, ValueCase{0, -300, 12.0f}}) {
        drag(c.x, c.y);
        EXPECT_NEAR(project().tracks[1].volumeDb, c.expected, 1e-4) << c.y;
    }
    app.release();
    // +12 dB is reached only above the top; the fader's own top row gives it too (g = 0).
    press(189, 196 + f - 1);
    EXPECT_NEAR(project().tracks[1].volumeDb, 36.0f * (1.0f / f) - 24.0f, 1e-3);
    app.release();

    // The strip's pan spans x 136 … 216 (80 px). The press applies at once: x 196 gives g = 0.75,
    // so the pan is 2·0.75 − 1 = 0.5.
    press(136 + 60, kP - 44); // pan: g = 60/80
    ASSERT_EQ(app.ui.dragMode, DragMode::MixPan);
    EXPECT_NEAR(project().tracks[1].pan, 0.5f, 1e-6);
    for (const ValueCase& c : {ValueCase{136, 0, -1.0f}, ValueCase{0, 0, -1.0f}, ValueCase{176, 0, 0.0f},
                               ValueCase{216, 0, 1.0f}, ValueCase{1000, 0, 1.0f}}) {
        drag(c.x, c.y);
        EXPECT_NEAR(project().tracks[1].pan, c.expected, 1e-6) << c.x;
    }
}

TEST_F(StudioTest, EffectSliders) {
    app.session.setSelectedTrack(2);
    const dsp::EffectParams before = project().tracks[2].fx;
    for (int k = 0; k < layout::kFxSliderCount; ++k) {
        SCOPED_TRACE(kFxSliders[k].label);
        // Each row holds a pointer to the EffectParams member it drives, so one loop checks every
        // slider.
        const FxSliderRow& range = kFxSliders[k];
        const layout::Box hit = layout::fxSliderHit(k, kH);
        press(hit.left + 5, hit.top);
        ASSERT_EQ(app.ui.dragMode, DragMode::FxSlider);
        EXPECT_EQ(project().tracks[2].fx.*range.field, before.*range.field); // not until the mouse moves
        // The slider's midpoint is 90 px right of hit.left, and x = 0 in these moves is ignored
        // for the horizontal value.
        drag(hit.left + 90, 0);
        EXPECT_NEAR(project().tracks[2].fx.*range.field, range.min + 0.5f * (range.max - range.min), 1e-4);
        drag(hit.left - 50, 0);
        EXPECT_NEAR(project().tracks[2].fx.*range.field, range.min, 1e-5);
        drag(hit.left + 500, 0);
        EXPECT_NEAR(project().tracks[2].fx.*range.field, range.max, 1e-5);
        app.release();
    }
    // Track 1 still equals its preset, so the drags changed only the selected track.
    EXPECT_EQ(project().tracks[1].fx, dsp::presetByName("vocal_studio")); // other tracks untouched
    // Rows outside the hit band do nothing.
    press(layout::fxSliderHit(0, kH).left, layout::fxSliderHit(0, kH).top - 1);
    EXPECT_EQ(app.ui.dragMode, DragMode::None);
}

TEST_F(StudioTest, MasterSliders) {
    app.ui.view = View::Master;
    for (int k = 0; k < layout::kMasterSliderCount; ++k) {
        SCOPED_TRACE(kMasterSliders[k].label);
        const MasterSliderRow& range = kMasterSliders[k];
        const layout::Box hit = layout::masterSliderHit(k);
        // Master sliders span 360 px from hit.left, so +90 gives a quarter and +270 three
        // quarters. Unlike the effect sliders, they apply the value on the press.
        press(hit.left + 90, hit.bottom - 1); // a quarter, applied at once
        ASSERT_EQ(app.ui.dragMode, DragMode::MasterSlider);
        EXPECT_NEAR(project().master.*range.field, range.min + 0.25f * (range.max - range.min), 1e-4);
        drag(hit.left + 270, 0);
        EXPECT_NEAR(project().master.*range.field, range.min + 0.75f * (range.max - range.min), 1e-4);
        drag(-100, 0);
        EXPECT_NEAR(project().master.*range.field, range.min, 1e-5);
        drag(hit.right + 300, 0);
        EXPECT_NEAR(project().master.*range.field, range.max, 1e-5);
        app.release();
    }
    // A press outside every band leaves no drag mode, so later moves change nothing.
    press(40, 217); // just above slider 0's band
    EXPECT_EQ(app.ui.dragMode, DragMode::None);
}

} // namespace
} // namespace oxa::test
