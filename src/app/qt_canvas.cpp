/*
 * Draws the Canvas calls with a QPainter and renders the whole studio into a QImage. renderStudio
 * makes an RGB32 image sized by the device pixel ratio, wraps its painter in a QtCanvas and lets
 * StudioApp::paint draw through it in client pixels, which the painter scales by the image's
 * ratio. fill, outline and text skip boxes with no area, and columns writes pixels straight into
 * the image when nothing would scale, move or clip them.
 */
#include "app/qt_canvas.h"

#include <QFontMetrics>
#include <QPen>
#include <QRect>
#include <QString>

#include <algorithm>

#include "app/studio_app.h"

namespace oxa {
namespace {

QRect toRect(const layout::Box& b) { return QRect(b.left, b.top, b.width(), b.height()); }
QString toQString(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

} // namespace

QtCanvas::QtCanvas(QPainter& painter, const StudioFonts& fonts) : painter_(painter), fonts_(fonts) {
    // With antialiasing off, fills and 1-pixel lines cover whole pixels only.
    painter_.setRenderHint(QPainter::Antialiasing, false);
}

const QFont& QtCanvas::qtFont(Font font) const {
    switch (font) {
    case Font::Small: return fonts_.small;
    case Font::Title: return fonts_.title;
    case Font::Label: break;
    }
    // Font::Label, and any value the switch does not name, use the label font.
    return fonts_.label;
}

void QtCanvas::fill(const layout::Box& box, Rgb colour) {
    if (box.width() <= 0 || box.height() <= 0) return;
    painter_.fillRect(toRect(box), QColor(colour));
}

void QtCanvas::outline(const layout::Box& box, Rgb colour) {
    if (box.width() <= 0 || box.height() <= 0) return;
    painter_.setPen(QPen(QColor(colour), 1));
    painter_.setBrush(Qt::NoBrush);
    // Without antialiasing a 1-pixel pen outline of a QRect covers one more column and row than
    // its size, so the size is cut by 1 to keep the outline inside the excluded right and bottom
    // edges; box 10 … 20 gives outline columns 10 and 19.
    painter_.drawRect(QRect(box.left, box.top, box.width() - 1, box.height() - 1));
}

void QtCanvas::line(int x0, int y0, int x1, int y1, Rgb colour) {
    // Vertical and horizontal lines as 1-pixel fills: the exact pixels, with
    // no pen end caps.
    if (x0 == x1) {
        // The end point is left out in both directions; (5,10) to (5,4) fills rows 5 … 10.
        if (y1 > y0) painter_.fillRect(QRect(x0, y0, 1, y1 - y0), QColor(colour));
        else if (y0 > y1) painter_.fillRect(QRect(x0, y1 + 1, 1, y0 - y1), QColor(colour));
        return;
    }
    if (y0 == y1) {
        if (x1 > x0) painter_.fillRect(QRect(x0, y0, x1 - x0, 1), QColor(colour));
        else painter_.fillRect(QRect(x1 + 1, y0, x0 - x1, 1), QColor(colour));
        return;
    }
    painter_.setPen(QPen(QColor(colour), 1));
    painter_.drawLine(x0, y0, x1, y1);
}

void QtCanvas::columns(int x0, const int* tops, const int* bottoms, int count, Rgb colour) {
    QPaintDevice* device = painter_.device();
    // Direct writing needs an RGB32 image (one QRgb per pixel), ratio 1 (client and image pixels
    // match), an identity transform and no clipping; anything else goes through the base class.
    QImage* image = device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
    const bool direct = image && image->format() == QImage::Format_RGB32 && image->devicePixelRatio() == 1.0 &&
                        painter_.transform().isIdentity() && !painter_.hasClipping();
    if (!direct) {
        Canvas::columns(x0, tops, bottoms, count, colour);
        return;
    }
    const int width = image->width();
    const int height = image->height();
    // Rows may be padded, so the stride in pixels comes from bytesPerLine, not the width.
    const qsizetype stride = image->bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    QRgb* bits = reinterpret_cast<QRgb*>(image->bits());
    for (int i = 0; i < count; ++i) {
        const int x = x0 + i;
        // Columns outside the image are skipped and each span is clamped to rows 0 … height, so
        // writes stay within the image; a span with top >= bottom writes nothing.
        if (x < 0 || x >= width) continue;
        const int top = std::max(0, tops[i]);
        const int bottom = std::min(height, bottoms[i]);
        for (int y = top; y < bottom; ++y) bits[y * stride + x] = colour;
    }
}

void QtCanvas::text(const layout::Box& box, Font font, Rgb colour, std::string_view utf8, TextAlign align) {
    if (box.width() <= 0 || box.height() <= 0 || utf8.empty()) return;
    int flags = 0;
    switch (align) {
    case TextAlign::LeftCentred: flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine; break;
    case TextAlign::Centred: flags = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine; break;
    case TextAlign::TopCentred: flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine; break;
    // Wrapped text is not clipped to its box, so lines past its bottom still paint.
    case TextAlign::Wrapped: flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextDontClip; break;
    case TextAlign::RightCentred: flags = Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine; break;
    }
    painter_.setFont(qtFont(font));
    painter_.setPen(QColor(colour));
    painter_.drawText(toRect(box), flags, toQString(utf8));
}

int QtCanvas::textWidth(Font font, std::string_view utf8) {
    return QFontMetrics(qtFont(font)).horizontalAdvance(toQString(utf8));
}

QImage renderStudio(StudioApp& app, const StudioFonts& fonts, int clientWidth, int clientHeight,
                    double devicePixelRatio) {
    // Ratios at or below 1 count as 1, so the image is never smaller than the client area.
    const double ratio = devicePixelRatio > 1.0 ? devicePixelRatio : 1.0;
    // Rounded to the nearest pixel and at least 1; 801 client pixels at ratio 1.25 give 1001.
    QImage image(std::max(1, static_cast<int>(clientWidth * ratio + 0.5)),
                 std::max(1, static_cast<int>(clientHeight * ratio + 0.5)), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    QtCanvas canvas(painter, fonts);
    // At a ratio above 1 the painter's device pixel ratio is not 1, so columns takes the
    // base-class path.
    app.paint(canvas, clientWidth, clientHeight);
    painter.end();
    return image;
}

} // namespace oxa
