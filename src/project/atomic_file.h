#pragma once
// Replacing a file atomically, so that a failed save never destroys the
// previous version, and the platform calls that make it durable.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace oxa {

// A UTF-8 text (as stored in the project) as a path.
std::filesystem::path utf8ToPath(std::string_view text);

// Pushes the file's data to the disk. False when the system reports a failure.
bool syncFile(std::FILE* file);
// Makes a rename inside `folder` durable (no-op where the platform has no such call).
void syncFolder(const std::filesystem::path& folder);

// Writes `bytes` to a temporary file beside `path`, syncs it, renames it over
// `path` and syncs the folder. Any failed open, write, flush, sync, close or
// rename throws std::runtime_error("Cannot write " + path), removes the
// temporary file and leaves the previous file at `path` exactly as it was.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

} // namespace oxa
