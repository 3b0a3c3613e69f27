#pragma once
// What the studio's painting code draws on: boxes, outlines, lines and one
// line of text in a box. Two implementations: QtCanvas (a QPainter, Linux)
// and GdiCanvas (a Windows device context). Colours are 0xAARRGGBB with full
// alpha, the same numbers as Qt's qRgb, so images compare directly. Boxes
// exclude their right and bottom edges.

#include <cstdint>
#include <string_view>

#include "app/layout.h"

namespace oxa {

using Rgb = std::uint32_t;
constexpr Rgb rgb(int r, int g, int b) {
    return 0xff000000u | (static_cast<Rgb>(r & 0xff) << 16) | (static_cast<Rgb>(g & 0xff) << 8) |
           static_cast<Rgb>(b & 0xff);
}
constexpr int redOf(Rgb c) { return static_cast<int>((c >> 16) & 0xff); }
constexpr int greenOf(Rgb c) { return static_cast<int>((c >> 8) & 0xff); }
constexpr int blueOf(Rgb c) { return static_cast<int>(c & 0xff); }

// The window's three fonts: label 11 pt, small 9 pt, title 16 pt weight 600.
enum class Font { Label, Small, Title };

// Where text sits in its box. Single lines are clipped to the box; Wrapped
// breaks at words within the box's width and may run below its bottom.
enum class TextAlign { LeftCentred, Centred, TopCentred, Wrapped, RightCentred };

class Canvas {
public:
    virtual ~Canvas() = default;
    virtual void fill(const layout::Box& box, Rgb colour) = 0;
    // 1 pixel just inside the box.
    virtual void outline(const layout::Box& box, Rgb colour) = 0;
    // 1 pixel wide from (x0, y0) to (x1, y1), the end excluded; the studio
    // only draws vertical and horizontal ones.
    virtual void line(int x0, int y0, int x1, int y1, Rgb colour) = 0;
    // Vertical 1-pixel lines in `count` neighbouring columns from x0: column
    // i runs from tops[i] to bottoms[i], the bottom excluded (nothing where
    // bottoms[i] <= tops[i]). Waveforms: a canvas that can write pixels
    // directly does them in one pass; this draws one line at a time.
    virtual void columns(int x0, const int* tops, const int* bottoms, int count, Rgb colour) {
        for (int i = 0; i < count; ++i) {
            if (bottoms[i] > tops[i]) line(x0 + i, tops[i], x0 + i, bottoms[i], colour);
        }
    }
    // UTF-8 text.
    virtual void text(const layout::Box& box, Font font, Rgb colour, std::string_view utf8, TextAlign align) = 0;
    // Width in pixels of one line of UTF-8 text.
    virtual int textWidth(Font font, std::string_view utf8) = 0;
};

// The font set the painting code names its fonts by.
struct CanvasFonts {
    Font label = Font::Label;
    Font small = Font::Small;
    Font title = Font::Title;
};

} // namespace oxa
