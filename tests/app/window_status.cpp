// The status line: an action's text goes after a few seconds or at the next
// action; warnings and the first text stay; the session keeps its record.
#include "window_fixture.h"

#include "app/key_bindings.h"
#include "app/status_fade.h"

namespace oxa::test {
namespace {

using namespace std::chrono_literals;

TEST(StatusFade, WhatTheLineShows) {
    struct Case {
        const char* message;
        bool busy;
        std::chrono::milliseconds age;
        bool shown;
    };
    const Case cases[] = {
        {"Split clip", false, 0ms, true},
        {"Split clip", false, 3999ms, true},
        {"Split clip", false, 4000ms, false},
        {"Preset vocal_studio", false, 60s, false},
        {"Recording dry take on Vocal 1", true, 60s, true},
        {"The project could not be saved: disk full", false, 60s, true},
        {"The audio device stopped. Press Play to start it again.", false, 60s, true},
        {"A project holds at most 64 tracks", false, 60s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.message) + " after " + std::to_string(c.age.count()) + " ms");
        StatusFade fade;
        const auto t0 = StatusFade::Clock::now();
        EXPECT_EQ(fade.visible("Opened Live", false, t0), "Opened Live");
        EXPECT_EQ(fade.visible("Opened Live", false, t0 + 60s), "Opened Live"); // no action's text
        EXPECT_EQ(fade.visible(c.message, c.busy, t0 + 60s), c.message);
        EXPECT_EQ(fade.visible(c.message, c.busy, t0 + 60s + c.age), c.shown ? c.message : "");
        fade.actionDone(c.message, false, t0 + 60s + c.age); // an action that left the text as it was
        EXPECT_EQ(fade.visible(c.message, c.busy, t0 + 60s + c.age), "");
        fade.actionDone(c.message, true, t0 + 120s); // one that said the same again
        EXPECT_EQ(fade.visible(c.message, c.busy, t0 + 120s), c.message);
    }
}

class StatusLineTest : public StudioTest {
protected:
    void SetUp() override {
        StudioTest::SetUp();
        app.clock = [this] { return now; };
    }
    // Pixels of the painted status text.
    int statusInk() {
        const QImage image = render();
        const layout::Box box = layout::panelMessageBox(kW, kH);
        return inkCount(image, box, pixel(image, box.right - 1, box.bottom - 1));
    }
    void split(double atSec) {
        const Project p = project();
        for (const Clip& clip : p.tracks[0].clips) {
            if (clip.timelineStartSec < atSec && atSec < clip.timelineStartSec + clip.lengthSec) {
                ASSERT_TRUE(app.session.selectClip(0, clip.id));
            }
        }
        app.session.seekSeconds(atSec);
        app.key(keys::s);
        ASSERT_EQ(statusText(), "Split clip");
    }
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
};

TEST_F(StatusLineTest, AnActionsTextGoesAfterFourSeconds) {
    const std::string first = app.scene().statusLine;
    ASSERT_FALSE(first.empty());
    const int firstInk = statusInk(); // a paint: the window shows the first text
    now += 60s;
    EXPECT_FALSE(app.tick(kW, kH));
    EXPECT_EQ(app.scene().statusLine, first);

    split(2.0);
    EXPECT_EQ(app.scene().statusLine, "Split clip");
    const int textInk = statusInk();
    EXPECT_NE(textInk, firstInk);
    EXPECT_GT(textInk, 100);
    now += 3900ms;
    EXPECT_FALSE(app.tick(kW, kH)); // nothing to repaint yet
    now += 200ms;
    EXPECT_TRUE(app.tick(kW, kH)); // the text goes: one repaint
    EXPECT_EQ(app.scene().statusLine, "");
    const int emptyInk = statusInk(); // what else shares the line (the meters' text)
    EXPECT_LT(emptyInk, textInk - 100);
    EXPECT_FALSE(app.tick(kW, kH));
    EXPECT_EQ(statusText(), "Split clip"); // the session's record stays
}

TEST_F(StatusLineTest, TheNextActionClearsIt) {
    split(2.0);
    EXPECT_EQ(app.scene().statusLine, "Split clip");
    const int textInk = statusInk();
    const layout::Box mute = layout::arrangeToggle(1, 0);
    press(mute.left + 3, mute.top + 3); // sets no text of its own
    app.release();
    ASSERT_TRUE(project().tracks[1].mute);
    EXPECT_EQ(app.scene().statusLine, "");
    EXPECT_LT(statusInk(), textInk - 100);
    split(3.0); // the same text again, from a new action, shows again
    EXPECT_EQ(app.scene().statusLine, "Split clip");
}

} // namespace
} // namespace oxa::test
