// The GDI canvas (the Windows build's) into an off-screen bitmap: the shared
// probe scene shows the same colours as on the Qt canvas, and text lands in
// its box.
#include <gtest/gtest.h>

#include "app/win32_gdi_canvas.h"
#include "canvas_scene.h"

namespace oxa {
namespace {

TEST(GdiCanvas, ProbeSceneMatchesTheColourTable) {
    GdiBitmap bitmap(test::kSceneWidth, test::kSceneHeight);
    ASSERT_TRUE(bitmap.valid());
    {
        GdiCanvas canvas(bitmap.dc(), 96);
        paintStudio(canvas, test::probeState(), test::probeScene(), nullptr, test::kSceneWidth, test::kSceneHeight);
    }
    test::checkProbeScene([&](int x, int y) { return bitmap.pixel(x, y); });
}

TEST(GdiCanvas, TextByInkInItsBox) {
    GdiBitmap bitmap(400, 200);
    ASSERT_TRUE(bitmap.valid());
    GdiCanvas canvas(bitmap.dc(), 96);
    test::checkTextInBoxes(canvas, [&](int x, int y) { return bitmap.pixel(x, y); }, [] { ::GdiFlush(); });
}

TEST(GdiCanvas, FillsOutlinesAndLinesCoverExactlyTheirPixels) {
    GdiBitmap bitmap(40, 40);
    ASSERT_TRUE(bitmap.valid());
    GdiCanvas canvas(bitmap.dc(), 96);
    const Rgb ground = rgb(0, 0, 0), red = rgb(200, 0, 0), green = rgb(0, 200, 0), blue = rgb(0, 0, 200);
    canvas.fill({0, 0, 40, 40}, ground);
    canvas.fill({2, 2, 12, 7}, red);       // 10 × 5
    canvas.outline({20, 2, 30, 12}, green); // 10 × 10 ring: 36 pixels
    canvas.line(5, 20, 5, 30, blue);        // 10 pixels, the end excluded
    canvas.line(10, 35, 20, 35, blue);      // 10 pixels
    const auto at = [&](int x, int y) { return bitmap.pixel(x, y); };
    EXPECT_EQ(test::colourCount(at, {0, 0, 40, 40}, red), 50);
    EXPECT_EQ(test::colourCount(at, {0, 0, 40, 40}, green), 36);
    EXPECT_EQ(test::colourCount(at, {0, 0, 40, 40}, blue), 20);
    EXPECT_EQ(bitmap.pixel(2, 2), red);
    EXPECT_EQ(bitmap.pixel(12, 2), ground);
    EXPECT_EQ(bitmap.pixel(29, 11), green);
    EXPECT_EQ(bitmap.pixel(25, 7), ground);
    EXPECT_EQ(bitmap.pixel(5, 29), blue);
    EXPECT_EQ(bitmap.pixel(5, 30), ground);
}

} // namespace
} // namespace oxa
