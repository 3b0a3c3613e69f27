#pragma once
// The computer's physical memory, for limits that protect the studio from
// files whose decoded audio would not fit.

#include <cstdint>

namespace oxa {

// Bytes of physical memory; 0 when the system does not say.
std::uint64_t physicalMemoryBytes() noexcept;

// The largest decoded audio one asset may take: half the physical memory, so
// that one file can never push the studio (and the rest of the computer)
// into swap or out of memory. Unlimited when the memory is unknown.
std::uint64_t assetDecodeLimitBytes() noexcept;

} // namespace oxa
