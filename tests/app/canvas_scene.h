#pragma once
// One fixed scene for the canvas tests of both builds: recording, the Arrange
// view, a music clip and a vocal clip (the vocal one selected), the playhead at
// 2 s. The probes are points whose colour follows from the layout and the
// colour table alone; the Qt canvas (Linux) and the GDI canvas (Windows, under
// Wine) must both show exactly these colours there.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/canvas.h"
#include "app/draw.h"
#include "app/layout.h"
#include "app/studio_paint.h"
#include "app/window_state.h"

namespace oxa::test {

inline constexpr int kSceneWidth = 1440;
inline constexpr int kSceneHeight = 900;

inline StudioScene probeScene() {
    StudioScene scene;
    scene.status.recording = true;
    scene.status.positionSec = 2.0;
    scene.status.durationSec = 16.0;
    scene.status.keyName = "A minor";
    scene.status.message = "Recording take";
    scene.statusLine = "\xC3\x9C" "berstunden \xE2\x80\x93 recording"; // Überstunden – recording
    Project project;
    const char* names[] = {"Backing", "Lead vocal", "Double"};
    for (int i = 0; i < 3; ++i) {
        Track t;
        t.id = "trk_" + std::to_string(i);
        t.name = names[i];
        t.type = i == 0 ? TrackType::Music : TrackType::Vocal;
        t.recordArmed = i == 1;
        project.tracks.push_back(t);
    }
    Clip music;
    music.id = "clip_music";
    music.assetId = "karaoke";
    music.timelineStartSec = 0.0;
    music.lengthSec = 12.0;
    project.tracks[0].clips.push_back(music);
    Clip vocal;
    vocal.id = "clip_vocal";
    vocal.assetId = "take_1";
    vocal.timelineStartSec = 4.0;
    vocal.lengthSec = 3.0;
    project.tracks[1].clips.push_back(vocal);
    scene.project = std::make_shared<const Project>(std::move(project));
    scene.selectedTrack = 1;
    scene.selectedClipId = "clip_vocal";
    return scene;
}

inline WindowState probeState() { return WindowState{}; }

struct Probe {
    int x, y;
    Rgb colour;
    std::string what;
};

inline std::vector<Probe> probes() {
    namespace c = draw::colour;
    const WindowState state = probeState();
    const layout::Box music = layout::clipBox(0, 0.0, 12.0, state.pxPerSec);
    const layout::Box vocal = layout::clipBox(1, 4.0, 3.0, state.pxPerSec);
    const layout::Box head = layout::playhead(2.0, state.pxPerSec, kSceneHeight);
    const layout::Box rec = layout::transportButton(0);
    const layout::Box play = layout::transportButton(1);
    const layout::Box arrangeTab = layout::tabButton(0);
    const layout::Box mixTab = layout::tabButton(1);
    return {
        {800, 600, c::background, "background below the lanes"},
        {1300, 100, c::band, "header band"},
        {rec.left + 2, rec.top + 2, c::active, "REC face while recording"},
        {rec.left, rec.top, c::accent, "REC border while recording"},
        {play.left + 2, play.top + 2, c::buttonFace, "PLAY face (not active while recording)"},
        {arrangeTab.left + 2, arrangeTab.top + 2, c::accent, "selected tab"},
        {mixTab.left + 2, mixTab.top + 2, c::buttonFace, "other tab"},
        {music.right - 3, music.bottom - 3, c::musicClip, "music clip face"},
        {vocal.right - 3, vocal.bottom - 3, c::vocalClip, "vocal clip face"},
        {vocal.left, vocal.top + 10, c::clipSelected, "selected clip outline"},
        {head.left, layout::laneTop(2) + 40, c::playhead, "playhead"},
        {1300, kSceneHeight - 20, c::band, "bottom panel"},
    };
}

// Pixels inside `box` that are not the ground colour.
template <class PixelAt>
int inkCount(PixelAt pixelAt, const layout::Box& box, Rgb ground) {
    int n = 0;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) n += (pixelAt(x, y) & 0xffffffu) != (ground & 0xffffffu);
    return n;
}

template <class PixelAt>
int colourCount(PixelAt pixelAt, const layout::Box& box, Rgb colour) {
    int n = 0;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) n += (pixelAt(x, y) & 0xffffffu) == (colour & 0xffffffu);
    return n;
}

inline std::string colourName(Rgb c) {
    char text[16];
    std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(c & 0xffffffu));
    return text;
}

// The canvas test of either build: the scene's probes, the accent title, and
// text by ink in its box (single lines stay inside their box).
template <class PixelAt>
void checkProbeScene(PixelAt pixelAt) {
    for (const Probe& p : probes())
        EXPECT_EQ(colourName(pixelAt(p.x, p.y)), colourName(p.colour)) << p.what << " at (" << p.x << ", " << p.y << ")";
    EXPECT_GT(colourCount(pixelAt, layout::titleBox(), draw::colour::accent), 60) << "accent title";
    for (const layout::Box& box : {layout::subtitleBox(), layout::timeBox(), layout::meterLineBox()})
        EXPECT_GT(inkCount(pixelAt, box, draw::colour::band), 20) << "text at " << box.left << "," << box.top;
    EXPECT_GT(inkCount(pixelAt, layout::panelMessageBox(kSceneWidth, kSceneHeight), draw::colour::band), 20)
        << "the status line (non-ASCII text)";
}

// Text drawn on a plain ground in each alignment: ink inside its box, none
// outside (single lines are clipped), wider text is wider.
template <class PixelAt>
void checkTextInBoxes(Canvas& canvas, PixelAt pixelAt, const std::function<void()>& flush) {
    const Rgb ground = rgb(0, 0, 0), ink = rgb(255, 255, 255);
    canvas.fill({0, 0, 400, 200}, ground);
    const layout::Box boxes[] = {{10, 10, 190, 40}, {210, 10, 390, 40}, {10, 60, 190, 90}, {210, 60, 370, 180}};
    const TextAlign aligns[] = {TextAlign::LeftCentred, TextAlign::Centred, TextAlign::TopCentred, TextAlign::Wrapped};
    for (int k = 0; k < 4; ++k)
        canvas.text(boxes[k], Font::Label, ink, "\xC3\x9C" "berstunden Take 12 of the song", aligns[k]);
    flush();
    int inside = 0;
    for (int k = 0; k < 4; ++k) {
        const int n = inkCount(pixelAt, boxes[k], ground);
        EXPECT_GT(n, 80) << "box " << k;
        inside += n;
    }
    // The wrapped text may run below its box (it is not clipped); the others may not leave theirs.
    const layout::Box wrappedBelow{210, 180, 370, 200};
    int outside = 0;
    std::string where;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 400; ++x) {
            const auto within = [&](const layout::Box& b) { return x >= b.left && x < b.right && y >= b.top && y < b.bottom; };
            if (within(boxes[0]) || within(boxes[1]) || within(boxes[2]) || within(boxes[3]) || within(wrappedBelow))
                continue;
            if ((pixelAt(x, y) & 0xffffffu) != (ground & 0xffffffu) && outside++ < 3)
                where += " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    EXPECT_EQ(outside, 0) << "ink outside the text boxes, first at" << where;
    EXPECT_GT(inside, 400);
    const int shortWidth = canvas.textWidth(Font::Label, "Take");
    const int longWidth = canvas.textWidth(Font::Label, "Take Take");
    EXPECT_GT(shortWidth, 10);
    EXPECT_GT(longWidth, 2 * shortWidth);
    EXPECT_GT(canvas.textWidth(Font::Title, "Take"), shortWidth) << "the title font is larger";
}

} // namespace oxa::test
