/*
 * Draws the Canvas calls onto a GDI device context: each call converts the Box to a RECT and the
 * Rgb to a COLORREF, then creates and deletes its own brush or pen. The three fonts are made once
 * per canvas and selected before each text call, and the destructor puts the device context's
 * original font back before deleting them, so the canvas must not outlive the context it was
 * given. GdiBitmap owns a memory device context with a top-down 32-bit DIB section selected into
 * it. A canvas can draw through its dc(), and pixel() reads the DIB's memory directly.
 */
#include "app/win32_gdi_canvas.h"

#include <string>

#include "app/win32_text.h"

namespace oxa {
namespace {

// The alpha channel is dropped, since GDI colours have none.
COLORREF toColorRef(Rgb c) { return RGB(redOf(c), greenOf(c), blueOf(c)); }

RECT toRect(const layout::Box& b) { return RECT{b.left, b.top, b.right, b.bottom}; }

// points × dpi ÷ 72, rounded, as the Qt build sizes its fonts.
int pixelHeight(int points, int dpi) { return (points * (dpi > 0 ? dpi : 96) + 36) / 72; }

// FF_SWISS steers any font substitution toward a sans-serif face.
HFONT makeFont(int pixels, int weight) {
    // A negative height asks for the character height (em) rather than the
    // cell, as Qt's pixel size does.
    return ::CreateFontW(-pixels, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                         CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Segoe UI");
}

void fillRect(HDC dc, const RECT& r, Rgb colour) {
    // Empty or inverted rectangles are skipped before any brush is made.
    if (r.right <= r.left || r.bottom <= r.top) return;
    HBRUSH brush = ::CreateSolidBrush(toColorRef(colour));
    ::FillRect(dc, &r, brush);
    ::DeleteObject(brush);
}

} // namespace

// Font values index the array. At 96 dpi, 11 pt gives (1056 + 36) / 72 = 15 px; at 144 dpi it
// gives 22 px. Selecting a font here captures the original for the destructor. TRANSPARENT stops
// text from painting a background box.
GdiCanvas::GdiCanvas(HDC dc, int dpi) : dc_(dc) {
    fonts_[static_cast<int>(Font::Label)] = makeFont(pixelHeight(11, dpi), FW_NORMAL);
    fonts_[static_cast<int>(Font::Small)] = makeFont(pixelHeight(9, dpi), FW_NORMAL);
    fonts_[static_cast<int>(Font::Title)] = makeFont(pixelHeight(16, dpi), FW_SEMIBOLD);
    originalFont_ = ::SelectObject(dc_, fonts_[0]);
    ::SetBkMode(dc_, TRANSPARENT);
}

// The original font is restored first so that no font is deleted while still selected.
GdiCanvas::~GdiCanvas() {
    ::SelectObject(dc_, originalFont_);
    for (HFONT f : fonts_)
        if (f) ::DeleteObject(f);
}

HFONT GdiCanvas::fontFor(Font font) const { return fonts_[static_cast<int>(font)]; }

void GdiCanvas::fill(const layout::Box& box, Rgb colour) { fillRect(dc_, toRect(box), colour); }

void GdiCanvas::outline(const layout::Box& box, Rgb colour) {
    if (box.width() <= 0 || box.height() <= 0) return;
    HBRUSH brush = ::CreateSolidBrush(toColorRef(colour));
    const RECT r = toRect(box);
    ::FrameRect(dc_, &r, brush); // one pixel inside the rectangle
    ::DeleteObject(brush);
}

void GdiCanvas::line(int x0, int y0, int x1, int y1, Rgb colour) {
    // Straight lines are filled as one-pixel rectangles that leave out the end point in either
    // direction. For example, (5, 10) to (5, 3) covers rows 4 through 10.
    if (x0 == x1) {
        fillRect(dc_, y1 >= y0 ? RECT{x0, y0, x0 + 1, y1} : RECT{x0, y1 + 1, x0 + 1, y0 + 1}, colour);
        return;
    }
    if (y0 == y1) {
        fillRect(dc_, x1 >= x0 ? RECT{x0, y0, x1, y0 + 1} : RECT{x1 + 1, y0, x0 + 1, y0 + 1}, colour);
        return;
    }
    HPEN pen = ::CreatePen(PS_SOLID, 1, toColorRef(colour));
    HGDIOBJ old = ::SelectObject(dc_, pen);
    ::MoveToEx(dc_, x0, y0, nullptr);
    ::LineTo(dc_, x1, y1); // GDI leaves out the last point, as the canvas does
    ::SelectObject(dc_, old);
    ::DeleteObject(pen);
}

void GdiCanvas::text(const layout::Box& box, Font font, Rgb colour, std::string_view utf8, TextAlign align) {
    if (box.width() <= 0 || box.height() <= 0 || utf8.empty()) return;
    std::wstring wide = utf8ToWide(utf8);
    // DT_NOPREFIX shows "&" as itself. The single-line modes clip to the box, while Wrapped breaks
    // at words and may spill below it.
    UINT flags = DT_NOPREFIX;
    switch (align) {
    case TextAlign::LeftCentred: flags |= DT_LEFT | DT_VCENTER | DT_SINGLELINE; break;
    case TextAlign::Centred: flags |= DT_CENTER | DT_VCENTER | DT_SINGLELINE; break;
    case TextAlign::TopCentred: flags |= DT_CENTER | DT_TOP | DT_SINGLELINE; break;
    case TextAlign::Wrapped: flags |= DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOCLIP; break;
    case TextAlign::RightCentred: flags |= DT_RIGHT | DT_VCENTER | DT_SINGLELINE; break;
    }
    ::SelectObject(dc_, fontFor(font));
    ::SetTextColor(dc_, toColorRef(colour));
    RECT r = toRect(box);
    ::DrawTextW(dc_, wide.c_str(), static_cast<int>(wide.size()), &r, flags);
}

// The pixel width of the text on one line in the given font, or 0 when the measurement fails.
int GdiCanvas::textWidth(Font font, std::string_view utf8) {
    const std::wstring wide = utf8ToWide(utf8);
    ::SelectObject(dc_, fontFor(font));
    SIZE size{};
    if (!::GetTextExtentPoint32W(dc_, wide.c_str(), static_cast<int>(wide.size()), &size)) return 0;
    return static_cast<int>(size.cx);
}

// When the size is zero or negative, or creation fails, bits_ stays null and valid() is false. Any
// handles already made are still released by the destructor.
GdiBitmap::GdiBitmap(int width, int height) : width_(width), height_(height) {
    if (width <= 0 || height <= 0) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down: row 0 is the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    dc_ = ::CreateCompatibleDC(nullptr);
    bitmap_ = ::CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dc_ || !bitmap_ || !bits) return;
    original_ = ::SelectObject(dc_, bitmap_);
    bits_ = static_cast<std::uint32_t*>(bits);
}

// The original bitmap is reselected so the DIB is no longer selected when it is deleted.
GdiBitmap::~GdiBitmap() {
    if (dc_ && original_) ::SelectObject(dc_, original_);
    if (bitmap_) ::DeleteObject(bitmap_);
    if (dc_) ::DeleteDC(dc_);
}

// Rows are top-down, and 32-bit rows need no padding, so the pixel's index is y × width + x.
Rgb GdiBitmap::pixel(int x, int y) const {
    if (!bits_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    ::GdiFlush(); // GDI may still hold drawing calls in its batch
    // A 32-bit DIB stores blue, green, red, unused: 0x00RRGGBB as a number.
    return 0xff000000u | (bits_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] & 0xffffffu);
}

} // namespace oxa
