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
inline constexpr int kScrollBarPx = 12;     // thickness of the lanes' two scroll bars
inline constexpr int kClipMinWidth = 4;     // even a tiny clip stays visible
inline constexpr int kClipEdgeGrabPx = 7;   // pressing this close to a clip edge trims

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
// The transport row (y 58 … 86), left of the meter line's column from x 780.
inline constexpr int kTransportRowTop = 58;
inline constexpr int kTransportRowHeight = 28;
// A transport button `width` pixels wide from x = left (kTransportButtons
// in button_tables.h places each one; drawn and hit alike).
constexpr Box transportBox(int left, int width) {
    return {left, kTransportRowTop, left + width, kTransportRowTop + kTransportRowHeight};
}
// The box of the k-th row of kTransportButtons.
Box transportButton(int k);
// The tab row (y 92 … 118): view tabs from the left, the assistants from x 340.
inline constexpr int kTabRowTop = 92;
inline constexpr int kTabRowHeight = 26;
// View tab k (ARRANGE, MIX DESK, MASTER); drawn and hit alike.
constexpr Box tabButton(int k) { return {18 + 100 * k, kTabRowTop, 18 + 100 * k + 94, kTabRowTop + kTabRowHeight}; }
// Assistant k (AUTO TUNE … AUTO MASTER); drawn and hit alike.
constexpr Box assistantButton(int k) {
    return {340 + 112 * k, kTabRowTop, 340 + 112 * k + 106, kTabRowTop + kTabRowHeight};
}
// Right of the transport row: CLICK (the metronome) and COUNT-IN, lit while
// on, and the click level (the wheel over it changes it); drawn and hit alike.
inline constexpr int kClickButtonCount = 3;
inline constexpr int kClickLevelButton = 2;
Box clickButton(int k);
Box timeBox();
Box meterLineBox();
Box inLabelBox();
Box inMeterTrack();
Box outLabelBox();
Box outMeterTrack();
// Above this linear peak a level bar (IN, OUT and the track meters) turns red.
inline constexpr float kMeterOverPeak = 0.95f;
// Length in pixels of a level bar for a linear peak: 160 × min(peak, 1),
// truncated; 0 for negative or NaN peaks.
int meterBarWidth(float peak);

// Track meters read in dB from kTrackMeterFloorDb (empty) to 0 dBFS (full).
inline constexpr float kTrackMeterFloorDb = -60.0f;
// The filled length of a track meter lengthPx long for a linear peak level.
int trackMeterFillPx(float level, int lengthPx);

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
// The slider's value, right-aligned over the right end of its track.
Box fxSliderValue(int k, int clientHeight);
Box presetButton(int k, int clientHeight);
Box presetHit(int k, int clientHeight);
Box pitchNrButton(int clientHeight);

// --- Arrange view -----------------------------------------------------------
// How the lanes are seen: the zoom, the time at the lanes' left edge and how
// far the lanes are scrolled up. The ruler and the track-header column stay
// in place; the headers scroll up and down with their lanes.
struct Timeline {
    float pxPerSec = 80.0f;
    double scrollSec = 0.0;
    int laneScrollPx = 0;
};

Box trackColumn(int clientHeight);
Box ruler(int clientWidth);
// The corner left of the ruler: the Fit button and the Follow toggle.
Box rulerCorner();
Box fitButton();
Box followButton();
// The part of the window the lanes show through (the header column, the
// ruler and the two scroll bars stay around it).
Box laneViewport(int clientWidth, int clientHeight);
// Left of the horizontal scroll bar, under the track headers: the zoom readout.
Box zoomReadout(int clientHeight);
Box hScrollTrack(int clientWidth, int clientHeight);
Box vScrollTrack(int clientWidth, int clientHeight);
// x of a time on the timeline.
int timelineX(double seconds, float pxPerSec);
int timelineX(double seconds, const Timeline& view);
// The time at an x (the inverse of timelineX, without truncation).
double timelineSec(int x, const Timeline& view);
Box rulerMark(int x);
Box rulerLabel(int x);
// Lane tops and everything in a track's header and lane follow the lanes'
// vertical scroll (scrollPx, 0: unscrolled).
int laneTop(std::size_t track, int scrollPx = 0);
Box trackHeader(std::size_t track, int scrollPx = 0);
Box trackHeaderHit(std::size_t track, int scrollPx = 0);
Box lane(std::size_t track, int clientWidth, int scrollPx = 0);
Box trackName(std::size_t track, int scrollPx = 0);
// The track's delete button ("×"), under its M button.
Box trackDeleteButton(std::size_t track, int scrollPx = 0);
// M, S and R buttons of a track header (k = 0, 1, 2); drawn and hit alike.
// The toggles of a track: M, S, R and I (monitoring), k = 0 … 3.
inline constexpr int kTrackToggles = 4;
Box arrangeToggle(std::size_t track, int k, int scrollPx = 0);
Box arrangeFaderTrack(std::size_t track, int scrollPx = 0);
Box arrangeFaderHit(std::size_t track, int scrollPx = 0);
Box arrangePanTrack(std::size_t track, int scrollPx = 0);
Box arrangePanHit(std::size_t track, int scrollPx = 0);
Box arrangePanMarker(std::size_t track, float pan, int scrollPx = 0);
// The track's volume in its header, right of its name.
Box arrangeVolumeText(std::size_t track, int scrollPx = 0);
// The track's level meter along the bottom of its header (fills from the left).
Box arrangeMeter(std::size_t track, int scrollPx = 0);
// A clip's face; its hit area is the same box.
Box clipBox(std::size_t track, double timelineStartSec, double lengthSec, float pxPerSec);
Box clipBox(std::size_t track, double timelineStartSec, double lengthSec, const Timeline& view);
// x of the clip's end before the minimum width applies (for the end-trim grab).
int clipEndX(double timelineStartSec, double lengthSec, float pxPerSec);
int clipEndX(double timelineStartSec, double lengthSec, const Timeline& view);
Box playhead(double positionSec, float pxPerSec, int clientHeight);
Box playhead(double positionSec, const Timeline& view, int clientHeight);
// The key list drawn over the window while it is shown.
Box helpOverlay(int clientWidth, int clientHeight);

