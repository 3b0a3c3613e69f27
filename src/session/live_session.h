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

// What a second copy of the studio on the same session is told.
inline constexpr const char* kSessionInUseText = "This session is already open in another Corvanta window";

// Opens the Live session under dataRoot / "sessions" / "Live", or creates it.
// The session folder is locked first (FolderLock, held by the session until
// it ends); when another process holds it, nothing is touched and err is
// kSessionInUseText. Then the studio's own leftover temporary files there are
// removed. A project file that exists but is no project the reader can take
// is renamed aside ("project.oxaproj.unreadable-YYYYMMDD-HHMMSS") and never
// replaced; one that may be good but cannot be opened now (permission denied,
// too many tracks, out of memory) is left as it is and the start fails. Takes
// whose recording was cut off (pending-take records in the audio folder) are
// recovered into the project; audio files the project does not use are named
// in the status line. false with err set (a sentence naming the cause) when
// no session could be made. Takes the session's lock.
// With AudioLoading::Background (the window) an existing project's audio is
// decoded as a background task (Session::openInBackground); it returns as
// soon as the project is read.
enum class AudioLoading { Wait, Background };
bool startLiveSession(Session& session, const std::filesystem::path& dataRoot, std::string& err,
                      AudioLoading loading = AudioLoading::Wait);

} // namespace oxa
