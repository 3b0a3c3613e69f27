#pragma once
// The project folder's own file access: whole-file reads, atomic replacement
// (a failed save never destroys the previous version) and UTF-8 paths.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace oxa {

// A path as UTF-8 text (for messages and stored relative paths), and back.
std::string pathToUtf8(const std::filesystem::path& path);
std::filesystem::path utf8ToPath(std::string_view text);

// The whole content of a file, or nothing when it cannot be opened or read.
std::optional<std::string> readFileBytes(const std::filesystem::path& path);

// Writes `bytes` to a temporary file beside `path`, syncs it, renames it over
// `path` and syncs the folder. Any failed open, write, flush, sync, close or
// rename throws std::runtime_error("Cannot write " + path), removes the
// temporary file and leaves the previous file at `path` exactly as it was.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

} // namespace oxa
