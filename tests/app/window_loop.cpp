// The loop in the window: a drag on the ruler sets it, a click still seeks,
// the Loop button and L switch it, and the range shows on the ruler and the
// lanes.
#include "window_fixture.h"

#include "app/key_bindings.h"
#include "app/loop_view.h"

namespace oxa::test {
namespace {

namespace c = draw::colour;

#define EXPECT_PIXEL(image, x, y, colour)                                                          \
    EXPECT_EQ(colourText(pixel(image, x, y)), colourText(colour)) << "at (" << (x) << ", " << (y) << ")"

constexpr int kRulerY = 129; // the ruler's top row: marks but no label ink
// x of a time at the start zoom (80 px/s), one pixel past the second's mark.
constexpr int xAt(double sec) { return layout::kTimelineLeft + static_cast<int>(sec * 80.0) + 1; }

TEST_F(StudioTest, ADragOnTheRulerSetsTheLoopAndAClickStillSeeks) {
    const int laneY = layout::laneTop(1) + 40; // the empty vocal lane
    QImage image = render();
    EXPECT_PIXEL(image, xAt(3.0), kRulerY, c::ruler);
    EXPECT_PIXEL(image, xAt(3.0), laneY, c::lane);

    // A click with a tremble of a few pixels: a seek, no loop.
    press(xAt(1.0) + 40, 140);
    drag(xAt(1.0) + 43, 140);
    app.release();
    EXPECT_NEAR(app.session.status().positionSec, 1.5, 0.02);
    EXPECT_FALSE(project().loopOn);
    EXPECT_EQ(project().loopEndSec, 0.0);

    // A drag from 2 s to 5 s (shown while it runs), released: the loop.
    press(layout::kTimelineLeft + 160, 140);
    drag(layout::kTimelineLeft + 300, 140);
    image = render();
    EXPECT_PIXEL(image, xAt(3.0), kRulerY, loop_colour::rulerOn) << "the band follows the drag";
    drag(layout::kTimelineLeft + 400, 140);
    app.release();
    const Project looped = project();
    EXPECT_TRUE(looped.loopOn);
    EXPECT_DOUBLE_EQ(looped.loopStartSec, 2.0);
    EXPECT_DOUBLE_EQ(looped.loopEndSec, 5.0);
    EXPECT_EQ(statusText(), "Loop 2.00 s \u2013 5.00 s");
    EXPECT_DOUBLE_EQ(app.session.status().positionSec, 2.0) << "the press seeked to the loop's start";
    image = render();
    EXPECT_PIXEL(image, xAt(2.5), kRulerY, loop_colour::rulerOn); // (the playhead stands at 2 s)
    EXPECT_PIXEL(image, xAt(4.0), kRulerY, loop_colour::rulerOn);
    EXPECT_PIXEL(image, xAt(5.0), kRulerY, c::ruler);
    EXPECT_PIXEL(image, xAt(1.0), kRulerY, c::ruler);
    EXPECT_PIXEL(image, xAt(3.0), laneY, loop_colour::lane);
    EXPECT_PIXEL(image, xAt(6.0), laneY, c::lane);

    // Scrolled out of view, no trace of it is left at the edge.
    app.ui.scrollSec = 10.0;
    image = render();
    EXPECT_PIXEL(image, layout::kTimelineLeft + 1, kRulerY, c::ruler);
    EXPECT_PIXEL(image, layout::kTimelineLeft, laneY, c::lane);
    app.ui.scrollSec = 0.0;

    // The button switches it off (the range stays, unlit), L on again.
    const layout::Box button = layout::loopButton();
    press(button.left + 5, button.top + 5);
    app.release();
    EXPECT_FALSE(project().loopOn);
    image = render();
    EXPECT_PIXEL(image, xAt(3.0), kRulerY, loop_colour::rulerOff);
    EXPECT_PIXEL(image, xAt(3.0), laneY, c::lane);
    app.key(keys::l);
    EXPECT_TRUE(project().loopOn);
    EXPECT_PIXEL(render(), xAt(3.0), laneY, loop_colour::lane);

    // Each change is a step of its own.
    std::string err;
    ASSERT_TRUE(app.session.undo(err)) << err;
    EXPECT_FALSE(project().loopOn);
    ASSERT_TRUE(app.session.undo(err)) << err;
    ASSERT_TRUE(app.session.undo(err)) << err;
    EXPECT_EQ(project().loopEndSec, 0.0);
}

} // namespace
} // namespace oxa::test
