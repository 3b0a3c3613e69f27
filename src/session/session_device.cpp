// A device that went away: the take ends as STOP ends it, and the status
// line says why.
#include "session/session.h"

#include <string>

#include "base/number_text.h"

namespace oxa {

namespace {

const char* const kStoppedText = "The audio device stopped";

} // namespace

void Session::deviceStopped(const std::string& next) {
    const std::string nextText = next.empty() ? std::string() : " " + next;
    std::unique_lock lock(mutex_);
    // Nothing moves the playhead any more: the transport stops where it stood.
    playing_.store(false);
    if (!recording_) {
        statusText_ = std::string(kStoppedText) + "." + nextText;
        publishSceneLocked();
        return;
    }
    const std::string takeId = takeId_;
    const std::string failurePrefix = std::string(kStoppedText) + "; the take could not be saved: ";
    std::string err;
    if (!stopTakeLocked(lock, err, failurePrefix)) {
        statusText_ = failurePrefix + err;
        publishSceneLocked();
        return;
    }
    // Queued behind the take's own task, so it speaks once the take has
    // landed: how long the kept take is (its clip), or that it was too short.
    // A failed save keeps the failure text, which already names the device.
    QueuedTask note{"Saving the take", false, false, {}, {}};
    note.work = [this, takeId, failurePrefix, nextText](TaskContext&) -> TaskResult {
        return TaskResult{[this, takeId, failurePrefix, nextText] {
                              if (statusText_.rfind(failurePrefix, 0) == 0) return;
                              const Clip* kept = nullptr;
                              for (const Track& track : project_.tracks)
                                  for (const Clip& clip : track.clips)
                                      if (clip.assetId == takeId) kept = &clip;
                              if (!kept) {
                                  statusText_ = std::string(kStoppedText) + ". " + statusText_ + nextText;
                                  return;
                              }
                              // Trouble during the take (input lost, disk full) stays in the line.
                              const std::size_t trouble = statusText_.find(" Trouble: ");
                              const std::string troubleText =
                                  trouble == std::string::npos ? std::string() : statusText_.substr(trouble);
                              statusText_ = std::string(kStoppedText) + ": take kept (" +
                                            fixedText(kept->lengthSec, 1) + " s)." + troubleText + nextText;
                          },
                          {}};
    };
    queueTaskLocked(std::move(note));
    publishSceneLocked();
}

} // namespace oxa
