#pragma once
// Finding the takes a crash cut off, from their pending-take records in the
// session's audio folder. A record is data from a file anyone could have
// written: its take id must have the form the studio writes, and the take
// file it names is opened only when it lies inside the audio folder (the
// path check project asset paths get). Nothing outside that folder is read,
// rewritten or removed.

#include <filesystem>
#include <string>
#include <vector>

#include "audio/audio_buffer.h"
#include "project/project_model.h"
#include "session/pending_take.h"

namespace oxa {

// A take to put into the project: its record and its completed file's audio
// at the file's own rate.
struct RecoveredTake {
    PendingTake record;
    std::filesystem::path recordFile; // removed only once the take is in a saved project
    AudioBuffer audio;
};

struct PendingTakeScan {
    std::vector<RecoveredTake> takes;
    // One sentence each for the status line: records refused and takes that
    // could not be completed. Their files are left as they are.
    std::vector<std::string> problems;
};

// Every "*.pending" record in sessionDir/audio. A take whose file is complete
// and long enough is completed (its WAV header set from its length) and
// returned. Records with nothing left to do are removed: the take file is
// gone, the take is already among `assets`, or the take is too short to keep
// (its file is removed too, as at the end of a take). Not for the audio thread.
PendingTakeScan scanPendingTakes(const std::filesystem::path& sessionDir, const std::vector<AssetRef>& assets);

} // namespace oxa
