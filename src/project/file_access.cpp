/*
 * Whole-file reads and crash-safe replacement for the project folder, plus UTF-8 conversion of
 * paths. Both readFileBytes and writeFileAtomically open files through openBinary, which uses wide
 * paths on Windows. A save writes a hidden temporary file beside the target, syncs it, renames it
 * over the target and finishes with syncFolder. A failed open, write, sync, close or rename
 * removes the temporary file and throws.
 */
#include "project/file_access.h"

#include <cstdio>
#include <random>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace oxa {

namespace {

std::FILE* openBinary(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
    // The mode letters are ASCII, so widening each char one by one gives the wide mode that
    // _wfopen needs.
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return ::_wfopen(path.c_str(), wideMode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

// Flushes the stream and pushes the file's data to the disk.
bool syncFile(std::FILE* file) {
    if (std::fflush(file) != 0) return false;
#ifdef _WIN32
    return ::_commit(::_fileno(file)) == 0;
#else
    return ::fsync(::fileno(file)) == 0;
#endif
}

// Makes a rename inside `folder` durable (best effort: some file systems
// refuse to sync folders; Windows has no such call).
void syncFolder(const std::filesystem::path& folder) {
#ifndef _WIN32
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    (void)folder;
#endif
}

std::filesystem::path temporaryPathBeside(const std::filesystem::path& path) {
    std::random_device random;
    const unsigned long long tag = (static_cast<unsigned long long>(random()) << 32) ^ random();
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%llx.tmp", tag);
    // For /p/song.json this gives /p/.song.json.<hex>.tmp: a hidden file in the target's own
    // folder.
    return path.parent_path() / ("." + pathToUtf8(path.filename()) + suffix);
}

} // namespace

std::string pathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path utf8ToPath(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::optional<std::string> readFileBytes(const std::filesystem::path& path) {
    std::FILE* file = openBinary(path, "rb");
    if (!file) return std::nullopt;
    std::string content;
    char chunk[65536];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) content.append(chunk, got);
    // fread returns 0 both at end of file and on error, so ferror tells the two apart; the file is
    // closed in either case.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return std::nullopt;
    return content;
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    const std::runtime_error failure("Cannot write " + pathToUtf8(path));
    const std::filesystem::path tempPath = temporaryPathBeside(path);

    std::FILE* file = openBinary(tempPath, "wb");
    if (!file) throw failure;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = ok && syncFile(file);
    // fclose comes first, so it runs even after a failed write or sync.
    ok = (std::fclose(file) == 0) && ok;
    if (ok) {
        std::error_code error;
        std::filesystem::rename(tempPath, path, error);
        ok = !error;
    }
    if (!ok) {
        std::error_code ignored;
        std::filesystem::remove(tempPath, ignored);
        throw failure;
    }
    // Runs only after a successful rename, so the new directory entry is pushed to disk as well;
    // it reports no result.
    syncFolder(path.parent_path());
}

} // namespace oxa
