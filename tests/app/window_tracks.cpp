// Track headers and lanes: renaming and deleting a track, and moving a clip
// to another track by dragging it across the lanes.
#include "window_fixture.h"

#include "app/key_bindings.h"

namespace oxa::test {
namespace {

std::vector<std::string> trackNames(Studio& s) {
    std::vector<std::string> names;
    for (const Track& t : s.project().tracks) names.push_back(t.name);
    return names;
}

// A double-click on a track's name opens the rename box with that name; what
// the user types (spaces around it dropped) becomes the name, shown in the
// header, and Ctrl+Z gives the old name back.
TEST(StudioTracks, RenameByDoubleClickOnTheName) {
    struct Case {
        const char* name;
        std::optional<std::string> typed;
        std::string expected;
    };
    for (const Case& c : {Case{"typed", std::string("Lead vocal"), "Lead vocal"},
                          Case{"spaces dropped", std::string("  Harmony  "), "Harmony"},
                          Case{"unicode", std::string("Chœur \u00e9t\u00e9"), "Chœur \u00e9t\u00e9"},
                          Case{"emptied", std::string("   "), "Vocal 1"},
                          Case{"cancelled", std::nullopt, "Vocal 1"}}) {
        SCOPED_TRACE(c.name);
        Studio s;
        ASSERT_TRUE(s.started);
        ASSERT_EQ(s.project().tracks.at(1).name, "Vocal 1");
        const layout::Box name = layout::trackName(1);
        const QImage before = s.render();
        s.nameChoice = c.typed;
        s.app.doubleClick(name.left + 5, name.top + 5, kW, kH);
        EXPECT_EQ(s.nameShown, "Vocal 1");
        EXPECT_EQ(s.project().tracks[1].name, c.expected);
        const QImage after = s.render();
        const bool renamed = c.expected != "Vocal 1";
        EXPECT_EQ(after.copy(name.left, name.top, name.width(), name.height()) !=
                      before.copy(name.left, name.top, name.width(), name.height()),
                  renamed);
        if (renamed) {
            EXPECT_EQ(s.statusText(), "Renamed Vocal 1 to " + c.expected);
            s.app.key(keys::z, keys::ctrlMod);
            EXPECT_EQ(s.project().tracks[1].name, "Vocal 1");
        }
    }
}

// The rename box opens for the name under the pointer with the lanes scrolled;
// a double-click elsewhere in the header renames nothing.
TEST_F(StudioTest, RenameFollowsTheLaneScroll) {
    for (int k = 0; k < 10; ++k) app.session.addVocalTrack();
    app.ui.laneScrollPx = 3 * layout::kLaneHeight;
    nameChoice = "Last";
    const layout::Box name = layout::trackName(8, app.ui.laneScrollPx);
    app.doubleClick(name.left + 5, name.top + 5, kW, kH);
    EXPECT_EQ(project().tracks.at(8).name, "Last");
    nameShown.clear();
    const layout::Box header = layout::trackHeader(7, app.ui.laneScrollPx);
    app.doubleClick(header.left + 60, header.bottom - 4, kW, kH); // below the name
    EXPECT_TRUE(nameShown.empty());
}

// The × of a track deletes it: an empty track at once, a track with clips
// only after a Yes; undo brings it back with its clips.
TEST_F(StudioTest, DeleteTrackFromItsHeader) {
    ASSERT_EQ(trackNames(*this), (std::vector<std::string>{"Karaoke", "Vocal 1", "Vocal 2"}));
    ASSERT_TRUE(project().tracks[2].clips.empty());
    const layout::Box remove2 = layout::trackDeleteButton(2);
    press(remove2.left + 3, remove2.top + 3);
    app.release();
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(trackNames(*this), (std::vector<std::string>{"Karaoke", "Vocal 1"}));
    EXPECT_EQ(statusText(), "Removed Vocal 2 (audio files kept)");

    // The music track holds the bed: a question naming it, No keeps it.
    const std::size_t clips = project().tracks[0].clips.size();
    ASSERT_GT(clips, 0u);
    const layout::Box remove0 = layout::trackDeleteButton(0);
    press(remove0.left + 8, remove0.top + 8);
    app.release();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find("\"Karaoke\""), std::string::npos) << questions[0];
    EXPECT_NE(questions[0].find(std::to_string(clips) + " clip"), std::string::npos) << questions[0];
    EXPECT_EQ(trackNames(*this), (std::vector<std::string>{"Karaoke", "Vocal 1"}));

    confirmChoice = true;
    press(remove0.left + 8, remove0.top + 8);
    app.release();
    EXPECT_EQ(trackNames(*this), (std::vector<std::string>{"Vocal 1"}));
    app.key(keys::z, keys::ctrlMod);
    EXPECT_EQ(trackNames(*this), (std::vector<std::string>{"Karaoke", "Vocal 1"}));
    EXPECT_EQ(project().tracks[0].clips.size(), clips);
}

// Dragging a vocal clip down and up moves it to the lane under the pointer
// (time follows the pointer across); over the music lane it stays where it
// may be. The whole drag is one undo step.
TEST_F(StudioTest, ClipDragsAcrossLanes) {
    ASSERT_EQ(project().tracks.size(), 3u); // Karaoke, Vocal 1, Vocal 2
    Clip take = project().tracks[0].clips.at(0);
    take.id = "take-1";
    take.timelineStartSec = 1.0;
    take.lengthSec = 2.0;
    editProject([&](Project& p) { p.tracks[1].clips = {take}; });
    const Project start = project();

    const int x = layout::timelineX(2.0, app.ui.timeline()); // inside the take
    struct Step {
        int y;
        int dx;
        std::size_t track;
        double startSec;
    };
    const int lane = layout::kLaneHeight;
    press(x, layout::laneTop(1) + 30);
    ASSERT_EQ(app.ui.dragMode, DragMode::MoveClip);
    for (const Step& s : {Step{layout::laneTop(2) + 10, 0, 2, 1.0},        // one lane down
                          Step{layout::laneTop(2) + lane * 5, 80, 2, 2.0}, // below the last lane: the last lane
                          Step{layout::laneTop(0) + 30, 80, 2, 2.0},      // the music lane: not there
                          Step{layout::laneTop(1) + 30, -40, 1, 0.5},      // back up
                          Step{layout::laneTop(2) + 30, 40, 2, 1.5}}) {
        drag(x + s.dx, s.y);
        const Project p = project();
        ASSERT_EQ(p.tracks[s.track].clips.size(), 1u) << s.y;
        EXPECT_EQ(p.tracks[s.track].clips[0].id, "take-1");
        EXPECT_NEAR(p.tracks[s.track].clips[0].timelineStartSec, s.startSec, 1e-9);
        EXPECT_EQ(p.tracks[s.track == 1 ? 2 : 1].clips.size(), 0u);
        EXPECT_EQ(p.tracks[0].clips.size(), start.tracks[0].clips.size());
    }
    app.release();
    // The user sees it there: a press on its new place selects it on Vocal 2.
    press(layout::timelineX(2.0, app.ui.timeline()), layout::laneTop(2) + 30);
    app.release();
    EXPECT_EQ(selectedTrack(), 2u);
    EXPECT_EQ(app.session.scene()->selectedClipId, "take-1");

    app.key(keys::z, keys::ctrlMod);
    EXPECT_EQ(project().tracks, start.tracks);
}

} // namespace
} // namespace oxa::test
