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
    // The WAV file to import as the backing track, the chooser opening in
    // `folder`; nothing when cancelled.
    std::function<std::optional<std::filesystem::path>(WindowHandle parent, const std::filesystem::path& folder)>
        chooseImportFile;
    // The file to export the master to ("master.wav" prefilled in `folder`,
    // ".wav" added, overwriting confirmed); nothing when cancelled.
    std::function<std::optional<std::filesystem::path>(WindowHandle parent, const std::filesystem::path& folder)>
        chooseExportFile;
    // A track's new name, its current name prefilled and selected; nothing
    // when cancelled.
    std::function<std::optional<std::string>(WindowHandle parent, const std::string& current)> askTrackName;
    // Yes or No to a question about losing work (such as removing a track
    // that holds clips); true for Yes.
    std::function<bool(WindowHandle parent, const std::string& question)> confirm;
    // Why no session could be opened (a sentence naming the cause, such as
    // kSessionInUseText), with the error icon.
    std::function<void(const std::string& reason)> showStartupFailure;

    // The real dialogs (QFileDialog, QInputDialog and QMessageBox; on
    // Windows the common file dialogs, a small name box and MessageBoxW).
    static StudioDialogs standard();
    // Where the import chooser opens: the user's Music folder when it
    // exists, else the home folder.
    static std::filesystem::path importFolder();
};

inline constexpr const char* kStudioCaption = "Corvanta";

} // namespace oxa
