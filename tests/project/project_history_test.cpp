#include <gtest/gtest.h>

#include <string>

#include "project/project_history.h"

namespace oxa {
namespace {

Project eightTracks(int clipsPerTrack) {
    Project project;
    for (int t = 0; t < 8; ++t) {
        Track track;
        track.id = "trk_" + std::to_string(t);
        for (int c = 0; c < clipsPerTrack; ++c) {
            Clip clip;
            clip.id = "clip_" + std::to_string(t) + "_" + std::to_string(c);
            clip.assetId = "take_" + std::to_string(c);
            clip.timelineStartSec = c * 2.0;
            clip.lengthSec = 1.5;
            track.clips.push_back(clip);
        }
        project.tracks.push_back(track);
    }
    project.assets.push_back(AssetRef{"karaoke", "audio/karaoke.wav", "karaoke"});
    return project;
}

// A step keeps what it did not change shared with the state before it, and
// undo and redo walk the recorded states in order.
TEST(ProjectHistory, StepsShareUnchangedPartsAndWalkBothWays) {
    ProjectHistory history;
    Project project = eightTracks(50);
    history.reset(project);
    const ProjectState before = history.current();

    project.tracks[3].clips[7].timelineStartSec = 99.0;
    ASSERT_TRUE(history.record(project, "move clip"));
    EXPECT_FALSE(history.record(project, "move clip")) << "no change, no step";
    const ProjectState& after = history.current();
    for (std::size_t t = 0; t < 8; ++t) EXPECT_EQ(after.tracks[t] == before.tracks[t], t != 3) << "track " << t;
    EXPECT_EQ(after.assets, before.assets);
    EXPECT_EQ(after.shell, before.shell);

    project.tracks[5].mute = true;
    history.record(project, "mute");
    std::string name;
    ASSERT_NE(history.undo(name), nullptr);
    EXPECT_EQ(name, "mute");
    ASSERT_NE(history.undo(name), nullptr);
    EXPECT_EQ(name, "move clip");
    EXPECT_EQ(history.current().toProject(), eightTracks(50));
    EXPECT_EQ(history.undo(name), nullptr);
    ASSERT_NE(history.redo(name), nullptr);
    EXPECT_EQ(history.current().toProject().tracks[3].clips[7].timelineStartSec, 99.0);

    // A new step after an undo clears the redo steps.
    Project other = history.current().toProject();
    other.tempoBpm = 90.0;
    history.record(other, "tempo");
    EXPECT_FALSE(history.canRedo());
    EXPECT_EQ(history.undoSteps(), 2u);
}

// A drag amends its one step; dragged back to where it began, the step goes.
TEST(ProjectHistory, AmendMergesADragAndDropsAReturnToTheStart) {
    ProjectHistory history;
    Project project = eightTracks(2);
    history.reset(project);
    for (int move = 1; move <= 20; ++move) {
        project.tracks[0].volumeDb = static_cast<float>(-move);
        if (move == 1) history.record(project, "volume");
        else history.amend(project);
    }
    EXPECT_EQ(history.undoSteps(), 1u);
    EXPECT_EQ(history.current().toProject().tracks[0].volumeDb, -20.0f);
    project.tracks[0].volumeDb = 0.0f;
    history.amend(project);
    EXPECT_EQ(history.undoSteps(), 0u);
}

// Over its memory budget the history keeps exactly its least number of
// steps, the newest; under it, every step.
TEST(ProjectHistory, KeepsTheNewestStepsWithinItsBudget) {
    for (const std::size_t budget : {std::size_t{0}, kUndoBudgetBytes}) {
        ProjectHistory history(100, budget);
        Project project = eightTracks(20);
        history.reset(project);
        for (int i = 1; i <= 150; ++i) {
            project.tracks[static_cast<std::size_t>(i % 8)].clips[0].timelineStartSec = i;
            history.record(project, "move " + std::to_string(i));
        }
        EXPECT_EQ(history.undoSteps(), budget == 0 ? 100u : 150u);
        std::string name;
        while (history.undo(name) != nullptr) {}
        EXPECT_EQ(name, budget == 0 ? "move 51" : "move 1");
        EXPECT_LT(history.bytes(), std::size_t{4} << 20);
    }
}

// An asset moved aside is followed by every state.
TEST(ProjectHistory, MovedAssetIsFollowedByEveryState) {
    ProjectHistory history;
    Project project = eightTracks(1);
    project.tracks[0].clips[0].assetId = "karaoke";
    history.reset(project);
    project.tracks[1].mute = true;
    history.record(project, "mute");
    const AssetRef moved{"karaoke_1f", "audio/karaoke_1f.wav", "karaoke"};
    history.moveAsset("karaoke", moved);
    std::string name;
    history.undo(name);
    const Project first = history.current().toProject();
    EXPECT_EQ(first.tracks[0].clips[0].assetId, "karaoke_1f");
    EXPECT_EQ(first.assets[0], moved);
    EXPECT_EQ(history.redo(name)->tracks[2], history.current().tracks[2]);
}

} // namespace
} // namespace oxa
