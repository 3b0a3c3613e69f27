/*
 * Tests the clip and track helpers of the project model: the shape and distinctness of makeId's
 * ids, findClip's first-match lookup, the clamping done by moveClip and trimClip, splitClip's cut
 * rule and the two pieces it leaves, and the word forms of TrackType. Each test builds its tracks
 * and clips in place and checks exact field values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <set>

#include "project/project_model.h"

namespace oxa {
namespace {

TEST(MakeId, PrefixUnderscoreAndOneToSixteenLowercaseHexDigits) {
    // The prefix, an underscore, then 1 to 16 lowercase hex digits.
    const std::regex shape("clip_[0-9a-f]{1,16}");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string id = makeId("clip");
        EXPECT_TRUE(std::regex_match(id, shape)) << id;
        // Index 5 is the first digit after the five characters of clip_, so a zero there would be
        // a leading zero.
        EXPECT_NE(id.substr(5, 1), "0") << "no leading zeros: " << id;
        seen.insert(id);
    }
    // 200 calls must give 200 distinct ids.
    EXPECT_EQ(seen.size(), 200u);
    EXPECT_TRUE(std::regex_match(makeId(""), std::regex("_[0-9a-f]{1,16}")));
}

// Builds a track of one-second clips laid end to end from 0 s in the given order; the ids may
// repeat.
Track trackWithClips(std::initializer_list<const char*> ids) {
    Track track;
    double start = 0.0;
    for (const char* id : ids) {
        Clip clip;
        clip.id = id;
        clip.timelineStartSec = start;
        clip.lengthSec = 1.0;
        start += 1.0;
        track.clips.push_back(clip);
    }
    return track;
}

TEST(FindClip, FirstMatchOrNull) {
    Track empty;
    EXPECT_EQ(findClip(empty, "a"), nullptr);
    Track track = trackWithClips({"a", "b", "a"});
    // With id a used twice, the first clip is returned; the lookup is case-sensitive, so A finds
    // nothing.
    EXPECT_EQ(findClip(track, "a"), &track.clips[0]);
    EXPECT_EQ(findClip(track, "b"), &track.clips[1]);
    EXPECT_EQ(findClip(track, "c"), nullptr);
    EXPECT_EQ(findClip(track, "A"), nullptr);
}

TEST(MoveAndTrimClip, NonPositiveAndNanBecomeZero) {
    const double nan = std::nan("");
    struct Case { double start, offset, length, wantStart, wantOffset, wantLength; };
    // Each case moves and then trims a clip: a negative or NaN start, offset or length becomes 0
    // and other values are kept; for example, a NaN start gives 0 while an offset of 1 stays.
    const Case cases[] = {
        {-3.0, -1.0, 4.0, 0.0, 0.0, 4.0},
        {nan, 1.0, -2.0, 0.0, 1.0, 0.0},
        {2.5, nan, nan, 2.5, 0.0, 0.0},
        {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        Clip clip;
        clip.timelineStartSec = 7.0;
        clip.gainDb = -3.0f;
        moveClip(clip, c.start);
        trimClip(clip, c.offset, c.length);
        EXPECT_EQ(clip.timelineStartSec, c.wantStart);
        EXPECT_EQ(clip.sourceOffsetSec, c.wantOffset);
        EXPECT_EQ(clip.lengthSec, c.wantLength);
        // gainDb is untouched, which shows the calls change only the fields they set.
        EXPECT_EQ(clip.gainDb, -3.0f);
    }
}

TEST(SplitClip, CutsStrictlyMoreThanFiveMsFromEitherEnd) {
    struct Case { double atSec; bool cut; };
    // The clip spans 10 s to 14 s; cuts exactly 5 ms from an end (10.005, 13.995), outside the
    // clip, or at NaN are refused, while 10.006 and 13.994 are taken.
    const Case cases[] = {{10.005, false}, {13.995, false}, {9.0, false}, {15.0, false},
                          {std::nan(""), false}, {10.006, true}, {12.0, true}, {13.994, true}};
    for (const Case& c : cases) {
        Track track;
        Clip clip;
        clip.id = "clip_1";
        clip.assetId = "a1";
        clip.timelineStartSec = 10.0;
        clip.sourceOffsetSec = 1.5;
        clip.lengthSec = 4.0;
        clip.fadeInSec = 0.2;
        clip.fadeOutSec = 0.3;
        clip.gainDb = -2.0f;
        track.clips.push_back(clip);
        track.clips.push_back(Clip{"other", "a2", 20.0, 0.0, 1.0, 0.0, 0.0, 0.0f});
        // ASSERT stops the test at the first wrong answer, since the later checks index the
        // pieces.
        ASSERT_EQ(splitClip(track, "clip_1", c.atSec), c.cut) << c.atSec;
        if (!c.cut) {
            EXPECT_EQ(track.clips.size(), 2u);
            EXPECT_EQ(track.clips[0], clip);
            continue;
        }
        ASSERT_EQ(track.clips.size(), 3u);
        const Clip& left = track.clips[0];
        const Clip& right = track.clips[2]; // appended at the end, not beside the left piece
        EXPECT_EQ(left.id, "clip_1");
        EXPECT_DOUBLE_EQ(left.lengthSec, c.atSec - 10.0);
        EXPECT_EQ(left.timelineStartSec, 10.0);
        EXPECT_NE(right.id, "clip_1");
        EXPECT_EQ(right.id.rfind("clip_", 0), 0u);
        EXPECT_EQ(right.assetId, "a1");
        EXPECT_EQ(right.timelineStartSec, c.atSec);
        // For a cut at 12 s, the right piece starts at 12 s, reads its source from 1.5 + 2 = 3.5 s
        // and lasts 2 s, keeping the original fades and gain.
        EXPECT_DOUBLE_EQ(right.sourceOffsetSec, 1.5 + (c.atSec - 10.0));
        EXPECT_DOUBLE_EQ(right.lengthSec, 14.0 - c.atSec);
        EXPECT_EQ(right.fadeInSec, 0.2);
        EXPECT_EQ(right.fadeOutSec, 0.3);
        EXPECT_EQ(right.gainDb, -2.0f);
        EXPECT_DOUBLE_EQ(left.lengthSec + right.lengthSec, 4.0);
    }
    Track track = trackWithClips({"a"});
    EXPECT_FALSE(splitClip(track, "missing", 0.5));
}

TEST(TrackType, WordsRoundTripAndUnknownWordsAreVocal) {
    struct Case { const char* word; TrackType type; };
    const Case cases[] = {{"music", TrackType::Music}, {"bus", TrackType::Bus},
                          {"vocal", TrackType::Vocal}, {"", TrackType::Vocal},
                          {"Music", TrackType::Vocal}, {"vocals", TrackType::Vocal},
                          {"BUS", TrackType::Vocal}};
    // Only the exact lowercase words map to Music and Bus; any other word, whether empty, cased
    // differently or plural, gives Vocal.
    for (const Case& c : cases) EXPECT_EQ(trackTypeFromString(c.word), c.type) << c.word;
    EXPECT_STREQ(trackTypeToString(TrackType::Music), "music");
    EXPECT_STREQ(trackTypeToString(TrackType::Vocal), "vocal");
    EXPECT_STREQ(trackTypeToString(TrackType::Bus), "bus");
    // A value outside the enum is written as vocal.
    EXPECT_STREQ(trackTypeToString(static_cast<TrackType>(7)), "vocal");
}

} // namespace
} // namespace oxa
