// Putting the takes a crash cut off into the project at start-up.
#include "session/session.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/file_io.h"
#include "session/loop_takes.h"
#include "session/take_recovery.h"

namespace oxa {

// Each take is registered and placed on its track as stopRecording would
// place it (earlier by the round trip, one clip per loop pass, the newest in
// front); a track that is gone gives way to the armed one.
std::vector<std::string> Session::placeRecoveredTakesLocked(std::vector<RecoveredTake>& takes) {
    std::vector<std::string> placed;
    for (RecoveredTake& take : takes) {
        const PendingTake& record = take.record;
        const double lengthSec = static_cast<double>(take.audio.frames) / std::max(1, take.audio.sampleRate);
        AudioBuffer audio = toSessionRate(std::move(take.audio));
        take.audio = AudioBuffer{};
        auto peaks = std::make_shared<const PeakStrip>(PeakStrip::build(audio, kPeakSlices));
        registerAssetLocked(AssetRef{record.takeId, relAudio(record.takeId + ".wav"), "take"},
                            shareAudio(std::move(audio)), std::move(peaks));
        auto track = std::find_if(project_.tracks.begin(), project_.tracks.end(),
                                  [&](const Track& t) { return t.id == record.trackId; });
        Track* target = track != project_.tracks.end() ? &*track : const_cast<Track*>(armedTrackLocked());
        if (target) {
            const int rate = std::max(1, record.sampleRate);
            const auto firstFrame = static_cast<std::int64_t>(std::llround(record.startSec * rate));
            const LoopFrames loop = loopFramesOf(record.loopStartSec, record.loopEndSec, true, rate);
            for (const TakePlacement& placement :
                 placeTakePasses(firstFrame, record.roundTripFrames, rate, lengthSec, loop))
                target->clips.push_back(takeClip(record.takeId, placement));
        }
        placed.push_back(record.takeId);
    }
    return placed;
}

std::string Session::recoverPendingTakes() {
    std::string note;
    std::optional<SaveTicket> ticket;
    PendingTakeScan scan;
    {
        std::lock_guard lock(mutex_);
        scan = scanPendingTakes(sessionDir_, project_.assets);
        const std::vector<std::string> recovered = placeRecoveredTakesLocked(scan.takes);
        if (!recovered.empty()) {
            changedLocked();
            recordStepLocked("recover takes");
            note += " Recovered take" + std::string(recovered.size() > 1 ? "s" : "") + " cut off last time:";
            for (std::size_t i = 0; i < recovered.size(); ++i) note += (i == 0 ? " " : ", ") + recovered[i];
            note += ".";
            if (!projectPath_.empty()) ticket = saveTicketLocked();
        }
    }
    if (ticket) {
        try {
            writeSave(*ticket);
            // Only now is each take safe without its record.
            for (const RecoveredTake& take : scan.takes) removeFile(take.recordFile);
        } catch (const std::exception& e) {
            note += std::string(" ") + e.what() + "; the next start recovers the take again.";
        }
    }
    for (const std::string& problem : scan.problems) note += " " + problem + ".";
    return note;
}

void Session::holdFolderLock(FolderLock lock) {
    std::lock_guard guard(mutex_);
    sessionFolderLock_ = std::move(lock);
}

} // namespace oxa
