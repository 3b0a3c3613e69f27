#pragma once
// A studio on a fresh Live session in a private temporary data root, with
// dialogs that never open a window, and helpers to read what it painted.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <QColor>
#include <QImage>

#include "support/temp_dir.h"
#include "app/draw.h"
#include "app/layout.h"
#include "app/qt_canvas.h"
#include "app/studio_app.h"
#include "app/studio_fonts.h"
#include "session/live_session.h"
#include "session/session.h"

namespace oxa::test {

inline constexpr int kW = 1440;
inline constexpr int kH = 900;
inline constexpr int kP = kH - layout::kPanelHeight; // 714

using TempRoot = TempDir;


// A studio on its own fresh Live session; tables of cases make one per case.
class Studio {
public:
    Studio() {
        std::string err;
        started = startLiveSession(app.session, root.path(), err);
        EXPECT_TRUE(started) << err;
        app.dialogs.chooseImportFile = [this](QWidget*, const std::filesystem::path& folder) {
            ++importAsked;
            importFolder = folder;
            return importChoice;
        };
        app.dialogs.chooseExportFile = [this](QWidget*, const std::filesystem::path& folder) {
            ++exportAsked;
            exportFolder = folder;
            return exportChoice;
        };
        app.dialogs.showStartupFailure = [this](const std::string&) { ++startupFailures; };
        app.dialogs.askTrackName = [this](QWidget*, const std::string& current) {
            nameShown = current;
            return nameChoice;
        };
        app.dialogs.confirm = [this](QWidget*, const std::string& question) {
            questions.push_back(question);
            return confirmChoice;
        };
        fonts = StudioFonts::make(96);
    }
    ~Studio() { app.session.shutdown(); }
    Studio(const Studio&) = delete;
    Studio& operator=(const Studio&) = delete;

    QImage render() { return renderStudio(app, fonts, kW, kH); }
    void press(int x, int y) { app.press(x, y, kW, kH); }
    void drag(int x, int y) { app.move(x, y); }

    // What the session holds now (copies).
    Project project() { return app.session.project(); }
    std::size_t selectedTrack() { return app.session.selectedTrack(); }
    std::string statusText() { return app.session.statusText(); }
    // Changes the project directly, as a test set-up (painting only reads it).
    template <class F>
    void editProject(F&& f) {
        app.session.editProject([&](Project& p, AssetTable&) { f(p); });
    }
    // Waits, with a deadline, for the background task a command started
    // (import, export, an assistant, the end of a take); true once none runs.
    // Its outcome is left for the window, which shows it at its next scene.
    bool waitForTask(std::chrono::seconds limit = std::chrono::seconds(120)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (app.session.taskRunning()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Plays the role of the audio device for `seconds`: 128-frame blocks of a
    // quiet sine into processAudio.
    void runDevice(double seconds) {
        const int block = 128;
        std::vector<float> in(block), outL(block), outR(block);
        const int blocks = static_cast<int>(seconds * 48000 / block);
        int n = 0;
        for (int b = 0; b < blocks; ++b) {
            for (float& s : in) s = 0.25f * static_cast<float>(std::sin(0.05 * n++));
            app.session.processAudio(block, in.data(), in.data(), outL.data(), outR.data());
        }
    }

    TempRoot root;
    StudioApp app;
    StudioFonts fonts;
    bool started = false;
    std::optional<std::filesystem::path> importChoice;
    std::optional<std::filesystem::path> exportChoice;
    int importAsked = 0;
    std::filesystem::path importFolder; // where the import chooser opened
    std::filesystem::path exportFolder; // where the export chooser opened
    int exportAsked = 0;
    int startupFailures = 0;
    std::optional<std::string> nameChoice; // what the rename box returns
    std::string nameShown;                 // the name it was opened with
    bool confirmChoice = false;            // Yes or No to a question
    std::vector<std::string> questions;    // every question asked
};

class StudioTest : public ::testing::Test, public Studio {
protected:
    void SetUp() override { ASSERT_TRUE(started); }
};

inline QRgb pixel(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xffffffu; }
inline QRgb rgb(QRgb c) { return c & 0xffffffu; }

// Pixels in the box that differ from `ground` (text is counted, not read).
inline int inkCount(const QImage& image, const layout::Box& box, QRgb ground) {
    int n = 0;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x)
            if (pixel(image, x, y) != rgb(ground)) ++n;
    return n;
}

// Pixels in the box of exactly this colour.
inline int colourCount(const QImage& image, const layout::Box& box, QRgb colour) {
    int n = 0;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x)
            if (pixel(image, x, y) == rgb(colour)) ++n;
    return n;
}

// Pixels of light text in the box: bright text has cores well above the dim
// and dimmed greys, and antialiasing leaves few pixels of its exact colour.
inline int brightInk(const QImage& image, const layout::Box& box) {
    int n = 0;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x)
            if (qRed(image.pixel(x, y)) > 170 && qGreen(image.pixel(x, y)) > 170) ++n;
    return n;
}

inline std::string colourText(QRgb c) {
    return "(" + std::to_string(qRed(c)) + ", " + std::to_string(qGreen(c)) + ", " +
           std::to_string(qBlue(c)) + ")";
}

} // namespace oxa::test
