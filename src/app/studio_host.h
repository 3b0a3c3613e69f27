#pragma once
// What the window controller (StudioApp) needs from the window that hosts
// it, without naming a toolkit: an opaque handle of the window (the owner of
// the dialogs), the key codes it understands, an immediate repaint and the
// busy cursor. The Qt host (qt_host.cpp) and the Win32 host (win32_host.cpp)
// each implement these.

#if defined(_WIN32)
struct HWND__; // windows.h: typedef struct HWND__* HWND
#else
class QWidget;
#endif

namespace oxa {

#if defined(_WIN32)
using WindowHandle = HWND__*;
#else
using WindowHandle = QWidget*;
#endif

// The keys the controller acts on. The numbers are Qt's key codes, which the
// Qt host passes straight through; the Win32 host maps virtual keys to them.
namespace keys {
inline constexpr int space = 0x20;
inline constexpr int home = 0x01000010;
inline constexpr int del = 0x01000007;
inline constexpr int r = 0x52;
inline constexpr int s = 0x53;
inline constexpr int escape = 0x01000000;
} // namespace keys

// Paints the window now, before a long operation holds the thread up.
void repaintNow(WindowHandle window);
// The busy cursor on (while a long operation runs) or off again. Harmless
// without a running window system (tests).
void setBusyCursor(bool on);

} // namespace oxa
