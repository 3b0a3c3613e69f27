/*
 * Makes identifiers and applies the clip edits. Move and trim clamp their times to zero or above.
 * Split locates the clip through findClip and gives the right-hand piece a fresh makeId
 * identifier. The file also converts track types to and from their file words.
 */
#include "project/project_model.h"

#include <cstdio>
#include <random>

namespace oxa {

std::string makeId(const std::string& prefix) {
    // Seeded once, thread-safely, from the system's random source.
    static std::mt19937_64 rng{static_cast<std::uint64_t>(std::random_device{}())};
    const unsigned long long value = rng();
    char hex[17];
    // %llx of a 64-bit value has at most 16 digits, so hex[17] holds it with the closing NUL;
    // leading zeros are not written, so the length varies from 1 to 16.
    std::snprintf(hex, sizeof hex, "%llx", value);
    return prefix + "_" + hex;
}

Clip* findClip(Track& track, const std::string& clipId) {
    for (Clip& clip : track.clips)
        if (clip.id == clipId) return &clip;
    return nullptr;
}

namespace {
double positiveOrZero(double value) { return value > 0.0 ? value : 0.0; } // NaN → 0
} // namespace

void moveClip(Clip& clip, double timelineStartSec) {
    clip.timelineStartSec = positiveOrZero(timelineStartSec);
}

void trimClip(Clip& clip, double sourceOffsetSec, double lengthSec) {
    clip.sourceOffsetSec = positiveOrZero(sourceOffsetSec);
    clip.lengthSec = positiveOrZero(lengthSec);
}

bool splitClip(Track& track, const std::string& clipId, double atSec) {
    constexpr double kMinPieceSec = 0.005;
    Clip* clip = findClip(track, clipId);
    if (!clip) return false;
    const double startSec = clip->timelineStartSec;
    const double endSec = startSec + clip->lengthSec;
    // Written as !(a > b) so that a NaN atSec is refused as well. Example: a clip starting at 10 s
    // with a length of 4 s accepts cuts strictly between 10.005 and 13.995.
    if (!(atSec > startSec + kMinPieceSec)) return false;
    if (!(atSec < endSec - kMinPieceSec)) return false;

    Clip right = *clip;
    right.id = makeId("clip");
    right.timelineStartSec = atSec;
    // Example: cutting that clip at 11 s gives the right piece start 11, source offset old offset
    // plus 1 and length 3, and leaves the left piece 1 s long; both pieces keep the fades and
    // gain.
    right.sourceOffsetSec = clip->sourceOffsetSec + (atSec - startSec);
    right.lengthSec = endSec - atSec;
    clip->lengthSec = atSec - startSec;
    track.clips.push_back(std::move(right)); // may reallocate: clip is not used after this
    return true;
}

TrackType trackTypeFromString(const std::string& word) {
    if (word == "music") return TrackType::Music;
    if (word == "bus") return TrackType::Bus;
    // Any word not recognised reads as Vocal.
    return TrackType::Vocal;
}

const char* trackTypeToString(TrackType type) {
    switch (type) {
    case TrackType::Music: return "music";
    case TrackType::Bus: return "bus";
    // The default branch covers Vocal and any value outside the enum.
    default: return "vocal";
    }
}

} // namespace oxa
