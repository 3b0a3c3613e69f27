// Saving as you go: a change marks the project for saving; a thread of its
// own writes it 300 ms later (so a burst of changes, a fader drag, is
// written once), well within the second the studio promises. The write is
// the same atomic replacement as the Save button's, outside the controller
// lock; only the copy of the project is taken under it.
#include "session/session.h"

#include <exception>

namespace oxa {

namespace {

constexpr std::chrono::milliseconds kAutosaveDelay{300};
constexpr std::chrono::milliseconds kAutosaveRetry{2000};

} // namespace

void Session::scheduleAutosaveLocked() {
    if (projectPath_.empty() || autosaveStopping_) return;
    if (!autosaveDue_) autosaveDue_ = std::chrono::steady_clock::now() + kAutosaveDelay;
    if (!autosaveThread_.joinable()) autosaveThread_ = std::thread([this] { autosaveLoop(); });
    autosaveWake_.notify_all();
}

void Session::autosaveLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        autosaveWake_.wait(lock, [this] { return autosaveStopping_ || autosaveDue_.has_value(); });
        if (autosaveStopping_) return; // the closing path wrote what was pending
        if (autosaveWake_.wait_until(lock, *autosaveDue_, [this] { return autosaveStopping_; })) return;
        if (!autosaveDue_ || std::chrono::steady_clock::now() < *autosaveDue_) continue; // saved meanwhile, or later
        autosaveDue_.reset();
        if (projectPath_.empty()) continue;
        const SaveTicket ticket = saveTicketLocked();
        lock.unlock();
        std::string error;
        try {
            writeSave(ticket);
        } catch (const std::exception& e) {
            error = e.what();
        }
        lock.lock();
        if (error.empty()) {
            autosaveFailing_ = false;
            continue;
        }
        // The change stays in memory; try again shortly. The status line
        // says so once (a failed take save already names the same cause).
        if (!autosaveDue_) autosaveDue_ = std::chrono::steady_clock::now() + kAutosaveRetry;
        if (!autosaveFailing_ && statusText_.find(error) == std::string::npos) {
            statusText_ = "The project could not be saved: " + error +
                          " \u2014 your changes are kept in memory and saving is tried again";
            publishSceneLocked();
        }
        autosaveFailing_ = true;
    }
}

bool Session::flushAutosave(std::string& err) {
    SaveTicket ticket;
    {
        std::lock_guard lock(mutex_);
        if (!autosaveDue_ || projectPath_.empty()) return true;
        autosaveDue_.reset();
        ticket = saveTicketLocked();
    }
    try {
        writeSave(ticket);
        return true;
    } catch (const std::exception& e) {
        err = e.what();
        std::lock_guard lock(mutex_);
        statusText_ = "The project could not be saved: " + err;
        publishSceneLocked();
        return false;
    }
}

} // namespace oxa
