/*
 * Thin wrappers that pass each drawing call straight to the Canvas they are given. Each text
 * helper picks the TextAlign its name describes, so painting code never names the enum. vline is
 * the only one that adds a rule of its own.
 */
#include "app/draw.h"

namespace oxa::draw {

void fill(Canvas& p, const layout::Box& box, Rgb colour) { p.fill(box, colour); }

void outline(Canvas& p, const layout::Box& box, Rgb colour) { p.outline(box, colour); }

void vline(Canvas& p, int x, int top, int bottom, Rgb colour) {
    // An empty or inverted span draws nothing, so the canvas never gets a line whose end lies
    // above its start. Because the end is excluded, top == bottom is zero pixels.
    if (bottom <= top) return;
    p.line(x, top, x, bottom, colour);
}

void textLeft(Canvas& p, const layout::Box& box, Font font, Rgb colour, std::string_view s) {
    p.text(box, font, colour, s, TextAlign::LeftCentred);
}

void textCentred(Canvas& p, const layout::Box& box, Font font, Rgb colour, std::string_view s) {
    p.text(box, font, colour, s, TextAlign::Centred);
}

void textRight(Canvas& p, const layout::Box& box, Font font, Rgb colour, std::string_view s) {
    p.text(box, font, colour, s, TextAlign::RightCentred);
}

void textTopCentred(Canvas& p, const layout::Box& box, Font font, Rgb colour, std::string_view s) {
    p.text(box, font, colour, s, TextAlign::TopCentred);
}

void textWrapped(Canvas& p, const layout::Box& box, Font font, Rgb colour, std::string_view s) {
    p.text(box, font, colour, s, TextAlign::Wrapped);
}

} // namespace oxa::draw
