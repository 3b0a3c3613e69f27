#pragma once
// The one studio window: a plain QWidget that paints its whole client area
// from StudioApp into an off-screen image and shows it in one step, and
// hands presses, drags, the wheel and keys to StudioApp. A 33 ms timer asks
// StudioApp whether anything shown has changed and repaints only then. Every Qt
// event handler catches what escapes, so nothing takes the window down.

#include <QTimer>
#include <QWidget>

#include "app/studio_fonts.h"
#include "app/window_state.h"

namespace oxa {

class StudioApp;


class StudioWindow : public QWidget {
public:
    explicit StudioWindow(StudioApp& app, QWidget* parent = nullptr);
    ~StudioWindow() override;

    const StudioFonts& fonts() const { return fonts_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Tab and Shift+Tab are the studio's keys, not focus moves.
    bool focusNextPrevChild(bool next) override;
    // Cancels an open file dialog and finishes a take still recording.
    void closeEvent(QCloseEvent* event) override;

private:
    StudioApp& app_;
    StudioFonts fonts_;
    QTimer repaintTimer_;
};

} // namespace oxa
