// Start-up of the Live session: the fixed data root, opening or creating the
// session, keeping an unreadable project aside and recovering cut-off takes.
#include "session/live_session.h"

#include <ctime>
#include <exception>
#include <system_error>

#include "base/file_io.h"
#include "project/project_file.h"
#include "session/session.h"
#include "session/take_recovery.h"

#if !defined(_WIN32)
#include <pwd.h>
#include <unistd.h>
#include <cstdlib>
#endif

namespace oxa {

namespace {

// "YYYYMMDD-HHMMSS" in local time.
std::string timestampText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// Renames an unreadable project file beside itself; the name it got, or
// throws when it cannot be moved (it is then not replaced either).
std::filesystem::path keepAside(const std::filesystem::path& file) {
    const std::string stamp = timestampText();
    std::filesystem::path aside = file;
    aside += ".unreadable-" + stamp;
    for (int n = 1; std::filesystem::exists(aside); ++n) {
        aside = file;
        aside += ".unreadable-" + stamp + "-" + std::to_string(n);
    }
    std::error_code error;
    if (!renameFile(file, aside, error)) throw std::filesystem::filesystem_error("Cannot rename", file, aside, error);
    return aside;
}

} // namespace

std::filesystem::path liveDataRoot() {
#if defined(_WIN32)
    return std::filesystem::path(L"E:\\voice recordg");
#else
    const char* home = std::getenv("HOME");
    std::string folder = home && *home ? home : "";
    if (folder.empty()) {
        if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) folder = entry->pw_dir;
    }
    if (folder.empty()) folder = "/";
    return std::filesystem::path(folder) / "voice recordg";
#endif
}

bool startLiveSession(Session& session, const std::filesystem::path& dataRoot, std::string& err) {
    const std::filesystem::path live = dataRoot / "sessions" / "Live";
    const std::filesystem::path file = live / "project.oxaproj";
    std::error_code error;
    std::string note;

    bool ready = false;
    if (std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
        std::string openError;
        ready = session.open(file, openError);
        if (!ready) {
            try {
                const std::filesystem::path aside = keepAside(file);
                note = " The project could not be opened (" + openError + "); it was kept as " +
                       pathToUtf8(aside.filename()) + ".";
            } catch (const std::exception& e) {
                err = "Could not open the Live session (" + openError + ") nor move it aside: " + e.what();
                return false;
            }
        }
    }
    if (!ready && !session.createNew(live, "Live Session", err)) return false;

    std::lock_guard lock(session.mutex);
    PendingTakeScan scan = scanPendingTakes(session.sessionDir, session.project.assets);
    const std::vector<std::string> recovered = session.placeRecoveredTakesLocked(scan.takes);
    if (!recovered.empty()) {
        session.syncGraphLocked();
        note += " Recovered take" + std::string(recovered.size() > 1 ? "s" : "") + " cut off last time:";
        for (std::size_t i = 0; i < recovered.size(); ++i) note += (i == 0 ? " " : ", ") + recovered[i];
        note += ".";
        try {
            saveProjectFile(session.projectPath, session.project);
            // Only now is each take safe without its record.
            for (const RecoveredTake& take : scan.takes) removeFile(take.recordFile);
        } catch (const std::exception& e) {
            note += std::string(" ") + e.what() + "; the next start recovers the take again.";
        }
    }
    for (const std::string& problem : scan.problems) note += " " + problem + ".";
    session.statusText += note;
    return true;
}

} // namespace oxa
