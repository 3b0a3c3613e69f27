/*
 * Runs a batch of indexed tasks on long-lived worker threads together with the caller. begin
 * publishes the task under the mutex and bumps the generation to wake the workers. Workers and
 * finish both call drain, which hands out indices under the lock and runs each task unlocked.
 * finish then waits until every task has ended and clears the run. The destructor sets stopping_
 * and joins the workers.
 */
#include "engine/render_pool.h"

#include <algorithm>

namespace oxa {

int RenderPool::coreCount() noexcept {
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

RenderPool::RenderPool(int threads) {
    // threads 4 gives 3 workers; threads 0 or 1 gives none, so finish runs every task.
    const int extra = std::max(1, threads) - 1;
    workers_.reserve(static_cast<std::size_t>(extra));
    for (int i = 0; i < extra; ++i) workers_.emplace_back([this] { workerLoop(); });
}

RenderPool::~RenderPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
}

// Takes tasks until none is left; the lock is held only between tasks.
void RenderPool::drain(std::unique_lock<std::mutex>& lock) {
    while (next_ < count_) {
        // The index is taken under the lock, so each task runs exactly once.
        const int i = next_++;
        const std::function<void(int)>& task = *task_;
        lock.unlock();
        task(i);
        lock.lock();
        // The count drops only after the task returns, so finish cannot return while a worker
        // still runs one.
        if (--unfinished_ == 0) done_.notify_all();
    }
}

void RenderPool::workerLoop() {
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Comparing generations keeps a worker that already drained this run from rejoining it
        // after a spurious wakeup.
        wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
        drain(lock);
    }
}

void RenderPool::run(int count, const std::function<void(int)>& task) {
    begin(count, task);
    finish();
}

void RenderPool::begin(int count, const std::function<void(int)>& task) {
    std::lock_guard<std::mutex> lock(mutex_);
    task_ = &task;
    count_ = std::max(0, count);
    next_ = 0;
    unfinished_ = count_;
    if (workers_.empty() || count_ == 0) return; // the caller does it all in finish
    ++generation_;
    wake_.notify_all();
}

void RenderPool::finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    drain(lock);
    done_.wait(lock, [&] { return unfinished_ == 0; });
    task_ = nullptr;
    count_ = 0;
    next_ = 0;
}

} // namespace oxa
