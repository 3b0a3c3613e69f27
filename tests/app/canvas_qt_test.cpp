// The Qt canvas on the shared probe scene (the GDI canvas's test checks the
// same points under Wine), and text by ink in its box.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "app/qt_canvas.h"
#include "app/studio_fonts.h"
#include "canvas_scene.h"

namespace oxa {
namespace {

TEST(QtCanvas, ProbeSceneMatchesTheColourTable) {
    QImage image(test::kSceneWidth, test::kSceneHeight, QImage::Format_RGB32);
    const StudioFonts fonts = StudioFonts::make(96);
    {
        QPainter painter(&image);
        QtCanvas canvas(painter, fonts);
        paintStudio(canvas, test::probeState(), test::probeScene(), nullptr, test::kSceneWidth, test::kSceneHeight);
    }
    test::checkProbeScene([&](int x, int y) { return static_cast<Rgb>(image.pixel(x, y)); });
}

TEST(QtCanvas, TextByInkInItsBox) {
    QImage image(400, 200, QImage::Format_RGB32);
    const StudioFonts fonts = StudioFonts::make(96);
    QPainter painter(&image);
    QtCanvas canvas(painter, fonts);
    test::checkTextInBoxes(canvas, [&](int x, int y) { return static_cast<Rgb>(image.pixel(x, y)); },
                           [&] { painter.end(); });
}

} // namespace
} // namespace oxa
