#pragma once
// Start-up of the one "Live" session, without a window: the fixed data root
// and opening or creating the session folder under it.

#include <filesystem>
#include <string>

namespace oxa {

class Session;

// The fixed data root: "voice recordg" in the user's home folder (HOME, else
// the password database) on Linux and macOS, "E:\voice recordg" on Windows.
// Nothing changes it.
std::filesystem::path liveDataRoot();

// Opens the Live session under dataRoot / "sessions" / "Live", or creates it.
// A project file that exists but cannot be opened is renamed aside first
// ("project.oxaproj.unreadable-YYYYMMDD-HHMMSS") and never replaced. Takes
// whose recording was cut off (a pending-take record beside the file) are
// recovered into the project. false with err set only when no session could
// be made. Takes the session's lock.
bool startLiveSession(Session& session, const std::filesystem::path& dataRoot, std::string& err);

} // namespace oxa
