// Input monitoring: off, the input is recorded but not heard.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/wav_file.h"
#include "base/file_io.h"
#include "project/project_file.h"
#include "session/session.h"
#include "session_test_support.h"
#include "support/wait_until.h"

namespace oxa {
namespace {

using test::TempDir;
using test::liveSession;

struct Recorded {
    std::vector<float> outL, outR; // what the studio played during the take
    AudioBuffer take;              // what the take file holds
};

// Records one second of `input` (or silence) on the armed vocal track with the
// backing muted, its monitoring switched off mid-way through start-up when
// `monitorOff`, and returns the output and the take.
Recorded recordASecond(bool monitorOff, bool silentInput) {
    TempDir root;
    auto session = liveSession(root);
    const auto armed = static_cast<std::size_t>(session->recordTargetIndex());
    EXPECT_TRUE(session->project().tracks.at(armed).monitor) << "monitoring is on by default";
    session->toggleMute(0); // the backing: only the voice is left to hear
    std::string err;
    EXPECT_TRUE(session->startRecording(err)) << err;
    // Switched on the running engine, as the window does during a take.
    if (monitorOff) session->toggleMonitor(armed);

    constexpr int kBlock = 128, kFrames = 48000;
    std::vector<float> in(kBlock), outL(kBlock), outR(kBlock);
    Recorded result;
    const std::uint64_t roomNeeded = session->takeQueueCapacity() / 2;
    for (int done = 0; done < kFrames; done += kBlock) {
        for (int i = 0; i < kBlock; ++i)
            in[static_cast<std::size_t>(i)] =
                silentInput ? 0.0f : 0.3f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * (done + i) / 48000.0));
        EXPECT_TRUE(test::waitUntil([&] {
            const std::uint64_t queued = session->takeQueuedSamples();
            return queued == 0 || queued + 2 * kBlock <= roomNeeded;
        }));
        session->processAudio(kBlock, in.data(), in.data(), outL.data(), outR.data());
        result.outL.insert(result.outL.end(), outL.begin(), outL.end());
        result.outR.insert(result.outR.end(), outR.begin(), outR.end());
    }
    EXPECT_TRUE(session->stopRecording(err)) << err;
    EXPECT_EQ(session->project().tracks[armed].monitor, !monitorOff) << "the setting is kept with the track";
    result.take = readWav(session->takeFile());
    return result;
}

double energy(const std::vector<float>& samples) {
    double sum = 0.0;
    for (float s : samples) sum += static_cast<double>(s) * s;
    return sum;
}

TEST(Monitoring, OffTheOutputCarriesNoInputAndTheTakeIsTheSame) {
    const Recorded on = recordASecond(false, false);
    const Recorded off = recordASecond(true, false);
    const Recorded silent = recordASecond(true, true);

    EXPECT_GT(energy(on.outL), 100.0) << "monitoring on: the voice is heard";
    // Off: what plays is exactly what plays with no input at all.
    EXPECT_EQ(off.outL, silent.outL);
    EXPECT_EQ(off.outR, silent.outR);

    ASSERT_EQ(on.take.frames, 48000);
    EXPECT_EQ(off.take.frames, on.take.frames);
    EXPECT_EQ(off.take.samples, on.take.samples) << "the take is the same either way";
    EXPECT_GT(energy(on.take.samples), 100.0);
}

TEST(Monitoring, TheSwitchIsStoredUndoneAndRedone) {
    TempDir root;
    auto session = liveSession(root);
    session->toggleMonitor(1);
    std::string err;
    ASSERT_TRUE(session->save(err)) << err;
    const auto file = test::liveDir(root) / "project.oxaproj";
    EXPECT_FALSE(loadProjectFile(file).tracks.at(1).monitor);
    EXPECT_TRUE(loadProjectFile(file).tracks.at(0).monitor);
    ASSERT_TRUE(session->undo(err)) << err;
    EXPECT_TRUE(session->project().tracks[1].monitor);
    ASSERT_TRUE(session->redo(err)) << err;
    EXPECT_FALSE(session->project().tracks[1].monitor);
}

TEST(Monitoring, AProjectFromBeforeTheSwitchMonitorsEveryTrack) {
    TempDir root;
    auto session = liveSession(root);
    std::string err;
    ASSERT_TRUE(session->save(err)) << err;
    const auto file = test::liveDir(root) / "project.oxaproj";
    std::string text = *readWholeFile(file);
    std::size_t at = 0;
    int removed = 0;
    while ((at = text.find("\"monitor\": true,", at)) != std::string::npos) {
        text.erase(at, std::string("\"monitor\": true,").size());
        ++removed;
    }
    ASSERT_GT(removed, 0) << text.substr(0, 400);
    ASSERT_TRUE(replaceFile(file, text));
    for (const Track& track : loadProjectFile(file).tracks) EXPECT_TRUE(track.monitor) << track.name;
}

} // namespace
} // namespace oxa
