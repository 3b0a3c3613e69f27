// What both audio hosts share around a device that goes away: the watchdog
// that notices a stream whose callback stopped, and the close that never
// waits more than kCloseLimit for the device.
#include "app/audio_host.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "session/session.h"

namespace oxa {

namespace {

using Clock = std::chrono::steady_clock;

// Closes still running on a thread of their own (abandoned or not yet
// finished). The audio library's state is process-wide, so no host opens a
// device while one of them is still inside it.
std::atomic<int> closesRunning{0};

// Runs `close` on a thread of its own and waits for it at most `limit`. A
// close that takes longer goes on alone: the thread owns everything the
// closer holds, and the caller returns.
bool closeWithin(std::function<void()> close, std::chrono::milliseconds limit) {
    struct Done {
        std::mutex mutex;
        std::condition_variable wake;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    closesRunning.fetch_add(1);
    std::thread closer([close = std::move(close), done] {
        close();
        closesRunning.fetch_sub(1);
        std::lock_guard lock(done->mutex);
        done->done = true;
        done->wake.notify_all();
    });
    std::unique_lock lock(done->mutex);
    if (done->wake.wait_for(lock, limit, [&] { return done->done; })) {
        lock.unlock();
        closer.join();
        return true;
    }
    closer.detach();
    return false;
}

} // namespace

bool AudioHost::closeStream(std::chrono::milliseconds limit, bool deviceGone) noexcept {
    bool reopenable = true;
    std::function<void()> close = releaseStream(deviceGone, reopenable);
    reopenable_ = reopenable_ && reopenable;
    return !close || closeWithin(std::move(close), limit);
}

bool AudioHost::deviceSilent() const {
    if (!running_.load() || !context_) return false;
    const std::uint64_t before = context_->callbacks.load(std::memory_order_relaxed);
    const auto end = Clock::now() + std::chrono::milliseconds(250);
    while (Clock::now() < end) {
        if (context_->callbacks.load(std::memory_order_relaxed) != before) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void AudioHost::startWatchdog(Session& session) {
    if (watchdog_.joinable()) return;
    {
        std::lock_guard lock(watchMutex_);
        watchStop_ = false;
    }
    watchdog_ = std::thread([this, &session] { watch(session); });
}

void AudioHost::stopWatchdog() {
    if (!watchdog_.joinable()) return;
    {
        std::lock_guard lock(watchMutex_);
        watchStop_ = true;
    }
    watchWake_.notify_all();
    // Never longer than one close (bounded) or one open attempt.
    watchdog_.join();
}

// The watchdog's thread. It never touches the device thread: it reads the
// callback counter and the finished flag, and opens and closes under
// deviceMutex_ like the start-up thread.
void AudioHost::watch(Session& session) {
    const CallbackContext* watched = nullptr;
    std::uint64_t lastCount = 0;
    Clock::time_point lastChange = Clock::now();
    Clock::time_point nextOpen = Clock::now();
    std::unique_lock wait(watchMutex_);
    for (;;) {
        watchWake_.wait_for(wait, std::chrono::milliseconds(100), [this] { return watchStop_; });
        if (watchStop_) return;
        wait.unlock();

        bool lostNow = false;
        {
            // An opening in progress on the start-up thread: look again later.
            std::unique_lock device(deviceMutex_, std::try_to_lock);
            if (device.owns_lock()) {
                const Clock::time_point now = Clock::now();
                if (running_.load() && context_) {
                    const std::uint64_t count = context_->callbacks.load(std::memory_order_relaxed);
                    if (context_.get() != watched || count != lastCount) {
                        // A new stream gets the whole grace period for its first callback.
                        watched = context_.get();
                        lastCount = count;
                        lastChange = now;
                    } else if (now - lastChange > kSilenceLimit) {
                        lostNow = true;
                    }
                    if (context_->finished.load()) lostNow = true;
                } else if (lost_.load() && reopenable_ && now >= nextOpen) {
                    if (closesRunning.load() == 0) {
                        std::string ignored;
                        if (openAndStart(session, ignored)) {
                            lost_.store(false);
                            session.appendStatus(" The audio device is running again.");
                        }
                    }
                    nextOpen = Clock::now() + kReopenInterval;
                }
            }
        }
        if (lostNow) {
            lost_.store(true);
            bool again = false;
            {
                std::lock_guard device(deviceMutex_);
                again = closeStream(kCloseLimit, true) && reopenable_;
            }
            // Nothing reaches the take any more; the session keeps it and says
            // what comes next.
            session.deviceStopped(again ? "Trying it again every few seconds."
                                        : "Restart Corvanta to use it again.");
            watched = nullptr;
            nextOpen = Clock::now() + kReopenInterval;
        }
        wait.lock();
    }
}

} // namespace oxa
