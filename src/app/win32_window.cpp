/*
 * Shows the studio as one Win32 window and hands its paint, timer, mouse, wheel and key messages
 * to StudioApp. create registers the class and passes this object to CreateWindowExW; windowProc
 * stores that pointer in the window's user data at WM_NCCREATE and routes every later message to
 * handle. Each call into StudioApp runs inside guarded, and app_.window holds the handle from a
 * successful create until WM_DESTROY or the destructor clears it. runMessageLoop returns once
 * WM_DESTROY posts the quit message.
 */
#include "app/win32_window.h"

#include <windowsx.h>

#include "app/draw.h"
#include "app/studio_app.h"
#include "app/studio_host.h"
#include "app/win32_gdi_canvas.h"
#include "app/window_state.h"

namespace oxa {
namespace {

constexpr wchar_t kClassName[] = L"CorvantaWnd";
constexpr UINT_PTR kRepaintTimer = 1;

// Runs f and swallows any exception, so none leaves a message handler and unwinds through the
// Windows frames around the window procedure.
template <class F>
void guarded(F&& f) {
    try {
        f();
    } catch (...) {
    }
}

} // namespace

// Letters are matched by their uppercase character, which is the virtual-key code Windows uses for
// them; 0 means no studio key, and handle then leaves the message to DefWindowProcW.
int studioKeyFromVirtualKey(WPARAM virtualKey) {
    switch (virtualKey) {
    case VK_SPACE: return keys::space;
    case VK_HOME: return keys::home;
    case VK_END: return keys::end;
    case VK_DELETE: return keys::del;
    case VK_ESCAPE: return keys::escape;
    case VK_LEFT: return keys::left;
    case VK_RIGHT: return keys::right;
    case VK_UP: return keys::up;
    case VK_DOWN: return keys::down;
    case VK_TAB: return keys::tab;
    case VK_F1: return keys::f1;
    case VK_ADD: return keys::plus;
    case VK_SUBTRACT: return keys::minus;
    case VK_OEM_PLUS: return keys::equal; // "=" / "+" on most layouts
    case VK_OEM_MINUS: return keys::minus;
    case VK_OEM_2: return keys::question; // "/" / "?" on US layouts
    case 'B': return keys::b;
    case 'C': return keys::c;
    case 'F': return keys::f;
    case 'I': return keys::i;
    case 'K': return keys::k;
    case 'L': return keys::l;
    case 'R': return keys::r;
    case 'S': return keys::s;
    case 'Y': return keys::y;
    case 'Z': return keys::z;
    default: return 0;
    }
}

// GetKeyState is negative when the key was down as of the message being handled.
int studioModsNow() {
    return (::GetKeyState(VK_SHIFT) < 0 ? keys::shiftMod : 0) | (::GetKeyState(VK_CONTROL) < 0 ? keys::ctrlMod : 0);
}

Win32Window::Win32Window(StudioApp& app) : app_(app) {}

// WM_DESTROY has already set hwnd_ to null when the user closed the window, so DestroyWindow runs
// only for a window still open.
Win32Window::~Win32Window() {
    if (app_.window == hwnd_) app_.window = nullptr;
    if (hwnd_) ::DestroyWindow(hwnd_);
}

bool Win32Window::create(int showCommand) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = &Win32Window::windowProc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    wc.hIcon = ::LoadIconW(instance, L"CORVANTA");
    wc.hbrBackground = nullptr; // every pixel is painted; no erase, no flicker
    wc.lpszClassName = kClassName;
    ::RegisterClassExW(&wc); // a second window finds it registered already

    // The client area, not the frame, is 1440 × 900.
    const DWORD style = WS_OVERLAPPEDWINDOW;
    // AdjustWindowRectEx grows the rectangle outward, left and top going negative, so right - left
    // and bottom - top give the outer size whose client area is kWindowWidth by kWindowHeight.
    RECT frame{0, 0, kWindowWidth, kWindowHeight};
    ::AdjustWindowRectEx(&frame, style, FALSE, 0);
    // this travels as lpCreateParams; windowProc picks it up at WM_NCCREATE, before
    // CreateWindowExW returns.
    hwnd_ = ::CreateWindowExW(0, kClassName, L"Corvanta \u2014 Recording & Mixing", style, CW_USEDEFAULT,
                              CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, nullptr,
                              nullptr, instance, this);
    if (!hwnd_) return false;
    app_.window = hwnd_;
    ::SetTimer(hwnd_, kRepaintTimer, kRepaintMs, nullptr);
    ::ShowWindow(hwnd_, showCommand);
    ::UpdateWindow(hwnd_);
    return true;
}

int Win32Window::runMessageLoop() {
    MSG msg{};
    BOOL got;
    while ((got = ::GetMessageW(&msg, nullptr, 0, 0)) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    // GetMessageW returns 0 on WM_QUIT, whose wParam carries the code given to PostQuitMessage,
    // and -1 on an error, which ends the loop with 1.
    return got < 0 ? 1 : static_cast<int>(msg.wParam);
}

LRESULT CALLBACK Win32Window::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* self = static_cast<Win32Window*>(create->lpCreateParams);
        // Set here, not after CreateWindowExW returns, so handlers of messages sent during
        // creation already have the handle.
        self->hwnd_ = hwnd;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    // Messages before WM_NCCREATE find no pointer in the user data and go to DefWindowProcW, as
    // does every message after WM_DESTROY has cleared it.
    auto* self = reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self || message == WM_NCDESTROY) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    const LRESULT result = self->handle(message, wParam, lParam);
    return result;
}

void Win32Window::clientSize(int& width, int& height) const {
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    width = client.right - client.left;
    height = client.bottom - client.top;
}

