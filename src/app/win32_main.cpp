// The Windows studio program: one Win32 window on the Live session under the
// data root ("E:\voice recordg", else "voice recordg" in Documents), the
// WASAPI device started on its own thread.
#include <windows.h>

#include <string>

#include "app/studio_app.h"
#include "app/studio_startup.h"
#include "app/win32_paths.h"
#include "app/win32_window.h"
#include "base/file_io.h"

namespace oxa {
namespace {

int runWindowsStudio(StudioApp& app, int showCommand) {
    const std::filesystem::path dataRoot = windowsDataRoot();
    if (!openStudioSession(app, dataRoot)) return 1;
    // The data root depends on the machine (E: or Documents): the status
    // line says where the session is until the first operation.
    app.showNotice(app.session.statusText() + "  \u00b7  " + pathToUtf8(dataRoot / "sessions" / "Live"));
    int code = 0;
    {
        Win32Window window(app);
        if (!window.create(showCommand)) return 1;
        // The device opens on its own thread; a missing device leaves the
        // studio running without sound.
        app.audio.startInBackground(app.session);
        code = Win32Window::runMessageLoop();
        app.audio.stop();
    }
    app.session.shutdown();
    return code;
}

} // namespace
} // namespace oxa

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
    // Declared first so it is destroyed last: the session outlives the
    // window and the audio device.
    oxa::StudioApp app;
    return oxa::runWindowsStudio(app, showCommand);
}
