/*
 * Wraps stdio FILE handles in a move-only File that keeps the first error of any write, flush,
 * sync or close and remembers why an open failed, and builds whole-file helpers on it. Most
 * operations first ask an optional process-wide fault hook, so tests can make opens, writes,
 * flushes, renames and other steps fail at chosen points. replaceFile writes through a hidden
 * temporary beside the target, syncs and closes it, then renames it over the target;
 * readWholeFile, copyFile and the byte-string replaceFile build on these pieces.
 */
#include "base/file_io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <random>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#include <share.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace oxa {
namespace {

namespace fs = std::filesystem;

// Atomic so setFileFaultHook may run while other threads do file work; the release store and
// acquire loads pair up.
std::atomic<FileFaultHook> faultHook{nullptr};

// Returns the error code the hook chooses for this operation, or 0 to let it go ahead; always 0
// without a hook. The byte count is ignored here: only File::write honours it.
int injectedError(FileOp op, const fs::path& path, std::uint64_t offset = 0) {
    const FileFaultHook hook = faultHook.load(std::memory_order_acquire);
    if (hook == nullptr) return 0;
    std::size_t bytes = 0;
    return hook(op, path, offset, bytes);
}

// On Windows the wide path goes to _wfsopen with _SH_DENYNO, so other processes may still open the
// file; the mode is widened char by char, which is enough for ASCII modes such as "rb".
std::FILE* openNative(const fs::path& path, const char* mode) {
#if defined(_WIN32)
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return ::_wfsopen(path.c_str(), wideMode.c_str(), _SH_DENYNO);
#else
    return std::fopen(path.c_str(), mode);
#endif
}

int errnoOr(int fallback) { return errno != 0 ? errno : fallback; }

// Its only code is 1, made by notARegularFileError, so message ignores its argument.
class FileErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "oxa-file"; }
    std::string message(int) const override { return "not a regular file"; }
};

// Opens a regular file for reading, never waiting in the open: O_NONBLOCK for
// the open (a pipe without a writer would block it), cleared afterwards.
std::FILE* openRegularForReading(const fs::path& path, std::error_code& why) {
#if defined(_WIN32)
    std::FILE* file = openNative(path, "rb");
    if (file == nullptr) why = std::error_code(errnoOr(EIO), std::generic_category());
    return file;
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = std::error_code(errnoOr(EIO), std::generic_category());
        return nullptr;
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        why = notARegularFileError(); // replaced by something else since the check
        ::close(fd);
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // From here the FILE owns the descriptor; only when fdopen fails is it closed by hand.
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        why = std::error_code(errnoOr(EIO), std::generic_category());
        ::close(fd);
    }
    return file;
#endif
}

// Makes a rename inside `folder` durable. Best effort: some file systems refuse to
// sync folders, and Windows has no such call (MoveFileEx is durable on NTFS).
void syncFolder(const fs::path& folder) {
#if !defined(_WIN32)
    // An empty parent means the target was named relative to the working folder, so "." is synced.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    (void)folder;
#endif
}

// Two random draws are combined into one 64-bit tag printed in lowercase hex, so writers aiming at
// the same target are unlikely to collide; the result looks like ".take.wav.<hex>.tmp", the shape
// isTemporaryFileName matches.
fs::path temporaryPathBeside(const fs::path& path) {
    std::random_device random;
    const unsigned long long tag = (static_cast<unsigned long long>(random()) << 32) ^ random();
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%llx.tmp", tag);
    // A leading dot keeps it out of ordinary folder listings while it exists.
    return path.parent_path() / utf8ToPath("." + pathToUtf8(path.filename()) + suffix);
}

// Goes through the fault hook like renameFile but drops the error code, as replaceFile only needs
// success or failure.
bool renameOver(const fs::path& from, const fs::path& to) {
    if (injectedError(FileOp::Rename, to) != 0) return false;
    std::error_code error;
    fs::rename(from, to, error);
    return !error;
}

} // namespace

// u8string yields UTF-8 on every platform; its char8_t bytes are copied unchanged into a
// std::string.
std::string pathToUtf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path utf8ToPath(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

void setFileFaultHook(FileFaultHook hook) { faultHook.store(hook, std::memory_order_release); }

File::File(std::FILE* file, fs::path path) : handle(file), filePath(std::move(path)) {}

File::~File() { close(); }

// The moved-from File keeps no handle and no error, so its destructor closes nothing.
File::File(File&& other) noexcept
    : handle(std::exchange(other.handle, nullptr)), filePath(std::move(other.filePath)),
      error(std::exchange(other.error, 0)), openError_(std::exchange(other.openError_, {})) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        handle = std::exchange(other.handle, nullptr);
        filePath = std::move(other.filePath);
        error = std::exchange(other.error, 0);
        openError_ = std::exchange(other.openError_, {});
    }
    return *this;
}

