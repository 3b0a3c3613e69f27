#pragma once
// The few drawing operations the studio window uses, on the canvas (Qt or
// GDI). Boxes exclude their right and bottom edges, so a fill of
// (l, t, r, b) covers exactly (r − l) × (b − t) pixels and a 1-pixel outline
// runs along the box's outermost rows and columns inside it.

#include <string_view>

#include "app/canvas.h"
#include "app/layout.h"

namespace oxa::draw {

// Window colours (RGB).
namespace colour {
inline constexpr Rgb background = rgb(14, 14, 16);
inline constexpr Rgb band = rgb(24, 24, 28);          // header band and bottom panel
inline constexpr Rgb accent = rgb(232, 93, 4);
inline constexpr Rgb bright = rgb(232, 232, 236);
inline constexpr Rgb dim = rgb(150, 150, 158);
inline constexpr Rgb buttonFace = rgb(42, 42, 48);
inline constexpr Rgb buttonBorder = rgb(48, 48, 54);
inline constexpr Rgb active = rgb(201, 46, 46);       // active transport, armed, overload
inline constexpr Rgb assistantFace = rgb(48, 32, 18);
inline constexpr Rgb pitchNrFace = rgb(48, 32, 20);
inline constexpr Rgb sliderTrack = rgb(40, 40, 46);   // also inactive M/S/R
inline constexpr Rgb teal = rgb(42, 157, 143);        // input meter, pan marker
inline constexpr Rgb meterTrack = rgb(32, 32, 36);
inline constexpr Rgb tabText = rgb(20, 20, 20);
inline constexpr Rgb trackColumn = rgb(18, 18, 22);
inline constexpr Rgb ruler = rgb(16, 16, 20);
inline constexpr Rgb headerSelected = rgb(32, 28, 24);
inline constexpr Rgb headerPlain = rgb(22, 22, 26);
inline constexpr Rgb lane = rgb(20, 20, 24);
inline constexpr Rgb muted = rgb(90, 90, 40);
inline constexpr Rgb soloed = rgb(40, 90, 90);
inline constexpr Rgb musicClip = rgb(32, 92, 92);
inline constexpr Rgb vocalClip = rgb(140, 48, 48);
inline constexpr Rgb clipSelected = rgb(255, 176, 80);
inline constexpr Rgb waveform = rgb(240, 240, 240);
inline constexpr Rgb playhead = rgb(255, 214, 10);
inline constexpr Rgb stripSelected = rgb(36, 28, 22);
inline constexpr Rgb stripPlain = rgb(22, 22, 26);
inline constexpr Rgb mixFaderTrack = rgb(36, 36, 42);
inline constexpr Rgb masterStrip = rgb(28, 24, 20);
inline constexpr Rgb panel = rgb(22, 22, 26);         // Master view panel
inline constexpr Rgb dimmedFill = rgb(74, 74, 82);    // a slider whose unit is switched out
inline constexpr Rgb dimmedText = rgb(96, 96, 104);
inline constexpr Rgb scrollTrack = rgb(26, 26, 30);
inline constexpr Rgb scrollThumb = rgb(70, 70, 78);
inline constexpr Rgb overlay = rgb(30, 30, 36);       // the key list
} // namespace colour

// Fills (l, t, r, b).
void fill(Canvas& p, const layout::Box& box, Rgb colour);
// A 1-pixel outline just inside (l, t, r, b).
void outline(Canvas& p, const layout::Box& box, Rgb colour);
// A 1-pixel vertical line from (x, top) to (x, bottom), the end excluded.
void vline(Canvas& p, int x, int top, int bottom, Rgb colour);

// One line of text, clipped to the box and vertically centred in it.
void textLeft(Canvas& p, const layout::Box& box, Font font, Rgb colour, std::string_view text);
void textCentred(Canvas& p, const layout::Box& box, Font font, Rgb colour, std::string_view text);
void textRight(Canvas& p, const layout::Box& box, Font font, Rgb colour, std::string_view text);
// Centred horizontally, against the box's top edge.
void textTopCentred(Canvas& p, const layout::Box& box, Font font, Rgb colour, std::string_view text);
// Left-aligned from the top, wrapped at word boundaries within the box's
// width; lines beyond its bottom are still drawn.
void textWrapped(Canvas& p, const layout::Box& box, Font font, Rgb colour, std::string_view text);

} // namespace oxa::draw