// --- Mix desk ---------------------------------------------------------------
// The strips scroll sideways together with the master strip after them
// (scrollPx, 0: unscrolled); when they do not all fit, a scroll bar runs
// along the bottom of the view.
inline constexpr int kMixFaderTop = 196;
inline constexpr int kMixStripPitch = 108;
int mixStripX(std::size_t track, int scrollPx = 0);
Box mixStrip(std::size_t track, int clientHeight, int scrollPx = 0);
Box mixName(std::size_t track, int scrollPx = 0);
// M, S, R and I buttons of a strip (k = 0 … 3); drawn and hit alike.
Box mixToggle(std::size_t track, int k, int scrollPx = 0);
int mixFaderHeight(int clientHeight);
Box mixFaderTrack(std::size_t track, int clientHeight, int scrollPx = 0);
Box mixFaderHit(std::size_t track, int clientHeight, int scrollPx = 0);
Box mixFaderValue(std::size_t track, int clientHeight, int scrollPx = 0);
// The track's level meter beside its fader, as tall (fills from the bottom).
Box mixMeter(std::size_t track, int clientHeight, int scrollPx = 0);
Box mixPanTrack(std::size_t track, int clientHeight, int scrollPx = 0);
Box mixPanHit(std::size_t track, int clientHeight, int scrollPx = 0);
Box mixPanMarker(std::size_t track, float pan, int clientHeight, int scrollPx = 0);
Box mixPanLabel(std::size_t track, int clientHeight, int scrollPx = 0);
// The master strip after the last of trackCount strips.
Box masterStrip(std::size_t trackCount, int clientHeight, int scrollPx = 0);
Box masterStripTitle(std::size_t trackCount, int scrollPx = 0);
Box masterStripLufs(std::size_t trackCount, int scrollPx = 0);
Box masterStripPeak(std::size_t trackCount, int scrollPx = 0);
Box masterStripHint(std::size_t trackCount, int scrollPx = 0);
// How wide the strips and the master strip are together, unscrolled (with
// a margin after the master strip).
int mixDeskWidth(std::size_t trackCount);
// The scroll bar along the bottom of the Mix desk (drawn only when needed).
Box mixScrollTrack(int clientWidth, int clientHeight);

// --- Master view ------------------------------------------------------------
Box masterPanel(int clientWidth, int clientHeight);
Box masterHeading();
Box masterSubheading();
Box masterSliderLabel(int k);
Box masterSliderTrack(int k);
Box masterSliderHit(int k);
Box masterSliderValue(int k);
// Below the sliders: the Calibrate button and the round trip it measured.
Box masterCalibrateButton();
Box masterLatencyText();

// --- Sliders ----------------------------------------------------------------
// The filled share of a slider: (value − min) / (max − min) limited to 0 … 1.
float sliderFraction(float value, float min, float max);
// Width in pixels of a fill over a track of trackWidth pixels.
int sliderFillWidth(float value, float min, float max, int trackWidth);
// The value a pointer at x sets on a slider track of the range: the track's
// left end is min, its right end max; beyond them the value stays at the end.
float sliderValueAt(int x, const Box& track, float min, float max);
// The same for an upright slider (the Mix desk fader): its bottom is min,
// its top max.
float sliderValueAtY(int y, const Box& track, float min, float max);

} // namespace oxa::layout
