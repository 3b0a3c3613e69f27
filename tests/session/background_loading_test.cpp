// The window's start-up: the project is there at once and its audio is
// decoded in the background; what needs the audio waits for it; closing
// stops the loading.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "project/project_file.h"
#include "session/live_session.h"
#include "session/session.h"
#include "session_test_support.h"

namespace oxa {
namespace {

using test::TempDir;

// Holds every decoding thread at its file until released; counts the files begun.
class DecodeGate {
public:
    void pass() {
        std::unique_lock lock(mutex_);
        ++entered_;
        changed_.notify_all();
        // A safety net against a test that never releases, not a pause.
        changed_.wait_for(lock, std::chrono::seconds(60), [this] { return open_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    int entered() {
        std::lock_guard lock(mutex_);
        return entered_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int entered_ = 0;
};

// The loudest sample of `blocks` device blocks from the playhead.
float loudestOutput(Session& session, int blocks) {
    std::vector<float> left(256), right(256);
    float loudest = 0.0f;
    for (int block = 0; block < blocks; ++block) {
        session.processAudio(256, nullptr, nullptr, left.data(), right.data());
        for (std::size_t i = 0; i < left.size(); ++i)
            loudest = std::max({loudest, std::fabs(left[i]), std::fabs(right[i])});
    }
    return loudest;
}

// The Live session with the demo bed, a take on Vocal 1 and `extraTakes`
// more assets, plus one file that is gone. Returns the saved project.
Project liveSessionWithTakes(const TempDir& root, int extraTakes) {
    const auto live = test::liveDir(root);
    {
        Session session;
        std::string err;
        EXPECT_TRUE(startLiveSession(session, root.path(), err)) << err;
    }
    Project project = loadProjectFile(live / "project.oxaproj");
    for (int n = 0; n <= extraTakes; ++n) {
        const std::string id = "take_" + std::to_string(n);
        writeWavFloat32(live / "audio" / (id + ".wav"), test::sineBuffer(48000, 1, 48000, 330.0 + n));
        project.assets.push_back({id, "audio/" + id + ".wav", "take"});
    }
    project.tracks[1].clips.push_back(Clip{"clip_take", "take_0", 1.0, 0.0, 1.0, 0.01, 0.03, 0.0f});
    project.assets.push_back({"take_gone", "audio/take_gone.wav", "take"});
    project.tracks[2].clips.push_back(Clip{"clip_gone", "take_gone", 0.0, 0.0, 1.0, 0.01, 0.03, 0.0f});
    saveProjectFile(live / "project.oxaproj", project);
    return project;
}

TEST(BackgroundLoading, TheProjectIsThereAtOnceAndItsAudioPlaysOnceLoaded) {
    TempDir root;
    const Project project = liveSessionWithTakes(root, 0);
    const auto projectFile = test::liveDir(root) / "project.oxaproj";
    const std::string projectBytes = test::contentOf(projectFile);

    DecodeGate gate;
    Session session;
    session.setAssetLoadHook([&gate](const std::string&) { gate.pass(); });
    std::string err;
    // Returns while no file has been decoded (the gate holds them all).
    ASSERT_TRUE(startLiveSession(session, root.path(), err, AudioLoading::Background)) << err;
    ASSERT_TRUE(session.loadingAudio());
    EXPECT_EQ(*session.scene()->project, project) << "tracks and clips are shown before the audio";
    EXPECT_TRUE(session.scene()->loadingAudio);
    EXPECT_TRUE(session.assetAudio().empty());
    EXPECT_TRUE(session.scene()->peaks->empty()) << "clips are drawn without a waveform while loading";
    EXPECT_EQ(session.statusText(), "Opened Live Session \u2014 loading the audio\u2026");
    EXPECT_EQ(session.status().taskName, "Loading the audio");

    // Plays, silently, while loading; what needs the audio says why not.
    session.setDeviceBlock(48000, 256);
    ASSERT_TRUE(session.startPlayback());
    EXPECT_EQ(loudestOutput(session, 40), 0.0f);
    session.stopPlayback();
    struct Refused {
        const char* what;
        bool (*run)(Session&, std::string&, const TempDir&);
    };
    const Refused refusals[] = {
        {"REC", [](Session& s, std::string& e, const TempDir&) { return s.startRecording(e); }},
        {"export", [](Session& s, std::string& e, const TempDir& r) { return s.beginExportMaster(r.path() / "mix.wav", e); }},
        {"Auto Mix", [](Session& s, std::string& e, const TempDir&) { return s.beginAutoMix(e); }},
        {"undo", [](Session& s, std::string& e, const TempDir&) { return s.undo(e); }},
    };
    for (const Refused& refused : refusals) {
        SCOPED_TRACE(refused.what);
        std::string why;
        EXPECT_FALSE(refused.run(session, why, root));
        EXPECT_EQ(why, kStillLoadingText);
    }
    EXPECT_FALSE(std::filesystem::exists(root.path() / "mix.wav"));

    gate.release();
    ASSERT_TRUE(test::waitUntil([&] { return !session.loadingAudio(); }));
    // (Play and Stop have replaced "Opened …" meanwhile.)
    EXPECT_EQ(session.statusText(),
              "Audio loaded (2 files) \u2014 audio missing, its clips stay silent: audio/take_gone.wav");
    EXPECT_FALSE(session.scene()->loadingAudio);
    EXPECT_EQ(session.assetAudio().size(), 2u);
    EXPECT_EQ(session.scene()->peaks->count("take_0"), 1u);
    EXPECT_EQ(session.missingAssets(), std::vector<std::string>{"audio/take_gone.wav"});
    EXPECT_FALSE(session.canUndo()) << "loading is no step of the project's history";
    EXPECT_EQ(test::contentOf(projectFile), projectBytes) << "loading writes nothing";

    // The audio plays now: the backing from 0, the take from 1 s.
    ASSERT_TRUE(session.startPlayback());
    EXPECT_GT(loudestOutput(session, 40), 0.01f);
    session.stopPlayback();
    std::string why;
    EXPECT_TRUE(session.beginExportMaster(root.path() / "mix.wav", why)) << why;
    EXPECT_TRUE(session.waitForTask(why)) << why;
    EXPECT_TRUE(std::filesystem::exists(root.path() / "mix.wav"));
}

TEST(BackgroundLoading, ClosingWhileTheAudioLoadsStopsBeforeTheNextFile) {
    TempDir root;
    const int extraTakes = 8;
    liveSessionWithTakes(root, extraTakes);
    const auto projectFile = test::liveDir(root) / "project.oxaproj";
    const std::string projectBytes = test::contentOf(projectFile);

    DecodeGate gate;
    auto session = std::make_unique<Session>();
    session->setAssetLoadHook([&gate](const std::string&) { gate.pass(); });
    std::string err;
    ASSERT_TRUE(startLiveSession(*session, root.path(), err, AudioLoading::Background)) << err;
    // Every decoding thread holds a file.
    const int workers = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    ASSERT_TRUE(test::waitUntil([&] { return gate.entered() == workers; }));

    std::thread closing([&] { session->shutdown(); });
    // The close has asked the loading to stop before the files are let go.
    ASSERT_TRUE(test::waitUntil([&] { return session->statusText().find("stopped") != std::string::npos; }));
    gate.release();
    closing.join();
    EXPECT_FALSE(session->loadingAudio());
    EXPECT_EQ(gate.entered(), workers) << "no file is begun after the close";
    EXPECT_EQ(session->statusText(), "Opened Live Session \u2014 loading the audio stopped");
    session.reset();
    EXPECT_EQ(test::contentOf(projectFile), projectBytes) << "closing during loading writes nothing";
}

TEST(BackgroundLoading, WaitingOpenStillLoadsEverythingBeforeItReturns) {
    TempDir root;
    liveSessionWithTakes(root, 0);
    DecodeGate gate;
    gate.release();
    Session session;
    session.setAssetLoadHook([&gate](const std::string&) { gate.pass(); });
    std::string err;
    ASSERT_TRUE(startLiveSession(session, root.path(), err)) << err;
    EXPECT_FALSE(session.loadingAudio());
    EXPECT_EQ(session.assetAudio().size(), 2u);
    EXPECT_EQ(gate.entered(), 0) << "the hook is the background loading's";
}

} // namespace
} // namespace oxa
