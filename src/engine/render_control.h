#pragma once
// Progress and cancellation of one long piece of offline work (a render, an
// assistant, an import). The worker reports and checks; any other thread may
// read the progress or ask it to stop. Lock-free.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>

namespace oxa {

// Thrown by work that noticed a cancel request; nothing it made is kept.
struct RenderCancelled : std::runtime_error {
    RenderCancelled() : std::runtime_error("Cancelled") {}
};

class RenderControl {
public:
    void cancel() noexcept { cancel_.store(true, std::memory_order_relaxed); }
    bool cancelled() const noexcept { return cancel_.load(std::memory_order_relaxed); }
    // Ready for the next piece of work (only while nobody works with it).
    void restart() noexcept {
        cancel_.store(false, std::memory_order_relaxed);
        progress_.store(0.0f, std::memory_order_relaxed);
        spanFrom_ = 0.0f;
        spanTo_ = 1.0f;
    }
    // 0 … 1 of the whole operation.
    float progress() const noexcept { return progress_.load(std::memory_order_relaxed); }

    // The part [from, to) of the whole that the next steps report into.
    void setSpan(float from, float to) noexcept {
        spanFrom_ = from;
        spanTo_ = to;
        report(from);
    }
    void report(float fraction) noexcept { progress_.store(std::clamp(fraction, 0.0f, 1.0f), std::memory_order_relaxed); }
    // `done` of `total` within the current span; throws RenderCancelled when cancelled.
    void step(std::int64_t done, std::int64_t total) {
        note(done, total);
        if (cancelled()) throw RenderCancelled();
    }
    // The same without the cancel check.
    void note(std::int64_t done, std::int64_t total) noexcept {
        const float part = total > 0 ? static_cast<float>(static_cast<double>(done) / static_cast<double>(total)) : 1.0f;
        report(spanFrom_ + (spanTo_ - spanFrom_) * std::clamp(part, 0.0f, 1.0f));
    }

private:
    std::atomic<bool> cancel_{false};
    std::atomic<float> progress_{0.0f};
    float spanFrom_ = 0.0f; // worker's own
    float spanTo_ = 1.0f;
};

} // namespace oxa
