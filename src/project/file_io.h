#pragma once
// Small file helpers that hide the platform: UTF-8 paths, opening files,
// and replacing a file atomically so that a failed save never destroys the
// previous version.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace oxa {

std::string pathToUtf8(const std::filesystem::path& path);
std::filesystem::path utf8ToPath(std::string_view text);

// std::fopen with a filesystem path (wide on Windows). Returns nullptr on failure.
std::FILE* openFile(const std::filesystem::path& path, const char* mode);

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
