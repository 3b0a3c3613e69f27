#pragma once
// Helpers shared by the session tests: a private data root, WAV fixtures, and
// a device stand-in that calls processAudio in device-sized blocks.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "audio/audio_buffer.h"
#include "audio/wav_file.h"
#include "session/session.h"

namespace oxa::test {


inline std::filesystem::path liveDir(const TempDir& root) { return root.path() / "sessions" / "Live"; }

inline AudioBuffer sineBuffer(int sampleRate, int channels, int frames, double hz, float amplitude = 0.5f) {
    AudioBuffer b;
    b.sampleRate = sampleRate;
    b.channels = channels;
    b.frames = frames;
    b.samples.resize(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
    for (int i = 0; i < frames; ++i) {
        const float v = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / sampleRate));
        for (int c = 0; c < channels; ++c) b.samples[static_cast<std::size_t>(i * channels + c)] = v;
    }
    return b;
}

// Zero crossings (sign changes) of channel 0 in frames [from, to).
inline int zeroCrossings(const AudioBuffer& b, int from, int to) {
    int count = 0;
    for (int i = std::max(from, 1); i < std::min(to, b.frames); ++i) {
        const float a = b.samples[static_cast<std::size_t>((i - 1) * b.channels)];
        const float c = b.samples[static_cast<std::size_t>(i * b.channels)];
        if ((a < 0.0f) != (c < 0.0f)) ++count;
    }
    return count;
}

// Feeds `frames` frames of a constant input through processAudio on the
// calling thread, in blocks of `block`, pausing now and then so that the
// take writer's ring never overflows.
inline void feedAudio(Session& session, int frames, float input = 0.25f, int block = 128) {
    std::vector<float> in(static_cast<std::size_t>(block), input), outL(static_cast<std::size_t>(block)),
        outR(static_cast<std::size_t>(block));
    int blocks = 0;
    for (int done = 0; done < frames; done += block) {
        const int n = std::min(block, frames - done);
        session.processAudio(n, in.data(), in.data(), outL.data(), outR.data());
        if (++blocks % 32 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// A stand-in for the audio device: a thread that calls processAudio with
// `block`-frame blocks until stopped, sleeping `pauseUs` between blocks.
class DeviceThread {
public:
    DeviceThread(Session& session, int block, int pauseUs = 200, float input = 0.1f)
        : session_(session), block_(block), pauseUs_(pauseUs), input_(input) {
        thread_ = std::thread([this] { run(); });
    }
    ~DeviceThread() { stop(); }
    void stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    long blocks() const { return blocks_.load(); }
    long silentBlocks() const { return silent_.load(); }
    bool sawNonFinite() const { return nonFinite_.load(); }
    // Waits until the thread has run at least `count` more blocks.
    void waitBlocks(long count) const {
        const long target = blocks_.load() + count;
        while (blocks_.load() < target) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }

private:
    void run() {
        std::vector<float> in(static_cast<std::size_t>(block_), input_), outL(static_cast<std::size_t>(block_)),
            outR(static_cast<std::size_t>(block_));
        while (running_) {
            session_.processAudio(block_, in.data(), in.data(), outL.data(), outR.data());
            bool silent = true;
            for (int i = 0; i < block_; ++i) {
                if (!std::isfinite(outL[i]) || !std::isfinite(outR[i])) nonFinite_ = true;
                if (outL[i] != 0.0f || outR[i] != 0.0f) silent = false;
            }
            if (silent) ++silent_;
            ++blocks_;
            if (pauseUs_ > 0) std::this_thread::sleep_for(std::chrono::microseconds(pauseUs_));
        }
    }
    Session& session_;
    int block_;
    int pauseUs_;
    float input_;
    std::atomic<bool> running_{true};
    std::atomic<long> blocks_{0}, silent_{0};
    std::atomic<bool> nonFinite_{false};
    std::thread thread_;
};

} // namespace oxa::test
