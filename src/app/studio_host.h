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
inline constexpr int tab = 0x01000001;
inline constexpr int backtab = 0x01000002; // Shift+Tab
inline constexpr int end = 0x01000011;
inline constexpr int left = 0x01000012;
inline constexpr int up = 0x01000013;
inline constexpr int right = 0x01000014;
inline constexpr int down = 0x01000015;
inline constexpr int f1 = 0x01000030;
inline constexpr int plus = 0x2b;
inline constexpr int minus = 0x2d;
inline constexpr int equal = 0x3d; // the unshifted "+" key
inline constexpr int question = 0x3f;
inline constexpr int b = 0x42;
inline constexpr int c = 0x43;
inline constexpr int f = 0x46;
inline constexpr int i = 0x49;
inline constexpr int k = 0x4b;
inline constexpr int l = 0x4c;
inline constexpr int y = 0x59;
inline constexpr int z = 0x5a;

// Modifier bits held with a key or the wheel.
inline constexpr int shiftMod = 1;
inline constexpr int ctrlMod = 2;
} // namespace keys

// Paints the window now, before a long operation holds the thread up.
void repaintNow(WindowHandle window);
// The busy cursor on (while a long operation runs) or off again. Harmless
// without a running window system (tests).
void setBusyCursor(bool on);

} // namespace oxa
