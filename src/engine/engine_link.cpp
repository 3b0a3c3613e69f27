#include "engine/engine_link.h"

#include <chrono>
#include <thread>

namespace oxa {

EngineLink::EngineLink() = default;

EngineLink::~EngineLink() {
    collectRetired();
    delete pending_.exchange(nullptr);
    delete running_;
}

void EngineLink::publish(std::unique_ptr<MixerEngine> engine) {
    collectRetired();
    auto published = std::make_unique<Published>(Published{std::move(engine), ++generation_});
    Published* untaken = pending_.exchange(published.release(), std::memory_order_acq_rel);
    delete untaken; // never reached the audio thread
}

bool EngineLink::send(EngineCommand command) {
    collectRetired();
    command.generation = generation_;
    return commands_.push(command);
}

void EngineLink::collectRetired() {
    Published* engine = nullptr;
    while (retired_.pop(engine)) delete engine;
}

bool EngineLink::quiesce(int timeoutMs) const {
    const std::uint64_t epoch = blockEpoch_.load(std::memory_order_seq_cst);
    if (epoch % 2 == 0) return true; // no block in progress: later ones see what came before
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (blockEpoch_.load(std::memory_order_seq_cst) == epoch) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

MixerEngine* EngineLink::beginBlock() noexcept {
    blockEpoch_.fetch_add(1, std::memory_order_seq_cst);
    // A replaced engine can only leave when the retired queue has room;
    // otherwise the new one waits for the next block.
    if (pending_.load(std::memory_order_relaxed) != nullptr && !(running_ && retired_.full())) {
        if (Published* next = pending_.exchange(nullptr, std::memory_order_acq_rel)) {
            if (running_) {
                next->engine->adoptRunningState(*running_->engine);
                retired_.push(running_); // room checked above; only this thread pushes
            }
            running_ = next;
        }
    }
    const std::uint64_t generation = running_ ? running_->generation : 0;
    while (const EngineCommand* command = commands_.front()) {
        if (command->generation > generation) break; // for an engine not yet adopted
        if (command->generation == generation && running_) running_->engine->apply(*command);
        commands_.popFront();
    }
    return running_ ? running_->engine.get() : nullptr;
}

void EngineLink::endBlock() noexcept { blockEpoch_.fetch_add(1, std::memory_order_seq_cst); }

} // namespace oxa
