#pragma once
// The Windows studio's data root: "E:\voice recordg" where drive E: exists
// (the recording drive the studio was made for); on machines without it, the
// folder "voice recordg" in the user's Documents folder.

#include <filesystem>

namespace oxa {

std::filesystem::path windowsDataRoot();

// The choice itself: E: when it exists, else the Documents folder (or, when
// even that is unknown, the current folder).
std::filesystem::path chooseDataRoot(bool driveEExists, const std::filesystem::path& documents);

} // namespace oxa
