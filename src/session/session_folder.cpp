/*
 * Tidies a session folder: one function deletes leftover temporary files in it and its audio and
 * export subfolders, and the other lists audio-folder WAV files that no project asset resolves to.
 * Errors go to error codes, so an absent or unreadable folder yields nothing, and symlink_status
 * keeps links out of both.
 */
#include "session/session_folder.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "base/file_io.h"
#include "project/project_file.h"

namespace oxa {

namespace fs = std::filesystem;

std::size_t removeLeftoverTemporaryFiles(const fs::path& sessionDir) {
    std::size_t removed = 0;
    for (const fs::path& folder : {sessionDir, sessionDir / "audio", sessionDir / "export"}) {
        std::error_code error;
        // Names are gathered first and deleted after the walk, so no entry is removed while the
        // iterator is still reading the folder.
        std::vector<fs::path> leftovers;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            std::error_code statusError;
            if (isTemporaryFileName(pathToUtf8(entry.path().filename())) &&
                fs::is_regular_file(entry.symlink_status(statusError)))
                leftovers.push_back(entry.path());
        }
        for (const fs::path& file : leftovers)
            if (removeFile(file)) ++removed;
    }
    return removed;
}

std::vector<std::string> unusedAudioFiles(const fs::path& sessionDir, const Project& project) {
    std::set<fs::path> used;
    for (const AssetRef& asset : project.assets) {
        try {
            used.insert(resolveAssetPath(sessionDir, asset.relativePath));
        } catch (const std::exception&) {
            // A path that leaves the folder refers to nothing in it.
        }
    }
    std::vector<std::string> unused;
    std::error_code error;
    const fs::path audioDir = sessionDir / "audio";
    for (const auto& entry : fs::directory_iterator(audioDir, error)) {
        std::error_code statusError;
        if (entry.path().extension() != ".wav" || !fs::is_regular_file(entry.symlink_status(statusError))) continue;
        const fs::path full = fs::weakly_canonical(entry.path(), statusError);
        // An entry whose path cannot be canonicalised counts as unused, as does one that no asset
        // resolves to.
        if (statusError || used.count(full) == 0) unused.push_back("audio/" + pathToUtf8(entry.path().filename()));
    }
    std::sort(unused.begin(), unused.end());
    return unused;
}

} // namespace oxa