// A File with no handle that still knows its path and why opening failed, for openError().
File File::notOpened(fs::path path, std::error_code why) {
    File file(nullptr, std::move(path));
    file.openError_ = why;
    return file;
}

File File::openForReading(const fs::path& path) {
    if (const int code = injectedError(FileOp::OpenRead, path))
        return notOpened(path, std::error_code(code, std::generic_category()));
    std::error_code why;
    // fs::status follows symlinks, so a link to a regular file is accepted, while a FIFO, device
    // or folder is refused before any open could block on it.
    const fs::file_status status = fs::status(path, why);
    if (why) return notOpened(path, why);
    if (!fs::is_regular_file(status)) return notOpened(path, notARegularFileError());
    std::FILE* file = openRegularForReading(path, why);
    if (file == nullptr) return notOpened(path, why);
    return File(file, path);
}

File File::openForWriting(const fs::path& path) {
    if (const int code = injectedError(FileOp::OpenWrite, path))
        return notOpened(path, std::error_code(code, std::generic_category()));
    errno = 0;
    std::FILE* file = openNative(path, "wb");
    if (file == nullptr) return notOpened(path, std::error_code(errnoOr(EIO), std::generic_category()));
    // Unbuffered: every write reaches the system at once, so a full disk shows at the
    // write that hit it, with the exact bytes stored, and no refused bytes linger in a
    // buffer to fail every later flush and seek. Writers hand over large blocks anyway.
    if (file != nullptr) std::setvbuf(file, nullptr, _IONBF, 0);
    return File(file, path);
}

// "r+b" opens an existing file for reading and writing without truncating it, and fails if the
// file does not exist. The hook sees this open as OpenWrite; the stream is unbuffered as in
// openForWriting.
File File::openForUpdate(const fs::path& path) {
    if (const int code = injectedError(FileOp::OpenWrite, path))
        return notOpened(path, std::error_code(code, std::generic_category()));
    errno = 0;
    std::FILE* file = openNative(path, "r+b");
    if (file == nullptr) return notOpened(path, std::error_code(errnoOr(EIO), std::generic_category()));
    if (file != nullptr) std::setvbuf(file, nullptr, _IONBF, 0);
    return File(file, path);
}

// Keeps the first error only, so later failures do not overwrite it; close() returns true only
// while none has been recorded.
void File::fail(int code) {
    if (error == 0) error = code;
}

// Returns the bytes read; fewer than asked means end of file or a read error, and nothing is
// recorded for close().
std::size_t File::read(void* out, std::size_t bytes) {
    if (handle == nullptr || bytes == 0) return 0;
    return std::fread(out, 1, bytes, handle);
}

bool File::write(const void* data, std::size_t bytes) {
    if (handle == nullptr) return false;
    if (bytes == 0) return true;
    // The hook may lower `allowed` to act out a partial write such as a full disk: that many bytes
    // really reach the file, then the write fails with the hook's code.
    if (const FileFaultHook hook = faultHook.load(std::memory_order_acquire)) {
        std::size_t allowed = bytes;
        const int code = hook(FileOp::Write, filePath, position().value_or(0), allowed);
        if (code != 0) {
            allowed = std::min(allowed, bytes);
            if (allowed > 0) std::fwrite(data, 1, allowed, handle);
            fail(code);
            return false;
        }
    }
    errno = 0;
    if (std::fwrite(data, 1, bytes, handle) != bytes) {
        fail(errnoOr(EIO));
        return false;
    }
    return true;
}

bool File::flush() {
    if (handle == nullptr) return false;
    if (const int code = injectedError(FileOp::Flush, filePath)) {
        fail(code);
        return false;
    }
    errno = 0;
    if (std::fflush(handle) != 0) {
        fail(errnoOr(EIO));
        return false;
    }
    return true;
}

// Flushes stdio first, then asks the system to put the file's data on the device (fsync, or
// _commit on Windows).
bool File::sync() {
    if (!flush()) return false;
    if (const int code = injectedError(FileOp::Sync, filePath)) {
        fail(code);
        return false;
    }
#if defined(_WIN32)
    const bool ok = ::_commit(::_fileno(handle)) == 0;
#else
    const bool ok = ::fsync(::fileno(handle)) == 0;
#endif
    if (!ok) fail(errnoOr(EIO));
    return ok;
}

