#pragma once
// The one platform seam of the audio folder: opening files and 64-bit seeking.
// Everything else in src/audio uses plain C stdio on the handle returned here.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace oxa {

// Opens `path` in binary mode ("rb" or "wb"). On Windows the file is opened by its
// wide name and shared for reading and writing with other programs, so a take stays
// readable by other tools while it is recorded; elsewhere plain fopen does the same.
std::FILE* openFile(const std::filesystem::path& path, const char* mode);

// Absolute 64-bit seek (chunk sizes reach 4 GiB, beyond what `long` holds on Windows).
bool seekTo(std::FILE* file, std::uint64_t offset);
bool seekToEnd(std::FILE* file);
// Current position, or nothing when the stream cannot tell (a pipe).
std::optional<std::uint64_t> tellPosition(std::FILE* file);
// Size of the open file, leaving the position where it was.
std::optional<std::uint64_t> fileSize(std::FILE* file);

// A path as UTF-8 text for messages.
std::string pathText(const std::filesystem::path& path);

// A fresh name in the folder of `path` for writing before replacing `path`
// (same folder, so the rename cannot cross file systems).
std::filesystem::path temporaryPathBeside(const std::filesystem::path& path);
// Renames `temporary` over `target`. On failure removes `temporary`, leaves any
// file at `target` as it was and throws std::runtime_error(failureText).
void replaceWithTemporary(const std::filesystem::path& temporary, const std::filesystem::path& target,
                          const std::string& failureText);

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
// Owns a file opened for reading; closes it on every path.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

} // namespace oxa
