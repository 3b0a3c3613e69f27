// Opening a session with its audio decoded in the background: the window
// shows the project at once, and the audio arrives with progress.
#include "session/session.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "project/finite_settings.h"
#include "project/project_file.h"
#include "session/asset_loading.h"

namespace oxa {

namespace {

constexpr const char* kLoadingTaskName = "Loading the audio";
// In the status line while loading; replaced by what was loaded.
constexpr const char* kLoadingMark = "loading the audio\u2026";

std::string filesText(std::size_t count) { return std::to_string(count) + (count == 1 ? " file" : " files"); }

} // namespace

// Until the loading task has ended, not only until its audio landed: a task
// begun in between would be refused as "still running".
bool Session::loadingLocked() const {
    return loadingAudio_ || (taskRunning_ && taskName_ == kLoadingTaskName) ||
           std::any_of(taskQueue_.begin(), taskQueue_.end(),
                       [](const QueuedTask& t) { return t.name == kLoadingTaskName; });
}

bool Session::refuseWhileLoadingLocked(std::string& err) const {
    if (!loadingLocked()) return false;
    err = kStillLoadingText;
    return true;
}

bool Session::loadingAudio() const {
    std::lock_guard lock(mutex_);
    return loadingLocked();
}

void Session::waitForLoading() {
    std::unique_lock lock(mutex_);
    taskWake_.wait(lock, [this] { return !loadingLocked(); });
}

void Session::setAssetLoadHook(std::function<void(const std::string& relativePath)> hook) {
    std::lock_guard lock(mutex_);
    assetLoadHook_ = std::move(hook);
}

bool Session::openInBackground(const std::filesystem::path& projectFile, std::string& err) {
    std::lock_guard lock(mutex_);
    if (refuseDuringTakeLocked(err) || refuseDuringTaskLocked(err)) return false;
    try {
        adoptOpenedProjectLocked(loadProjectFile(projectFile), projectFile);
        // The previous audio goes (the engines built below hold none of it).
        assetAudio_.clear();
        peaks_.clear();
        scenePeaks_.reset();
        missingAssets_.clear();
        repairedAssets_.clear();
        statusText_ = "Opened " + project_.name;
        if (!project_.assets.empty()) {
            loadingAudio_ = true;
            statusText_ += std::string(" \u2014 ") + kLoadingMark;
            const std::uint64_t limitBytes = assetDecodeLimitBytes_;
            const auto hook = assetLoadHook_;
            TaskWork work = [this, limitBytes, hook](TaskContext& context) -> TaskResult {
                const std::size_t total = context.project.assets.size();
                AssetDecodeJob job;
                job.sessionDir = context.sessionDir;
                job.limitBytes = limitBytes;
                job.rateHz = [this] {
                    std::lock_guard rateLock(mutex_);
                    return sampleRate_;
                };
                job.stop = [&context] { return context.control->cancelled(); };
                if (hook) job.beforeEach = [&hook](const AssetRef& asset) { hook(asset.relativePath); };
                job.progress = [&context, total](std::size_t done) {
                    context.control->note(static_cast<std::int64_t>(done), static_cast<std::int64_t>(total));
                };
                std::shared_ptr<std::vector<DecodedAsset>> results;
                try {
                    results = std::make_shared<std::vector<DecodedAsset>>(decodeAssets(context.project.assets, job));
                } catch (const std::exception& e) {
                    // (No worker thread, say.) Whatever happens, the loading
                    // ends, or everything that waits for it would wait for ever.
                    return TaskResult{[this, what = std::string(e.what())] { loadingFailedLocked(what); }, {}};
                }
                const bool abandoned = context.control->cancelled();
                return TaskResult{[this, results, assets = context.project.assets, abandoned] {
                                      landLoadedAudioLocked(assets, *results, abandoned);
                                  },
                                  {}};
            };
            // Not cancellable from the window: without its audio the session
            // would stay silent. Closing stops it (stopLoadingAudio).
            queueTaskLocked(QueuedTask{kLoadingTaskName, false, false, std::move(work), {}});
        }
        history_.reset(project_);
        changedLocked();
        return true;
    } catch (const std::exception& e) {
        err = e.what();
        return false;
    }
}

void Session::landLoadedAudioLocked(const std::vector<AssetRef>& assets, std::vector<DecodedAsset>& results,
                                    bool abandoned) {
    loadingAudio_ = false;
    taskWake_.notify_all();
    const std::string mark = std::string(" \u2014 ") + kLoadingMark;
    const auto markAt = statusText_.find(mark);
    if (abandoned) return; // closing; stopLoadingAudio said so
    AssetLoadReport report = collectDecoded(assets, results);
    std::size_t loaded = 0;
    for (auto& [id, audio] : report.audio) {
        // Audio registered meanwhile (a recovered take) is newer than the file read here.
        if (assetAudio_.count(id)) continue;
        const bool stillUsed =
            std::any_of(project_.assets.begin(), project_.assets.end(), [&](const AssetRef& a) { return a.id == id; });
        if (!stillUsed) continue;
        storeAudioLocked(id, std::move(audio), report.peaks[id]);
        ++loaded;
    }
    convertStrayRatesLocked(); // the device changed the rate after a file was decoded
    missingAssets_ = std::move(report.missing);
    repairedAssets_ = std::move(report.notes);
    const std::string what = "loaded (" + filesText(loaded) + ")" + assetTroubleText(missingAssets_, repairedAssets_);
    if (markAt != std::string::npos) statusText_.replace(markAt, mark.size(), " \u2014 audio " + what);
    else statusText_ = "Audio " + what;
    changedLocked();
}

void Session::loadingFailedLocked(const std::string& what) {
    loadingAudio_ = false;
    taskWake_.notify_all();
    const std::string mark = std::string(" \u2014 ") + kLoadingMark;
    const std::string text = "the audio could not be loaded (" + what + "); its clips stay silent";
    if (const auto markAt = statusText_.find(mark); markAt != std::string::npos)
        statusText_.replace(markAt, mark.size(), " \u2014 " + text);
    else statusText_ = "The audio could not be loaded (" + what + "); its clips stay silent";
}

void Session::convertStrayRatesLocked() {
    for (auto& [id, audio] : assetAudio_) {
        if (!audio || audio->sampleRate == sampleRate_) continue;
        AudioBuffer converted = toSessionRate(*audio);
        auto strip = std::make_shared<const PeakStrip>(PeakStrip::build(converted, kPeakSlices));
        audio = shareAudio(std::move(converted));
        peaks_[id] = std::move(strip);
        scenePeaks_.reset();
    }
}

void Session::stopLoadingAudio() {
    std::lock_guard lock(mutex_);
    if (!loadingLocked()) return;
    const std::string mark = std::string(" \u2014 ") + kLoadingMark;
    if (const auto markAt = statusText_.find(mark); markAt != std::string::npos)
        statusText_.replace(markAt, mark.size(), " \u2014 loading the audio stopped");
    publishSceneLocked();
    if (taskRunning_ && taskName_ == kLoadingTaskName) {
        taskControl_.cancel(); // the worker stops before its next file and lands nothing
        return;
    }
    // Not started yet: it never will.
    std::erase_if(taskQueue_, [](const QueuedTask& t) { return t.name == kLoadingTaskName; });
    loadingAudio_ = false;
    if (!taskRunning_ && !taskQueue_.empty()) taskName_ = taskQueue_.front().name;
    publishSceneLocked();
    taskWake_.notify_all();
}

} // namespace oxa
