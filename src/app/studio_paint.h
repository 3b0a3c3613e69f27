#pragma once
// Painting of the whole studio window: background, header, the current view
// and the bottom panel, drawn on whatever canvas the caller gives (the window
// paints into an off-screen image and shows it in one step).
// Nothing is cached between paints: each paint draws the scene it is given.

#include <cstddef>
#include <functional>
#include <string>

#include "app/canvas.h"
#include "app/window_state.h"
#include "dsp/peak_strip.h"
#include "project/project_model.h"
#include "session/session.h"

namespace oxa {

// What one paint shows, read from the session at the start of the paint.
struct StudioScene {
    SessionStatus status;
    Project project;
    std::size_t selectedTrack = 0;
    std::string selectedClipId;
    std::string statusLine; // the line shown in the bottom panel
};

// The waveform summary of an asset (the window asks the session for 1024 slices).
using WaveformSource = std::function<PeakStrip(const std::string& assetId)>;

// Draws the client area of clientWidth × clientHeight pixels.
void paintStudio(Canvas& canvas, const WindowState& state, const StudioScene& scene,
                 const WaveformSource& waveform, int clientWidth, int clientHeight);

// printf into a std::string (at most 255 bytes: labels and numbers).
std::string formatText(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// The header's time display, "MM:SS.ss  /  MM:SS.ss".
std::string formatTimeLine(double positionSec, double durationSec);
// The header's meter line, "Peak … LUFS~ … BPM key".
std::string formatMeterLine(const SessionStatus& status);

} // namespace oxa
