// Selection, split, delete, move and trim of the selected clip, the track
// and master settings, and adding tracks.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <thread>

#include "project/project_file.h"
#include "session/session.h"
#include "session_test_support.h"

namespace oxa {
namespace {

using test::TempDir;

// NaN and infinite values are fed to the move, trim and settings setters below; the cases expect
// each to be stored as a default or a limit, never kept as is.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A demo session whose track 1 holds the clips a [0, 8) and b [4, 10), in that order.
std::unique_ptr<Session> editSession(const TempDir& root) {
    // The session's folder is root/s, which the file checks below rely on (root/s/project.oxaproj,
    // root/s/audio).
    auto session = test::demoSession(root, "Edit");
    session->editProject([](Project& p, AssetTable&) {
        // The third number is the timeline start and the fifth the length, so a covers [0, 8) and
        // b covers [4, 10). The two clips overlap on [4, 8), which the split cases use to choose
        // between them.
        p.tracks[1].clips = {Clip{"a", "karaoke", 0.0, 0.0, 8.0, 0.01, 0.01, 0.0f},
                             Clip{"b", "karaoke", 4.0, 0.0, 6.0, 0.01, 0.01, 0.0f}};
    });
    return session;
}

// Out-of-range indices: the edits must refuse them and change nothing.
TEST(SessionEditing, SelectionOutOfRange) {
    TempDir root;
    auto session = editSession(root);
    session->setSelectedTrack(99);
    // 99 is ignored, so the track the demo session selected (1) stays selected.
    EXPECT_EQ(session->selectedTrack(), 1u);
    session->setSelectedTrack(2);
    EXPECT_EQ(session->selectedTrack(), 2u);
    // selectClip takes track 99 without a range check and reports success. Each clip edit below
    // must therefore find the bad index itself and return false.
    EXPECT_TRUE(session->selectClip(99, "x"));
    EXPECT_EQ(session->selectedTrack(), 99u);
    EXPECT_FALSE(session->splitAtPlayhead());
    EXPECT_FALSE(session->deleteSelectedClip());
    EXPECT_FALSE(session->moveSelectedClip(1.0));
    EXPECT_FALSE(session->trimSelectedClip(0.0, 1.0));
    // A valid track with an unknown clip id is refused in the same way.
    session->selectClip(1, "missing");
    EXPECT_FALSE(session->moveSelectedClip(1.0));
}

TEST(SessionEditing, SplitTable) {
    struct Case {
        const char* what;
        std::string selected;
        double playheadSec;
        bool splits;
        // An empty string in the rows where no split happens.
        std::string cutClip; // the clip that ends at the playhead afterwards
    };
    // With no selection, the split takes the last clip in track order that holds the playhead: at
    // 5 s both a and b do, so b is cut. A playhead 3 ms from a clip's start or end is refused, as
    // the two 3 ms rows show.
    const Case cases[] = {
        {"no selection: the last clip containing the playhead", "", 5.0, true, "b"},
        {"no selection: only the first contains it", "", 2.0, true, "a"},
        {"selected clip", "a", 5.0, true, "a"},
        {"3 ms after a start", "b", 4.003, false, ""},
        {"3 ms before an end", "a", 7.997, false, ""},
        {"no clip at the playhead", "", 11.0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        auto session = editSession(root);
        // An empty id clears the selection, which gives the "no selection" rows.
        session->selectClip(1, c.selected);
        session->seekSeconds(c.playheadSec);
        // The status is kept so that a refused split can be shown to leave it untouched.
        const std::string before = session->statusText();
        EXPECT_EQ(session->splitAtPlayhead(), c.splits);
        const auto clips = session->project().tracks[1].clips;
        if (!c.splits) {
            EXPECT_EQ(clips.size(), 2u);
            EXPECT_EQ(session->statusText(), before);
            continue;
        }
        EXPECT_EQ(session->statusText(), "Split clip");
        ASSERT_EQ(clips.size(), 3u);
        // The piece on the left keeps the original id. The new right piece is appended, which is
        // why clips.back() must start at the playhead.
        const Clip* left = nullptr;
        for (const Clip& clip : clips)
            if (clip.id == c.cutClip) left = &clip;
        ASSERT_NE(left, nullptr);
        EXPECT_NEAR(left->timelineStartSec + left->lengthSec, c.playheadSec, 1e-9);
        EXPECT_NEAR(clips.back().timelineStartSec, c.playheadSec, 1e-9);
        // The selection is unchanged by a split: it stays empty when nothing was selected and
        // stays "a" when a was selected.
        EXPECT_EQ(session->selectedClipId(), c.selected); // the cut clip is not selected
        // The playhead stays where the split was made.
        EXPECT_EQ(session->playheadFrames(), static_cast<std::int64_t>(std::floor(c.playheadSec * 48000)));
    }
}

TEST(SessionEditing, DeleteRemovesEveryClipWithTheIdAndKeepsTheAsset) {
    TempDir root;
    auto session = editSession(root);
    // A second clip with the id "a" is added at 20 s, so the delete must remove both copies and
    // leave only b.
    session->editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.tracks[1].clips.push_back(Clip{"a", "karaoke", 20.0, 0.0, 1.0, 0.0, 0.0, 0.0f}); });
    session->selectClip(1, "a");
    EXPECT_TRUE(session->deleteSelectedClip());
    EXPECT_EQ(session->statusText(), "Clip removed (audio file kept)");
    ASSERT_EQ(session->project().tracks[1].clips.size(), 1u);
    EXPECT_EQ(session->project().tracks[1].clips[0].id, "b");
    EXPECT_TRUE(session->selectedClipId().empty());
    // The asset entry, its decoded audio and its file on disk all survive the delete. Only the
    // clips referring to the asset go.
    EXPECT_EQ(session->project().assets.size(), 1u);
    EXPECT_TRUE(session->assetAudio().count("karaoke"));
    EXPECT_TRUE(std::filesystem::exists(root.path() / "s" / "audio" / "karaoke_demo.wav"));
    // The delete cleared the selection, so a second delete has nothing to act on.
    EXPECT_FALSE(session->deleteSelectedClip());
}

// The move and trim arguments are absolute positions, not deltas. Negative values become 0, and
// NaN becomes 0 as well.
TEST(SessionEditing, MoveAndTrimTakeAbsoluteValues) {
    const struct {
        double start, offset, length;
        double wantStart, wantOffset, wantLength;
    } cases[] = {
        {3.5, 1.0, 2.0, 3.5, 1.0, 2.0},
        {-2.0, -1.0, -5.0, 0.0, 0.0, 0.0},
        {kNaN, kNaN, kNaN, 0.0, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        TempDir root;
        auto session = editSession(root);
        session->selectClip(1, "b");
        // The result is read at index 1 below, so b keeps its place after a in the track even when
        // it is moved to 0.
        ASSERT_TRUE(session->moveSelectedClip(c.start));
        ASSERT_TRUE(session->trimSelectedClip(c.offset, c.length));
        const Clip b = session->project().tracks[1].clips[1];
        EXPECT_EQ(b.timelineStartSec, c.wantStart);
        EXPECT_EQ(b.sourceOffsetSec, c.wantOffset);
        EXPECT_EQ(b.lengthSec, c.wantLength);
    }
}

// Which tracks a clip may move to: the clip lands once, at the new start,
// and the selection follows it; refusals leave the project as it was.
TEST(SessionEditing, MoveClipToTrackTable) {
    // Track 0 is the music track (the karaoke bed); tracks 1 and 2 are vocal tracks.
    struct Case {
        const char* name;
        std::size_t fromTrack;
        std::size_t toTrack;
        bool moves;
    };
    // A vocal clip may go to another vocal track, and a music clip may go to a vocal track. A
    // vocal clip may not go onto the music track, and neither the same track nor an index past the
    // end is accepted.
    for (const Case& c : {Case{"vocal to vocal", 1, 2, true}, Case{"vocal to music", 1, 0, false},
                          Case{"music to vocal", 0, 2, true}, Case{"same track", 1, 1, false},
                          Case{"out of range", 1, 9, false}}) {
        SCOPED_TRACE(c.name);
        TempDir root;
        auto session = editSession(root);
        session->editProject([&](Project& p, AssetTable&) {
            // Track 0's bed clip is removed, so m is the only clip in play whichever track it
            // starts on.
            p.tracks[0].clips = {};
            p.tracks[c.fromTrack].clips = {Clip{"m", "karaoke", 2.0, 0.0, 3.0, 0.01, 0.01, 0.0f}};
        });
        const Project before = session->project();
        ASSERT_TRUE(session->selectClip(c.fromTrack, "m"));
        // 5.0 is the clip's new timeline start on the target track, not an offset from its old
        // start of 2 s.
        EXPECT_EQ(session->moveSelectedClipToTrack(c.toTrack, 5.0), c.moves);
        const Project after = session->project();
        if (!c.moves) {
            EXPECT_EQ(after.tracks, before.tracks);
            continue;
        }
        ASSERT_EQ(after.tracks[c.toTrack].clips.size(), 1u);
        EXPECT_EQ(after.tracks[c.toTrack].clips[0].timelineStartSec, 5.0);
        EXPECT_EQ(after.tracks[c.toTrack].clips[0].lengthSec, 3.0);
        EXPECT_TRUE(after.tracks[c.fromTrack].clips.empty());
        EXPECT_EQ(session->selectedTrack(), c.toTrack);
        // The scene handed to the view shows the moved clip as selected.
        EXPECT_EQ(session->scene()->selectedClipId, "m");
        std::string err;
        // A single undo restores both tracks, so the move is one undo step.
        ASSERT_TRUE(session->undo(err)) << err;
        EXPECT_EQ(session->project().tracks, before.tracks);
    }
}

// A rename keeps the text without surrounding spaces; an empty name or the
// same name changes nothing.
TEST(SessionEditing, RenameTrackTable) {
    struct Case {
        std::string typed;
        bool renames;
        std::string expected;
    };
    // Leading and trailing spaces, tabs and newlines are stripped. A name that is empty after
    // stripping, or equal to the current name, is refused.
    for (const Case& c : {Case{"Lead", true, "Lead"}, Case{" \tBacking 2 \n", true, "Backing 2"},
                          Case{"", false, "Vocal 1"}, Case{"   ", false, "Vocal 1"}, Case{"Vocal 1", false, "Vocal 1"}}) {
        SCOPED_TRACE(c.typed);
        TempDir root;
        auto session = editSession(root);
        ASSERT_EQ(session->project().tracks[1].name, "Vocal 1");
        EXPECT_EQ(session->renameTrack(1, c.typed), c.renames);
        EXPECT_EQ(session->project().tracks[1].name, c.expected);
        // Only a successful rename has anything to undo.
        if (!c.renames) continue;
        std::string err;
        ASSERT_TRUE(session->undo(err)) << err;
        EXPECT_EQ(session->project().tracks[1].name, "Vocal 1");
    }
    TempDir root;
    auto session = editSession(root);
    // A track index past the end is refused.
    EXPECT_FALSE(session->renameTrack(9, "x"));
}

TEST(SessionEditing, TrackSettingsTable) {
    TempDir root;
    auto session = editSession(root);
    const struct {
        float pan, storedPan;
    } pans[] = {{2.5f, 1.0f}, {-7.0f, -1.0f}, {0.25f, 0.25f}};
    for (const auto& p : pans) {
        session->setTrackPan(1, p.pan);
        EXPECT_EQ(session->project().tracks[1].pan, p.storedPan);
    }
    session->setTrackVolume(1, 30.0f);
    EXPECT_EQ(session->project().tracks[1].volumeDb, 30.0f);
    // An index past the end changes no track.
    session->setTrackVolume(42, 3.0f); // ignored
    session->toggleMute(1);
    session->toggleSolo(2);
    EXPECT_TRUE(session->project().tracks[1].mute);
    EXPECT_TRUE(session->project().tracks[2].solo);
    session->toggleMute(1);
    EXPECT_FALSE(session->project().tracks[1].mute);

    // An unknown preset name leaves the track's effects at the vocal_studio preset, yet the status
    // still reports the name that was asked for.
    session->applyPreset(1, "nonexistent");
    EXPECT_EQ(session->project().tracks[1].fx, dsp::presetByName("vocal_studio"));
    EXPECT_EQ(session->statusText(), "Preset nonexistent");
    const std::string kept = session->statusText();
    // A preset for a track past the end is ignored without even changing the status.
    session->applyPreset(7, "pop");
    EXPECT_EQ(session->statusText(), kept);

    dsp::EffectParams fx = dsp::presetByName("hall");
    session->setTrackFx(2, fx);
    EXPECT_EQ(session->project().tracks[2].fx, fx);
    // Default master settings with only the limiter ceiling changed. The whole struct must come
    // back equal.
    MasterSettings master;
    master.limiterCeilingDb = -3.0f;
    session->setMaster(master);
    EXPECT_EQ(session->project().master, master);
}

// A NaN or infinite setting is stored as the setting's default or limit, so
// that every timeline edit afterwards returns and the mix stays finite.
TEST(SessionEditing, NonFiniteSettingsBecomeDefaultsOrLimitsAndEditsStillReturn) {
    struct Case {
        const char* what;
        std::function<void(Session&)> set;
        std::function<void(const Project&)> check;
    };
    // NaN becomes the setting's default and an infinity becomes the bound on its side. For
    // example, volume +inf is stored as 24 dB and -inf as -144 dB, delay feedback +inf as 0.95,
    // highpass -inf as 10 Hz, and compression ratio +inf as 20.
    const Case cases[] = {
        {"volume NaN", [](Session& s) { s.setTrackVolume(1, kNaNf); },
         [](const Project& p) { EXPECT_EQ(p.tracks[1].volumeDb, 0.0f); }},
        {"volume +inf", [](Session& s) { s.setTrackVolume(1, kInf); },
         [](const Project& p) { EXPECT_EQ(p.tracks[1].volumeDb, 24.0f); }},
        {"volume -inf", [](Session& s) { s.setTrackVolume(0, -kInf); },
         [](const Project& p) { EXPECT_EQ(p.tracks[0].volumeDb, -144.0f); }},
        {"pan NaN", [](Session& s) { s.setTrackPan(1, kNaNf); },
         [](const Project& p) { EXPECT_EQ(p.tracks[1].pan, 0.0f); }},
        {"pan -inf", [](Session& s) { s.setTrackPan(1, -kInf); },
         [](const Project& p) { EXPECT_EQ(p.tracks[1].pan, -1.0f); }},
        {"effect NaN and inf",
         [](Session& s) {
             dsp::EffectParams fx = dsp::presetByName("hall");
             fx.reverbMix = kNaNf;
             fx.compMakeupDb = kNaNf;
             fx.delayFeedback = kInf;
             fx.highpassHz = -kInf;
             s.setTrackFx(0, fx);
         },
         [](const Project& p) {
             const dsp::EffectParams& fx = p.tracks[0].fx;
             EXPECT_EQ(fx.reverbMix, 0.18f);
             EXPECT_EQ(fx.compMakeupDb, 2.0f);
             EXPECT_EQ(fx.delayFeedback, 0.95f);
             EXPECT_EQ(fx.highpassHz, 10.0f);
             EXPECT_EQ(fx.reverbRoom, 0.78f); // finite values stay
         }},
        {"master NaN and inf",
         [](Session& s) {
             MasterSettings m;
             m.makeupDb = kNaNf;
             m.limiterCeilingDb = kInf;
             m.compRatio = kInf;
             m.stereoWidth = -kInf;
             // A finite value set alongside the non-finite ones is kept.
             m.targetLufs = -16.0f;
             s.setMaster(m);
         },
         [](const Project& p) {
             EXPECT_EQ(p.master.makeupDb, 0.0f);
             EXPECT_EQ(p.master.limiterCeilingDb, 0.0f);
             EXPECT_EQ(p.master.compRatio, 20.0f);
             EXPECT_EQ(p.master.stereoWidth, 0.0f);
             EXPECT_EQ(p.master.targetLufs, -16.0f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        auto session = editSession(root);
        c.set(*session);
        // The edits run on a worker so that a hang fails this case instead of the
        // whole run; a session stuck in an edit is left alive (its lock is held).
        auto edits = std::async(std::launch::async, [s = session.get()] {
            // The added track makes the four tracks counted after the edits.
            s->addVocalTrack();
            s->selectClip(1, "a");
            s->seekSeconds(2.0);
            // At 2 s only a holds the playhead (b starts at 4 s), so the selected a is split. The
            // move and trim that follow act on a's left piece.
            EXPECT_TRUE(s->splitAtPlayhead());
            EXPECT_TRUE(s->moveSelectedClip(1.0));
            EXPECT_TRUE(s->trimSelectedClip(0.5, 1.0));
            s->selectClip(1, "b");
            EXPECT_TRUE(s->deleteSelectedClip());
        });
        // The 30 s limit turns a hung edit into a failure of this case alone.
        if (edits.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "a timeline edit did not return";
            (void)session.release();
            // The future from std::async blocks in its destructor until the task ends, so it is
            // moved to the heap and never destroyed.
            new std::future<void>(std::move(edits)); // never joined: its destructor would wait for ever
            return;
        }
        edits.get();
        c.check(session->project());
        // The demo's three tracks plus the one added on the worker.
        EXPECT_EQ(session->project().tracks.size(), 4u);

        std::vector<float> outL(512), outR(512);
        session->startPlayback();
        for (int block = 0; block < 20; ++block) {
            // Null input pointers are passed because nothing is recording. Twenty blocks of 512
            // frames is 10240 frames, about 0.21 s at 48 kHz, and every sample of it must be
            // finite.
            session->processAudio(512, nullptr, nullptr, outL.data(), outR.data());
            for (std::size_t i = 0; i < outL.size(); ++i)
                ASSERT_TRUE(std::isfinite(outL[i]) && std::isfinite(outR[i])) << "block " << block << " frame " << i;
        }
    }
}

// A new vocal track is named by its count among the vocal tracks and armed
// (the others disarmed), so the next take goes where the user is looking.
TEST(SessionEditing, AddVocalTrackCountsVocalsArmsItAndNothingReachesTheFile) {
    TempDir root;
    auto session = editSession(root);
    // The project file as saved on disk, used to show that in-memory edits do not reach it.
    const auto file = root.path() / "s" / "project.oxaproj";
    const Project before = loadProjectFile(file);
    session->addVocalTrack();
    // Two vocal tracks exist, so the new one is the third and is named "Vocal 3". It is placed at
    // index 3 and becomes the selected track.
    EXPECT_EQ(session->project().tracks.back().name, "Vocal 3");
    EXPECT_EQ(session->selectedTrack(), 3u);
    EXPECT_EQ(session->statusText(), "Added Vocal 3");
    EXPECT_EQ(session->project().tracks.back().fx, dsp::presetByName("vocal_studio"));
    EXPECT_TRUE(session->project().tracks.back().recordArmed);
    EXPECT_FALSE(session->project().tracks[1].recordArmed);
    EXPECT_EQ(session->recordTargetIndex(), 3);
    // Turning track 2 into a bus leaves two vocal tracks (Vocal 1 and Vocal 3). The next added
    // track is therefore the third vocal and is named "Vocal 3" again, so names may repeat.
    session->editProject([](Project& p, AssetTable&) { p.tracks[2].type = TrackType::Bus; });
    session->addVocalTrack();
    EXPECT_EQ(session->project().tracks.back().name, "Vocal 3"); // Vocal 1, Vocal 3, then this one
    EXPECT_EQ(session->recordTargetIndex(), 4);
    session->selectClip(1, "a");
    session->moveSelectedClip(2.0);
    session->setTrackVolume(1, -3.0f);
    // None of these edits saves, so the file still equals what it held before them.
    EXPECT_EQ(loadProjectFile(file), before);
}

// A project never grows beyond what the studio opens again.
TEST(SessionEditing, AddingTracksStopsAtTheLimitAProjectMayHave) {
    TempDir root;
    auto session = editSession(root);
    // The project is filled with default tracks up to the limit, so one more would pass it.
    session->editProject([](Project& p, AssetTable&) {
        while (p.tracks.size() < kMaxProjectTracks) p.tracks.emplace_back();
    });
    session->addVocalTrack();
    EXPECT_EQ(session->project().tracks.size(), kMaxProjectTracks);
    // The refusal is reported in the status, which names the limit as 512.
    EXPECT_EQ(session->statusText(), "A project holds at most 512 tracks");
}

} // namespace
} // namespace oxa
