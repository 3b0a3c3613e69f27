#pragma once
// Fault injection for tests through the file layer's fault point: a disk that fills
// up, a read-only folder, or one operation that fails. One FileFaults object arms the
// point for its scope (the point is process-wide, so at most one at a time); the
// take writer's thread passes through it too, so the state is locked.

#include "base/file_io.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace oxa::test {

class FileFaults {
public:
    FileFaults() {
        instance().store(this);
        setFileFaultHook(&hook);
    }
    ~FileFaults() {
        setFileFaultHook(nullptr);
        instance().store(nullptr);
    }
    FileFaults(const FileFaults&) = delete;
    FileFaults& operator=(const FileFaults&) = delete;

    // The disk holds `bytes` more bytes, then every write that needs new space fails
    // with ENOSPC after storing what still fits. Rewriting bytes a file already holds
    // (a WAV header's sizes) needs no new space and keeps working, as on a real disk.
    void diskFullAfter(std::uint64_t bytes) {
        std::lock_guard lock(mutex);
        spaceLeft = bytes;
    }

    // Everything under `folder` behaves as on a read-only mount: creating or writing
    // files, creating folders, renaming and removing fail with EROFS; reading works.
    void readOnly(const std::filesystem::path& folder) {
        std::lock_guard lock(mutex);
        readOnlyFolder = pathToUtf8(std::filesystem::absolute(folder).lexically_normal());
    }

    // Operation `op` on a path whose text contains `fragment` fails with `code` after
    // `skip` successful ones (every time afterwards).
    void failOp(FileOp op, std::string fragment = "", int code = EIO, int skip = 0) {
        std::lock_guard lock(mutex);
        failing = op;
        failFragment = std::move(fragment);
        failCode = code;
        failSkip = skip;
        failArmed = true;
    }

    // How many operations were made to fail so far.
    int injected() const {
        std::lock_guard lock(mutex);
        return faults;
    }

private:
    static std::atomic<FileFaults*>& instance() {
        static std::atomic<FileFaults*> current{nullptr};
        return current;
    }

    static int hook(FileOp op, const std::filesystem::path& path, std::uint64_t offset, std::size_t& bytes) {
        FileFaults* self = instance().load();
        return self == nullptr ? 0 : self->decide(op, path, offset, bytes);
    }

    bool underReadOnlyFolder(const std::filesystem::path& path) const {
        if (readOnlyFolder.empty()) return false;
        const std::string text = pathToUtf8(std::filesystem::absolute(path).lexically_normal());
        return text.compare(0, readOnlyFolder.size(), readOnlyFolder) == 0 &&
               (text.size() == readOnlyFolder.size() || text[readOnlyFolder.size()] == '/' ||
                text[readOnlyFolder.size()] == '\\');
    }

    int decide(FileOp op, const std::filesystem::path& path, std::uint64_t offset, std::size_t& bytes) {
        std::lock_guard lock(mutex);
        const std::string key = pathToUtf8(path);
        if (failArmed && op == failing && key.find(failFragment) != std::string::npos) {
            if (failSkip > 0) {
                --failSkip;
            } else {
                ++faults;
                if (op == FileOp::Write) bytes = 0;
                return failCode;
            }
        }
        if (underReadOnlyFolder(path)) {
            const bool changes = op == FileOp::OpenWrite || op == FileOp::Rename || op == FileOp::Remove ||
                                 op == FileOp::Resize ||
                                 (op == FileOp::CreateFolder && !std::filesystem::exists(path));
            if (changes) {
                ++faults;
                return EROFS;
            }
        }
        if (op == FileOp::OpenWrite) highWater[key] = 0; // truncated
        if (op == FileOp::Write) {
            std::uint64_t& high = highWater[key];
            const std::uint64_t end = offset + bytes;
            const std::uint64_t from = offset > high ? offset : high;
            const std::uint64_t needed = end > from ? end - from : 0;
            if (needed > spaceLeft) {
                bytes = static_cast<std::size_t>(from - offset + spaceLeft);
                high = from + spaceLeft;
                spaceLeft = 0;
                ++faults;
                return ENOSPC;
            }
            spaceLeft -= needed;
            if (end > high) high = end;
        }
        return 0;
    }

    mutable std::mutex mutex;
    std::uint64_t spaceLeft = UINT64_MAX;
    std::string readOnlyFolder;
    std::map<std::string, std::uint64_t> highWater;
    bool failArmed = false;
    FileOp failing = FileOp::Write;
    std::string failFragment;
    int failCode = EIO;
    int failSkip = 0;
    int faults = 0;
};

} // namespace oxa::test
