#pragma once
// The canvas on a Windows device context (GDI), and an off-screen 32-bit
// bitmap to paint into: the window paints a whole frame there and copies it
// to the screen in one step, and tests read its pixels.
//
// Fonts: "Segoe UI" (Windows' own user-interface font; where it is missing,
// as under Wine, GDI substitutes its nearest sans-serif face) at the pixel
// heights the Qt build uses, 11, 9 and 16 pt × dpi ÷ 72, the title weight 600.

#include <windows.h>

#include <cstdint>

#include "app/canvas.h"

namespace oxa {

class GdiCanvas final : public Canvas {
public:
    GdiCanvas(HDC dc, int dpi);
    ~GdiCanvas() override;
    GdiCanvas(const GdiCanvas&) = delete;
    GdiCanvas& operator=(const GdiCanvas&) = delete;

    void fill(const layout::Box& box, Rgb colour) override;
    void outline(const layout::Box& box, Rgb colour) override;
    void line(int x0, int y0, int x1, int y1, Rgb colour) override;
    void text(const layout::Box& box, Font font, Rgb colour, std::string_view utf8, TextAlign align) override;
    int textWidth(Font font, std::string_view utf8) override;

private:
    HFONT fontFor(Font font) const;
    HDC dc_;
    HFONT fonts_[3] = {};
    HGDIOBJ originalFont_ = nullptr;
};

// A top-down 32-bit DIB section with its own memory device context.
class GdiBitmap {
public:
    GdiBitmap(int width, int height);
    ~GdiBitmap();
    GdiBitmap(const GdiBitmap&) = delete;
    GdiBitmap& operator=(const GdiBitmap&) = delete;

    bool valid() const { return bits_ != nullptr; }
    HDC dc() const { return dc_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // The colour at (x, y), full alpha; 0 outside the bitmap.
    Rgb pixel(int x, int y) const;

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ original_ = nullptr;
    std::uint32_t* bits_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

} // namespace oxa
