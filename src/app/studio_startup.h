#pragma once
// The studio's start-up and end, apart from the Qt application object:
// open or create the Live session, show the window, start the audio device
// on its own thread, run the event loop; at the end stop the audio device
// (joining the start-up thread first) before the session goes.

#include <filesystem>

namespace oxa {

class StudioApp;

// Opens or creates the Live session under dataRoot. On failure shows why
// through the app's dialogs (the cause named: "not a folder", "permission
// denied", or that another window has the session open) and returns false,
// having changed nothing.
bool openStudioSession(StudioApp& app, const std::filesystem::path& dataRoot);

// Everything after the QApplication exists; returns the exit code (1 when no
// session could be made). SIGTERM, SIGINT and SIGHUP close the window like
// its close button, so a take being recorded is kept.
int runStudio(StudioApp& app, const std::filesystem::path& dataRoot);

} // namespace oxa
