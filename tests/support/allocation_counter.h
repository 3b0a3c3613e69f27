#pragma once
// Counting replacements of the global allocation functions, for the tests that
// prove a real-time path never touches the heap. Include this header in exactly
// one source file of an executable (it defines operator new and delete), and
// keep such tests in executables of their own.
//
// Only the thread inside a CountAllocations scope is counted, so the worker
// threads and the test's own bookkeeping never spoil a count.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace oxa::test {

struct AllocationCounts {
    std::atomic<long> allocations{0};
    std::atomic<long> frees{0};
    std::atomic<std::size_t> largestBytes{0};
    std::atomic<std::size_t> bytes{0}; // all allocations together

    void reset() {
        allocations = 0;
        frees = 0;
        largestBytes = 0;
        bytes = 0;
    }
};

inline AllocationCounts gAllocationCounts;
inline thread_local bool tCountAllocations = false;

// Counts this thread's allocations and frees while it lives.
class CountAllocations {
public:
    CountAllocations() { tCountAllocations = true; }
    ~CountAllocations() { tCountAllocations = false; }
    CountAllocations(const CountAllocations&) = delete;
    CountAllocations& operator=(const CountAllocations&) = delete;
};

inline void* countedAllocate(std::size_t bytes) {
    if (tCountAllocations) {
        gAllocationCounts.allocations.fetch_add(1, std::memory_order_relaxed);
        gAllocationCounts.bytes.fetch_add(bytes, std::memory_order_relaxed);
        std::size_t largest = gAllocationCounts.largestBytes.load(std::memory_order_relaxed);
        while (bytes > largest && !gAllocationCounts.largestBytes.compare_exchange_weak(largest, bytes)) {
        }
    }
    if (void* p = std::malloc(bytes ? bytes : 1)) return p;
    throw std::bad_alloc();
}

inline void countedFree(void* p) noexcept {
    if (tCountAllocations && p) gAllocationCounts.frees.fetch_add(1, std::memory_order_relaxed);
    std::free(p);
}

} // namespace oxa::test

void* operator new(std::size_t bytes) { return oxa::test::countedAllocate(bytes); }
void* operator new[](std::size_t bytes) { return oxa::test::countedAllocate(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    try {
        return oxa::test::countedAllocate(bytes);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t bytes, const std::nothrow_t& tag) noexcept { return operator new(bytes, tag); }
void operator delete(void* p) noexcept { oxa::test::countedFree(p); }
void operator delete[](void* p) noexcept { oxa::test::countedFree(p); }
void operator delete(void* p, std::size_t) noexcept { oxa::test::countedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { oxa::test::countedFree(p); }
