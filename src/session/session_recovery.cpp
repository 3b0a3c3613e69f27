// Putting the takes a crash cut off into the project at start-up.
#include "session/session.h"

#include <algorithm>

#include "session/take_recovery.h"

namespace oxa {

// Each take is registered and placed on its track at its start, as
// stopRecording would; a track that is gone gives way to the armed one.
std::vector<std::string> Session::placeRecoveredTakesLocked(std::vector<RecoveredTake>& takes) {
    constexpr int kPeakSlices = 2048;
    std::vector<std::string> placed;
    for (RecoveredTake& take : takes) {
        const PendingTake& record = take.record;
        const double lengthSec = static_cast<double>(take.audio.frames) / std::max(1, take.audio.sampleRate);
        AudioBuffer audio = toSessionRate(std::move(take.audio));
        take.audio = AudioBuffer{};
        peaks[record.takeId] = PeakStrip::build(audio, kPeakSlices);
        assetAudio[record.takeId] = shareAudio(std::move(audio));
        project.assets.push_back(AssetRef{record.takeId, relAudio(record.takeId + ".wav"), "take"});
        auto track = std::find_if(project.tracks.begin(), project.tracks.end(),
                                  [&](const Track& t) { return t.id == record.trackId; });
        Track* target = track != project.tracks.end() ? &*track : armedTrack();
        if (target) {
            Clip clip;
            clip.id = makeId("clip");
            clip.assetId = record.takeId;
            clip.timelineStartSec = record.startSec;
            clip.lengthSec = lengthSec;
            clip.fadeInSec = 0.01;
            clip.fadeOutSec = 0.03;
            target->clips.push_back(std::move(clip));
        }
        placed.push_back(record.takeId);
    }
    return placed;
}

} // namespace oxa
