// Opening the Live session at start-up, shared by the Qt and the Win32 program.
#include <iostream>
#include <string>

#include "app/studio_app.h"
#include "app/studio_startup.h"
#include "session/live_session.h"

namespace oxa {

bool openStudioSession(StudioApp& app, const std::filesystem::path& dataRoot) {
    std::string err;
    // The window shows while the audio is decoded (with progress).
    if (startLiveSession(app.session, dataRoot, err, AudioLoading::Background)) return true;
    std::cerr << "Corvanta: " << err << "\n"; // the log keeps what the box said
    if (app.dialogs.showStartupFailure) app.dialogs.showStartupFailure(err);
    return false;
}

} // namespace oxa
