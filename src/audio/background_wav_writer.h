#pragma once
// Records a take without the audio thread touching the disk.
//
// Threads: the user-interface thread calls start/stop/the destructor; the audio
// thread calls pushInterleaved (wait-free, no allocation, no lock, no system call);
// the writer's own worker thread drains the single-producer single-consumer ring into
// a 32-bit float StreamingWavWriter. The writer belongs to the worker while it runs
// and to the caller of start/stop otherwise (handed over across thread start/join).
//
// Takes the session must be able to report instead of silently keeping them short:
// samples dropped because the ring was full, a failed write or close, and a take that
// reached the 4 GiB a WAV header can state. While recording, the worker rewrites the
// header sizes after every second of audio and flushes, so a crash leaves a valid file
// holding all but the last second.

#include "audio/streaming_wav_writer.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

namespace oxa {

class BackgroundWavWriter {
public:
    // The ring holds ringSamples - 1 samples; ringSamples is rounded up to a power of
    // two. 65536 is about 1.37 s of mono audio at 48 kHz.
    explicit BackgroundWavWriter(std::size_t ringSamples = 65536);
    ~BackgroundWavWriter(); // stops like stop(): the file is completed
    BackgroundWavWriter(const BackgroundWavWriter&) = delete;
    BackgroundWavWriter& operator=(const BackgroundWavWriter&) = delete;

    // Not on the audio thread. Completes a take still running, then creates `path` as a
    // float WAV and starts the worker. false (and idle) when the file cannot be created.
    // channels <= 0 counts as 1.
    bool start(const std::filesystem::path& path, int sampleRate, int channels);
    // Why the last start could not create the file (empty when it could, or when
    // it failed otherwise).
    std::error_code startError() const { return writer.openError(); }

    // Audio thread only. Queues up to `count` interleaved samples and returns how many
    // did not fit. When the ring is too full for all of them it takes whole frames only,
    // so the channels never shift. While no take runs nothing is queued (and nothing
    // counts as dropped).
    std::uint64_t pushInterleaved(const float* samples, std::uint64_t count);

    // Not on the audio thread. Writes out everything queued, completes the header and
    // closes the file. Harmless when idle.
    void stop();

    bool isRecording() const { return running.load(std::memory_order_acquire); }
    // Samples pushed and not yet taken by the worker, and what the ring can hold: a
    // snapshot, for a producer that paces itself (tests feeding faster than real time).
    std::uint64_t queuedSamples() const {
        return writeIndex.load(std::memory_order_acquire) - readIndex.load(std::memory_order_acquire);
    }
    std::uint64_t ringCapacity() const { return mask; }
    // Samples refused by pushInterleaved because the ring was full, since the last start.
    std::uint64_t droppedSamples() const;
    // A write, header refresh or the final close failed in the current or last take.
    bool writeFailed() const { return failedFlag.load(std::memory_order_acquire); }
    // The current or last take stopped growing at the WAV size limit.
    bool limitReached() const { return limitFlag.load(std::memory_order_acquire); }

    // Lowers the most sample bytes per take (tests); takes effect at the next start.
    void setMaxDataBytes(std::uint64_t bytes) { writer.setMaxDataBytes(bytes); }

private:
    void worker();
    void finishTake();

    std::vector<float> ring;
    std::uint64_t mask;
    // Each index is written by one thread only and published with release ordering
    // after the samples it covers; kept on separate cache lines.
    alignas(64) std::atomic<std::uint64_t> writeIndex{0}; // audio thread
    alignas(64) std::atomic<std::uint64_t> readIndex{0};  // worker (and start, when idle)
    alignas(64) std::atomic<std::uint64_t> droppedTotal{0}; // audio thread
    std::uint64_t droppedAtStart = 0;
    StreamingWavWriter writer;
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<int> channels{1};
    std::atomic<bool> failedFlag{false};
    std::atomic<bool> limitFlag{false};
};

} // namespace oxa
