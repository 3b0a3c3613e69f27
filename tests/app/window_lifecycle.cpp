// The real QWidget: its title and size, events reaching the commands, the
// painted frame, closing (the take is kept, an open dialog is cancelled) and
// the start-up failure.
#include "window_fixture.h"

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <iterator>
#include <string>
#include <vector>

#include <QFileDialog>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include "app/studio_startup.h"
#include "app/studio_window.h"

namespace oxa::test {
namespace {

namespace c = draw::colour;

TEST_F(StudioTest, WindowTitleSizeAndFrame) {
    StudioWindow window(app);
    window.show();
    EXPECT_EQ(window.windowTitle().toStdString(), "Corvanta \u2014 Recording & Mixing");
    EXPECT_EQ(window.width(), 1440);
    EXPECT_EQ(window.height(), 900);
    const QImage frame = window.grab().toImage();
    ASSERT_EQ(frame.width(), 1440);
    EXPECT_EQ(pixel(frame, 1300, 100), rgb(c::band));
    EXPECT_EQ(pixel(frame, 20, 94), rgb(c::accent));
}

TEST_F(StudioTest, WindowEventsReachTheCommands) {
    StudioWindow window(app);
    window.show();
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(100, 60));
    EXPECT_TRUE(app.session.status().playing);
    QTest::mouseClick(&window, Qt::RightButton, {}, QPoint(180, 60)); // only the left button acts
    EXPECT_TRUE(app.session.status().playing);
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_FALSE(app.session.status().playing);

    // A drag of track 1's Arrange fader to its right end: +12 dB.
    const int y = layout::laneTop(1) + 40;
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(120, y));
    QTest::mouseMove(&window, QPoint(300, y));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(300, y));
    EXPECT_NEAR(project().tracks[1].volumeDb, 12.0f, 1e-4);
    EXPECT_EQ(app.ui.dragMode, DragMode::None);

    QWheelEvent up(QPointF(500, 300), window.mapToGlobal(QPointF(500, 300)), QPoint(), QPoint(0, 120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&window, &up);
    EXPECT_NEAR(app.ui.pxPerSec, 88.0f, 1e-3);
}

TEST_F(StudioTest, ClosingWhileRecordingKeepsTheTake) {
    {
        StudioWindow window(app);
        window.show();
        press(20, 60);
        ASSERT_TRUE(app.session.status().recording);
        runDevice(0.5);
        window.close();
    }
    EXPECT_FALSE(app.session.status().recording);
    const Project p = project();
    ASSERT_EQ(p.tracks[1].clips.size(), 1u);
    EXPECT_NEAR(p.tracks[1].clips[0].lengthSec, 0.5, 0.01);
    // It is in the saved project too.
    Session reopened;
    std::string err;
    ASSERT_TRUE(reopened.open(root.path() / "sessions" / "Live" / "project.oxaproj", err)) << err;
    EXPECT_EQ(reopened.project().tracks[1].clips.size(), 1u);
}

// Closing while a long export runs cancels it: no file is left behind and
// the project is as it was.
TEST_F(StudioTest, ClosingCancelsARunningExport) {
    editProject([](Project& p) { p.tracks[0].clips[0].timelineStartSec = 240.0; }); // a long export
    const Project before = project();
    exportChoice = root.path() / "master.wav";
    {
        StudioWindow window(app);
        window.show();
        press(761, 60);
        ASSERT_TRUE(app.session.taskRunning());
        window.close();
    }
    EXPECT_FALSE(app.session.taskRunning());
    EXPECT_FALSE(std::filesystem::exists(*exportChoice));
    EXPECT_EQ(project(), before);
}

// The real file dialog, cancelled by closing the window while it is open.
TEST_F(StudioTest, ClosingCancelsAnOpenFileDialog) {
    app.dialogs.chooseImportFile = StudioDialogs::standard().chooseImportFile;
    const Project before = project();
    StudioWindow window(app);
    window.show();
    bool dialogSeen = false;
    QTimer::singleShot(200, &window, [&] {
        dialogSeen = !window.findChildren<QFileDialog*>().isEmpty();
        window.close();
    });
    press(300, 60); // returns once the dialog is gone
    EXPECT_TRUE(dialogSeen);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.findChildren<QFileDialog*>().isEmpty());
    EXPECT_EQ(project(), before);
}

TEST_F(StudioTest, StartupFailureShowsTheBoxAndExitsWithOne) {
    const std::filesystem::path blocker = root.path() / "not-a-folder";
    { std::ofstream(blocker) << "x"; }
    StudioApp other;
    std::vector<std::string> shown;
    other.dialogs.showStartupFailure = [&](const std::string& reason) { shown.push_back(reason); };
    EXPECT_EQ(runStudio(other, blocker / "root"), 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Could not create the Live session folder " +
                            (blocker / "root" / "sessions" / "Live").string() + ": not a folder.");
    EXPECT_EQ(std::string(kStudioCaption), "Corvanta");

    // A root that works opens the session the window then shows.
    StudioApp fine;
    fine.dialogs.showStartupFailure = [&](const std::string& reason) { shown.push_back(reason); };
    EXPECT_TRUE(openStudioSession(fine, root.path() / "second"));
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(root.path() / "second" / "sessions" / "Live" / "project.oxaproj"));

    // A second window on that session says so, exits with 1 and changes nothing.
    const auto projectText = [&] {
        std::ifstream in(root.path() / "second" / "sessions" / "Live" / "project.oxaproj", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = projectText();
    StudioApp secondWindow;
    secondWindow.dialogs.showStartupFailure = [&](const std::string& reason) { shown.push_back(reason); };
    EXPECT_EQ(runStudio(secondWindow, root.path() / "second"), 1);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], "This session is already open in another Corvanta window");
    EXPECT_EQ(projectText(), before);
}

// The window's start-up reads the project and the window shows it at once;
// the audio arrives behind it with progress, REC waits for it with a reason.
TEST(StudioStartup, TheWindowShowsTheProjectWhileItsAudioLoads) {
    TempRoot root;
    {
        StudioApp first; // creates the Live session with its demo bed
        ASSERT_TRUE(openStudioSession(first, root.path()));
    }
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    StudioApp app;
    app.session.setAssetLoadHook([&](const std::string&) {
        std::unique_lock lock(mutex);
        released.wait_for(lock, std::chrono::seconds(60), [&] { return open; }); // a safety net, not a pause
    });
    ASSERT_TRUE(openStudioSession(app, root.path()));
    const StudioScene loading = app.scene();
    EXPECT_EQ(loading.status.taskName, "Loading the audio");
    ASSERT_EQ(loading.project->tracks.size(), 3u);
    EXPECT_EQ(loading.project->tracks[0].clips.size(), 1u) << "the backing's clip is shown before its audio";
    EXPECT_TRUE(loading.published->peaks->empty());
    app.key(keys::r); // REC
    EXPECT_FALSE(app.session.status().recording);
    EXPECT_EQ(app.scene().statusLine, kStillLoadingText);

    {
        std::lock_guard lock(mutex);
        open = true;
    }
    released.notify_all();
    app.session.waitForLoading();
    const StudioScene loaded = app.scene();
    EXPECT_TRUE(loaded.status.taskName.empty());
    EXPECT_EQ(loaded.published->message, "Opened Live Session \u2014 audio loaded (1 file)");
    EXPECT_EQ(loaded.published->peaks->count("karaoke"), 1u);
    app.key(keys::r);
    EXPECT_TRUE(app.session.status().recording) << app.scene().statusLine;
}

} // namespace
} // namespace oxa::test
