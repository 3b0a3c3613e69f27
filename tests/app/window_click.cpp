// The click buttons right of the transport row: CLICK and COUNT-IN light up
// while on, the wheel over the level box sets the click's level, and REC with
// the count-in jumps one bar back and keeps the take at the REC position.
#include "window_fixture.h"

#include <string>

#include "session/take_placement.h"

namespace oxa::test {
namespace {

namespace c = draw::colour;

int centreX(const layout::Box& b) { return (b.left + b.right) / 2; }
int centreY(const layout::Box& b) { return (b.top + b.bottom) / 2; }

TEST_F(StudioTest, ClickButtonsSwitchLightUpAndSetTheLevel) {
    struct Case {
        const char* what;
        int button;
        bool ClickSettings::*field;
        const char* status;
    };
    const Case cases[] = {
        {"CLICK", 0, &ClickSettings::metronomeOn, "Click on"},
        {"COUNT-IN", 1, &ClickSettings::countInOn, "Count-in on: REC plays one bar of clicks first"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const layout::Box b = layout::clickButton(k.button);
        EXPECT_EQ(pixel(render(), b.left + 3, b.top + 3), rgb(c::buttonFace));
        EXPECT_GT(brightInk(render(), b), 10) << "labelled";
        press(centreX(b), centreY(b));
        EXPECT_TRUE(project().click.*(k.field));
        EXPECT_EQ(statusText(), k.status);
        EXPECT_EQ(pixel(render(), b.left + 3, b.top + 3), rgb(c::active));
        press(centreX(b), centreY(b));
        EXPECT_FALSE(project().click.*(k.field));
    }

    const layout::Box level = layout::clickButton(layout::kClickLevelButton);
    const int inkBefore = inkCount(render(), level, c::buttonFace);
    EXPECT_GT(inkBefore, 10) << "the level is written in the box";
    app.wheel(centreX(level), centreY(level), 0, 2 * 120, 0, kW, kH);
    EXPECT_EQ(project().click.levelDb, ClickSettings{}.levelDb + 2.0f);
    EXPECT_EQ(statusText(), "Click level -10.0 dB");
    app.wheel(centreX(level), centreY(level), 0, -120, 0, kW, kH);
    EXPECT_EQ(project().click.levelDb, ClickSettings{}.levelDb + 1.0f);
    EXPECT_EQ(app.ui.pxPerSec, 80.0f) << "the wheel there does not zoom";
}

TEST_F(StudioTest, RecWithTheCountInStartsOneBarEarlierAndTakesFromThePlayhead) {
    editProject([](Project& p) { p.tempoBpm = 120.0; });
    app.key(keys::k);
    ASSERT_TRUE(project().click.countInOn);
    app.session.seekSeconds(10.0);
    press(centreX(layout::transportButton(0)), centreY(layout::transportButton(0)));
    ASSERT_TRUE(app.session.status().recording);
    EXPECT_EQ(app.session.playheadFrames(), 8 * 48000);
    runDevice(3.0);
    press(centreX(layout::transportButton(0)), centreY(layout::transportButton(0)));
    ASSERT_TRUE(waitForTask());
    const Project p = project();
    const Clip& take = p.tracks.at(static_cast<std::size_t>(app.session.recordTargetIndex())).clips.back();
    // The take holds the second after 10 s only: the bar before it was heard, not recorded.
    const TakePlacement expected = placeTake(10 * 48000, app.session.roundTripLatencyFrames(), 48000, 1.0);
    EXPECT_DOUBLE_EQ(take.timelineStartSec, expected.timelineStartSec);
    EXPECT_DOUBLE_EQ(take.sourceOffsetSec, expected.sourceOffsetSec);
    EXPECT_DOUBLE_EQ(take.lengthSec, expected.lengthSec);
}

} // namespace
} // namespace oxa::test
