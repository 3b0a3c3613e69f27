// The controller's host hooks on Qt.
#include "app/studio_host.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>

namespace oxa {

void repaintNow(WindowHandle window) {
    if (window) window->repaint();
}

void setBusyCursor(bool on) {
    if (QApplication::instance() == nullptr) return;
    if (on) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else QApplication::restoreOverrideCursor();
}

} // namespace oxa
