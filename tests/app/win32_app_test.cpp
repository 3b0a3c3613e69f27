// The Windows studio's own pieces under Wine: the data root, the keys, the
// WASAPI host's contract and the Win32 window's close, which keeps a take.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/audio_host.h"
#include "app/studio_app.h"
#include "app/win32_paths.h"
#include "app/win32_window.h"
#include "session/live_session.h"
#include "session/session.h"
#include "support/temp_dir.h"

namespace oxa {
namespace {

namespace fs = std::filesystem;

TEST(WindowsDataRoot, DriveEElseDocuments) {
    const fs::path documents = L"C:\\Users\\Sam\\Documents";
    EXPECT_EQ(chooseDataRoot(true, documents), fs::path(L"E:\\voice recordg"));
    EXPECT_EQ(chooseDataRoot(false, documents), documents / L"voice recordg");
    EXPECT_EQ(chooseDataRoot(false, {}), fs::path(L"voice recordg"));

    // This machine: Wine has C: and Z:, no E:.
    const fs::path root = windowsDataRoot();
    EXPECT_EQ(root.filename(), fs::path(L"voice recordg"));
    if ((::GetLogicalDrives() & (1u << ('E' - 'A'))) == 0) {
        EXPECT_TRUE(fs::is_directory(root.parent_path())) << "the Documents folder " << root.parent_path().string();
    }
}

TEST(Win32Window, VirtualKeysMapToTheControllersKeys) {
    const struct {
        WPARAM virtualKey;
        int key;
    } cases[] = {{VK_SPACE, keys::space}, {VK_HOME, keys::home}, {VK_DELETE, keys::del},
                 {'R', keys::r},         {'S', keys::s},         {'Q', 0},
                 {VK_F1, keys::f1},      {'Z', keys::z},         {'Y', keys::y},
                 {'B', keys::b},         {'I', keys::i},         {'C', keys::c},
                 {'K', keys::k},         {'L', keys::l},         {VK_F2, 0}};
    for (const auto& c : cases) EXPECT_EQ(studioKeyFromVirtualKey(c.virtualKey), c.key) << c.virtualKey;
}

// Either a device runs (the session then runs at its rate, and the device
// thread moves the playhead), or start-up fails with one of the two texts.
TEST(WasapiHost, StartsOnTheDefaultDevicesOrSaysWhy) {
    test::TempDir root;
    Session session;
    std::string err;
    ASSERT_TRUE(startLiveSession(session, root.path(), err)) << err;
    AudioHost host;
    if (!host.start(session, err)) {
        EXPECT_TRUE(err == "No audio device" || err == "Could not start audio device") << err;
        EXPECT_FALSE(host.running());
        std::printf("no device here: %s\n", err.c_str());
        return;
    }
    EXPECT_TRUE(host.running());
    EXPECT_GT(host.sampleRate(), 0);
    EXPECT_GE(host.blockSize(), 32);
    ASSERT_TRUE(session.startPlayback());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (session.status().positionSec < 0.2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(session.status().positionSec, 0.2) << "the device thread ran the session";
    host.stop();
    EXPECT_FALSE(host.running());
}

// WM_CLOSE while recording: the window goes and the take is in the project,
// as with the Qt window's close button.
TEST(Win32Window, CloseWhileRecordingKeepsTheTake) {
    test::TempDir root;
    StudioApp app;
    std::string err;
    ASSERT_TRUE(startLiveSession(app.session, root.path(), err)) << err;
    Win32Window window(app);
    if (!window.create(SW_HIDE)) {
        // Wine needs an X server for a window; `make test-windows` gives CTest one (tools/with-xvfb).
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display for Wine's window";
        FAIL() << "the window was not created";
    }
    EXPECT_EQ(app.window, window.handle());

    const std::size_t armed = 1;
    app.session.armTrack(armed);
    const std::size_t before = app.session.project().tracks[armed].clips.size();
    ASSERT_TRUE(app.session.startRecording(err)) << err;
    std::vector<float> in(128, 0.25f), out(128);
    for (int block = 0; block < 375; ++block) // 1 s at 48 kHz
        app.session.processAudio(128, in.data(), in.data(), out.data(), out.data());

    ::SendMessageW(window.handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(window.handle(), nullptr) << "the window is gone";
    EXPECT_EQ(app.window, nullptr);
    EXPECT_FALSE(app.session.status().recording);
    ASSERT_EQ(app.session.project().tracks[armed].clips.size(), before + 1) << app.session.statusText();
    EXPECT_NEAR(app.session.project().tracks[armed].clips.back().lengthSec, 1.0, 0.01);
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) { // the quit message the close posted
    }
}

} // namespace
} // namespace oxa
