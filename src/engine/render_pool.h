#pragma once
// A small pool of worker threads for offline work: `run` hands out task
// indices 0 … count−1 to the workers and to the calling thread and returns
// when every task is done. Tasks must be independent of each other.
//
// Threads: made in the constructor, joined in the destructor; `run` is called
// from one thread at a time (the owner's). Never used on the audio thread.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace oxa {

class RenderPool {
public:
    // threads: how many threads work on a run, the caller included (at least
    // 1; 1 means the caller does everything and no thread is started).
    explicit RenderPool(int threads);
    ~RenderPool();
    RenderPool(const RenderPool&) = delete;
    RenderPool& operator=(const RenderPool&) = delete;

    // Runs task(i) for every i in 0 … count−1, spread over the threads.
    void run(int count, const std::function<void(int)>& task);
    // The same in two halves, so that the caller can do other work while the
    // workers start: begin hands the tasks out and returns at once; finish
    // lets the caller take the tasks still waiting and returns when all are
    // done. task must live until finish returns; one run at a time.
    void begin(int count, const std::function<void(int)>& task);
    void finish();

    int threads() const noexcept { return static_cast<int>(workers_.size()) + 1; }

    // One thread per processor core (at least 1).
    static int coreCount() noexcept;

private:
    void workerLoop();
    void drain(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable wake_;   // workers wait here for a new run
    std::condition_variable done_;   // the caller waits here for the end of a run
    const std::function<void(int)>* task_ = nullptr;
    int count_ = 0;
    int next_ = 0;                   // next task index to hand out
    int unfinished_ = 0;             // tasks handed out or waiting, not yet finished
    std::uint64_t generation_ = 0;   // counts runs, so a worker joins each run once
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

} // namespace oxa
