/*
 * Picks the first installed family from a fixed preference list and builds the label, small and
 * title fonts from it. Each font gets a pixel height worked out from its point size and the
 * screen's dpi.
 */
#include "app/studio_fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace oxa {

QString studioFontFamily() {
    const QStringList installed = QFontDatabase::families();
    // The first family found wins, matched without regard to case.
    for (const char* family : {"Segoe UI", "Open Sans", "Noto Sans", "DejaVu Sans"}) {
        if (installed.contains(QString::fromLatin1(family), Qt::CaseInsensitive)) {
            return QString::fromLatin1(family);
        }
    }
    // The generic name used when none of the listed families is installed.
    return QStringLiteral("Sans Serif");
}

int fontPixelHeight(int points, int dpi) {
    // A dpi of zero or less is taken as 96.
    if (dpi <= 0) dpi = 96;
    // Adding 36, half of 72, rounds to the nearest pixel: 11 pt at 96 dpi gives (1056 + 36) / 72 =
    // 15.
    return (points * dpi + 36) / 72;
}

namespace {

QFont makeFont(const QString& family, int points, int dpi, QFont::Weight weight) {
    QFont f(family);
    f.setPixelSize(fontPixelHeight(points, dpi));
    f.setWeight(weight);
    f.setStyleHint(QFont::SansSerif, QFont::PreferAntialias);
    f.setHintingPreference(QFont::PreferDefaultHinting);
    return f;
}

} // namespace

StudioFonts StudioFonts::make(int dpi) {
    const QString family = studioFontFamily();
    // The order matches the struct's fields: label, small, title.
    return {makeFont(family, 11, dpi, QFont::Normal), makeFont(family, 9, dpi, QFont::Normal),
            makeFont(family, 16, dpi, QFont::DemiBold)};
}

} // namespace oxa
