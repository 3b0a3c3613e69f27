#pragma once
// The one place where the studio touches files: opening with the platform's
// sharing rules, whole-file reads, checked writes, atomic replacement (a temporary
// file beside the target, synced, renamed over it, the folder synced) and UTF-8
// path text. Project files, takes, renders, exports and every folder the studio
// creates go through here.
//
// Every open, write, flush, sync, close, rename, folder creation and removal first
// passes the fault point (setFileFaultHook), so a test can make any of them fail the
// way a full disk or a read-only folder does, on any thread.
//
// Threads: no shared state besides the fault hook (an atomic pointer). A File is used
// by one thread at a time. Nothing here runs on the audio thread.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace oxa {

// A path as UTF-8 text (messages, stored relative paths), and back.
std::string pathToUtf8(const std::filesystem::path& path);
std::filesystem::path utf8ToPath(std::string_view text);

enum class FileOp { OpenRead, OpenWrite, Write, Flush, Sync, Close, Rename, CreateFolder, Remove, Resize };

// The fault point, for tests. Called before each operation with the path it concerns;
// for Write also with the file offset and the byte count, which it may lower (the
// write then stores only that many bytes, like a disk that fills up mid-write). It
// returns 0 to let the operation go on, or an errno value (ENOSPC, EROFS, EIO) with
// which the operation fails. Unset, it costs one relaxed atomic load per operation.
using FileFaultHook = int (*)(FileOp op, const std::filesystem::path& path, std::uint64_t offset,
                              std::size_t& bytes);
void setFileFaultHook(FileFaultHook hook); // nullptr disarms

// One open file, binary; buffered for reading, unbuffered for writing (callers write
// whole blocks). Reading never fails the file; a failed write,
// flush or seek is remembered, so close() tells whether everything since open reached
// the operating system.
class File {
public:
    File() = default;
    ~File(); // closes; call close() to learn whether that worked
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Windows: by the wide name, shared for reading and writing with other programs
    // (a take stays readable by other tools while it is recorded). Elsewhere: fopen.
    // Only a regular file is opened: a folder, a pipe or a device (a link to
    // /dev/zero) fails with notARegularFileError(), checked before the open and
    // again on what was opened, and the open itself never waits (a pipe without a
    // writer would block it for ever).
    static File openForReading(const std::filesystem::path& path);
    // Creates or truncates.
    static File openForWriting(const std::filesystem::path& path);
    // An existing file, for reading and rewriting in place (repairing a header).
    static File openForUpdate(const std::filesystem::path& path);

    bool isOpen() const { return handle != nullptr; }
    explicit operator bool() const { return isOpen(); }
    const std::filesystem::path& path() const { return filePath; }

    // Bytes read (fewer at the end of the file or on a read error).
    std::size_t read(void* out, std::size_t bytes);
    bool readExact(void* out, std::size_t bytes) { return read(out, bytes) == bytes; }
    // A read failed (as opposed to reaching the end of the file).
    bool readFailed() const { return handle != nullptr && std::ferror(handle) != 0; }
    // Bytes actually handed to the system's buffer; false when fewer than asked.
    bool write(const void* data, std::size_t bytes);
    bool flush();
    // Flushes and pushes the data to the disk (fsync / _commit).
    bool sync();

    // 64-bit positions: chunk sizes reach 4 GiB, beyond what `long` holds on Windows.
    bool seek(std::uint64_t offset);
    bool seekToEnd();
    std::optional<std::uint64_t> position();
    // Size of the open file; the position stays where it was.
    std::optional<std::uint64_t> size();

    // Closes. true when every write, flush, seek and sync since open and the close
    // itself succeeded. Harmless when nothing is open (true).
    bool close();
    bool failed() const { return error != 0; }
    int lastError() const { return error; }
    // Why opening failed (empty when it worked or was never tried).
    std::error_code openError() const { return openError_; }

private:
    File(std::FILE* file, std::filesystem::path path);
    static File notOpened(std::filesystem::path path, std::error_code why);
    void fail(int code);

    std::FILE* handle = nullptr;
    std::filesystem::path filePath;
    int error = 0;
    std::error_code openError_;
};

// What opening a folder, a pipe or a device for reading fails with.
std::error_code notARegularFileError();

// A file error as a few words for a message: "permission denied", "read-only",
// "disk full", "not a folder", "not a regular file", "not found", else the
// system's own text.
std::string fileErrorText(const std::error_code& error);

// The whole content of a file, or nothing when it cannot be opened or read, or holds
// more than maxBytes (then `error` says why: the open's reason, file_too_large or
// io_error).
std::optional<std::string> readWholeFile(const std::filesystem::path& path,
                                         std::uint64_t maxBytes = UINT64_MAX);
std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::uint64_t maxBytes,
                                         std::error_code& error);

// Replaces `path` atomically: `fill` writes the new content into a temporary file
// beside it (same folder, so the rename cannot cross file systems); the temporary
// file is synced and renamed over `path`, and the folder is synced. Returns false
// when `fill` returns false or any step fails; the temporary file is removed then
// and the previous file at `path` stays exactly as it was. A symbolic link is
// followed (the file it names is replaced, the link stays). A target that exists but
// is no regular file (a device such as /dev/full, a pipe) is written in place:
// there is nothing to keep, and replacing a device node would be wrong.
bool replaceFile(const std::filesystem::path& path, const std::function<bool(File&)>& fill);
bool replaceFile(const std::filesystem::path& path, std::string_view bytes);

// A name replaceFile gives its temporary files: "." + the target's name + "." +
// 1 to 16 hex digits + ".tmp". Such a file outlives its replacement only when
// the process died in the middle of it.
bool isTemporaryFileName(std::string_view name);

// Copies `from` to `to` with the atomic replacement above: `to` is the old file or
// the complete copy, never a part. false when `from` cannot be read or `to` written.
bool copyFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames within one file system; false (reason in `error`) when it fails.
bool renameFile(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error);

// Cuts or extends a file to `bytes`; false when that fails.
bool resizeFile(const std::filesystem::path& path, std::uint64_t bytes);

// std::filesystem::create_directories through the fault point. false on failure,
// with the reason in `error`.
bool createFolders(const std::filesystem::path& path, std::error_code& error);
// Removes a file if it exists; false only when it exists and cannot be removed.
bool removeFile(const std::filesystem::path& path);

} // namespace oxa
