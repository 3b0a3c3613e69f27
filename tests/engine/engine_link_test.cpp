// The road from the controller to the audio thread: an engine published is
// adopted at the next block with the running transport, and a setting sent
// for an older engine never reaches a newer one (whose track list may differ).

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/engine_link.h"

namespace oxa {
namespace {

std::unique_ptr<MixerEngine> engineFor(const std::vector<std::string>& trackIds) {
    Project project;
    for (const std::string& id : trackIds) {
        Track track;
        track.id = id;
        project.tracks.push_back(track);
    }
    auto engine = std::make_unique<MixerEngine>();
    engine->prepare(project, 128);
    return engine;
}

EngineCommand volume(std::uint32_t track, float volumeDb) {
    EngineCommand command;
    command.kind = EngineCommand::Kind::Volume;
    command.track = track;
    command.value = volumeDb;
    return command;
}

TEST(EngineLink, SettingsReachTheEngineTheyWereSentFor) {
    EngineLink link;
    EXPECT_EQ(link.beginBlock(), nullptr); // nothing published yet
    link.endBlock();

    link.publish(engineFor({"a", "b", "c"}));
    ASSERT_TRUE(link.send(volume(1, -6.0f)));
    MixerEngine* first = link.beginBlock();
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->project().tracks[1].volumeDb, -6.0f);
    first->transport.playheadFrames = 4800;
    first->transport.playing = true;
    link.endBlock();

    // Track "b" is removed; a setting sent before the rebuild was meant for
    // the old index 1 and must not land on "c", which is index 1 now.
    ASSERT_TRUE(link.send(volume(1, -20.0f)));
    link.publish(engineFor({"a", "c"}));
    ASSERT_TRUE(link.send(volume(0, -3.0f)));
    MixerEngine* second = link.beginBlock();
    ASSERT_NE(second, first);
    EXPECT_FLOAT_EQ(second->project().tracks[1].volumeDb, 0.0f);
    EXPECT_FLOAT_EQ(second->project().tracks[0].volumeDb, -3.0f);
    EXPECT_EQ(second->transport.playheadFrames, 4800); // the playhead carries on
    EXPECT_TRUE(second->transport.playing);
    link.endBlock();
    EXPECT_TRUE(link.quiesce());
}

// Without an audio thread nothing is adopted: each publish replaces the one
// waiting (freed by the controller), and a full command queue says so.
TEST(EngineLink, WithoutAnAudioThreadTheNewestEngineWaits) {
    EngineLink link;
    for (int i = 0; i < 5; ++i) link.publish(engineFor({"a"}));
    bool refused = false;
    for (int i = 0; i < 2000 && !refused; ++i) refused = !link.send(volume(0, -1.0f));
    EXPECT_TRUE(refused);
    MixerEngine* engine = link.beginBlock();
    ASSERT_NE(engine, nullptr);
    EXPECT_FLOAT_EQ(engine->project().tracks[0].volumeDb, -1.0f);
    link.endBlock();
}

} // namespace
} // namespace oxa
