#pragma once
// Tidying the session folder at start-up, once this process holds it:
// temporary files left by a replacement a crash cut short are removed, and
// audio files that the project does not use are found (and left alone: they
// may be the only copy of a render or take the user wants back).

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "project/project_model.h"

namespace oxa {

// Removes the studio's own temporary files (isTemporaryFileName) in the
// session folder and its "audio" and "export" folders; nothing else, and no
// link or folder of that name. Returns how many were removed.
std::size_t removeLeftoverTemporaryFiles(const std::filesystem::path& sessionDir);

// The ".wav" files in the session's audio folder that no asset of `project`
// refers to, as "audio/<name>", sorted.
std::vector<std::string> unusedAudioFiles(const std::filesystem::path& sessionDir, const Project& project);

} // namespace oxa
