#pragma once
// Real full disks and read-only folders for tests, where the system lets a test make
// them: a child process enters a mount namespace of its own, mounts a small tmpfs (a
// disk that really fills up) or a read-only bind of a folder over the folder, runs the
// test's work there and exits. The mounts vanish with the child, whatever happens.
// Needs Linux and CAP_SYS_ADMIN (CI runs as root in a container that allows it);
// elsewhere the result says "unsupported" and the test falls back to injected faults.

#include <filesystem>
#include <functional>
#include <string>

#if defined(__linux__)
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace oxa::test {

enum class MountResult { Passed, Failed, Unsupported };

struct MountOptions {
    // A tmpfs of this many bytes over the folder (its content hidden), or, when 0, the
    // folder itself bound read-only over itself (its content visible, unchangeable).
    std::size_t tmpfsBytes = 0;
};

// Runs `work` in a child with the mount in place. `work` returns true for success.
// Files the child writes to a tmpfs are gone afterwards; the read-only case lets the
// caller compare the folder before and after.
inline MountResult runWithMount(const std::filesystem::path& folder, MountOptions options,
                                const std::function<bool()>& work) {
#if defined(__linux__)
    const pid_t child = ::fork();
    if (child < 0) return MountResult::Unsupported;
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0) ::_exit(2);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(2);
        const std::string target = folder.string();
        if (options.tmpfsBytes > 0) {
            const std::string mountData = "size=" + std::to_string(options.tmpfsBytes);
            if (::mount("tmpfs", target.c_str(), "tmpfs", 0, mountData.c_str()) != 0) ::_exit(2);
        } else {
            if (::mount(target.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) ::_exit(2);
            if (::mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                ::_exit(2);
        }
        bool ok = false;
        try {
            ok = work();
        } catch (...) {
            ok = false;
        }
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return MountResult::Failed;
    if (WEXITSTATUS(status) == 2) return MountResult::Unsupported;
    return WEXITSTATUS(status) == 0 ? MountResult::Passed : MountResult::Failed;
#else
    (void)folder;
    (void)options;
    (void)work;
    return MountResult::Unsupported;
#endif
}

} // namespace oxa::test
