#pragma once
// The one road from the controller to the audio thread, without a lock.
//
//   controller                         audio thread
//   publish(engine)  -- pending slot -->  beginBlock(): adopts the newest
//                                         engine at a block boundary, hands
//   collectRetired() <-- retired queue --  the one it ran back
//   send(command)    -- command queue -->  beginBlock(): applies settings
//   quiesce(): returns once every block that began before the call has ended
//
// The pending slot is an atomic pointer: publish exchanges it, so an engine
// the audio thread never took comes back to the controller and is destroyed
// there. The audio thread owns the engine it runs; it never frees anything:
// replaced engines go back through the retired queue and the controller
// destroys them (and with them the last references to decoded audio).
//
// Threads: publish, send, collectRetired and quiesce on the controller's side
// (one thread at a time); beginBlock and endBlock on the audio thread only.
// Without an audio thread nothing is adopted: the newest engine waits in the
// pending slot, and a command queue that fills up makes the controller
// publish a fresh engine instead (send returns false).

#include <atomic>
#include <cstdint>
#include <memory>

#include "base/nonblocking.h"
#include "engine/engine_command.h"
#include "engine/mixer_engine.h"
#include "engine/spsc_queue.h"

namespace oxa {

class EngineLink {
public:
    EngineLink();
    // Destroys every engine; no audio thread may be inside a block.
    ~EngineLink();
    EngineLink(const EngineLink&) = delete;
    EngineLink& operator=(const EngineLink&) = delete;

    // ---- Controller ----
    // Hands over a prepared engine; the audio thread adopts it at its next
    // block, taking over the running state of the engine it replaces.
    void publish(std::unique_ptr<MixerEngine> engine);
    // Queues a setting for the engine the audio thread runs (or will run
    // next). False when the queue is full: publish a fresh engine instead.
    bool send(EngineCommand command);
    // Destroys the engines the audio thread has given back.
    void collectRetired();
    // Waits until every block that had begun when it was called has ended
    // (at most `timeoutMs`; a block never takes that long). False on time-out.
    bool quiesce(int timeoutMs = 1000) const;

    // ---- Audio thread ----
    // Adopts a pending engine, applies queued settings, marks the block as
    // begun. Returns the engine to run, or null before the first publish.
    MixerEngine* beginBlock() noexcept OXA_NONBLOCKING;
    void endBlock() noexcept OXA_NONBLOCKING;

private:
    // An engine with the generation it was published as, travelling together.
    struct Published {
        std::unique_ptr<MixerEngine> engine;
        std::uint64_t generation = 0;
    };

    std::atomic<Published*> pending_{nullptr};
    std::uint64_t generation_ = 0;        // controller: generation of the newest publish
    Published* running_ = nullptr;        // audio thread
    SpscQueue<EngineCommand> commands_{1024};
    SpscQueue<Published*> retired_{64};
    // Odd while the audio thread is inside a block.
    std::atomic<std::uint64_t> blockEpoch_{0};
};

} // namespace oxa
