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
        // AUDIO HOST: start the audio device on its own thread here, once the
        // audio host is merged.
        code = QApplication::exec();
        // AUDIO HOST: join the start-up thread and stop the audio device here,
        // before the session goes.
    }
    app.session.shutdown();
    return code;
}

} // namespace oxa