void Win32Window::paint() {
    PAINTSTRUCT ps;
    const HDC dc = ::BeginPaint(hwnd_, &ps);
    int width = 0, height = 0;
    clientSize(width, height);
    // BeginPaint and EndPaint enclose the guarded part, so the update region is validated even
    // when the bitmap cannot be made or painting throws, and WM_PAINT does not come straight back.
    guarded([&] {
        GdiBitmap frame(width, height);
        if (!frame.valid()) return;
        {
            GdiCanvas canvas(frame.dc(), ::GetDeviceCaps(dc, LOGPIXELSY));
            app_.paint(canvas, width, height);
        }
        ::BitBlt(dc, 0, 0, width, height, frame.dc(), 0, 0, SRCCOPY);
    });
    ::EndPaint(hwnd_, &ps);
}

LRESULT Win32Window::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: paint(); return 0;
    // Reports the background as erased, so Windows clears nothing before the bitmap copy.
    case WM_ERASEBKGND: return 1;
    case WM_TIMER:
        // Repaints only when something shown has changed: an idle window stays idle.
        if (wParam == kRepaintTimer) {
            int width = 0, height = 0;
            clientSize(width, height);
            bool changed = false;
            guarded([&] { changed = app_.tick(width, height); });
            if (changed) ::InvalidateRect(hwnd_, nullptr, FALSE);
        }
        return 0;
    // Arrives only because create sets CS_DBLCLKS; it starts a drag like a press, so the following
    // WM_LBUTTONUP ends it.
    case WM_LBUTTONDBLCLK: {
        // Windows sends this in place of the second press.
        ::SetCapture(hwnd_);
        dragging_ = true;
        int width = 0, height = 0;
        clientSize(width, height);
        guarded([&] { app_.doubleClick(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), width, height); });
        ::InvalidateRect(hwnd_, nullptr, FALSE);
        return 0;
    }
    case WM_LBUTTONDOWN: {
        // Moves keep coming to this window while the button is held, also
        // outside it, as Qt's implicit grab does.
        ::SetCapture(hwnd_);
        dragging_ = true;
        int width = 0, height = 0;
        clientSize(width, height);
        guarded([&] { app_.press(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), width, height); });
        ::InvalidateRect(hwnd_, nullptr, FALSE);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (dragging_) {
            bool dragged = false;
            guarded([&] { dragged = app_.move(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); });
            if (dragged) ::InvalidateRect(hwnd_, nullptr, FALSE);
        }
        return 0;
    case WM_LBUTTONUP:
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED with a null lParam; cleared
        // after, that handler would call release a second time.
        if (dragging_) {
            dragging_ = false;
            ::ReleaseCapture();
            guarded([&] { app_.release(); });
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Another window took the capture, so the drag ends without a button-up ever reaching this
        // window.
        if (dragging_ && reinterpret_cast<HWND>(lParam) != hwnd_) {
            dragging_ = false;
            guarded([&] { app_.release(); });
        }
        return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: {
        // The wheel's position comes in screen coordinates.
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ::ScreenToClient(hwnd_, &at);
        // One notch is 120: a notch down gives dy = -120, a notch to the right gives dx = -120.
        const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
        const WORD held = GET_KEYSTATE_WPARAM(wParam);
        const int mods = (held & MK_SHIFT ? keys::shiftMod : 0) | (held & MK_CONTROL ? keys::ctrlMod : 0);
        int width = 0, height = 0;
        clientSize(width, height);
        // A sideways wheel reports right as positive; the studio scrolls later
        // in the song for a negative delta, as the vertical wheel turned down.
        const int dx = message == WM_MOUSEHWHEEL ? -delta : 0;
        const int dy = message == WM_MOUSEWHEEL ? delta : 0;
        guarded([&] { app_.wheel(at.x, at.y, dx, dy, mods, width, height); });
        ::InvalidateRect(hwnd_, nullptr, FALSE);
        return 0;
    }
    case WM_KEYDOWN:
        if (const int key = studioKeyFromVirtualKey(wParam)) {
            const int mods = studioModsNow();
            int code = key;
            // Shift+Tab sends keys::backtab, Shift+/ sends keys::question, a bare / goes to
            // DefWindowProcW, and Shift+= sends keys::plus.
            if (key == keys::tab && (mods & keys::shiftMod)) code = keys::backtab;
            if (key == keys::question && !(mods & keys::shiftMod)) break; // "/" alone
            if (key == keys::equal && (mods & keys::shiftMod)) code = keys::plus;
            guarded([&] { app_.key(code, mods); });
            ::InvalidateRect(hwnd_, nullptr, FALSE);
            return 0;
        }
        break;
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT) {
            ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512))); // IDC_ARROW
            return TRUE;
        }
        break;
    case WM_CLOSE:
        // As the close button of the Qt window: the repaint stops and a take
        // still recording is finished and kept before the window goes.
        ::KillTimer(hwnd_, kRepaintTimer);
        guarded([&] { app_.session.shutdown(); });
        ::DestroyWindow(hwnd_);
        return 0;
    // A nonzero wParam means the session really ends; zero means the logoff or shutdown was
    // cancelled, and nothing is done.
    case WM_ENDSESSION:
        // Windows is logging off or shutting down and will end the process
        // without a WM_CLOSE: a take still recording is finished and kept now.
        if (wParam) guarded([&] { app_.session.shutdown(); });
        return 0;
    case WM_DESTROY:
        // Clearing the user data sends later messages straight to DefWindowProcW, and a null hwnd_
        // keeps the destructor from destroying the window again.
        if (app_.window == hwnd_) app_.window = nullptr;
        ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        hwnd_ = nullptr;
        ::PostQuitMessage(0);
        return 0;
    default: break;
    }
    return ::DefWindowProcW(hwnd_, message, wParam, lParam);
}

} // namespace oxa
