#include "app/draw.h"

#include <QPen>
#include <QRect>

namespace oxa::draw {

namespace {

QRect toRect(const layout::Box& b) { return QRect(b.left, b.top, b.width(), b.height()); }

void text(QPainter& p, const layout::Box& box, const QFont& font, QRgb colour, const QString& s,
          int flags) {
    if (box.width() <= 0 || box.height() <= 0 || s.isEmpty()) return;
    p.setFont(font);
    p.setPen(QColor(colour));
    p.drawText(toRect(box), flags, s);
}

} // namespace

void fill(QPainter& p, const layout::Box& box, QRgb colour) {
    if (box.width() <= 0 || box.height() <= 0) return;
    p.fillRect(toRect(box), QColor(colour));
}

void outline(QPainter& p, const layout::Box& box, QRgb colour) {
    if (box.width() <= 0 || box.height() <= 0) return;
    p.setPen(QPen(QColor(colour), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(box.left, box.top, box.width() - 1, box.height() - 1));
}

void vline(QPainter& p, int x, int top, int bottom, QRgb colour) {
    if (bottom <= top) return;
    p.fillRect(QRect(x, top, 1, bottom - top), QColor(colour));
}

void textLeft(QPainter& p, const layout::Box& box, const QFont& font, QRgb colour, const QString& s) {
    text(p, box, font, colour, s, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine);
}

void textCentred(QPainter& p, const layout::Box& box, const QFont& font, QRgb colour, const QString& s) {
    text(p, box, font, colour, s, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine);
}

void textTopCentred(QPainter& p, const layout::Box& box, const QFont& font, QRgb colour,
                    const QString& s) {
    text(p, box, font, colour, s, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine);
}

void textWrapped(QPainter& p, const layout::Box& box, const QFont& font, QRgb colour, const QString& s) {
    text(p, box, font, colour, s, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextDontClip);
}

} // namespace oxa::draw
