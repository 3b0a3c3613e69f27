#pragma once
// A wait-free single-producer, single-consumer queue of trivially copyable
// values with a fixed capacity (a power of two), sized at construction.
// push and pop never allocate, lock or wait: push fails when the queue is
// full, pop when it is empty. One thread pushes, one other thread pops.

#include <atomic>
#include <bit>
#include <cstddef>
#include <type_traits>
#include <vector>

#include "base/nonblocking.h"

namespace oxa {

template <class T>
class SpscQueue {
    static_assert(std::is_trivially_copyable_v<T>, "values are copied slot by slot");

public:
    explicit SpscQueue(std::size_t capacity) : slots_(std::bit_ceil(capacity < 2 ? 2 : capacity)) {}
    SpscQueue(const SpscQueue&) = delete;
    SpscQueue& operator=(const SpscQueue&) = delete;

    // Producer only.
    bool push(const T& value) noexcept OXA_NONBLOCKING {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) >= slots_.size()) return false;
        slots_[tail & (slots_.size() - 1)] = value;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Producer only: no room for another value (a pop may make room at any time).
    bool full() const noexcept OXA_NONBLOCKING {
        return tail_.load(std::memory_order_relaxed) - head_.load(std::memory_order_acquire) >= slots_.size();
    }

    // Consumer only: the oldest value without removing it, or null.
    const T* front() const noexcept OXA_NONBLOCKING {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) return nullptr;
        return &slots_[head & (slots_.size() - 1)];
    }
    // Consumer only: removes the value front() returned.
    void popFront() noexcept OXA_NONBLOCKING { head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

    bool pop(T& value) noexcept OXA_NONBLOCKING {
        const T* oldest = front();
        if (!oldest) return false;
        value = *oldest;
        popFront();
        return true;
    }

    std::size_t capacity() const noexcept { return slots_.size(); }

private:
    std::vector<T> slots_;
    alignas(64) std::atomic<std::size_t> head_{0}; // next slot to read
    alignas(64) std::atomic<std::size_t> tail_{0}; // next slot to write
};

} // namespace oxa
