// Writes the README's screenshot: the studio's own offscreen rendering of a
// fresh Live session stretched to a 3-minute song (the demo bed repeated,
// one recorded take placed in each chorus), scrolled to its second minute
// and zoomed to show 45 seconds, with a loop set and the click on, at
// 1440 × 900.
//   window_screenshot <file.png>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>

#include "app/qt_canvas.h"
#include "app/studio_app.h"
#include "app/studio_fonts.h"
#include "session/live_session.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: window_screenshot <file.png>\n";
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication qt(argc, argv);

    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("oxa_screenshot_" + std::to_string(std::random_device{}()));
    int code = 0;
    {
        oxa::StudioApp app;
        std::string err;
        if (!oxa::startLiveSession(app.session, root, err)) {
            std::cerr << "window_screenshot: " << err << "\n";
            return 1;
        }
        // A 3-second take from 2 s on "Vocal 1": a swelling tone stands in for a voice.
        app.session.seekSeconds(2.0);
        if (!app.session.startRecording(err)) {
            std::cerr << "window_screenshot: " << err << "\n";
            return 1;
        }
        const int block = 128;
        std::vector<float> in(block), outL(block), outR(block);
        for (int n = 0, b = 0; b < 3 * 48000 / block; ++b) {
            for (float& s : in) {
                const double t = n++ / 48000.0;
                s = static_cast<float>(0.6 * std::sin(M_PI * t / 1.5) * std::sin(2 * M_PI * 2.3 * t) *
                                       std::sin(2 * M_PI * 220.0 * t));
            }
            app.session.processAudio(block, in.data(), in.data(), outL.data(), outR.data());
        }
        app.session.stopRecording(err);
        app.session.editProject([](oxa::Project& project, oxa::AssetTable&) {
            const oxa::Clip bed = project.tracks.at(0).clips.at(0);
            project.tracks[0].clips.clear();
            for (int k = 0; k < 12; ++k) {
                oxa::Clip copy = bed;
                copy.id = "clip_bed" + std::to_string(k);
                copy.timelineStartSec = 15.0 * k;
                copy.lengthSec = 15.0;
                project.tracks[0].clips.push_back(copy);
            }
            if (project.tracks.size() < 2 || project.tracks[1].clips.empty()) return;
            const oxa::Clip take = project.tracks[1].clips.front();
            for (int k = 1; k < 12; ++k) {
                oxa::Clip copy = take;
                copy.id = "clip_take" + std::to_string(k);
                copy.timelineStartSec = 2.0 + 15.0 * k + (k % 2) * 4.0;
                project.tracks[k % 3 == 0 ? 2 : 1].clips.push_back(copy);
            }
        });
        app.session.setLoopRange(75.0, 90.0, err); // the loop band over the second chorus
        app.session.toggleMetronome();             // CLICK lit
        app.ui.pxPerSec = 1252.0f / 45.0f;
        app.ui.scrollSec = 58.0;
        app.session.seekSeconds(71.5);
        app.session.inputPeak.store(0.42f);
        app.session.outputPeak.store(0.71f);

        const QImage image = oxa::renderStudio(app, oxa::StudioFonts::make(96), 1440, 900);
        if (!image.save(QString::fromLocal8Bit(argv[1]))) {
            std::cerr << "window_screenshot: cannot write " << argv[1] << "\n";
            code = 1;
        }
        app.session.shutdown();
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return code;
}
