#include "app/studio_startup.h"

#include <string>

#include <QApplication>

#include "app/studio_app.h"
#include "app/studio_window.h"
#include "session/live_session.h"

namespace oxa {

bool openStudioSession(StudioApp& app, const std::filesystem::path& dataRoot) {
    std::string err; // the reason is not shown: the box says what the user can act on
    if (startLiveSession(app.session, dataRoot, err)) return true;
    if (app.dialogs.showStartupFailure) app.dialogs.showStartupFailure();
    return false;
}

int runStudio(StudioApp& app, const std::filesystem::path& dataRoot) {
    if (!openStudioSession(app, dataRoot)) return 1;

    int code = 0;
    {
        StudioWindow window(app);
        window.show();
        // The device opens on its own thread; a missing device leaves the
        // studio running without sound.
        app.audio.startInBackground(app.session);
        code = QApplication::exec();
        // Joins the start-up thread first, then closes the device, while the
        // session is still whole.
        app.audio.stop();
    }
    app.session.shutdown();
    return code;
}

} // namespace oxa
