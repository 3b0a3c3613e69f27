#pragma once
// The modal dialogs the studio opens: the import and export file choosers
// and the start-up failure box. They are plain functions held by value, so
// tests replace them and never open a modal window.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/studio_host.h"

namespace oxa {

struct StudioDialogs {
    // The WAV file to import as the backing track; nothing when cancelled.
    std::function<std::optional<std::filesystem::path>(WindowHandle parent)> chooseImportFile;
    // The file to export the master to ("master.wav" prefilled, ".wav" added,
    // overwriting confirmed); nothing when cancelled.
    std::function<std::optional<std::filesystem::path>(WindowHandle parent)> chooseExportFile;
    // Why no session could be opened (a sentence naming the cause, such as
    // kSessionInUseText), with the error icon.
    std::function<void(const std::string& reason)> showStartupFailure;

    // The real dialogs (QFileDialog and QMessageBox; on Windows the common
    // file dialogs and MessageBoxW).
    static StudioDialogs standard();
};

inline constexpr const char* kStudioCaption = "Corvanta";

} // namespace oxa
