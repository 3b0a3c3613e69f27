// The background tasks: long work off the user-interface thread, with
// progress and cancel, applied in one short step under the controller lock.
#include "session/session.h"

#include <exception>

#include "base/file_io.h"
#include "project/project_file.h"

namespace oxa {

bool Session::beginTask(const std::string& name, bool changesProject, TaskWork work, std::string& err) {
    std::lock_guard lock(mutex_);
    if (refuseDuringTaskLocked(err)) return false;
    if (changesProject && refuseDuringTakeLocked(err)) return false;
    queueTaskLocked(QueuedTask{name, changesProject, true, std::move(work), {}});
    return true;
}

bool Session::refuseDuringTaskLocked(std::string& err) const {
    if (refuseWhileLoadingLocked(err)) return true;
    if (!taskRunning_ && taskQueue_.empty()) return false;
    const std::string& running = taskRunning_ ? taskName_ : taskQueue_.front().name;
    err = running + " is still running: wait for it or cancel it (Esc)";
    return true;
}

bool Session::refuseDuringTakeLocked(std::string& err) const {
    if (!recording_) return false;
    err = "Stop recording first";
    return true;
}

void Session::queueTaskLocked(QueuedTask task) {
    if (!taskThread_.joinable()) taskThread_ = std::thread([this] { taskLoop(); });
    taskQueue_.push_back(std::move(task));
    if (!taskRunning_) {
        // Shown at once, before the task thread picks it up.
        taskName_ = taskQueue_.front().name;
    }
    publishSceneLocked();
    taskWake_.notify_all();
}

void Session::taskLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        taskWake_.wait(lock, [this] { return taskStopping_ || !taskQueue_.empty(); });
        if (taskQueue_.empty()) return; // stopping, nothing left
        QueuedTask task = std::move(taskQueue_.front());
        taskQueue_.pop_front();
        taskRunning_ = true;
        taskName_ = task.name;
        taskChangesProject_ = task.changesProject;
        // Ready for a cancel from the moment the task counts as running.
        taskControl_.restart();
        taskCancellable_ = task.cancellable;
        publishSceneLocked();
        lock.unlock();
        runOneTask(task);
        lock.lock();
        taskRunning_ = false;
        taskCancellable_ = false;
        if (!taskQueue_.empty()) taskName_ = taskQueue_.front().name;
        publishSceneLocked();
        taskWake_.notify_all();
    }
}

void Session::runOneTask(QueuedTask& task) {
    RenderControl& control = taskControl_;
    std::vector<std::filesystem::path> createdFiles;
    TaskContext context;
    {
        std::lock_guard lock(mutex_);
        context.project = project_;
        context.audio = assetAudio_;
        context.sessionDir = sessionDir_;
        context.sampleRate = sampleRate_;
    }
    context.control = &control;
    context.createdFiles = &createdFiles;

    TaskOutcome outcome;
    outcome.name = task.name;
    const auto dropFiles = [&] {
        for (const auto& file : createdFiles) removeFile(file);
    };
    TaskResult result;
    try {
        result = task.work(context);
    } catch (const RenderCancelled&) {
        outcome.ok = false;
        outcome.cancelled = true;
    } catch (const std::exception& e) {
        outcome.ok = false;
        outcome.error = e.what();
    }

    bool applied = false;
    std::optional<SaveTicket> save;
    std::string statusBefore;
    if (outcome.ok) {
        std::lock_guard lock(mutex_);
        statusBefore = statusText_;
        // Work that changes nothing in the project (an export) has landed
        // once its file is written; too late to cancel.
        if (task.cancellable && task.changesProject && control.cancelled()) {
            outcome.ok = false;
            outcome.cancelled = true;
        } else {
            try {
                if (result.apply) result.apply();
                applied = true;
                // One undo step for what the task changed (a take has named its own).
                if (task.changesProject) recordStepLocked(task.name);
                if (task.changesProject && !projectPath_.empty()) save = saveTicketLocked();
            } catch (const std::exception& e) {
                outcome.ok = false;
                outcome.error = e.what();
            }
        }
        publishSceneLocked();
    }
    // Files of a task that did not land are removed; once applied, the
    // project in memory refers to them, saved or not.
    if (!applied) dropFiles();
    if (save) {
        try {
            writeSave(*save);
        } catch (const std::exception& e) {
            // The change stays in memory and reaches the file at the next
            // save; the status line does not claim a success.
            outcome.ok = false;
            outcome.error = e.what();
            std::lock_guard lock(mutex_);
            statusText_ = statusBefore;
            publishSceneLocked();
        }
    }
    if (outcome.ok && result.afterSave) result.afterSave();

    // Failures reach the caller (and the window) through the outcome; the
    // status line keeps its last text.
    std::lock_guard lock(mutex_);
    if (outcome.cancelled) statusText_ = task.name + " cancelled: nothing was changed";
    else if (!outcome.ok && !task.failurePrefix.empty()) statusText_ = task.failurePrefix + outcome.error;
    taskOutcomes_.push_back(std::move(outcome));
    if (taskOutcomes_.size() > 16) taskOutcomes_.pop_front();
    // The message and the outcome reach the window together.
    publishSceneLocked();
}

bool Session::taskRunning() const {
    std::lock_guard lock(mutex_);
    return taskRunning_ || !taskQueue_.empty();
}

void Session::cancelTask() {
    std::lock_guard lock(mutex_);
    if (taskRunning_ && taskCancellable_) taskControl_.cancel();
    // Tasks still waiting never start; a take's end is never dropped.
    for (auto it = taskQueue_.begin(); it != taskQueue_.end();) {
        if (!it->cancellable) {
            ++it;
            continue;
        }
        taskOutcomes_.push_back(TaskOutcome{it->name, false, true, {}});
        statusText_ = it->name + " cancelled: nothing was changed";
        it = taskQueue_.erase(it);
    }
    if (!taskRunning_ && !taskQueue_.empty()) taskName_ = taskQueue_.front().name;
    publishSceneLocked();
    taskWake_.notify_all();
}

std::optional<TaskOutcome> Session::takeTaskOutcome() {
    std::lock_guard lock(mutex_);
    if (taskOutcomes_.empty()) return std::nullopt;
    TaskOutcome outcome = std::move(taskOutcomes_.front());
    taskOutcomes_.pop_front();
    return outcome;
}

bool Session::waitForTask(std::string& err) {
    std::unique_lock lock(mutex_);
    taskWake_.wait(lock, [this] { return !taskRunning_ && taskQueue_.empty(); });
    bool ok = true;
    while (!taskOutcomes_.empty()) {
        const TaskOutcome& outcome = taskOutcomes_.front();
        if (!outcome.ok) {
            ok = false;
            err = outcome.cancelled ? outcome.name + " cancelled" : outcome.error;
        }
        taskOutcomes_.pop_front();
    }
    return ok;
}

Session::SaveTicket Session::saveTicketLocked() {
    return SaveTicket{std::make_shared<const Project>(project_), projectPath_, ++saveSerial_};
}

void Session::writeSave(const SaveTicket& ticket) {
    std::lock_guard saveLock(saveMutex_);
    if (ticket.serial < savedSerial_) return; // a newer state is already on disk
    saveProjectFile(ticket.file, *ticket.project);
    savedSerial_ = ticket.serial;
}

} // namespace oxa
