#pragma once
// Helpers shared by the session tests: a private data root, a demo session and
// the Live session in it, WAV fixtures, and a device stand-in that calls
// processAudio in device-sized blocks.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "support/wait_until.h"
#include "audio/audio_buffer.h"
#include "audio/wav_file.h"
#include "session/live_session.h"
#include "session/session.h"

namespace oxa::test {

inline std::filesystem::path liveDir(const TempDir& root) { return root.path() / "sessions" / "Live"; }

// A new session named `name` in root/s with the demo backing bed and the
// default tracks (track 1 selected and armed).
inline std::unique_ptr<Session> demoSession(const TempDir& root, const std::string& name = "Test") {
    auto session = std::make_unique<Session>();
    std::string err;
    EXPECT_TRUE(session->createNew(root.path() / "s", name, err)) << err;
    return session;
}

// The Live session under `root`, started as the studio starts it.
inline std::unique_ptr<Session> liveSession(const TempDir& root) {
    auto session = std::make_unique<Session>();
    std::string err;
    EXPECT_TRUE(startLiveSession(*session, root.path(), err)) << err;
    return session;
}

// A file's bytes (empty when it cannot be read).
inline std::string contentOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every entry under `folder` with its bytes (folders, links and pipes by their
// kind): what "nothing changed on disk" compares.
inline std::map<std::string, std::string> folderSnapshot(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).generic_string();
        if (entry.is_symlink()) files[name] = "<link>";
        else if (entry.is_regular_file()) files[name] = contentOf(entry.path());
        else files[name] = entry.is_directory() ? "<folder>" : "<other>";
    }
    return files;
}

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
// calling thread, in blocks of `block`, faster than real time but never
// further ahead of the take writer than half its ring, so that no sample of
// a take is dropped however slowly the writer's thread gets to run.
inline void feedAudio(Session& session, int frames, float input = 0.25f, int block = 128) {
    std::vector<float> in(static_cast<std::size_t>(block), input), outL(static_cast<std::size_t>(block)),
        outR(static_cast<std::size_t>(block));
    const std::uint64_t roomNeeded = session.takeQueueCapacity() / 2;
    for (int done = 0; done < frames; done += block) {
        const int n = std::min(block, frames - done);
        ASSERT_TRUE(waitUntil([&] {
            const std::uint64_t queued = session.takeQueuedSamples();
            return queued == 0 || queued + static_cast<std::uint64_t>(2 * n) <= roomNeeded;
        }))
            << "the take writer stopped taking samples";
        session.processAudio(n, in.data(), in.data(), outL.data(), outR.data());
    }
}

// The assistants that write a render into the session's audio folder, each
// with the call that starts it (Pitch + NR on track 1, the first vocal track).
struct RenderingAssistant {
    const char* name;
    bool (*run)(Session&, std::string&);
};
inline const RenderingAssistant kRenderingAssistants[] = {
    {"Auto Tune", [](Session& s, std::string& e) { return s.autoTune(e); }},
    {"Pitch + NR", [](Session& s, std::string& e) { return s.applyOfflinePitchAndNr(1, e); }},
    {"Auto Sing", [](Session& s, std::string& e) { return s.autoSing(e); }},
};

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
        EXPECT_TRUE(waitUntil([&] { return blocks_.load() >= target; })) << "the device thread stopped";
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
