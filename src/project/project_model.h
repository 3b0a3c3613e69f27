#pragma once
// The project data model: plain value records that refer to each other only
// by identifier text. The live Project is guarded by the session lock; none of
// these records or functions synchronise on their own.

#include <string>
#include <vector>

#include "dsp/effect_params.h"

namespace oxa {

enum class TrackType : int { Music = 0, Vocal = 1, Bus = 2 };

struct Clip {
    std::string id;
    std::string assetId;
    double timelineStartSec = 0.0;
    double sourceOffsetSec = 0.0;
    double lengthSec = 0.0;
    double fadeInSec = 0.0;
    double fadeOutSec = 0.0;
    float gainDb = 0.0f;

    bool operator==(const Clip&) const = default;
};

struct Track {
    std::string id;
    std::string name;
    TrackType type = TrackType::Vocal;
    float volumeDb = 0.0f;
    float pan = 0.0f; // -1 full left … +1 full right
    bool mute = false;
    bool solo = false;
    bool recordArmed = false;
    // While this track records, the input is heard through its effects; off,
    // it is recorded but not heard (speakers, or a card that monitors itself).
    bool monitor = true;
    dsp::EffectParams fx;
    std::vector<Clip> clips; // insertion order, never sorted by time

    bool operator==(const Track&) const = default;
};

struct AssetRef {
    std::string id;
    std::string relativePath; // forward slashes, relative to the project folder
    std::string role;         // "karaoke", "take", ...

    bool operator==(const AssetRef&) const = default;
};

struct MasterSettings {
    float limiterCeilingDb = -1.0f;
    float targetLufs = -14.0f;
    bool limiterEnabled = true;
    float lowShelfDb = 0.0f;
    float highShelfDb = 0.8f;
    float compThresholdDb = -12.0f;
    float compRatio = 2.2f;
    float makeupDb = 0.0f;
    float stereoWidth = 0.12f;

    bool operator==(const MasterSettings&) const = default;
};

struct SongInfo {
    float bpm = 120.0f;
    int rootMidi = 0;   // pitch class 0 (C) … 11 (B)
    int scale = 1;      // 0 chromatic, 1 major, 2 minor
    std::string keyName = "C major";

    bool operator==(const SongInfo&) const = default;
};

// The metronome and the count-in, kept with the song because they follow its
// tempo. A click is heard, never recorded or exported.
struct ClickSettings {
    bool metronomeOn = false; // clicks on every beat during playback and takes
    bool countInOn = false;   // REC from a stopped transport plays one bar of clicks first
    float levelDb = -12.0f;   // the click's level at the output, after the master chain

    bool operator==(const ClickSettings&) const = default;
};

struct Project {
    int version = 1;
    std::string name = "Untitled";
    int sampleRate = 48000;
    double tempoBpm = 120.0;
    std::vector<Track> tracks;
    std::vector<AssetRef> assets;
    MasterSettings master;
    SongInfo song;
    ClickSettings click;
    // The loop range set on the ruler; while loopOn, playback wraps from its
    // end to its start (engine/loop_range.h says when the range counts).
    double loopStartSec = 0.0;
    double loopEndSec = 0.0;
    bool loopOn = false;

    bool operator==(const Project&) const = default;
};

// prefix + "_" + 1…16 lowercase hex digits from one process-wide 64-bit
// Mersenne Twister. Callers must not run concurrently (they hold the session lock).
std::string makeId(const std::string& prefix);

// The first clip whose id matches, or nullptr. Valid until the clip vector changes.
Clip* findClip(Track& track, const std::string& clipId);

// Non-positive (and NaN) arguments become 0.
void moveClip(Clip& clip, double timelineStartSec);
void trimClip(Clip& clip, double sourceOffsetSec, double lengthSec);

// Cuts the clip at atSec and appends the right-hand piece to the track.
// Refuses (false) an unknown id or a cut within 5 ms of either end.
bool splitClip(Track& track, const std::string& clipId, double atSec);

TrackType trackTypeFromString(const std::string& word);
const char* trackTypeToString(TrackType type);

} // namespace oxa
