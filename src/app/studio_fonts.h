#pragma once
// The window's three fonts: "Segoe UI" where it is installed, otherwise
// Open Sans (Debian's fonts-open-sans, installed with the studio), whose
// metrics are close enough that every label fits its box. Sizes follow the
// screen's dots per inch as pixel heights of points × dpi / 72.

#include <QFont>
#include <QString>

namespace oxa {

struct StudioFonts {
    QFont label; // 11 pt, normal weight
    QFont small; // 9 pt, normal weight
    QFont title; // 16 pt, weight 600

    // Needs a running QGuiApplication (it asks the font database).
    static StudioFonts make(int dpi);
};

// The family the fonts use on this machine.
QString studioFontFamily();

// points × dpi / 72, rounded to the nearest pixel (12, 15 and 21 pixels for
// 9, 11 and 16 points at 96 dpi).
int fontPixelHeight(int points, int dpi);

} // namespace oxa
