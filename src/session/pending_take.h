#pragma once
// The pending-take record: a small text file beside a take's WAV file
// ("take_….pending") that says where the take belongs while it is recorded,
// so that a take cut off by a crash can be put on its track at the next start.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace oxa {

struct PendingTake {
    std::string takeId;
    std::string trackId;
    double startSec = 0.0;
    int sampleRate = 48000;
    // How the take is placed when it is recovered, as at the end of a take:
    // earlier by the round trip, and cut into passes when a loop was on
    // (loopEndSec > loopStartSec). Records written before these fields
    // existed read as no round trip and no loop.
    int roundTripFrames = 0;
    double loopStartSec = 0.0;
    double loopEndSec = 0.0;
};

// A take id as the studio makes one: "take_" and 1 to 16 lower-case hex
// digits. A record's take id of any other form is refused: it is data from a
// file anyone could have written, and it becomes part of a file name.
bool isTakeId(std::string_view id);

// "<folder>/<takeId>.pending" for the take file "<folder>/<takeId>.wav".
std::filesystem::path pendingTakePathFor(const std::filesystem::path& takeFile);

// Written atomically (temporary file, sync, rename). Throws "Cannot write " + path.
void writePendingTake(const std::filesystem::path& path, const PendingTake& take);
// Nothing when the file cannot be read or lacks a field.
std::optional<PendingTake> readPendingTake(const std::filesystem::path& path);

} // namespace oxa
