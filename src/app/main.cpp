// The studio program: one window on the Live session under the fixed data root.
#include <QApplication>
#include <QIcon>

#include "app/studio_app.h"
#include "app/studio_startup.h"
#include "session/live_session.h"

int main(int argc, char** argv) {
    // Declared first so it is destroyed last: the session outlives the window
    // and the audio device.
    oxa::StudioApp app;
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvanta"));
    QApplication::setDesktopFileName(QStringLiteral("corvanta"));
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/corvanta-%1.png").arg(size), QSize(size, size));
    }
    QApplication::setWindowIcon(icon);
    return oxa::runStudio(app, oxa::liveDataRoot());
}
