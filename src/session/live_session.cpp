// Start-up of the Live session: the fixed data root, opening or creating the
// session, keeping an unreadable project aside and recovering cut-off takes.
#include "session/live_session.h"

#include <ctime>
#include <exception>
#include <new>
#include <system_error>

#include "base/file_io.h"
#include "base/folder_lock.h"
#include "project/project_file.h"
#include "session/session.h"
#include "session/session_folder.h"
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

namespace {

// Opens the project file that exists in `live`. A file that is no project the
// reader can take (broken, wrong types, not a regular file) is kept aside and
// named in `note`; false then, with `err` empty, and a fresh session follows.
// A file that may well be a good project (unreadable for permissions, too
// large, or memory ran out) is left where it is: false with `err` set.
bool openExisting(Session& session, const std::filesystem::path& file, AudioLoading loading, std::string& note,
                  std::string& err) {
    const std::string shown = pathToUtf8(file);
    std::string problem;
    try {
        loadProjectFile(file); // only to judge the file before anything is done to it
    } catch (const ProjectAccessError& e) {
        err = std::string(e.what()) + ". The project was left as it is.";
        return false;
    } catch (const ProjectTooLargeError& e) {
        err = std::string(e.what()) + ". The project was left as it is.";
        return false;
    } catch (const std::bad_alloc&) {
        err = "Not enough memory to open " + shown + ". The project was left as it is.";
        return false;
    } catch (const std::exception& e) {
        problem = e.what();
    }
    if (problem.empty()) {
        std::string openError;
        const bool opened = loading == AudioLoading::Background ? session.openInBackground(file, openError)
                                                                : session.open(file, openError);
        if (opened) return true;
        err = "Could not open " + shown + " (" + openError + "). The project was left as it is.";
        return false;
    }
    try {
        const std::filesystem::path aside = keepAside(file);
        note = " The project could not be opened (" + problem + "); it was kept as " + pathToUtf8(aside.filename()) +
               ".";
    } catch (const std::exception& e) {
        err = "Could not open the Live session (" + problem + ") nor move it aside: " + e.what();
    }
    return false;
}

// "a, b, c and 2 more": at most `shown` names.
std::string listOf(const std::vector<std::string>& names, std::size_t shown = 5) {
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < shown; ++i) text += (i == 0 ? "" : ", ") + names[i];
    if (names.size() > shown) text += " and " + std::to_string(names.size() - shown) + " more";
    return text;
}

} // namespace

bool startLiveSession(Session& session, const std::filesystem::path& dataRoot, std::string& err, AudioLoading loading) {
    const std::filesystem::path live = dataRoot / "sessions" / "Live";
    const std::filesystem::path file = live / "project.oxaproj";
    std::error_code error;
    std::string note;

    if (!createFolders(live, error)) {
        std::error_code statusError;
        const bool blocked = std::filesystem::exists(live, statusError) && !std::filesystem::is_directory(live, statusError);
        err = "Could not create the Live session folder " + pathToUtf8(live) + ": " +
              (blocked || error == std::errc::file_exists ? std::string("not a folder") : fileErrorText(error)) + ".";
        return false;
    }
    // One process per session: a second copy must not take over the first's
    // running take nor save over its project. Nothing is touched before this.
    session.holdFolderLock(FolderLock{});
    FolderLock folderLock;
    switch (folderLock.tryLock(live, error)) {
    case FolderLock::Result::Locked: break;
    case FolderLock::Result::Busy: err = kSessionInUseText; return false;
    case FolderLock::Result::Failed:
        err = "Could not open the Live session folder " + pathToUtf8(live) + ": " + fileErrorText(error) + ".";
        return false;
    }
    removeLeftoverTemporaryFiles(live);

    bool ready = false;
    if (std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
        ready = openExisting(session, file, loading, note, err);
        if (!ready && !err.empty()) return false;
    }
    if (!ready) {
        std::string createError;
        if (!session.createNew(live, "Live Session", createError)) {
            err = "Could not create the Live session in " + pathToUtf8(live) + ": " + createError;
            return false;
        }
    }

    session.holdFolderLock(std::move(folderLock));
    note += session.recoverPendingTakes();
    const std::vector<std::string> unused = unusedAudioFiles(session.sessionDir(), session.project());
    if (!unused.empty()) note += " Audio files the project does not use (left in place): " + listOf(unused) + ".";
    session.appendStatus(note);
    return true;
}

} // namespace oxa
