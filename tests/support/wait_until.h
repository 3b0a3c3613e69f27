#pragma once
// Waiting for another thread in a test: poll a condition until it holds or a
// deadline passes. The deadline is generous (sanitizer builds on two busy
// cores are slow); a condition that never holds fails the test instead of
// passing after a fixed sleep that proved nothing.

#include <chrono>
#include <thread>

namespace oxa::test {

// True as soon as `condition()` holds; false when it still does not after `deadline`.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace oxa::test
