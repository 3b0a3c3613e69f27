#pragma once
// Every rectangle of the studio window, as pure functions of the client size.
// Painting and hit-testing both read these, so a control is never drawn in
// one place and clicked in another. Boxes are (left, top, right, bottom) in
// client pixels with the right and bottom edges excluded; a press hits a box
// when left <= x < right and top <= y < bottom.
//
// Some controls react to a slightly different area than the one they draw
// (a slider reacts around its thin track, a preset button on 24 of its 26
// rows); those have a separate ...Hit function.

#include <cstddef>

namespace oxa::layout {

struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
    constexpr bool contains(int x, int y) const {
        return x >= left && x < right && y >= top && y < bottom;
    }
    constexpr bool operator==(const Box&) const = default;
};

inline constexpr int kHeaderBottom = 128;   // the header band is y 0 … 128
inline constexpr int kTimelineLeft = 176;   // width of the track-header column
inline constexpr int kTimelineTop = 128;    // the ruler's top edge
inline constexpr int kRulerBottom = 150;    // the first lane's top edge
inline constexpr int kPanelHeight = 186;    // bottom effects panel
inline constexpr int kLaneHeight = 78;      // lane pitch in the Arrange view
inline constexpr int kRulerMaxSec = 39;     // the ruler never marks beyond 39 s
inline constexpr int kClipMinWidth = 4;     // even a tiny clip stays visible
inline constexpr int kClipEdgeGrabPx = 7;   // pressing this close to a clip edge trims

inline constexpr int kTransportCount = 8;
inline constexpr int kTabCount = 3;
inline constexpr int kAssistantCount = 5;
inline constexpr int kFxSliderCount = 12;
inline constexpr int kPresetCount = 8;
inline constexpr int kMasterSliderCount = 8;

// The top edge of the bottom panel for a client height.
constexpr int panelTop(int clientHeight) { return clientHeight - kPanelHeight; }

// --- Header -----------------------------------------------------------------
Box headerBand(int clientWidth);
Box titleBox();
Box subtitleBox();
// Transport buttons in order REC, PLAY, STOP, Import karaoke, Add vocal,
// Split, Save, Export; drawn and hit alike.
Box transportButton(int k);
// View tabs ARRANGE, MIX DESK, MASTER; drawn and hit alike.
Box tabButton(int k);
// AUTO TUNE, AUTO MIX, AUTO TEMPO, AUTO SING, AUTO MASTER; drawn and hit alike.
Box assistantButton(int k);
Box timeBox();
Box meterLineBox();
Box inLabelBox();
Box inMeterTrack();
Box outLabelBox();
Box outMeterTrack();
// Length in pixels of a level bar for a linear peak: 160 × min(peak, 1),
// truncated; 0 for negative or NaN peaks.
int meterBarWidth(float peak);

// --- Bottom panel -----------------------------------------------------------
Box bottomPanel(int clientWidth, int clientHeight);
Box panelTitleBox(int clientHeight);
Box panelMessageBox(int clientWidth, int clientHeight);
// While a background task runs: its progress bar and the Cancel button, at
// the right end of the panel's title row.
Box taskProgressBar(int clientWidth, int clientHeight);
Box taskCancelButton(int clientWidth, int clientHeight);
Box fxSliderLabel(int k, int clientHeight);
Box fxSliderTrack(int k, int clientHeight);
Box fxSliderHit(int k, int clientHeight);
Box presetButton(int k, int clientHeight);
Box presetHit(int k, int clientHeight);
Box pitchNrButton(int clientHeight);

// --- Arrange view -----------------------------------------------------------
Box trackColumn(int clientHeight);
Box ruler(int clientWidth);
// x of the ruler mark for a whole second at the zoom.
int timelineX(double seconds, float pxPerSec);
Box rulerMark(int x);
Box rulerLabel(int x);
int laneTop(std::size_t track);
Box trackHeader(std::size_t track);
Box trackHeaderHit(std::size_t track);
Box lane(std::size_t track, int clientWidth);
Box trackName(std::size_t track);
// M, S and R buttons of a track header (k = 0, 1, 2); drawn and hit alike.
Box arrangeToggle(std::size_t track, int k);
Box arrangeFaderTrack(std::size_t track);
Box arrangeFaderHit(std::size_t track);
Box arrangePanTrack(std::size_t track);
Box arrangePanHit(std::size_t track);
Box arrangePanMarker(std::size_t track, float pan);
// A clip's face; its hit area is the same box.
Box clipBox(std::size_t track, double timelineStartSec, double lengthSec, float pxPerSec);
// x of the clip's end before the minimum width applies (for the end-trim grab).
int clipEndX(double timelineStartSec, double lengthSec, float pxPerSec);
Box playhead(double positionSec, float pxPerSec, int clientHeight);

// --- Mix desk ---------------------------------------------------------------
inline constexpr int kMixFaderTop = 196;
int mixStripX(std::size_t track);
Box mixStrip(std::size_t track, int clientHeight);
Box mixName(std::size_t track);
// M, S and R buttons of a strip (k = 0, 1, 2); drawn and hit alike.
Box mixToggle(std::size_t track, int k);
int mixFaderHeight(int clientHeight);
Box mixFaderTrack(std::size_t track, int clientHeight);
Box mixFaderHit(std::size_t track, int clientHeight);
Box mixFaderValue(std::size_t track, int clientHeight);
Box mixPanTrack(std::size_t track, int clientHeight);
Box mixPanHit(std::size_t track, int clientHeight);
Box mixPanMarker(std::size_t track, float pan, int clientHeight);
Box mixPanLabel(std::size_t track, int clientHeight);
// The master strip after the last of trackCount strips.
Box masterStrip(std::size_t trackCount, int clientHeight);
Box masterStripTitle(std::size_t trackCount);
Box masterStripLufs(std::size_t trackCount);
Box masterStripPeak(std::size_t trackCount);
Box masterStripHint(std::size_t trackCount);

// --- Master view ------------------------------------------------------------
Box masterPanel(int clientWidth, int clientHeight);
Box masterHeading();
Box masterSubheading();
Box masterSliderLabel(int k);
Box masterSliderTrack(int k);
Box masterSliderHit(int k);

// --- Sliders ----------------------------------------------------------------
// The filled share of a slider: (value − min) / (max − min) limited to 0 … 1.
float sliderFraction(float value, float min, float max);
// Width in pixels of a fill over a track of trackWidth pixels.
int sliderFillWidth(float value, float min, float max, int trackWidth);

} // namespace oxa::layout
