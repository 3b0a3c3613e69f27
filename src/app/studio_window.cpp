#include "app/studio_window.h"

#include <exception>

#include <QCloseEvent>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QWheelEvent>

#include "app/draw.h"
#include "app/qt_canvas.h"
#include "app/studio_app.h"

namespace oxa {

namespace {

// Qt must never see an exception leave an event handler. Operations already
// catch their own (StudioApp::perform); this is the last line for painting
// and anything else, which then simply skips one event.
template <class F>
void guarded(F&& f) {
    try {
        f();
    } catch (...) {
    }
}

} // namespace

StudioWindow::StudioWindow(StudioApp& app, QWidget* parent)
    : QWidget(parent), app_(app), fonts_(StudioFonts::make(logicalDpiY())) {
    setObjectName(QStringLiteral("CorvantaWnd"));
    setWindowTitle(QString::fromUtf8("Corvanta \u2014 Recording & Mixing"));
    // The window's background until its first paint.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(draw::colour::background));
    setPalette(palette);
    resize(kWindowWidth, kWindowHeight);
    // The window paints every pixel itself: no background erase, no flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
    app_.window = this;
    repaintTimer_.setInterval(kRepaintMs);
    QObject::connect(&repaintTimer_, &QTimer::timeout, this, [this] {
        bool changed = false;
        guarded([&] { changed = app_.tick(width(), height()); });
        if (changed) update();
    });
    repaintTimer_.start();
}

StudioWindow::~StudioWindow() {
    repaintTimer_.stop();
    if (app_.window == this) app_.window = nullptr;
}

void StudioWindow::paintEvent(QPaintEvent*) {
    guarded([&] {
        const QImage frame = renderStudio(app_, fonts_, width(), height(), devicePixelRatioF());
        QPainter painter(this);
        painter.drawImage(0, 0, frame);
    });
}

void StudioWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Qt keeps mouse moves flowing to this widget while the button is held
    // (an implicit grab), also outside the window.
    const QPoint at = event->position().toPoint();
    guarded([&] { app_.press(at.x(), at.y(), width(), height()); });
    update();
}

void StudioWindow::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    bool dragged = false;
    guarded([&] { dragged = app_.move(at.x(), at.y()); });
    if (dragged) update();
}

void StudioWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    app_.release();
}

void StudioWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    guarded([&] { app_.doubleClick(at.x(), at.y(), width(), height()); });
    update();
}

namespace {

int studioMods(Qt::KeyboardModifiers mods) {
    return (mods & Qt::ShiftModifier ? keys::shiftMod : 0) | (mods & Qt::ControlModifier ? keys::ctrlMod : 0);
}

} // namespace

void StudioWindow::wheelEvent(QWheelEvent* event) {
    const QPoint at = event->position().toPoint();
    const QPoint delta = event->angleDelta();
    guarded([&] { app_.wheel(at.x(), at.y(), delta.x(), delta.y(), studioMods(event->modifiers()), width(), height()); });
    update();
}

void StudioWindow::keyPressEvent(QKeyEvent* event) {
    guarded([&] { app_.key(event->key(), studioMods(event->modifiers())); });
    update();
}

bool StudioWindow::focusNextPrevChild(bool) { return false; }

void StudioWindow::closeEvent(QCloseEvent* event) {
    // A file dialog still open is cancelled; the command that opened it then
    // does nothing.
    for (QFileDialog* dialog : findChildren<QFileDialog*>()) dialog->reject();
    repaintTimer_.stop();
    guarded([&] { app_.session.shutdown(); });
    event->accept();
}

} // namespace oxa
