#pragma once
// Where the audio thread leaves each track's meter level for the window to
// read: a fixed array of atomics, written after every block and read at any
// time, with no lock and no allocation on either side. Levels are indexed by
// track position; tracks beyond kCapacity are not metered (they read 0).

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>

#include "base/nonblocking.h"

namespace oxa {

class TrackMeterBoard {
public:
    static constexpr std::size_t kCapacity = 64;

    // Audio thread: the levels of `count` tracks; the tracks after them read 0.
    void publish(const float* levels, std::size_t count) noexcept OXA_NONBLOCKING {
        const std::size_t n = std::min(count, kCapacity);
        for (std::size_t i = 0; i < n; ++i) levels_[i].store(levels[i], std::memory_order_relaxed);
        const std::size_t before = count_.exchange(n, std::memory_order_relaxed);
        for (std::size_t i = n; i < before; ++i) levels_[i].store(0.0f, std::memory_order_relaxed);
    }
    // Audio thread, while no engine runs: every meter reads 0.
    void clear() noexcept OXA_NONBLOCKING { publish(nullptr, 0); }

    // Any thread: the linear peak level of the track at `index`.
    float level(std::size_t index) const noexcept {
        return index < kCapacity ? levels_[index].load(std::memory_order_relaxed) : 0.0f;
    }

private:
    std::array<std::atomic<float>, kCapacity> levels_{};
    std::atomic<std::size_t> count_{0};
};

} // namespace oxa
