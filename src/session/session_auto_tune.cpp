// Auto Tune and "Pitch + NR": processed copies of the vocal takes.
//
// Each processed clip gets a new "tune" render asset and is re-pointed to it;
// the dry take stays registered and on disk. The corrector snaps to the key
// stored in the song record, so Auto Tune corrects to the key it announces.
// The takes are processed in parallel, one per core, in the background; the
// apply step finds tracks and clips by id, so edits made meanwhile stay.

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "dsp/song_analysis.h"
#include "engine/offline_vocal_tools.h"
#include "session/assistant_support.h"
#include "session/session.h"

namespace oxa {

namespace {

// One clip to process and what became of it.
struct ClipJob {
    std::string trackId;
    std::string clipId;
    SharedAudio source;
    dsp::EffectParams fx;
    std::optional<RenderedAsset> render;
};

// Processes every job on up to one thread per core; progress and cancel
// between clips. The first failure is rethrown once all threads stopped.
void processClips(std::vector<ClipJob>& jobs, int rootMidi, TaskContext& context) {
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::mutex filesMutex;
    std::exception_ptr failure;
    const auto work = [&] {
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            if (context.control->cancelled() || failure) return;
            try {
                AudioBuffer processed = applyOfflineVocalTools(*jobs[i].source, jobs[i].fx, rootMidi);
                std::vector<std::filesystem::path> created;
                RenderedAsset render;
                try {
                    render = writeRenderAsset(context.sessionDir, "tune", std::move(processed), created);
                } catch (...) {
                    std::lock_guard lock(filesMutex);
                    context.createdFiles->insert(context.createdFiles->end(), created.begin(), created.end());
                    throw;
                }
                std::lock_guard lock(filesMutex);
                context.createdFiles->insert(context.createdFiles->end(), created.begin(), created.end());
                jobs[i].render = std::move(render);
                context.control->note(static_cast<std::int64_t>(++done), static_cast<std::int64_t>(jobs.size()));
            } catch (...) {
                std::lock_guard lock(filesMutex);
                if (!failure) failure = std::current_exception();
                return;
            }
        }
    };
    const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    {
        std::vector<std::jthread> helpers;
        for (std::size_t t = 1; t < std::min(threads, jobs.size()); ++t) helpers.emplace_back(work);
        work();
    }
    if (failure) std::rethrow_exception(failure);
    if (context.control->cancelled()) throw RenderCancelled();
}

} // namespace

bool Session::beginAutoTune(std::string& err) {
    return beginTask("Auto Tune", true, [this](TaskContext& context) -> TaskResult {
        const AudioBuffer* karaoke = SessionKaraoke(context.project, context.audio);
        context.control->setSpan(0.0f, 0.15f);
        // Without a backing track the defaults stand: 120 BPM, C, major, no key text.
        const dsp::SongAnalysis analysis = karaoke != nullptr ? dsp::analyzeSong(*karaoke) : dsp::SongAnalysis{};
        context.control->step(1, 1);
        Project tuned = context.project;
        storeSongAnalysis(tuned, analysis);
        const int scale = analysis.scale == dsp::ScaleType::Minor ? 2 : 1;

        std::vector<ClipJob> jobs;
        for (Track& track : tuned.tracks) {
            if (track.type != TrackType::Vocal || track.clips.empty()) continue;
            track.fx.pitchCorrect = true;
            track.fx.retune = 0.82f;
            track.fx.scale = scale;
            // The track's other settings (noise reduction, transposition) apply too.
            for (const Clip& clip : track.clips) {
                const auto found = context.audio.find(clip.assetId);
                if (found == context.audio.end() || !found->second) continue; // not decoded: skipped
                jobs.push_back(ClipJob{track.id, clip.id, found->second, track.fx, std::nullopt});
            }
        }
        context.control->setSpan(0.15f, 1.0f);
        processClips(jobs, tuned.song.rootMidi, context);

        return TaskResult{[this, tuned, analysis, jobs = std::move(jobs)] {
                              storeSongAnalysis(project_, analysis);
                              for (Track& track : project_.tracks) {
                                  const auto was = std::find_if(tuned.tracks.begin(), tuned.tracks.end(),
                                                                [&](const Track& t) { return t.id == track.id; });
                                  if (was == tuned.tracks.end() || track.type != TrackType::Vocal) continue;
                                  if (was->fx.pitchCorrect && !was->clips.empty()) {
                                      track.fx.pitchCorrect = true;
                                      track.fx.retune = 0.82f;
                                      track.fx.scale = was->fx.scale;
                                  }
                              }
                              int processed = 0;
                              for (const ClipJob& job : jobs) {
                                  if (!job.render) continue;
                                  registerRenderLocked(*job.render);
                                  for (Track& track : project_.tracks) {
                                      if (track.id != job.trackId) continue;
                                      if (Clip* clip = findClip(track, job.clipId)) {
                                          clip->assetId = job.render->id;
                                          ++processed;
                                      }
                                  }
                              }
                              statusText_ = processed > 0
                                                ? "Auto Tune  key " + analysis.keyName + "  \u2014 vocals snapped to scale"
                                                : "Key " + analysis.keyName + "  \u2014 record a vocal, then Auto Tune";
                              changedLocked();
                          },
                          {}};
    }, err);
}

bool Session::autoTune(std::string& err) { return beginAutoTune(err) && waitForTask(err); }

bool Session::beginApplyOfflinePitchAndNr(std::size_t track, std::string& err) {
    std::string trackId;
    {
        std::lock_guard lock(mutex_);
        if (track >= project_.tracks.size()) {
            err = "No track";
            return false;
        }
        trackId = project_.tracks[track].id;
        if (projectPath_.empty()) {
            err = "No session folder";
            return false;
        }
    }
    return beginTask("Pitch + NR", true, [this, trackId](TaskContext& context) -> TaskResult {
        std::vector<ClipJob> jobs;
        for (const Track& t : context.project.tracks) {
            if (t.id != trackId) continue;
            // A copy: the settings stay what they were when the command started.
            for (const Clip& clip : t.clips) {
                const auto found = context.audio.find(clip.assetId);
                if (found == context.audio.end() || !found->second) continue;
                jobs.push_back(ClipJob{t.id, clip.id, found->second, t.fx, std::nullopt});
            }
        }
        processClips(jobs, context.project.song.rootMidi, context);
        return TaskResult{[this, jobs = std::move(jobs)] {
                              for (const ClipJob& job : jobs) {
                                  if (!job.render) continue;
                                  registerRenderLocked(*job.render);
                                  for (Track& t : project_.tracks)
                                      if (t.id == job.trackId)
                                          if (Clip* clip = findClip(t, job.clipId)) clip->assetId = job.render->id;
                              }
                              statusText_ = "Offline pitch/NR applied (dry takes kept on disk).";
                              changedLocked();
                          },
                          {}};
    }, err);
}

bool Session::applyOfflinePitchAndNr(std::size_t track, std::string& err) {
    return beginApplyOfflinePitchAndNr(track, err) && waitForTask(err);
}

} // namespace oxa
