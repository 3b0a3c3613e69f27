/*
 * Saves a byte string over a file so that a half-written file never sits at that name.
 * writeFileAtomically writes a randomly named hidden temporary file in the same folder, syncs it,
 * renames it over the target and then syncs the folder. syncFile and syncFolder hide the
 * platform's durability calls, and utf8ToPath turns stored UTF-8 text into a path.
 */
#include "project/atomic_file.h"

#include "audio/file_io.h"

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

// Going through std::u8string makes the bytes read as UTF-8 rather than in the platform's narrow
// encoding.
std::filesystem::path utf8ToPath(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

bool syncFile(std::FILE* file) {
    if (std::fflush(file) != 0) return false;
#ifdef _WIN32
    return ::_commit(::_fileno(file)) == 0;
#else
    return ::fsync(::fileno(file)) == 0;
#endif
}

void syncFolder(const std::filesystem::path& folder) {
#ifndef _WIN32
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd); // best effort: some file systems refuse to sync folders
        ::close(fd);
    }
#else
    (void)folder;
#endif
}

namespace {

std::filesystem::path temporaryPathBeside(const std::filesystem::path& path) {
    std::random_device random;
    // Two draws are joined into one 64-bit tag, so repeated saves of one file get distinct names;
    // for song.json the result is .song.json.<hex>.tmp in the same folder.
    const unsigned long long tag = (static_cast<unsigned long long>(random()) << 32) ^ random();
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%llx.tmp", tag);
    std::filesystem::path name = path.filename();
    name += suffix;
    return path.parent_path() / ("." + pathText(name));
}

} // namespace

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    const std::runtime_error failure("Cannot write " + pathText(path));
    const std::filesystem::path tempPath = temporaryPathBeside(path);

    std::FILE* file = openFile(tempPath, "wb");
    if (!file) throw failure;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = ok && syncFile(file);
    // fclose is evaluated first, so the stream is closed even after a failed write or sync.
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
    syncFolder(path.parent_path());
}

} // namespace oxa
