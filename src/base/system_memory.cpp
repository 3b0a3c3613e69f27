/*
 * Reads total physical memory from GlobalMemoryStatusEx, or from page count times page size, and
 * derives the per-asset decode limit from it.
 */
#include "base/system_memory.h"

#include <limits>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace oxa {

std::uint64_t physicalMemoryBytes() noexcept {
#ifdef _WIN32
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return ::GlobalMemoryStatusEx(&status) ? static_cast<std::uint64_t>(status.ullTotalPhys) : 0;
#else
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageBytes = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageBytes <= 0) return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageBytes);
#endif
}

std::uint64_t assetDecodeLimitBytes() noexcept {
    const std::uint64_t physical = physicalMemoryBytes();
    // An unknown size (0) means no limit rather than a limit of 0; 16 GiB of memory gives 8 GiB.
    return physical == 0 ? std::numeric_limits<std::uint64_t>::max() : physical / 2;
}

} // namespace oxa
