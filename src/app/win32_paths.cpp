/*
 * Picks the folder the studio keeps its sessions in: E:\voice recordg when drive E: exists, else
 * that name inside Documents, else a folder relative to the current one.
 */
#include "app/win32_paths.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace oxa {

std::filesystem::path chooseDataRoot(bool driveEExists, const std::filesystem::path& documents) {
    if (driveEExists) return std::filesystem::path(L"E:\\voice recordg");
    if (!documents.empty()) return documents / L"voice recordg";
    return std::filesystem::path(L"voice recordg");
}

std::filesystem::path windowsDataRoot() {
    // Bit 4 of the drive mask ('E' - 'A') is set when drive E: exists.
    const bool driveE = (::GetLogicalDrives() & (1u << ('E' - 'A'))) != 0;
    std::filesystem::path documents;
    PWSTR folder = nullptr;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_DEFAULT, nullptr, &folder)) && folder)
        documents = folder;
    ::CoTaskMemFree(folder);
    return chooseDataRoot(driveE, documents);
}

} // namespace oxa
