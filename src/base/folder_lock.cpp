/*
 * Takes one exclusive advisory lock without waiting and keeps the handle or descriptor that
 * carries it for the object's lifetime. tryLock first drops any earlier lock, then either stores a
 * new handle (Locked) or leaves the object empty (Busy, Failed). release and the destructor give
 * the lock back, and a move empties its source so only one object ever releases it.
 */
#include "base/folder_lock.h"

#include <cerrno>
#include <utility>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace oxa {

FolderLock::~FolderLock() { release(); }

#if defined(_WIN32)

FolderLock::FolderLock(FolderLock&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    // Without this check a self-move would release the lock and then take back the emptied handle,
    // leaving nothing held.
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

bool FolderLock::held() const noexcept { return handle_ != nullptr; }

void FolderLock::release() noexcept {
    if (handle_ == nullptr) return;
    OVERLAPPED whole = {};
    ::UnlockFileEx(static_cast<HANDLE>(handle_), 0, 1, 0, &whole);
    ::CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
}

FolderLock::Result FolderLock::tryLock(const std::filesystem::path& folder, std::error_code& error) {
    // Released first because a second lock on this folder from this process conflicts with one
    // still held; after Busy or Failed nothing is held.
    release();
    error.clear();
    const std::filesystem::path file = folder / L".corvanta-lock";
    // OPEN_ALWAYS creates the lock file on first use; the share flags let other processes open it,
    // since only the one-byte lock is meant to exclude them.
    HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = std::error_code(static_cast<int>(::GetLastError()), std::system_category());
        return Result::Failed;
    }
    OVERLAPPED whole = {};
    if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
        const DWORD code = ::GetLastError();
        ::CloseHandle(handle);
        // Both codes mean another handle holds the byte.
        if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return Result::Busy;
        error = std::error_code(static_cast<int>(code), std::system_category());
        return Result::Failed;
    }
    handle_ = handle;
    return Result::Locked;
}

#else

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool FolderLock::held() const noexcept { return fd_ >= 0; }

void FolderLock::release() noexcept {
    if (fd_ < 0) return;
    ::close(fd_); // closing the last descriptor of the open file drops the lock
    fd_ = -1;
}

FolderLock::Result FolderLock::tryLock(const std::filesystem::path& folder, std::error_code& error) {
    release();
    error.clear();
    // The folder itself carries the lock: nothing is created in it.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = std::error_code(errno, std::generic_category());
        return Result::Failed;
    }
    // An interrupted flock is retried; with LOCK_NB, EWOULDBLOCK means another open of the folder
    // holds the lock.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        if (code == EINTR) continue;
        ::close(fd);
        if (code == EWOULDBLOCK) return Result::Busy;
        error = std::error_code(code, std::generic_category());
        return Result::Failed;
    }
    fd_ = fd;
    return Result::Locked;
}

#endif

} // namespace oxa
