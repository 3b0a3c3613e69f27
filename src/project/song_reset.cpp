/*
 * Resets the song after a new backing: song record and tempo return to defaults, guide clips are
 * erased from every track, and an emptied "Auto Sing" track is dropped.
 */
#include "project/song_reset.h"

#include <algorithm>
#include <string_view>

namespace oxa {

bool resetSongForNewBacking(Project& project) {
    project.song = SongInfo{0.0f, 0, 1, ""};
    project.tempoBpm = Project{}.tempoBpm;
    const auto isGuide = [](const Clip& clip) { return std::string_view(clip.assetId).starts_with(kGuideAssetPrefix); };
    bool removedTrack = false;
    std::erase_if(project.tracks, [&](Track& track) {
        const auto removed = std::erase_if(track.clips, isGuide);
        // A track that was already empty, or was renamed, stays, because removed > 0 ties the drop
        // to this call.
        const bool drop = removed > 0 && track.clips.empty() && track.name == "Auto Sing";
        removedTrack = removedTrack || drop;
        return drop;
    });
    return removedTrack;
}

} // namespace oxa
