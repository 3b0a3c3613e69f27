// The studio's dialogs on Windows: the common file dialogs (GetOpenFileNameW,
// GetSaveFileNameW) and MessageBoxW, all by their wide-character calls.
#include "app/studio_dialogs.h"

#include <windows.h>

#include <commdlg.h>

#include <string>

#include "app/win32_text.h"

namespace oxa {
namespace {

std::optional<std::filesystem::path> runFileDialog(HWND owner, bool save) {
    std::wstring file(32768, L'\0'); // long paths
    if (save) wcscpy(file.data(), L"master.wav");
    // Filter pairs, each string ended by a NUL and the list by two.
    static const wchar_t importFilter[] = L"WAV audio (*.wav)\0*.wav\0All files (*.*)\0*.*\0";
    static const wchar_t exportFilter[] = L"WAV 24-bit (*.wav)\0*.wav\0";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = save ? exportFilter : importFilter;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrTitle = save ? L"Export master" : L"Import karaoke";
    ofn.lpstrDefExt = L"wav";
    ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR |
                (save ? OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST : OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
    const BOOL chosen = save ? ::GetSaveFileNameW(&ofn) : ::GetOpenFileNameW(&ofn);
    if (!chosen) return std::nullopt;
    return std::filesystem::path(file.c_str());
}

} // namespace

StudioDialogs StudioDialogs::standard() {
    StudioDialogs d;
    d.chooseImportFile = [](WindowHandle owner) { return runFileDialog(owner, false); };
    d.chooseExportFile = [](WindowHandle owner) { return runFileDialog(owner, true); };
    d.showStartupFailure = [](const std::string& reason) {
        ::MessageBoxW(nullptr, utf8ToWide(reason).c_str(), utf8ToWide(kStudioCaption).c_str(), MB_OK | MB_ICONERROR);
    };
    return d;
}

} // namespace oxa
