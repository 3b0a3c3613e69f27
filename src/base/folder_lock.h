#pragma once
// An advisory lock on a folder, so that one process at a time works in it:
// flock on the folder itself (Linux, macOS), LockFileEx on a hidden
// ".corvanta-lock" file in it (Windows, which cannot lock a folder handle).
// The system releases the lock when the process ends, however it ends, so a
// crash never leaves a folder locked. Two locks taken in one process conflict
// as well; a child made by fork shares its parent's lock.
//
// Threads: one FolderLock is used by one thread at a time. Not for the audio thread.

#include <filesystem>
#include <system_error>

namespace oxa {

class FolderLock {
public:
    enum class Result { Locked, Busy, Failed };

    FolderLock() = default;
    ~FolderLock(); // releases
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock on an existing folder without waiting (releasing any lock
    // held before). Busy: someone else holds it. Failed: the folder could not
    // be opened (the reason in `error`).
    Result tryLock(const std::filesystem::path& folder, std::error_code& error);
    void release() noexcept;
    bool held() const noexcept;

private:
#if defined(_WIN32)
    void* handle_ = nullptr; // HANDLE of the lock file
#else
    int fd_ = -1; // the folder, opened for reading
#endif
};

} // namespace oxa
