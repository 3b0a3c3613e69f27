#pragma once
// The one studio window on Win32: a window class of its own, the whole client
// area painted from StudioApp on the GDI canvas into an off-screen bitmap and
// copied to the screen in one step (WM_PAINT), repainted when a 33 ms timer
// finds that something shown has changed, presses, drags, the wheel and keys handed to StudioApp. WM_CLOSE
// closes like the close button of the Qt window: a take still recording is
// finished and kept (so does WM_ENDSESSION, a logoff or shutdown). Every
// message handler catches what escapes, so nothing takes the window down.

#include <windows.h>

namespace oxa {

class StudioApp;

class Win32Window {
public:
    explicit Win32Window(StudioApp& app);
    ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Creates and shows the window; false when Windows refuses.
    bool create(int showCommand);
    HWND handle() const { return hwnd_; }

    // Runs the message loop until the window is gone; the exit code.
    static int runMessageLoop();

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void paint();
    void clientSize(int& width, int& height) const;

    StudioApp& app_;
    HWND hwnd_ = nullptr;
    bool dragging_ = false;
};

// Maps a virtual key to the controller's key code (keys::…), or 0.
int studioKeyFromVirtualKey(WPARAM virtualKey);
// The Shift and Ctrl keys held now, as keys::shiftMod / keys::ctrlMod.
int studioModsNow();

} // namespace oxa
