#pragma once
// The few drawing operations the studio window uses, on a QPainter with
// antialiasing off. Boxes exclude their right and bottom edges, so a fill of
// (l, t, r, b) covers exactly (r − l) × (b − t) pixels and a 1-pixel outline
// runs along the box's outermost rows and columns inside it.

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QString>

#include "app/layout.h"

namespace oxa::draw {

// Window colours (RGB).
namespace colour {
inline constexpr QRgb background = qRgb(14, 14, 16);
inline constexpr QRgb band = qRgb(24, 24, 28);          // header band and bottom panel
inline constexpr QRgb accent = qRgb(232, 93, 4);
inline constexpr QRgb bright = qRgb(232, 232, 236);
inline constexpr QRgb dim = qRgb(150, 150, 158);
inline constexpr QRgb buttonFace = qRgb(42, 42, 48);
inline constexpr QRgb buttonBorder = qRgb(48, 48, 54);
inline constexpr QRgb active = qRgb(201, 46, 46);       // active transport, armed, overload
inline constexpr QRgb assistantFace = qRgb(48, 32, 18);
inline constexpr QRgb pitchNrFace = qRgb(48, 32, 20);
inline constexpr QRgb sliderTrack = qRgb(40, 40, 46);   // also inactive M/S/R
inline constexpr QRgb teal = qRgb(42, 157, 143);        // input meter, pan marker
inline constexpr QRgb meterTrack = qRgb(32, 32, 36);
inline constexpr QRgb tabText = qRgb(20, 20, 20);
inline constexpr QRgb trackColumn = qRgb(18, 18, 22);
inline constexpr QRgb ruler = qRgb(16, 16, 20);
inline constexpr QRgb headerSelected = qRgb(32, 28, 24);
inline constexpr QRgb headerPlain = qRgb(22, 22, 26);
inline constexpr QRgb lane = qRgb(20, 20, 24);
inline constexpr QRgb muted = qRgb(90, 90, 40);
inline constexpr QRgb soloed = qRgb(40, 90, 90);
inline constexpr QRgb musicClip = qRgb(32, 92, 92);
inline constexpr QRgb vocalClip = qRgb(140, 48, 48);
inline constexpr QRgb clipSelected = qRgb(255, 176, 80);
inline constexpr QRgb waveform = qRgb(240, 240, 240);
inline constexpr QRgb playhead = qRgb(255, 214, 10);
inline constexpr QRgb stripSelected = qRgb(36, 28, 22);
inline constexpr QRgb stripPlain = qRgb(22, 22, 26);
inline constexpr QRgb mixFaderTrack = qRgb(36, 36, 42);
inline constexpr QRgb masterStrip = qRgb(28, 24, 20);
inline constexpr QRgb panel = qRgb(22, 22, 26);         // Master view panel
} // namespace colour

// Fills (l, t, r, b).
void fill(QPainter& p, const layout::Box& box, QRgb colour);
// A 1-pixel outline just inside (l, t, r, b).
void outline(QPainter& p, const layout::Box& box, QRgb colour);
// A 1-pixel vertical line from (x, top) to (x, bottom), the end excluded.
void vline(QPainter& p, int x, int top, int bottom, QRgb colour);

// One line of text, clipped to the box and vertically centred in it.
void textLeft(QPainter& p, const layout::Box& box, const QFont& font, QRgb colour, const QString& text);
void textCentred(QPainter& p, const layout::Box& box, const QFont& font, QRgb colour, const QString& text);
// Centred horizontally, against the box's top edge.
void textTopCentred(QPainter& p, const layout::Box& box, const QFont& font, QRgb colour, const QString& text);
// Left-aligned from the top, wrapped at word boundaries within the box's
// width; lines beyond its bottom are still drawn.
void textWrapped(QPainter& p, const layout::Box& box, const QFont& font, QRgb colour, const QString& text);

} // namespace oxa::draw
