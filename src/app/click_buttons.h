#pragma once
// The click buttons right of the transport row, one table read by painting
// and by the press handler: CLICK and COUNT-IN switch a setting and light up
// while it is on; the last box shows the click level, which the wheel over it
// changes (StudioApp::changeClickLevel).

#include "app/layout.h"
#include "project/project_model.h"
#include "session/session.h"

namespace oxa {

struct ClickButton {
    const char* label;          // null: the level in dB, written from the setting
    bool ClickSettings::*on;    // null: never lit
    void (Session::*toggle)();  // null: pressing does nothing
};

inline constexpr ClickButton kClickButtons[layout::kClickButtonCount] = {
    {"CLICK", &ClickSettings::metronomeOn, &Session::toggleMetronome},
    {"COUNT-IN", &ClickSettings::countInOn, &Session::toggleCountIn},
    {nullptr, nullptr, nullptr},
};

} // namespace oxa
