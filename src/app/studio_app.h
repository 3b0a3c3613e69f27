#pragma once
// The studio application object: the session, the audio host and the
// window's own state, in that order (so the audio host stops before the
// session goes). It turns presses, drags, the wheel and keys into session
// operations, and builds what each paint shows. It knows no toolkit: it
// paints on a canvas, and the window that hosts it (StudioWindow on Qt, the
// Win32 window on Windows) only forwards events and shows the painted image.
//
// Everything here runs on the user-interface thread.
//
// Faults the window stands in for:
//   - an operation's failure text is shown in the status line in place of
//     the last success message, until the next operation that sets a
//     message succeeds or the session's message changes;
//   - any exception that escapes an operation is caught here and shown in
//     the status line; the window keeps running;
//   - an assistant, the import, the export and the end of a take run as the
//     session's background task: the window stays live and shows the task's
//     name, a progress bar and Cancel (Esc) until it ends, then its outcome.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/audio_host.h"
#include "app/canvas.h"
#include "app/key_bindings.h"
#include "app/status_fade.h"
#include "app/studio_dialogs.h"
#include "app/studio_host.h"
#include "app/studio_paint.h"
#include "app/window_state.h"
#include "session/session.h"

namespace oxa {

class StudioApp {
public:
    StudioApp() = default;
    StudioApp(const StudioApp&) = delete;
    StudioApp& operator=(const StudioApp&) = delete;

    Session session;
    AudioHost audio; // stops (joining its start-up thread) before the session goes
    WindowState ui;
    StudioDialogs dialogs = StudioDialogs::standard();
    // Owner of the dialogs; null in tests.
    WindowHandle window = nullptr;
    // The time the status line's texts age by (tests step it).
    std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };

    // Left button pressed at client (x, y): the hit-test of the layout, in
    // order; the first hit acts. May start a drag.
    void press(int x, int y, int clientWidth, int clientHeight);
    // Mouse moved with the button held; false when no drag is running.
    bool move(int x, int y);
    // Button released anywhere: the drag ends.
    void release();
    // A second press in quick succession (after the first one's press and
    // release): Fit on the ruler, a slider or fader back to its default.
    void doubleClick(int x, int y, int clientWidth, int clientHeight);
    // Wheel at client (x, y), deltas in eighths of a degree (120 a notch),
    // modifiers keys::shiftMod / keys::ctrlMod. In the Arrange view: Ctrl
    // zooms anchored at the pointer; Shift or a sideways wheel scrolls the
    // timeline; the plain wheel scrolls the lanes when they do not all fit,
    // and zooms at the pointer when they do. On the Mix desk any wheel moves
    // the strips sideways, a strip a notch.
    void wheel(int x, int y, int deltaX, int deltaY, int mods, int clientWidth, int clientHeight);
    // The keys of kKeyBindings (key_bindings.h); other keys do nothing.
    void key(int keyCode, int mods = 0);
    // The host's timer, every kRepaintMs: while playing, pages the view
    // along with the playhead; true when anything the window shows has
    // changed since the last paint (nothing changes while stopped and
    // untouched, so an idle window does not repaint).
    bool tick(int clientWidth, int clientHeight);

    // Reads the status, the project and the selection anew.
    StudioScene scene();
    void paint(Canvas& canvas, int clientWidth, int clientHeight);

    // Runs one session operation as every command does: `op` returns false
    // with a text for a failure, which the status line then shows; an
    // exception is caught and shown the same way. A success of an operation
    // that sets a message (`setsMessage`) clears an earlier failure text.
    // A non-null `busyName` names a long operation (it prefixes an escaped
    // exception's text); such operations start a background task and return.
    void perform(const char* busyName, bool setsMessage, const std::function<bool(std::string&)>& op);
    // Shows how background tasks ended (called on every scene read).
    void pollTasks();
    // Shows `text` in the status line until the session's own message changes.
    void showNotice(std::string text);

private:
    // What a paint shows that can change without the user's doing: compared
    // at each tick with what the last paint showed.
    struct Shown {
        std::shared_ptr<const SessionScene> published;
        std::string timeLine;
        std::string meterLine;
        std::string statusLine;
        std::string taskName;
        int taskProgressPx = 0;
        int inBarPx = 0;
        int outBarPx = 0;
        std::vector<int> trackMeterPx; // the track meters of the view shown, with their colour
        int playheadX = 0;
        bool playing = false;
        bool recording = false;
        int clientWidth = 0;
        int clientHeight = 0;
        bool operator==(const Shown&) const = default;
    };
    Shown shown(const SessionStatus& status, const std::shared_ptr<const SessionScene>& published,
                const std::string& statusLine, int clientWidth, int clientHeight) const;

    // Each track's meter level as the audio thread left it (count tracks).
    std::vector<float> trackLevels(std::size_t count) const;
    // What the track meters of the current view fill (and whether in red).
    std::vector<int> trackMeterPixels(std::size_t count, int clientHeight) const;

    // The status line: a failure notice, else the session's text while the
    // window still shows it.
    std::string statusLine(const SessionStatus& status, const SessionScene& published);
    bool pressView(int x, int y, int clientWidth, int clientHeight, const StudioScene& scene);
    bool pressTimeline(int x, int y, int clientWidth, int clientHeight, const StudioScene& scene);
    void applyDrag(int x, int y);
    // What a key or a transport button does.
    void runKey(KeyAction action);
    void nudgeSelectedClip(double deltaSec);
    void selectNeighbourClip(int direction);
    void resetSlider(int x, int y, int clientWidth, int clientHeight);
    // The song's end as the window sees it now.
    double songEnd();
    // Zoom and scroll back within their ranges for the current project.
    void clampTimeline();
    // Track headers and moving clips across lanes (studio_app_tracks.cpp).
    void renameTrackAsked(std::size_t track);
    void removeTrackAsked(std::size_t track);
    // The clip being moved follows the pointer in time and, across lanes, to
    // the track under it where it may go.
    void dragClipTo(int y, double startSec);
    void toggleRecording();
    // The click level up (wheel up) or down by 1 dB a notch.
    void changeClickLevel(int wheelDelta);
    void toggleTrack(int k, std::size_t i);
    void importKaraoke();
    void exportMaster();

    std::string notice_;            // a failure or a task's outcome, shown in place of the session's message
    std::string noticeOverMessage_; // the session's status text when the notice was set
    // The client size of the last event or paint (keys act on the view it shows).
    int clientWidth_ = kWindowWidth;
    int clientHeight_ = kWindowHeight;
    Shown lastShown_;
    StatusFade statusFade_;
};

} // namespace oxa
