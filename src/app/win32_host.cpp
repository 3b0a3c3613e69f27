// The controller's host hooks on Win32.
#include "app/studio_host.h"

#include <windows.h>

namespace oxa {

void repaintNow(WindowHandle window) {
    if (window) ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void setBusyCursor(bool on) { // IDC_WAIT and IDC_ARROW by number: their macros are the narrow ones without UNICODE.
    ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(on ? 32514 : 32512))); }

} // namespace oxa