// A failed seek returns false but is not recorded, so it does not change what close() reports.
bool File::seek(std::uint64_t offset) {
    if (handle == nullptr) return false;
#if defined(_WIN32)
    const bool ok = ::_fseeki64(handle, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
    // Offsets above INT64_MAX are refused rather than wrapped to a negative off_t.
    const bool ok = offset <= static_cast<std::uint64_t>(INT64_MAX) &&
                    ::fseeko(handle, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
    return ok;
}

bool File::seekToEnd() {
    if (handle == nullptr) return false;
#if defined(_WIN32)
    return ::_fseeki64(handle, 0, SEEK_END) == 0;
#else
    return ::fseeko(handle, 0, SEEK_END) == 0;
#endif
}

std::optional<std::uint64_t> File::position() {
    if (handle == nullptr) return std::nullopt;
#if defined(_WIN32)
    const __int64 pos = ::_ftelli64(handle);
#else
    const off_t pos = ::ftello(handle);
#endif
    if (pos < 0) return std::nullopt;
    return static_cast<std::uint64_t>(pos);
}

// Seeks to the end and back; nullopt when a tell or either seek fails, and a failed seek back
// leaves the position at the end.
std::optional<std::uint64_t> File::size() {
    const auto here = position();
    if (!here || !seekToEnd()) return std::nullopt;
    const auto end = position();
    if (!seek(*here)) return std::nullopt;
    return end;
}

// The handle is dropped whether or not fclose succeeds, because a stream may not be used after
// fclose; a later call finds no handle and returns true.
bool File::close() {
    if (handle == nullptr) return true;
    if (const int code = injectedError(FileOp::Close, filePath)) fail(code);
    errno = 0;
    if (std::fclose(handle) != 0) fail(errnoOr(EIO));
    handle = nullptr;
    return error == 0;
}

// One static category object, so codes from every call compare equal with ==.
std::error_code notARegularFileError() {
    static const FileErrorCategory category;
    return std::error_code(1, category);
}

// Common causes are matched through portable errc conditions so the short texts hold on every
// platform; anything else falls back to the system's message.
std::string fileErrorText(const std::error_code& error) {
    if (error == notARegularFileError()) return "not a regular file";
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
        return "permission denied";
    if (error == std::errc::read_only_file_system) return "read-only";
    if (error == std::errc::no_space_on_device) return "disk full";
#if defined(EDQUOT)
    // EDQUOT (quota exceeded) has no errc value, so it is compared as a raw generic code and shown
    // as a full disk.
    if (error.category() == std::generic_category() && error.value() == EDQUOT) return "disk full";
#endif
    if (error == std::errc::not_a_directory) return "not a folder";
    if (error == std::errc::is_a_directory) return "a folder";
    if (error == std::errc::no_such_file_or_directory) return "not found";
    if (error == std::errc::file_too_large) return "too large";
    return error.message();
}

std::optional<std::string> readWholeFile(const fs::path& path, std::uint64_t maxBytes) {
    std::error_code ignored;
    return readWholeFile(path, maxBytes, ignored);
}

std::optional<std::string> readWholeFile(const fs::path& path, std::uint64_t maxBytes, std::error_code& error) {
    error.clear();
    File file = File::openForReading(path);
    if (!file) {
        error = file.openError();
        return std::nullopt;
    }
    std::string content;
    // The size is a hint only (the file may grow or shrink meanwhile): reading goes
    // on to the real end either way.
    if (const auto size = file.size()) {
        if (*size > maxBytes) {
            error = std::make_error_code(std::errc::file_too_large);
            return std::nullopt;
        }
        content.reserve(static_cast<std::size_t>(*size));
    }
    char chunk[65536];
    std::size_t got = 0;
    while ((got = file.read(chunk, sizeof chunk)) > 0) {
        // The running total is checked too, so a file that grows past maxBytes while it is read is
        // still refused.
        if (content.size() + got > maxBytes) {
            error = std::make_error_code(std::errc::file_too_large);
            return std::nullopt;
        }
        content.append(chunk, got);
    }
    if (file.readFailed()) { // a read error, not the end of the file
        error = std::make_error_code(std::errc::io_error);
        return std::nullopt;
    }
    return content;
}

bool replaceFile(const fs::path& target, const std::function<bool(File&)>& fill) {
    std::error_code error;
    fs::path path = target;
    // A symlink is resolved first, so the temporary is created beside, and renamed over, the file
    // it points to, and the link itself stays; if resolving fails, the link's own path is used.
    if (fs::is_symlink(fs::symlink_status(target, error))) {
        const fs::path resolved = fs::weakly_canonical(target, error);
        if (!error) path = resolved;
    }
    const fs::file_status status = fs::status(path, error);
    if (fs::is_directory(status)) return false;
    // A FIFO, device or other non-regular file cannot be replaced by a rename, so it is written in
    // place and flushed, with no temporary.
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        File file = File::openForWriting(path);
        if (!file) return false;
        bool ok = fill(file);
        ok = file.flush() && ok;
        return file.close() && ok;
    }

    const fs::path temporary = temporaryPathBeside(path);
    File file = File::openForWriting(temporary);
    if (!file) return false;
    bool ok = fill(file);
    // fill's result gates the sync; close runs in every case so the handle is freed, the rename
    // happens only if all steps succeeded, and on any failure the temporary is removed and the
    // target left as it was.
    ok = ok && file.sync();
    ok = file.close() && ok;
    ok = ok && renameOver(temporary, path);
    if (!ok) {
        fs::remove(temporary, error);
        return false;
    }
    // Syncing the folder after the rename makes the new directory entry durable as well as the
    // file's data.
    syncFolder(path.parent_path());
    return true;
}

// Matches names made by temporaryPathBeside: a leading dot, a name, a dot, 1 to 16 lowercase hex
// digits and ".tmp". ".a.1f.tmp" passes; "a.1f.tmp" (no leading dot) and ".1f.tmp" (no name) do
// not.
bool isTemporaryFileName(std::string_view name) {
    constexpr std::string_view suffix = ".tmp";
    if (name.size() < 1 + 1 + 1 + suffix.size() || name.front() != '.' ||
        name.substr(name.size() - suffix.size()) != suffix)
        return false;
    const std::string_view stem = name.substr(0, name.size() - suffix.size());
    const std::size_t dot = stem.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view tag = stem.substr(dot + 1);
    if (tag.empty() || tag.size() > 16) return false;
    for (const char c : tag)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool replaceFile(const fs::path& path, std::string_view bytes) {
    return replaceFile(path, [bytes](File& file) { return file.write(bytes.data(), bytes.size()); });
}

// The source is copied in 1 MiB chunks into the temporary replaceFile creates, so a failed copy
// leaves `to` as it was.
bool copyFile(const fs::path& from, const fs::path& to) {
    File source = File::openForReading(from);
    if (!source) return false;
    return replaceFile(to, [&source](File& target) {
        std::vector<char> chunk(1 << 20);
        for (;;) {
            const std::size_t got = source.read(chunk.data(), chunk.size());
            if (got == 0) {
                // Closed before the rename: Windows refuses to replace a file that
                // is open, and `from` may be `to` (the session's own copy).
                const bool readOk = !source.readFailed();
                source.close();
                return readOk;
            }
            // On a failed write the source is not closed here; its destructor closes it when
            // copyFile returns.
            if (!target.write(chunk.data(), got)) return false;
        }
    });
}

// Unlike renameOver, reports why the rename failed, an injected failure as a generic error code.
bool renameFile(const fs::path& from, const fs::path& to, std::error_code& error) {
    error.clear();
    if (const int code = injectedError(FileOp::Rename, to)) {
        error = std::error_code(code, std::generic_category());
        return false;
    }
    fs::rename(from, to, error);
    return !error;
}

bool resizeFile(const fs::path& path, std::uint64_t bytes) {
    // The new size is passed to the hook as its offset.
    if (injectedError(FileOp::Resize, path, bytes) != 0) return false;
    std::error_code error;
    fs::resize_file(path, bytes, error);
    return !error;
}

bool createFolders(const fs::path& path, std::error_code& error) {
    error.clear();
    if (const int code = injectedError(FileOp::CreateFolder, path)) {
        error = std::error_code(code, std::generic_category());
        return false;
    }
    fs::create_directories(path, error);
    return !error;
}

// fs::remove reports no error for a file that does not exist, so removing a missing file returns
// true.
bool removeFile(const fs::path& path) {
    if (injectedError(FileOp::Remove, path) != 0) return false;
    std::error_code error;
    fs::remove(path, error);
    return !error;
}

} // namespace oxa
