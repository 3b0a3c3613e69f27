/*
 * Scans the session's audio folder for pending-take records left by a cut-off recording and turns
 * each one into a recovered take, a problem line or nothing. Records are handled in sorted order,
 * and each must pass the file-kind, take-id and path checks before its take file is touched.
 * Records with nothing left to do are removed. Refused records and failed recoveries stay on disk
 * and are reported.
 */
#include "session/take_recovery.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <system_error>

#include "audio/wav_file.h"
#include "audio/wav_recovery.h"
#include "base/file_io.h"
#include "project/project_file.h"

namespace oxa {

namespace {

namespace fs = std::filesystem;

// The take file a record names: inside the audio folder itself, by the asset
// path check (no "..", no absolute path, no symbolic link leading out), or
// nothing.
std::optional<fs::path> takeFileInside(const fs::path& sessionDir, const std::string& takeId) {
    try {
        // The parent must equal the audio folder's weakly canonical form, so a file in a subfolder
        // or anywhere else gives nothing.
        const fs::path file = resolveAssetPath(sessionDir, "audio/" + takeId + ".wav");
        std::error_code error;
        const fs::path audioDir = fs::weakly_canonical(sessionDir / "audio", error);
        if (error || file.parent_path() != audioDir) return std::nullopt;
        return file;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

PendingTakeScan scanPendingTakes(const fs::path& sessionDir, const std::vector<AssetRef>& assets) {
    PendingTakeScan scan;
    const fs::path audioDir = sessionDir / "audio";
    std::error_code error;
    std::vector<fs::path> records;
    // With the error_code overload, a missing audio folder leaves the list empty instead of
    // throwing.
    for (const auto& entry : fs::directory_iterator(audioDir, error))
        if (entry.path().extension() == ".pending") records.push_back(entry.path());
    // Sorting gives the takes and problem lines the same order on every run, whatever order the
    // directory lists them in.
    std::sort(records.begin(), records.end());

    for (const fs::path& recordPath : records) {
        const std::string shownRecord = "audio/" + pathToUtf8(recordPath.filename());
        const auto refuse = [&](const std::string& why) {
            scan.problems.push_back("Take record " + shownRecord + " refused (" + why + "); it was left as it is");
        };
        // symlink_status does not follow links, so a record that is a symbolic link is refused,
        // not read through.
        if (!fs::is_regular_file(fs::symlink_status(recordPath, error))) {
            refuse("not a regular file");
            continue;
        }
        const auto record = readPendingTake(recordPath);
        if (!record) {
            removeFile(recordPath); // unreadable or incomplete: it can place nothing
            continue;
        }
        if (!isTakeId(record->takeId)) {
            refuse("its take id is not one the studio writes");
            continue;
        }
        const auto takeFile = takeFileInside(sessionDir, record->takeId);
        if (!takeFile) {
            refuse("its take file leads out of the audio folder");
            continue;
        }
        // Links are again not followed: a missing take file drops the record, while a link or
        // other kind is refused.
        const fs::file_status status = fs::symlink_status(*takeFile, error);
        if (!fs::exists(status)) {
            removeFile(recordPath);
            continue;
        }
        if (!fs::is_regular_file(status)) {
            refuse("its take file is not a regular file");
            continue;
        }
        // An id already among the assets was saved before the crash, so only its record is left
        // over.
        if (std::any_of(assets.begin(), assets.end(), [&](const AssetRef& a) { return a.id == record->takeId; })) {
            removeFile(recordPath); // saved in the project already
            continue;
        }
        try {
            completeWavHeader(*takeFile);
            AudioBuffer take = readWav(*takeFile);
            // Under a twentieth of a second (2400 frames at 48000 Hz), both the take and its
            // record are discarded.
            if (take.frames < take.sampleRate / 20) {
                // Nothing worth keeping, as at the end of a take.
                removeFile(*takeFile);
                removeFile(recordPath);
                continue;
            }
            // The record file stays on disk, and its path travels with the take.
            scan.takes.push_back(RecoveredTake{*record, recordPath, std::move(take)});
        } catch (const std::exception& e) {
            // Both files stay for a later start.
            scan.problems.push_back("The take " + record->takeId + " cut off last time could not be recovered (" +
                                    e.what() + "); it stays on disk");
        }
    }
    return scan;
}

} // namespace oxa
