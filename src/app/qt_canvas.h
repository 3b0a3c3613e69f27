#pragma once
// The canvas on a QPainter (antialiasing off), with the studio's Qt fonts.

#include <QImage>
#include <QPainter>

#include "app/canvas.h"
#include "app/studio_fonts.h"

namespace oxa {

class QtCanvas final : public Canvas {
public:
    QtCanvas(QPainter& painter, const StudioFonts& fonts);
    void fill(const layout::Box& box, Rgb colour) override;
    void outline(const layout::Box& box, Rgb colour) override;
    void line(int x0, int y0, int x1, int y1, Rgb colour) override;
    // Written straight into the image when the painter paints one unscaled.
    void columns(int x0, const int* tops, const int* bottoms, int count, Rgb colour) override;
    void text(const layout::Box& box, Font font, Rgb colour, std::string_view utf8, TextAlign align) override;
    int textWidth(Font font, std::string_view utf8) override;

private:
    const QFont& qtFont(Font font) const;
    QPainter& painter_;
    const StudioFonts& fonts_;
};

class StudioApp;

// The studio's whole client area painted into a new image. At a device pixel
// ratio above 1 (a high-density screen) the image has that many device
// pixels per client pixel, so text and lines stay sharp.
QImage renderStudio(StudioApp& app, const StudioFonts& fonts, int clientWidth, int clientHeight,
                    double devicePixelRatio = 1.0);

} // namespace oxa
