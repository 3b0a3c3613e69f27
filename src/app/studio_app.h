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

#include <cstddef>
#include <functional>
#include <string>

#include "app/audio_host.h"
#include "app/canvas.h"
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

    // Left button pressed at client (x, y): the hit-test of the layout, in
    // order; the first hit acts. May start a drag.
    void press(int x, int y, int clientWidth, int clientHeight);
    // Mouse moved with the button held; false when no drag is running.
    bool move(int x, int y);
    // Button released anywhere: the drag ends.
    void release();
    // Wheel: a positive delta zooms in by 1.1 (at most 240 px/s), any other
    // zooms out (at least 24 px/s).
    void wheel(int delta);
    // Space, Home, Delete, R and S (keys::…); other keys do nothing.
    void key(int keyCode);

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
    bool pressView(int x, int y, int clientWidth, int clientHeight, const StudioScene& scene);
    void applyDrag(int x, int y);
    void toggleRecording();
    void importKaraoke();
    void exportMaster();

    std::string notice_;            // a failure or a task's outcome, shown in place of the session's message
    std::string noticeOverMessage_; // the session's status text when the notice was set
};

} // namespace oxa
