#pragma once
// The window's buttons, one table per row of them: what each shows, where it
// is and what a press does. Painting draws every row of a table and a press
// hits the same rows, so a button is added by adding its row; a transport
// button's action is a KeyAction, run exactly as its key would run it (add
// the action to KeyAction and to StudioApp::runKey when it is new).

#include "app/draw.h"
#include "app/key_bindings.h"
#include "app/layout.h"
#include "app/window_state.h"
#include "session/session.h"

namespace oxa {

struct TransportButton {
    const char* label;
    layout::Box box;                   // on the transport row: layout::transportBox(left, width)
    KeyAction action;
    bool (*lit)(const SessionStatus&); // drawn active while this holds; null: never
};

// Left to right; the row has room up to x 1100, where the IN/OUT meters begin.
inline constexpr TransportButton kTransportButtons[] = {
    {"REC", layout::transportBox(18, 70), KeyAction::Record, [](const SessionStatus& s) { return s.recording; }},
    {"PLAY", layout::transportBox(96, 70), KeyAction::Play,
     [](const SessionStatus& s) { return s.playing && !s.recording; }},
    {"STOP", layout::transportBox(174, 70), KeyAction::Stop, nullptr},
    {"Import karaoke", layout::transportBox(260, 130), KeyAction::ImportKaraoke, nullptr},
    {"Add vocal", layout::transportBox(398, 110), KeyAction::AddVocal, nullptr},
    {"Split", layout::transportBox(516, 70), KeyAction::Split, nullptr},
    {"Save", layout::transportBox(594, 70), KeyAction::Save, nullptr},
    {"Export", layout::transportBox(672, 90), KeyAction::Export, nullptr},
};

struct TabButton {
    const char* label;
    layout::Box box;
    View view; // the view a press shows
};

inline constexpr TabButton kTabButtons[layout::kTabCount] = {
    {"ARRANGE", layout::tabButton(0), View::Arrange},
    {"MIX DESK", layout::tabButton(1), View::MixDesk},
    {"MASTER", layout::tabButton(2), View::Master},
};

struct AssistantButton {
    const char* label;
    layout::Box box;
    const char* taskName; // what the status line calls it while it runs
    bool (Session::*begin)(std::string& err);
};

inline constexpr AssistantButton kAssistantButtons[layout::kAssistantCount] = {
    {"AUTO TUNE", layout::assistantButton(0), "Auto Tune", &Session::beginAutoTune},
    {"AUTO MIX", layout::assistantButton(1), "Auto Mix", &Session::beginAutoMix},
    {"AUTO TEMPO", layout::assistantButton(2), "Auto Tempo", &Session::beginAutoTempo},
    {"AUTO SING", layout::assistantButton(3), "Auto Sing", &Session::beginAutoSing},
    {"AUTO MASTER", layout::assistantButton(4), "Auto Master", &Session::beginAutoMaster},
};

// A track's switches in both views. Their boxes depend on the track and the
// view: row k is drawn and hit at layout::arrangeToggle(track, k, …) and
// layout::mixToggle(track, k, …).
struct TrackToggle {
    const char* label;
    bool Track::*on;                        // the switch it shows
    Rgb onFace;                             // its face while on
    void (Session::*flip)(std::size_t track);
};

inline constexpr TrackToggle kTrackToggleButtons[layout::kTrackToggles] = {
    {"M", &Track::mute, draw::colour::muted, &Session::toggleMute},
    {"S", &Track::solo, draw::colour::soloed, &Session::toggleSolo},
    {"R", &Track::recordArmed, draw::colour::active, &Session::armTrack},
    {"I", &Track::monitor, draw::colour::teal, &Session::toggleMonitor},
};

} // namespace oxa
