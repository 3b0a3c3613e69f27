#include "audio/background_wav_writer.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <system_error>

namespace oxa {
namespace {

constexpr std::size_t kBatchSamples = 2048;
constexpr auto kIdleSleep = std::chrono::milliseconds(2);

} // namespace

BackgroundWavWriter::BackgroundWavWriter(std::size_t ringSamples)
    : ring(std::bit_ceil(std::max<std::size_t>(ringSamples, 2)), 0.0f), mask(ring.size() - 1) {}

BackgroundWavWriter::~BackgroundWavWriter() { stop(); }

std::uint64_t BackgroundWavWriter::droppedSamples() const {
    return droppedTotal.load(std::memory_order_acquire) - droppedAtStart;
}

void BackgroundWavWriter::finishTake() {
    const bool wasRunning = running.exchange(false, std::memory_order_acq_rel);
    if (!wasRunning && !thread.joinable()) return;
    if (thread.joinable()) thread.join(); // the worker writes out everything queued first
    if (!writer.close()) failedFlag.store(true, std::memory_order_release);
}

bool BackgroundWavWriter::start(const std::filesystem::path& path, int sampleRate,
                                int channelCount) {
    finishTake();
    if (channelCount <= 0) channelCount = 1;
    writer.close();
    failedFlag.store(false, std::memory_order_release);
    limitFlag.store(false, std::memory_order_release);
    if (!writer.open(path, sampleRate, channelCount, true)) return false;
    channels.store(channelCount, std::memory_order_relaxed);
    // A push that raced with the end of the previous take may have left samples behind;
    // they do not belong to this take. No worker runs, so this thread may move readIndex.
    readIndex.store(writeIndex.load(std::memory_order_acquire), std::memory_order_release);
    droppedAtStart = droppedTotal.load(std::memory_order_acquire);
    running.store(true, std::memory_order_release);
    try {
        thread = std::thread([this] { worker(); });
    } catch (const std::system_error&) {
        running.store(false, std::memory_order_release);
        writer.close();
        return false;
    }
    return true;
}

std::uint64_t BackgroundWavWriter::pushInterleaved(const float* samples, std::uint64_t count) {
    if (!running.load(std::memory_order_acquire)) return count;
    const std::uint64_t write = writeIndex.load(std::memory_order_relaxed);
    const std::uint64_t read = readIndex.load(std::memory_order_acquire);
    const std::uint64_t free = mask - (write - read);
    std::uint64_t n = count;
    if (n > free) {
        const auto frameSamples = static_cast<std::uint64_t>(channels.load(std::memory_order_relaxed));
        n = free - free % frameSamples;
    }
    for (std::uint64_t i = 0; i < n; ++i) ring[(write + i) & mask] = samples[i];
    writeIndex.store(write + n, std::memory_order_release);
    if (n < count) {
        droppedTotal.store(droppedTotal.load(std::memory_order_relaxed) + (count - n),
                           std::memory_order_release);
    }
    return count - n;
}

void BackgroundWavWriter::stop() { finishTake(); }

void BackgroundWavWriter::worker() {
    const auto frameSamples = static_cast<std::uint64_t>(channels.load(std::memory_order_relaxed));
    // Whole frames only, so a frame is never split between two batches.
    const std::size_t batch =
        std::max<std::size_t>(kBatchSamples - kBatchSamples % frameSamples, frameSamples);
    std::vector<float> scratch(batch);
    const auto framesPerRefresh = static_cast<std::uint64_t>(writer.sampleRate());
    std::uint64_t nextRefreshFrames = framesPerRefresh;

    for (;;) {
        // Read `running` before the queue: once it is seen clear, every sample the
        // producer will ever publish for this take is already visible.
        const bool keepGoing = running.load(std::memory_order_acquire);
        const std::uint64_t read = readIndex.load(std::memory_order_relaxed);
        const std::uint64_t queued = writeIndex.load(std::memory_order_acquire) - read;
        if (queued < frameSamples) {
            if (!keepGoing) break; // a trailing part-frame at the end of a take is dropped
            std::this_thread::sleep_for(kIdleSleep);
            continue;
        }
        const std::uint64_t n = std::min<std::uint64_t>(queued - queued % frameSamples, batch);
        for (std::uint64_t i = 0; i < n; ++i) scratch[i] = ring[(read + i) & mask];
        readIndex.store(read + n, std::memory_order_release);

        if (!writer.isOpen() || writer.failed() || writer.limitReached()) continue; // drain
        const bool ok = writer.writeInterleaved(scratch.data(), static_cast<int>(n / frameSamples));
        if (!ok) {
            if (writer.failed()) failedFlag.store(true, std::memory_order_release);
            if (writer.limitReached()) limitFlag.store(true, std::memory_order_release);
        }
        if (writer.framesWritten() >= nextRefreshFrames) {
            if (!writer.refreshHeader()) failedFlag.store(true, std::memory_order_release);
            // The next whole second of audio, so every second boundary gets its refresh.
            nextRefreshFrames = (writer.framesWritten() / framesPerRefresh + 1) * framesPerRefresh;
        }
    }
}

} // namespace oxa
