/*
 * Wraps the file calls that differ between Windows and other systems: opening by path, 64-bit seek
 * and tell, and the size of an open file. It also builds a temporary name beside a target and
 * renames it into place. The pair is used in order: write the file under temporaryPathBeside's
 * name, then replaceWithTemporary moves it over the target.
 */
#include "audio/file_io.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <share.h>
#else
#include <sys/types.h>
#endif

namespace oxa {

std::FILE* openFile(const std::filesystem::path& path, const char* mode) {
#if defined(_WIN32)
    std::wstring wideMode;
    // Each mode byte is widened as it stands, so only plain ASCII modes such as "rb" come through
    // unchanged.
    for (const char* c = mode; *c != '\0'; ++c) wideMode.push_back(static_cast<wchar_t>(*c));
    return _wfsopen(path.c_str(), wideMode.c_str(), _SH_DENYNO);
#else
    return std::fopen(path.string().c_str(), mode);
#endif
}

bool seekTo(std::FILE* file, std::uint64_t offset) {
#if defined(_WIN32)
    return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

bool seekToEnd(std::FILE* file) {
#if defined(_WIN32)
    return _fseeki64(file, 0, SEEK_END) == 0;
#else
    return fseeko(file, 0, SEEK_END) == 0;
#endif
}

std::optional<std::uint64_t> tellPosition(std::FILE* file) {
#if defined(_WIN32)
    const __int64 pos = _ftelli64(file);
#else
    const off_t pos = ftello(file);
#endif
    // A negative position means the stream cannot report one.
    if (pos < 0) return std::nullopt;
    return static_cast<std::uint64_t>(pos);
}

std::optional<std::uint64_t> fileSize(std::FILE* file) {
    const auto here = tellPosition(file);
    if (!here || !seekToEnd(file)) return std::nullopt;
    const auto end = tellPosition(file);
    // When the old position cannot be restored the size is withheld too, since the caller's
    // position would be wrong.
    if (!seekTo(file, *here)) return std::nullopt;
    return end;
}

std::string pathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path temporaryPathBeside(const std::filesystem::path& path) {
    static std::atomic<unsigned> counter{0};
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    std::filesystem::path temp = path;
    // For "take.wav" this gives "take.wav.tmp-<ticks>-0"; the process-wide counter keeps two calls
    // within the same clock tick apart.
    temp += ".tmp-" + std::to_string(ticks) + "-" + std::to_string(counter.fetch_add(1));
    return temp;
}

void replaceWithTemporary(const std::filesystem::path& temporary, const std::filesystem::path& target,
                          const std::string& failureText) {
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw std::runtime_error(failureText);
    }
}

} // namespace oxa
