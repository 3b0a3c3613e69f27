#pragma once
// The window's keys: one table read by the key handler and by the help
// overlay, so the list the user reads is the list that acts.

#include "app/studio_host.h"

namespace oxa {

// What a key or a transport button does (StudioApp::runKey runs each).
enum class KeyAction {
    PlayStop,
    Play,
    Stop,
    ImportKaraoke,
    AddVocal,
    Export,
    Record,
    Split,
    Monitor,
    Metronome,
    CountIn,
    DeleteClip,
    BringToFront,
    Loop,
    Save,
    Undo,
    Redo,
    GoToStart,
    GoToEnd,
    ZoomIn,
    ZoomOut,
    Fit,
    NudgeLeft,
    NudgeRight,
    FrameLeft,
    FrameRight,
    NextClip,
    PreviousClip,
    Help,
    Cancel,
};

// Shift either way: keys whose character needs Shift on some layouts ("+", "?").
inline constexpr int kAnyShift = 4;

struct KeyBinding {
    int key;
    int mods;            // keys::shiftMod | keys::ctrlMod, or kAnyShift
    KeyAction action;
    const char* keyText; // null: a second key for an action listed already
    const char* what;
};

inline constexpr KeyBinding kKeyBindings[] = {
    {keys::space, 0, KeyAction::PlayStop, "Space", "Play / stop"},
    {keys::r, 0, KeyAction::Record, "R", "Record / stop recording"},
    {keys::s, keys::ctrlMod, KeyAction::Save, "Ctrl+S", "Save the project"},
    {keys::s, 0, KeyAction::Split, "S", "Split the selected clip at the playhead"},
    {keys::i, 0, KeyAction::Monitor, "I", "Hear the input on the selected track, or not"},
    {keys::c, 0, KeyAction::Metronome, "C", "Click (metronome) on / off"},
    {keys::k, 0, KeyAction::CountIn, "K", "Count-in on / off: REC from stop plays one bar first"},
    {keys::z, keys::ctrlMod, KeyAction::Undo, "Ctrl+Z", "Undo"},
    {keys::z, keys::ctrlMod | keys::shiftMod, KeyAction::Redo, "Ctrl+Shift+Z  or  Ctrl+Y", "Redo"},
    {keys::y, keys::ctrlMod, KeyAction::Redo, nullptr, nullptr},
    {keys::del, 0, KeyAction::DeleteClip, "Delete", "Delete the selected clip"},
    {keys::b, 0, KeyAction::BringToFront, "B", "Bring the selected take to the front (it plays over the others)"},
    {keys::l, 0, KeyAction::Loop, "L", "Loop on / off (drag on the ruler to set the range)"},
    {keys::home, 0, KeyAction::GoToStart, "Home", "Playhead to the start"},
    {keys::end, 0, KeyAction::GoToEnd, "End", "Playhead to the end of the song"},
    {keys::plus, kAnyShift, KeyAction::ZoomIn, "+", "Zoom in"},
    {keys::equal, 0, KeyAction::ZoomIn, nullptr, nullptr},
    {keys::minus, 0, KeyAction::ZoomOut, "\u2212", "Zoom out"},
    {keys::f, 0, KeyAction::Fit, "F", "Fit the whole song"},
    {keys::left, 0, KeyAction::NudgeLeft, "\u2190 \u2192", "Nudge the selected clip by 0.1 s"},
    {keys::right, 0, KeyAction::NudgeRight, nullptr, nullptr},
    {keys::left, keys::shiftMod, KeyAction::FrameLeft, "Shift+\u2190 \u2192", "Nudge by one frame"},
    {keys::right, keys::shiftMod, KeyAction::FrameRight, nullptr, nullptr},
    {keys::tab, 0, KeyAction::NextClip, "Tab", "Select the next clip"},
    {keys::backtab, kAnyShift, KeyAction::PreviousClip, "Shift+Tab", "Select the previous clip"},
    {keys::escape, 0, KeyAction::Cancel, "Esc", "Cancel the running task, close this list"},
    {keys::f1, 0, KeyAction::Help, "F1  or  ?", "Show / hide this list"},
    {keys::question, kAnyShift, KeyAction::Help, nullptr, nullptr},
};

// The binding of a key with its modifiers, or null.
inline const KeyBinding* findKeyBinding(int key, int mods) {
    for (const KeyBinding& b : kKeyBindings) {
        if (b.key != key) continue;
        const int wanted = b.mods & ~kAnyShift;
        const int held = (b.mods & kAnyShift) ? (mods & ~keys::shiftMod) : mods;
        if (held == wanted) return &b;
    }
    return nullptr;
}

} // namespace oxa
