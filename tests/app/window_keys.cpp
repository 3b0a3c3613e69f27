// The keys: one table of key → what changes for the user, and the key list.
#include "window_fixture.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/key_bindings.h"
#include "app/timeline_view.h"

namespace oxa::test {
namespace {

namespace c = draw::colour;

const Clip* findClip(const Project& p, std::size_t track, const std::string& id) {
    for (const Clip& clip : p.tracks.at(track).clips)
        if (clip.id == id) return &clip;
    return nullptr;
}

// Two vocal clips on track 1, at 2 s and 6 s; the first selected.
void twoClips(Studio& s) {
    s.editProject([](Project& p) {
        const std::string asset = p.tracks[0].clips.at(0).assetId;
        for (const double start : {2.0, 6.0}) {
            Clip v;
            v.id = start < 3.0 ? "a" : "b";
            v.assetId = asset;
            v.timelineStartSec = start;
            v.lengthSec = 1.0;
            p.tracks[1].clips.push_back(v);
        }
        p.loopStartSec = 1.0; // a range kept with the loop off
        p.loopEndSec = 3.0;
    });
    s.app.session.selectClip(1, "a");
}

TEST(StudioKeys, EachKeyMakesItsChange) {
    struct Case {
        const char* name;
        int key;
        int mods;
        std::function<void(Studio&)> check;
    };
    const std::vector<Case> cases = {
        {"Ctrl+S saves", keys::s, keys::ctrlMod,
         [](Studio& s) {
             EXPECT_EQ(s.statusText(), "Project saved");
             Session reopened;
             std::string err;
             ASSERT_TRUE(reopened.open(s.root.path() / "sessions" / "Live" / "project.oxaproj", err)) << err;
             EXPECT_EQ(reopened.project().tracks[1].clips.size(), 2u);
         }},
        {"S splits", keys::s, 0,
         [](Studio& s) { EXPECT_EQ(s.project().tracks[1].clips.size(), 3u); }}, // the playhead is in "a"
        {"Home", keys::home, 0, [](Studio& s) { EXPECT_EQ(s.app.session.status().positionSec, 0.0); }},
        {"End", keys::end, 0, [](Studio& s) { EXPECT_NEAR(s.app.session.status().positionSec, 16.0, 1e-4); }},
        {"+", keys::plus, keys::shiftMod, [](Studio& s) { EXPECT_NEAR(s.app.ui.pxPerSec, 100.0f, 1e-3); }},
        {"=", keys::equal, 0, [](Studio& s) { EXPECT_NEAR(s.app.ui.pxPerSec, 100.0f, 1e-3); }},
        {"-", keys::minus, 0, [](Studio& s) { EXPECT_NEAR(s.app.ui.pxPerSec, 64.0f, 1e-3); }},
        {"F fits", keys::f, 0,
         [](Studio& s) { EXPECT_NEAR(visibleSec(s.app.ui, kW), 16.0 * 1.02, 1e-3); }},
        {"Right nudges 0.1 s", keys::right, 0,
         [](Studio& s) { EXPECT_NEAR(findClip(s.project(), 1, "a")->timelineStartSec, 2.1, 1e-9); }},
        {"Left nudges back", keys::left, 0,
         [](Studio& s) { EXPECT_NEAR(findClip(s.project(), 1, "a")->timelineStartSec, 1.9, 1e-9); }},
        {"Shift+Right, one frame", keys::right, keys::shiftMod,
         [](Studio& s) { EXPECT_NEAR(findClip(s.project(), 1, "a")->timelineStartSec, 2.0 + 1.0 / 48000, 1e-9); }},
        {"Tab selects the next clip", keys::tab, 0,
         [](Studio& s) { EXPECT_EQ(s.app.session.selectedClipId(), "b"); }},
        {"Shift+Tab the previous", keys::backtab, keys::shiftMod,
         [](Studio& s) {
             // Before "a" at 2 s comes the bed at 0 s on track 0.
             EXPECT_EQ(s.app.session.selectedTrack(), 0u);
             EXPECT_EQ(s.app.session.selectedClipId(), s.project().tracks[0].clips[0].id);
         }},
        {"Delete", keys::del, 0, [](Studio& s) { EXPECT_EQ(findClip(s.project(), 1, "a"), nullptr); }},
        {"B brings the selected take to the front", keys::b, 0,
         [](Studio& s) { EXPECT_EQ(s.project().tracks[1].clips.back().id, "a"); }},
        {"C switches the click", keys::c, 0,
         [](Studio& s) {
             EXPECT_TRUE(s.project().click.metronomeOn);
             EXPECT_EQ(s.statusText(), "Click on");
         }},
        {"K switches the count-in", keys::k, 0, [](Studio& s) { EXPECT_TRUE(s.project().click.countInOn); }},
        {"L switches the loop on", keys::l, 0, [](Studio& s) { EXPECT_TRUE(s.project().loopOn); }},
        {"F1 shows the keys", keys::f1, 0, [](Studio& s) { EXPECT_TRUE(s.app.ui.helpVisible); }},
        {"? shows the keys", keys::question, keys::shiftMod, [](Studio& s) { EXPECT_TRUE(s.app.ui.helpVisible); }},
        {"Ctrl+F is not F", keys::f, keys::ctrlMod, [](Studio& s) { EXPECT_EQ(s.app.ui.pxPerSec, 80.0f); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Studio s;
        ASSERT_TRUE(s.started);
        twoClips(s);
        s.app.session.seekSeconds(2.5);
        s.app.key(k.key, k.mods);
        k.check(s);
    }
}

// Ctrl+Z undoes the last change and says which; Ctrl+Shift+Z and Ctrl+Y redo it.
TEST(StudioKeys, UndoAndRedo) {
    Studio s;
    ASSERT_TRUE(s.started);
    twoClips(s);
    s.app.key(keys::del);
    ASSERT_EQ(findClip(s.project(), 1, "a"), nullptr);
    struct Step {
        int mods;
        int key;
        bool clipThere;
        const char* status;
    };
    const Step steps[] = {
        {keys::ctrlMod, keys::z, true, "Undo: delete clip"},
        {keys::ctrlMod | keys::shiftMod, keys::z, false, "Redo: delete clip"},
        {keys::ctrlMod, keys::z, true, "Undo: delete clip"},
        {keys::ctrlMod, keys::y, false, "Redo: delete clip"},
    };
    for (const Step& step : steps) {
        s.app.key(step.key, step.mods);
        EXPECT_EQ(findClip(s.project(), 1, "a") != nullptr, step.clipThere) << step.status;
        EXPECT_EQ(s.app.scene().statusLine, step.status);
    }
}

// The key list is drawn over the window from the table; a key or a press
// closes it without acting.
TEST_F(StudioTest, HelpOverlay) {
    app.key(keys::f1);
    QImage image = render();
    const layout::Box box = layout::helpOverlay(kW, kH);
    EXPECT_EQ(rgb(pixel(image, box.left, box.top + 50)), rgb(c::accent));
    EXPECT_EQ(rgb(pixel(image, box.right - 5, box.bottom - 5)), rgb(c::overlay));
    int rows = 0;
    for (const KeyBinding& b : kKeyBindings) rows += b.keyText ? 1 : 0;
    // One line of bright key text per listed binding.
    for (int r = 0; r < rows; ++r) {
        const int y = box.top + 42 + 22 * r;
        EXPECT_GT(brightInk(image, {box.left + 20, y, box.left + 150, y + 20}), 3) << r;
    }
    press(100, 60); // PLAY is under nothing: the press only closes the list
    EXPECT_FALSE(app.ui.helpVisible);
    EXPECT_FALSE(app.session.status().playing);
    app.key(keys::question, keys::shiftMod);
    EXPECT_TRUE(app.ui.helpVisible);
    app.key(keys::escape);
    EXPECT_FALSE(app.ui.helpVisible);
    image = render();
    // The empty lanes again (the list is taller than the lanes' part of the window).
    EXPECT_EQ(rgb(pixel(image, box.right - 5, std::min(box.bottom, kP - layout::kScrollBarPx) - 5)), rgb(c::background));
}

// An idle window does not repaint: after a paint, the timer finds nothing
// changed until something the window shows does.
TEST_F(StudioTest, RepaintsOnlyOnChange) {
    render();
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(app.tick(kW, kH)) << i;
    app.session.seekSeconds(3.0); // the playhead and the clock
    EXPECT_TRUE(app.tick(kW, kH));
    render();
    EXPECT_FALSE(app.tick(kW, kH));
    app.session.inputPeak.store(0.5f); // the IN meter
    EXPECT_TRUE(app.tick(kW, kH));
    render();
    EXPECT_FALSE(app.tick(kW, kH));
    app.session.setTrackVolume(1, -3.0f); // the project
    EXPECT_TRUE(app.tick(kW, kH));
    render();
    EXPECT_FALSE(app.tick(kW, kH));
    EXPECT_TRUE(app.tick(kW - 100, kH)); // a resize
    ASSERT_TRUE(app.session.startPlayback());
    runDevice(0.05);
    EXPECT_TRUE(app.tick(kW - 100, kH));
    render();
    runDevice(0.05); // playing: the playhead moves
    EXPECT_TRUE(app.tick(kW, kH));
    app.session.stopPlayback();
}

} // namespace
} // namespace oxa::test
