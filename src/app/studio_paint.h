#pragma once
// Painting of the whole studio window: background, header, the current view
// and the bottom panel, drawn on whatever canvas the caller gives (the window
// paints into an off-screen image and shows it in one step).
// Nothing is cached between paints: each paint draws the scene it is given.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/canvas.h"
#include "app/window_state.h"
#include "dsp/peak_strip.h"
#include "project/project_model.h"
#include "session/session.h"

namespace oxa {

// What one paint shows, read from the session at the start of the paint.
struct StudioScene {
    std::shared_ptr<const SessionScene> published = std::make_shared<const SessionScene>();
    SessionStatus status;
    std::shared_ptr<const Project> project = std::make_shared<const Project>();
    std::size_t selectedTrack = 0;
    std::string selectedClipId;
    std::string statusLine; // the line shown in the bottom panel
    std::int64_t roundTripFrames = 0; // the sound card's, as takes are placed
    std::vector<float> trackLevels; // each track's meter (linear peak), by position
};

// The stored waveform summary of an asset, or null.
using WaveformSource = std::function<const PeakStrip*(const std::string& assetId)>;

// Draws the client area of clientWidth × clientHeight pixels.
void paintStudio(Canvas& canvas, const WindowState& state, const StudioScene& scene,
                 const WaveformSource& waveform, int clientWidth, int clientHeight);

// printf into a std::string (at most 255 bytes: labels and numbers).
// printf into a string. For whole numbers and text only: the C library
// formats fractions with the user's locale (fixedText does not).
std::string formatText(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// The header's time display, "MM:SS.ss  /  MM:SS.ss".
std::string formatTimeLine(double positionSec, double durationSec);
// The header's meter line: true peak (dBTP) and short-term loudness,
// "TP -1.2   LUFS -14.0   120 BPM   C major" ("\u2014 BPM   \u2014" before analysis).
std::string formatMeterLine(const SessionStatus& status);

} // namespace oxa
