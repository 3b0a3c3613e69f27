// Presses, keys and the wheel: which session change each one makes, the
// boundaries of the hit areas, and the window's handling of failures.
#include "window_fixture.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "app/button_tables.h"
#include "app/slider_tables.h"
#include "audio/wav_file.h"
#include "dsp/effect_params.h"

namespace oxa::test {
namespace {

// A 2-second stereo sine, as a file to import.
std::filesystem::path writeSine(const std::filesystem::path& path, double seconds) {
    AudioBuffer b;
    b.sampleRate = 48000;
    b.channels = 2;
    b.frames = static_cast<int>(seconds * 48000);
    b.samples.resize(static_cast<std::size_t>(b.frames) * 2);
    for (int i = 0; i < b.frames; ++i) {
        const float v = 0.3f * static_cast<float>(std::sin(2.0 * M_PI * 220.0 * i / 48000.0));
        b.samples[2 * i] = v;
        b.samples[2 * i + 1] = v;
    }
    writeWavFloat32(path, b);
    return path;
}

struct PressCase {
    const char* name;
    View view;
    int x;
    int y;
    std::function<void(Studio&)> prepare;
    std::function<void(Studio&)> check;
};

const int kLane0 = layout::laneTop(0);
const int kLane1 = layout::laneTop(1);
const int kLane2 = layout::laneTop(2);

// The button tables: every transport button lies on the transport row left
// of the IN/OUT meters, and no two buttons of the header overlap (a row added
// to a table in the wrong place fails here before anyone clicks it).
TEST(StudioButtons, HeaderButtonsLieApartOnTheirRows) {
    std::vector<std::pair<std::string, layout::Box>> boxes;
    for (const TransportButton& b : kTransportButtons) {
        EXPECT_EQ(b.box.top, layout::kTransportRowTop) << b.label;
        EXPECT_EQ(b.box.height(), layout::kTransportRowHeight) << b.label;
        EXPECT_GT(b.box.width(), 0) << b.label;
        EXPECT_LE(b.box.right, layout::inMeterTrack().left) << b.label;
        boxes.emplace_back(b.label, b.box);
    }
    for (const TabButton& b : kTabButtons) boxes.emplace_back(b.label, b.box);
    for (const AssistantButton& b : kAssistantButtons) boxes.emplace_back(b.label, b.box);
    const auto overlap = [](const layout::Box& a, const layout::Box& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(overlap(boxes[i].second, boxes[j].second)) << boxes[i].first << " / " << boxes[j].first;
    for (const layout::Box& text : {layout::timeBox(), layout::meterLineBox(), layout::titleBox(), layout::subtitleBox()})
        for (const auto& [label, box] : boxes) EXPECT_FALSE(overlap(text, box)) << label;
}

// One press per button of the window and the change it makes.
TEST(StudioCommands, EveryButtonMakesItsChange) {
    const auto noop = [](Studio&) {};
    const std::vector<PressCase> cases = {
        // Transport row.
        {"REC starts", View::Arrange, 20, 60, noop,
         [](Studio& t) { EXPECT_TRUE(t.app.session.status().recording); }},
        {"REC stops", View::Arrange, 87, 85,
         [](Studio& t) {
             std::string err;
             Studio& s = t;
             ASSERT_TRUE(s.app.session.startRecording(err));
             s.runDevice(0.5);
         },
         [](Studio& t) {
             Studio& s = t;
             EXPECT_FALSE(s.app.session.status().recording);
             EXPECT_EQ(s.project().tracks[1].clips.size(), 1u); // the take is kept
         }},
        {"PLAY", View::Arrange, 96, 58, noop,
         [](Studio& t) { EXPECT_TRUE(t.app.session.status().playing); }},
        {"STOP", View::Arrange, 243, 70, [](Studio& t) { t.app.session.startPlayback(); },
         [](Studio& t) { EXPECT_FALSE(t.app.session.status().playing); }},
        {"Import karaoke", View::Arrange, 260, 60,
         [](Studio& t) {
             Studio& s = t;
             s.importChoice = writeSine(s.root.path() / "song.wav", 2.0);
         },
         [](Studio& t) {
             Studio& s = t;
             const Project p = s.project();
             ASSERT_EQ(p.tracks[0].clips.size(), 1u);
             EXPECT_NEAR(p.tracks[0].clips[0].lengthSec, 2.0, 1e-6);
             EXPECT_EQ(s.statusText(), "Imported karaoke: song.wav");
         }},
        {"Add vocal", View::Arrange, 507, 60, noop,
         [](Studio& t) { EXPECT_EQ(t.project().tracks.size(), 4u); }},
        {"Split", View::Arrange, 516, 60,
         [](Studio& t) {
             Studio& s = t;
             s.app.session.selectClip(0, s.project().tracks[0].clips[0].id);
             s.app.session.seekSeconds(4.0);
         },
         [](Studio& t) { EXPECT_EQ(t.project().tracks[0].clips.size(), 2u); }},
        {"Save", View::Arrange, 600, 70,
         [](Studio& t) { t.app.session.addVocalTrack(); },
         [](Studio& t) {
             Studio& s = t;
             EXPECT_EQ(s.statusText(), "Project saved");
             const std::filesystem::path file = s.root.path() / "sessions" / "Live" / "project.oxaproj";
             Session reopened;
             std::string err;
             ASSERT_TRUE(reopened.open(file, err)) << err;
             EXPECT_EQ(reopened.project().tracks.size(), 4u);
         }},
        {"Export", View::Arrange, 761, 60,
         [](Studio& t) {
             Studio& s = t;
             s.exportChoice = s.root.path() / "out" / "master.wav";
         },
         [](Studio& t) {
             Studio& s = t;
             const AudioBuffer mix = readWav(s.root.path() / "out" / "master.wav");
             EXPECT_GE(static_cast<double>(mix.frames) / mix.sampleRate, 16.0 - 1e-9); // the whole bed
         }},
        // Tabs.
        {"ARRANGE", View::Master, 18, 92, noop,
         [](Studio& t) { EXPECT_EQ(t.app.ui.view, View::Arrange); }},
        {"MIX DESK", View::Arrange, 211, 117, noop,
         [](Studio& t) { EXPECT_EQ(t.app.ui.view, View::MixDesk); }},
        {"MASTER", View::Arrange, 218, 100, noop,
         [](Studio& t) { EXPECT_EQ(t.app.ui.view, View::Master); }},
        // Master view: no sound card in the tests, so nothing to measure.
        {"Calibrate", View::Master, 100, 433, noop,
         [](Studio& t) {
             EXPECT_EQ(t.app.scene().statusLine, "Calibration needs a running sound card with an input");
             EXPECT_EQ(t.app.session.roundTripLatencyFrames(), 0);
         }},
        // Assistants: each one's own status text.
        {"AUTO TUNE", View::Arrange, 340, 92, noop,
         [](Studio& t) { EXPECT_EQ(t.statusText().rfind("Key ", 0), 0u); }},
        {"AUTO MIX", View::Arrange, 557, 100, noop,
         [](Studio& t) { EXPECT_EQ(t.statusText().rfind("Auto Mix", 0), 0u); }},
        {"AUTO TEMPO", View::Arrange, 564, 100, noop,
         [](Studio& t) { EXPECT_EQ(t.statusText().rfind("Auto Tempo", 0), 0u); }},
        {"AUTO SING", View::Arrange, 700, 100, noop,
         [](Studio& t) { EXPECT_EQ(t.statusText().rfind("Auto Sing", 0), 0u); }},
        {"AUTO MASTER", View::Arrange, 893, 117, noop,
         [](Studio& t) { EXPECT_EQ(t.statusText().rfind("Auto Master", 0), 0u); }},
        // "Pitch + NR" on the selected track (no clips: nothing to process, but saved).
        {"Pitch + NR", View::Arrange, 1088, kH - 48, noop,
         [](Studio& t) {
             EXPECT_EQ(t.statusText(), "Offline pitch/NR applied (dry takes kept on disk).");
         }},
        // Arrange M/S/R.
        {"Arrange M", View::Arrange, 10, kLane2 + 34, noop,
         [](Studio& t) { EXPECT_TRUE(t.project().tracks[2].mute); }},
        {"Arrange S", View::Arrange, 40, kLane0 + 55, noop,
         [](Studio& t) { EXPECT_TRUE(t.project().tracks[0].solo); }},
        {"Arrange R", View::Arrange, 74, kLane2 + 40, noop,
         [](Studio& t) {
             const Project p = t.project();
             EXPECT_TRUE(p.tracks[2].recordArmed);
             EXPECT_FALSE(p.tracks[1].recordArmed);
         }},
        {"Arrange header selects", View::Arrange, 150, kLane2 + 77, noop,
         [](Studio& t) { EXPECT_EQ(t.selectedTrack(), 2u); }},
        // Mix desk M/S/R (strip 2 starts at s = 24 + 216).
        {"Mix M", View::MixDesk, 240, 166, noop,
         [](Studio& t) { EXPECT_TRUE(t.project().tracks[2].mute); }},
        {"Mix S", View::MixDesk, 24 + 30, 185, noop,
         [](Studio& t) { EXPECT_TRUE(t.project().tracks[0].solo); }},
        {"Mix R", View::MixDesk, 244 + 50, 170, noop,
         [](Studio& t) { EXPECT_TRUE(t.project().tracks[2].recordArmed); }},
        {"Arrange I", View::Arrange, 90, kLane1 + 40, noop,
         [](Studio& t) { EXPECT_FALSE(t.project().tracks[1].monitor); }},
        {"Mix I", View::MixDesk, 136 + 70, 170, noop,
         [](Studio& t) { EXPECT_FALSE(t.project().tracks[1].monitor); }},
        {"Mix strip selects", View::MixDesk, 24 - 8, 140, noop,
         [](Studio& t) { EXPECT_EQ(t.selectedTrack(), 0u); }},
        // Ruler seek: 2.5 s at 80 px/s.
        {"Ruler", View::Arrange, 176 + 200, 128, noop,
         [](Studio& t) { EXPECT_NEAR(t.app.session.status().positionSec, 2.5, 1e-3); }},
    };

    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.name);
        Studio studio;
        ASSERT_TRUE(studio.started);
        studio.app.ui.view = c.view;
        c.prepare(studio);
        studio.press(c.x, c.y);
        // Import, export, the assistants, Pitch + NR and the end of a take
        // run as a background task; the check looks at what it left.
        ASSERT_TRUE(studio.waitForTask()) << "the background task did not end";
        c.check(studio);
        studio.app.session.stopPlayback();
    }
}

// Each preset button installs its preset on the selected track.
TEST_F(StudioTest, PresetButtonsInstallTheirPresets) {
    for (int k = 0; k < layout::kPresetCount; ++k) {
        SCOPED_TRACE(kPresetNames[k]);
        app.session.applyPreset(1, "robot" == std::string(kPresetNames[k]) ? "dry" : "robot");
        const layout::Box hit = layout::presetHit(k, kH);
        press(hit.right - 1, hit.bottom - 1);
        EXPECT_EQ(project().tracks[1].fx, dsp::presetByName(kPresetNames[k]));
        EXPECT_EQ(statusText(), std::string("Preset ") + kPresetNames[k]);
    }
    // The last two rows of a preset button do not react.
    app.session.applyPreset(1, "robot");
    press(880, kP + 48 + 24);
    EXPECT_EQ(project().tracks[1].fx, dsp::presetByName("robot"));
}

// Half-open ranges and the order of the tests.
TEST_F(StudioTest, HitBoundaries) {
    // x = 88 in the transport row hits nothing.
    press(88, 60);
    EXPECT_FALSE(app.session.status().recording);
    press(95, 60);
    EXPECT_FALSE(app.session.status().playing);
    press(20, 86);
    EXPECT_FALSE(app.session.status().recording);
    press(100, 57);
    EXPECT_FALSE(app.session.status().playing);
    // Between the tabs, and right of the assistants.
    press(112, 100);
    EXPECT_EQ(app.ui.view, View::Arrange);
    press(894, 100);
    EXPECT_EQ(statusText(), "Demo karaoke loaded. Import your own WAV or press Rec to stack vocals.");
    // The ruler reacts only in the Arrange view.
    app.ui.view = View::Master;
    press(176 + 400, 140);
    EXPECT_EQ(app.session.status().positionSec, 0.0);
}

// 7 px inside a clip's left edge trims its start, 8 px moves it; 7 px inside
// its end trims the end.
TEST_F(StudioTest, ClipGrabZones) {
    app.ui.pxPerSec = 24.0f; // the 16 s bed ends at x 176 + 384
    const int y = kLane0 + 30;
    struct Case {
        int x;
        DragMode mode;
    };
    for (const Case& c : {Case{176, DragMode::TrimClipStart}, Case{183, DragMode::TrimClipStart},
                          Case{184, DragMode::MoveClip}, Case{552, DragMode::MoveClip},
                          Case{553, DragMode::TrimClipEnd}, Case{559, DragMode::TrimClipEnd}}) {
        SCOPED_TRACE(c.x);
        press(c.x, y);
        EXPECT_EQ(app.ui.dragMode, c.mode);
        app.release();
        EXPECT_EQ(app.ui.dragMode, DragMode::None);
    }
    press(560, y); // past the clip: the lane does nothing
    EXPECT_EQ(app.ui.dragMode, DragMode::None);
    press(300, kLane0 + 7); // above the clip face
    EXPECT_EQ(app.ui.dragMode, DragMode::None);
    press(300, kLane0 + 8);
    EXPECT_EQ(app.ui.dragMode, DragMode::MoveClip);
    EXPECT_EQ(selectedTrack(), 0u);
    EXPECT_EQ(app.session.selectedClipId(), project().tracks[0].clips[0].id);
}

TEST_F(StudioTest, Keys) {
    app.key(Qt::Key_Space);
    EXPECT_TRUE(app.session.status().playing);
    app.session.seekSeconds(3.0);
    app.key(Qt::Key_Home);
    EXPECT_EQ(app.session.status().positionSec, 0.0);
    app.key(Qt::Key_Space);
    EXPECT_FALSE(app.session.status().playing);

    app.session.selectClip(0, project().tracks[0].clips[0].id);
    app.session.seekSeconds(4.0);
    app.key(Qt::Key_S);
    EXPECT_EQ(project().tracks[0].clips.size(), 2u);
    app.key(Qt::Key_Delete);
    EXPECT_EQ(project().tracks[0].clips.size(), 1u);

    app.key(Qt::Key_R);
    EXPECT_TRUE(app.session.status().recording);
    runDevice(0.3);
    app.key(Qt::Key_R);
    EXPECT_FALSE(app.session.status().recording);

    ASSERT_TRUE(waitForTask()); // the take is read back and saved in the background
    EXPECT_EQ(project().tracks[1].clips.size(), 1u);

    // I: the selected track's input monitoring off, and on again (once the
    // take has landed: it selects its own track).
    const std::size_t selected = selectedTrack();
    ASSERT_TRUE(project().tracks.at(selected).monitor);
    app.key(Qt::Key_I);
    EXPECT_FALSE(project().tracks[selected].monitor);
    app.key(Qt::Key_I);
    EXPECT_TRUE(project().tracks[selected].monitor);

    app.key(Qt::Key_X); // nothing
    EXPECT_FALSE(app.session.status().recording);
}

// The plain wheel over three lanes (they all fit) zooms at the pointer, from
// 2 hours to 1 second across the lanes' 1252 pixels.
// R during playback records from the playhead; R again keeps the take and the
// song plays on from where it was.
TEST_F(StudioTest, StoppingATakeDuringPlaybackKeepsPlayingFromWhereItWas) {
    app.key(Qt::Key_Space);
    runDevice(1.0);
    app.key(Qt::Key_R);
    ASSERT_TRUE(app.session.status().recording);
    runDevice(0.5);
    app.key(Qt::Key_R);
    ASSERT_TRUE(waitForTask()) << "the take was not saved";
    EXPECT_FALSE(app.session.status().recording);
    EXPECT_EQ(project().tracks[1].clips.size(), 1u) << statusText();
    EXPECT_TRUE(app.session.status().playing);
    const std::int64_t afterTake = app.session.playheadFrames();
    EXPECT_GE(afterTake, 72000 - 128) << "playback went back";
    runDevice(0.5);
    EXPECT_GE(app.session.playheadFrames(), afterTake + 24000 - 128) << "playback did not go on";
}

TEST_F(StudioTest, WheelZoomsWithinLimits) {
    const auto wheel = [this](int delta) { app.wheel(500, 300, 0, delta, 0, kW, kH); };
    for (int i = 0; i < 5; ++i) wheel(120);
    EXPECT_NEAR(app.ui.pxPerSec, 128.84f, 0.01f);
    for (int i = 0; i < 200; ++i) wheel(120);
    EXPECT_FLOAT_EQ(app.ui.pxPerSec, 1252.0f); // 1 s across the lanes
    for (int i = 0; i < 400; ++i) wheel(-120);
    EXPECT_FLOAT_EQ(app.ui.pxPerSec, 1252.0f / 7200.0f); // 2 hours
    wheel(0);
    EXPECT_FLOAT_EQ(app.ui.pxPerSec, 1252.0f / 7200.0f);
}

TEST_F(StudioTest, CancelledDialogsDoNothing) {
    const Project before = project();
    press(300, 60);
    press(700, 60);
    EXPECT_EQ(importAsked, 1);
    EXPECT_EQ(exportAsked, 1);
    EXPECT_EQ(project(), before);
}

// A failing operation's text reaches the status line and stays until an
// operation that sets a message succeeds.
TEST_F(StudioTest, FailureTextIsShown) {
    // Export into a path below a regular file cannot work.
    const std::filesystem::path blocker = root.path() / "file";
    { std::ofstream(blocker) << "x"; }
    exportChoice = blocker / "master.wav";
    press(700, 60);
    ASSERT_TRUE(waitForTask());
    const std::string shown = app.scene().statusLine;
    EXPECT_NE(shown, statusText());
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(shown.rfind("Export: ", 0), 0u) << shown; // says which operation failed

    // A volume drag sets no message: the failure stays.
    press(130, kLane1 + 40);
    drag(140, kLane1 + 40);
    app.release();
    EXPECT_EQ(app.scene().statusLine, shown);

    press(100, 60); // PLAY: "Playing"
    EXPECT_EQ(app.scene().statusLine, "Playing");
    EXPECT_GT(inkCount(render(), layout::panelMessageBox(kW, kH), draw::colour::band), 10);

    // "No track" from Pitch + NR on an out-of-range selection.
    app.session.selectClip(7, "none");
    press(1100, kH - 30);
    EXPECT_EQ(app.scene().statusLine, "No track");
}

// An exception out of an operation is caught and shown; the window goes on.
TEST_F(StudioTest, ExceptionsAreCaughtAndShown) {
    app.perform("Auto Mix", true, [](std::string&) -> bool { throw std::runtime_error("disk on fire"); });
    const std::string shown = app.scene().statusLine;
    EXPECT_NE(shown.find("Auto Mix"), std::string::npos);
    EXPECT_NE(shown.find("disk on fire"), std::string::npos);
    app.perform(nullptr, false, [](std::string&) -> bool { throw 42; });
    EXPECT_NE(app.scene().statusLine.find("unexpected error"), std::string::npos);
    press(100, 60);
    EXPECT_TRUE(app.session.status().playing);
    EXPECT_EQ(app.scene().statusLine, "Playing");
}

// A long operation runs as a background task: the press returns at once,
// the panel shows the task's name, its progress bar filling and a Cancel
// button, other long operations are refused meanwhile, and Cancel (the
// button or Esc) stops it leaving nothing behind.
TEST(StudioTask, ProgressBarAndCancel) {
    struct Case {
        const char* name;
        std::function<void(Studio&)> cancel;
    };
    const Case cases[] = {
        {"Cancel button",
         [](Studio& s) {
             const layout::Box button = layout::taskCancelButton(kW, kH);
             s.press(button.left + 5, button.top + 5);
         }},
        {"Esc", [](Studio& s) { s.app.key(Qt::Key_Escape); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Studio s;
        ASSERT_TRUE(s.started);
        // The bed four minutes out makes the export long enough to watch.
        s.editProject([](Project& p) { p.tracks[0].clips[0].timelineStartSec = 240.0; });
        const Project before = s.project();
        const std::filesystem::path target = s.root.path() / "out" / "master.wav";
        s.exportChoice = target;
        const layout::Box bar = layout::taskProgressBar(kW, kH);
        const layout::Box button = layout::taskCancelButton(kW, kH);
        const layout::Box name{bar.left - 200, bar.top - 4, bar.left - 8, bar.bottom + 4};
        const QImage idle = s.render();
        EXPECT_EQ(inkCount(idle, bar, draw::colour::band), 0);
        EXPECT_EQ(inkCount(idle, button, draw::colour::band), 0);
        EXPECT_EQ(inkCount(idle, name, draw::colour::band), 0);

        s.press(761, 60); // Export
        ASSERT_TRUE(s.app.session.taskRunning()) << "the export should still run when the press returns";
        const QImage busy = s.render();
        EXPECT_EQ(colourCount(busy, bar, draw::colour::meterTrack) + colourCount(busy, bar, draw::colour::accent),
                  bar.width() * bar.height());
        EXPECT_EQ(pixel(busy, bar.right - 1, bar.top), rgb(draw::colour::meterTrack)) << "not done yet";
        EXPECT_EQ(pixel(busy, button.left, button.top), rgb(draw::colour::buttonBorder));
        EXPECT_EQ(pixel(busy, button.left + 2, button.top + 2), rgb(draw::colour::buttonFace));
        EXPECT_GT(inkCount(busy, button, draw::colour::buttonFace), 20); // "Cancel"
        EXPECT_GT(inkCount(busy, name, draw::colour::band), 20);         // "Export…"
        EXPECT_EQ(s.app.session.status().taskName, "Export");

        // The bar fills as the export goes.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (s.app.session.status().taskProgress < 0.05f && s.app.session.taskRunning() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(s.app.session.taskRunning()) << "the export ended before it could be cancelled";
        EXPECT_GT(colourCount(s.render(), bar, draw::colour::accent), 0);

        // Another long operation meanwhile is refused, and says why.
        s.press(557, 100); // AUTO MIX
        EXPECT_EQ(s.app.scene().statusLine, "Export is still running: wait for it or cancel it (Esc)");

        c.cancel(s);
        ASSERT_TRUE(s.waitForTask());
        EXPECT_EQ(s.app.scene().statusLine, "Export cancelled: nothing was changed");
        EXPECT_FALSE(std::filesystem::exists(target));
        EXPECT_EQ(s.project(), before);
        const QImage after = s.render();
        EXPECT_EQ(inkCount(after, bar, draw::colour::band), 0);
        EXPECT_EQ(inkCount(after, button, draw::colour::band), 0);
    }
}

// While Auto Master works through a 3-minute song in the background, the
// window answers a click at once (the tab changes while the task still runs)
// and the backing keeps playing: no block of a device at real-time pace
// comes out silent.
TEST(StudioTask, TheWindowAnswersAndTheBackingPlaysWhileAutoMasterRuns) {
    Studio s;
    ASSERT_TRUE(s.started);
    s.editProject([](Project& p) {
        const Clip bed = p.tracks[0].clips.at(0);
        for (int k = 1; k * bed.lengthSec < 180.0; ++k) {
            Clip copy = bed;
            copy.id = makeId("clip");
            copy.timelineStartSec = k * bed.lengthSec;
            p.tracks[0].clips.push_back(copy);
        }
    });
    ASSERT_TRUE(s.app.session.startPlayback());
    std::atomic<bool> running{true}, counting{false};
    std::atomic<long> blocks{0}, silent{0};
    std::thread device([&] {
        std::vector<float> in(128, 0.0f), outL(128), outR(128);
        auto next = std::chrono::steady_clock::now();
        while (running) {
            s.app.session.processAudio(128, in.data(), nullptr, outL.data(), outR.data());
            if (counting) {
                ++blocks;
                bool quiet = true;
                for (int i = 0; i < 128; ++i) quiet = quiet && outL[static_cast<std::size_t>(i)] == 0.0f;
                if (quiet) ++silent;
            }
            next += std::chrono::microseconds(2667);
            std::this_thread::sleep_until(next);
        }
    });
    const layout::Box autoMaster = layout::assistantButton(4);
    const layout::Box mixTab = layout::tabButton(1);
    counting = true;
    s.press(autoMaster.left + 5, autoMaster.top + 5);
    ASSERT_TRUE(s.app.session.taskRunning());
    s.press(mixTab.left + 5, mixTab.top + 5);
    const bool stillRunning = s.app.session.taskRunning();
    EXPECT_EQ(s.app.ui.view, View::MixDesk);
    EXPECT_EQ(s.app.scene().status.taskName, stillRunning ? "Auto Master" : "");
    EXPECT_TRUE(stillRunning) << "Auto Master on three minutes ended before the click was answered";
    EXPECT_TRUE(s.waitForTask());
    counting = false;
    running = false;
    device.join();
    EXPECT_GT(blocks.load(), 0);
    EXPECT_EQ(silent.load(), 0) << "of " << blocks.load() << " blocks";
    EXPECT_EQ(s.statusText().rfind("Auto Master", 0), 0u) << s.statusText();
}

} // namespace
} // namespace oxa::test
