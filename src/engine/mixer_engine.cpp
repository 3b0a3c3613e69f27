#include "engine/mixer_engine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/render_pool.h"

namespace oxa {

namespace {

// A clip's end rounded to the nearest frame (NaN gives 0).
std::int64_t roundedEndFrame(const Clip& clip, double sampleRate) {
    const double end = (clip.timelineStartSec + clip.lengthSec) * sampleRate + 0.5;
    if (std::isnan(end)) return 0;
    return static_cast<std::int64_t>(std::clamp(end, -4.0e15, 4.0e15));
}

float dbToGain(float db) { return std::pow(10.0f, 0.05f * db); }

void interleave(const float* left, const float* right, int frames, float* dest) noexcept {
    for (int f = 0; f < frames; ++f) {
        dest[2 * f] = left[f];
        dest[2 * f + 1] = right[f];
    }
}

// Frames a render worker processes per track before the mix of that stretch
// is summed: long enough that handing out tasks costs little, short enough
// that the per-track buffers stay in the cache.
constexpr int kRenderStretchFrames = 4096;

// Only a track with clips or armed for recording ever puts sound into its
// chain; one without either has its echo and reverb lines left unallocated.
bool feedsItsChain(const Track& track) { return !track.clips.empty() || track.recordArmed; }

// A chain holds every line the other one has.
bool holdsLinesOf(const dsp::EffectsChain& chain, const dsp::EffectsChain& other) {
    return (chain.delay().ready() || !other.delay().ready()) && (chain.reverb().ready() || !other.reverb().ready());
}

} // namespace

bool trackNeedsLines(const Track& track) {
    return feedsItsChain(track) && ((!track.fx.bypassDelay && track.fx.delayMix > 0.0f) ||
                                    (!track.fx.bypassReverb && track.fx.reverbMix > 0.0f));
}

void MixerEngine::prepare(const Project& project, int blockSize) {
    project_ = project;
    blockSize_ = std::max(16, blockSize);
    scratchLeft_.assign(static_cast<std::size_t>(blockSize_), 0.0f); // same size: no allocation
    scratchRight_.assign(static_cast<std::size_t>(blockSize_), 0.0f);

    // A chain already prepared at this rate keeps its lines: new settings and
    // cleared signal state make it equal to a freshly prepared one, so a
    // rebuild with the same tracks and rate allocates no line.
    const double sampleRate = static_cast<double>(project_.sampleRate);
    const double chainRate = dsp::usableSampleRate(sampleRate);
    chains_.resize(project_.tracks.size());
    for (std::size_t i = 0; i < chains_.size(); ++i) {
        dsp::EffectsChain& chain = chains_[i];
        if (chain.prepared() && chain.sampleRate() == chainRate) {
            chain.setParams(project_.tracks[i].fx);
            chain.reset();
        } else {
            chain.prepareWithoutLines(sampleRate, blockSize_);
            chain.setParams(project_.tracks[i].fx);
        }
        if (feedsItsChain(project_.tracks[i])) chain.provideLines(project_.tracks[i].fx);
    }
    master_.prepare(sampleRate, blockSize_);
    master_.setMaster(project_.master);
    meter_.prepare(dsp::usableSampleRate(sampleRate));
    metronome_.prepare(project_.sampleRate, project_.tempoBpm);
    trackLevels_.assign(project_.tracks.size(), 0.0f);
    transport.playheadFrames = 0;
    loop_ = loopFramesOf(project_, sampleRate);
    placeClips();
}

void MixerEngine::setProject(const Project& project) { prepare(project, blockSize_); }

void MixerEngine::setAssets(AssetTable assets) {
    assets_.swap(assets); // the old table dies at the end of this call, on this thread
    placeClips();
}

void MixerEngine::placeClips() {
    const double sampleRate = static_cast<double>(project_.sampleRate);
    endFrame_ = 0;
    for (const Track& track : project_.tracks)
        for (const Clip& clip : track.clips) endFrame_ = std::max(endFrame_, roundedEndFrame(clip, sampleRate));
    placedClips_.resize(project_.tracks.size());
    for (std::size_t t = 0; t < project_.tracks.size(); ++t) {
        std::vector<PlacedClip>& placed = placedClips_[t];
        placed.clear(); // keeps its memory
        for (const Clip& clip : project_.tracks[t].clips) {
            const auto found = assets_.find(clip.assetId);
            if (found == assets_.end() || !found->second) continue; // no decoded audio: silence
            if (auto p = placeClip(clip, *found->second, sampleRate)) placed.push_back(*p);
        }
        // On a vocal track the newest take plays where takes overlap.
        if (project_.tracks[t].type == TrackType::Vocal) placed = coverOverlaps(placed);
    }
}

void MixerEngine::setTrackVolume(std::size_t index, float volumeDb) noexcept {
    if (index < project_.tracks.size()) project_.tracks[index].volumeDb = volumeDb;
}

void MixerEngine::setTrackPan(std::size_t index, float pan) noexcept {
    if (index < project_.tracks.size()) project_.tracks[index].pan = pan;
}

void MixerEngine::setTrackMute(std::size_t index, bool on) noexcept {
    if (index < project_.tracks.size()) project_.tracks[index].mute = on;
}

void MixerEngine::setTrackSolo(std::size_t index, bool on) noexcept {
    if (index < project_.tracks.size()) project_.tracks[index].solo = on;
}

void MixerEngine::setTrackArm(std::size_t index, bool on) noexcept {
    if (index >= project_.tracks.size()) return;
    project_.tracks[index].recordArmed = on;
    if (on && index < chains_.size()) chains_[index].provideLines(project_.tracks[index].fx);
}

void MixerEngine::setTrackFx(std::size_t index, const dsp::EffectParams& params) noexcept {
    if (index >= project_.tracks.size()) return;
    project_.tracks[index].fx = params;
    if (index >= chains_.size()) return;
    // Allocates here, off the audio thread, before the settings switch a unit on.
    if (feedsItsChain(project_.tracks[index])) chains_[index].provideLines(params);
    chains_[index].setParams(params);
}

void MixerEngine::setMaster(const MasterSettings& settings) noexcept {
    project_.master = settings;
    master_.setMaster(settings);
}

void MixerEngine::apply(const EngineCommand& command) noexcept {
    switch (command.kind) {
    case EngineCommand::Kind::Volume: setTrackVolume(command.track, command.value); break;
    case EngineCommand::Kind::Pan: setTrackPan(command.track, command.value); break;
    case EngineCommand::Kind::Mute: setTrackMute(command.track, command.on); break;
    case EngineCommand::Kind::Solo: setTrackSolo(command.track, command.on); break;
    // On the audio thread no line is allocated: the controller publishes a
    // new engine instead whenever a setting needs lines (trackNeedsLines).
    case EngineCommand::Kind::Arm:
        if (command.track < project_.tracks.size()) project_.tracks[command.track].recordArmed = command.on;
        break;
    case EngineCommand::Kind::Monitor:
        if (command.track < project_.tracks.size()) project_.tracks[command.track].monitor = command.on;
        break;
    case EngineCommand::Kind::Fx:
        if (command.track < project_.tracks.size()) project_.tracks[command.track].fx = command.fx;
        if (command.track < chains_.size()) chains_[command.track].setParams(command.fx);
        break;
    case EngineCommand::Kind::Master: setMaster(command.master); break;
    case EngineCommand::Kind::Click:
        project_.click.metronomeOn = command.on;
        project_.click.levelDb = command.value;
        break;
    }
}

void MixerEngine::adoptRunningState(MixerEngine& previous) noexcept {
    transport = previous.transport;
    if (previous.project_.sampleRate != project_.sampleRate || previous.blockSize_ != blockSize_) return;
    const std::size_t oldCount = std::min(previous.chains_.size(), previous.project_.tracks.size());
    for (std::size_t i = 0; i < chains_.size() && i < project_.tracks.size(); ++i) {
        const std::string& id = project_.tracks[i].id;
        std::size_t match = i;
        if (match >= oldCount || previous.project_.tracks[match].id != id) {
            match = oldCount;
            for (std::size_t j = 0; j < oldCount; ++j)
                if (previous.project_.tracks[j].id == id) match = j;
        }
        // A chain that would lose its echo or reverb lines starts afresh instead.
        if (match >= oldCount || !previous.chains_[match].prepared() ||
            previous.chains_[match].sampleRate() != chains_[i].sampleRate() ||
            !holdsLinesOf(previous.chains_[match], chains_[i]))
            continue;
        std::swap(chains_[i], previous.chains_[match]);
        chains_[i].setParams(project_.tracks[i].fx);
    }
    std::swap(master_, previous.master_);
    master_.setMaster(project_.master);
    std::swap(meter_, previous.meter_);
    meters_ = previous.meters_;
    // Track meters go on falling from where they stood (matched by track id).
    const std::size_t oldLevels = std::min(previous.trackLevels_.size(), previous.project_.tracks.size());
    for (std::size_t i = 0; i < trackLevels_.size() && i < project_.tracks.size(); ++i) {
        for (std::size_t j = 0; j < oldLevels; ++j) {
            if (previous.project_.tracks[j].id == project_.tracks[i].id) {
                trackLevels_[i] = previous.trackLevels_[j];
                break;
            }
        }
    }
}

void MixerEngine::processBlock(int frames, float* outL, float* outR, const float* inL,
                               const float* inR) noexcept {
    for (int done = 0; done < frames;) {
        const std::int64_t at = transport.playheadFrames;
        const int chunk = std::min(blockSize_, frames - done);
        const int n = transport.playing ? framesBeforeWrap(loop_, at, chunk) : chunk;
        processLiveSpan(at, n, outL + done, outR + done, inL ? inL + done : nullptr, inR ? inR + done : nullptr);
        if (transport.playing && loop_.active() && at < loop_.endFrame && transport.playheadFrames == loop_.endFrame)
            transport.playheadFrames = loop_.startFrame;
        done += n;
    }
}

bool MixerEngine::audible(std::size_t index, bool anySolo) const noexcept {
    const Track& track = project_.tracks[index];
    return !track.mute && !(anySolo && !track.solo); // mute wins over solo
}

void MixerEngine::runTrack(std::size_t index, std::int64_t startFrame, int n, float* left, float* right,
                           const float* inL, const float* inR) noexcept {
    // A stopped transport plays no clips: the playhead stands still, so mixing
    // them would repeat the same block on every callback (a buzz after a seek).
    if (transport.playing) {
        mixClips(index, startFrame, n, left, right);
    } else {
        std::fill_n(left, n, 0.0f);
        std::fill_n(right, n, 0.0f);
    }
    const Track& track = project_.tracks[index];
    if (transport.recording && track.recordArmed && track.monitor && inL) {
        const float* inRight = inR ? inR : inL; // a mono input feeds both sides
        for (int f = 0; f < n; ++f) {
            left[f] += inL[f];
            right[f] += inRight[f];
        }
    }
    chains_[index].process(left, right, n);
}

void MixerEngine::addTrack(std::size_t index, int n, const float* left, const float* right, float* outL,
                           float* outR) const noexcept {
    const Track& track = project_.tracks[index];
    const float gain = dbToGain(track.volumeDb);
    const float pan = std::isnan(track.pan) ? 0.0f : track.pan;
    float gainL = gain;
    float gainR = 0.0f;
    if (!(pan < -1.0f)) {
        const float theta = (std::min(pan, 1.0f) + 1.0f) * 0.25f * std::numbers::pi_v<float>;
        gainL = gain * std::cos(theta);
        gainR = gain * std::sin(theta);
    }
    for (int f = 0; f < n; ++f) {
        outL[f] += left[f] * gainL;
        outR[f] += right[f] * gainR;
    }
}

void MixerEngine::finishChunk(int n, float* outL, float* outR) noexcept {
    master_.process(outL, outR, n);
    meter_.process(outL, outR, n);
    meters_ = meter_.snapshot();
    if (transport.playing) transport.playheadFrames += n;
}

void MixerEngine::processLiveSpan(std::int64_t startFrame, int n, float* outL, float* outR, const float* inL,
                                  const float* inR) noexcept {
    const bool playing = transport.playing;
    processSpan(startFrame, n, outL, outR, inL, inR);
    if (!playing) return;
    addClicks(startFrame, n, outL, outR);
    // Once its last click has faded the count-in is over: a later pass over
    // the same frames (a seek back, a loop) clicks only with the metronome on.
    if (transport.countInEndFrame != Metronome::kNoFrame &&
        transport.playheadFrames >= transport.countInEndFrame + metronome_.clickFrames())
        transport.countInEndFrame = Metronome::kNoFrame;
}

void MixerEngine::addClicks(std::int64_t startFrame, int n, float* outL, float* outR) const noexcept {
    const ClickSettings& click = project_.click;
    const std::int64_t onsetLimit = click.metronomeOn ? std::numeric_limits<std::int64_t>::max()
                                                      : transport.countInEndFrame;
    if (onsetLimit == Metronome::kNoFrame) return;
    metronome_.addClicks(startFrame, n, outL, outR, dbToGain(std::min(click.levelDb, 0.0f)), onsetLimit);
}

void MixerEngine::processSpan(std::int64_t startFrame, int n, float* outL, float* outR, const float* inL,
                              const float* inR) noexcept {
    std::fill_n(outL, n, 0.0f);
    std::fill_n(outR, n, 0.0f);
    const bool anySolo = std::any_of(project_.tracks.begin(), project_.tracks.end(),
                                     [](const Track& t) { return t.solo; });
    float* scratchL = scratchLeft_.data();
    float* scratchR = scratchRight_.data();
    const float fall = std::pow(10.0f, -kTrackMeterFallDbPerSec / 20.0f * static_cast<float>(n) /
                                           static_cast<float>(std::max(1, project_.sampleRate)));
    for (std::size_t i = 0; i < project_.tracks.size() && i < chains_.size(); ++i) {
        float peak = 0.0f;
        if (audible(i, anySolo)) { // skipped chains stand still
            runTrack(i, startFrame, n, scratchL, scratchR, inL, inR);
            addTrack(i, n, scratchL, scratchR, outL, outR);
            peak = trackPeak(i, n, scratchL, scratchR);
        }
        if (i < trackLevels_.size()) {
            const float level = std::max(peak, trackLevels_[i] * fall);
            trackLevels_[i] = level >= kTrackMeterFloor ? level : 0.0f;
        }
    }
    finishChunk(n, outL, outR);
}

float MixerEngine::trackPeak(std::size_t index, int n, const float* left, const float* right) const noexcept {
    float peak = 0.0f;
    for (int f = 0; f < n; ++f) peak = std::max(peak, std::max(std::fabs(left[f]), std::fabs(right[f])));
    const float level = peak * dbToGain(project_.tracks[index].volumeDb);
    return level == level ? level : 0.0f; // a NaN sample does not stick on the meter
}

void MixerEngine::mixClips(std::size_t trackIndex, std::int64_t startFrame, int n, float* left,
                           float* right) noexcept {
    std::fill_n(left, n, 0.0f);
    std::fill_n(right, n, 0.0f);
    for (const PlacedClip& clip : placedClips_[trackIndex]) mixPlacedClip(clip, startFrame, n, left, right);
}

MeterSnapshot MixerEngine::render(const AssetTable& assets, AudioBuffer& out, RenderControl* control) {
    if (&assets != &assets_) {
        assets_ = assets; // pointer copies
        placeClips();
    }
    meter_.reset();
    master_.reset();
    for (dsp::EffectsChain& chain : chains_) chain.reset();
    transport.playheadFrames = 0;
    transport.playing = true;
    transport.recording = false;

    const double sampleRate = static_cast<double>(project_.sampleRate);
    std::int64_t length = std::max(0, project_.sampleRate / 2);
    for (const Track& track : project_.tracks)
        for (const Clip& clip : track.clips)
            length = std::max(length, roundedEndFrame(clip, sampleRate));
    // An AudioBuffer counts frames in an int.
    length = std::min<std::int64_t>(length, std::numeric_limits<int>::max() / 2);

    out = AudioBuffer{};
    out.sampleRate = project_.sampleRate;
    out.channels = 2;
    out.frames = static_cast<int>(length);
    out.samples.assign(static_cast<std::size_t>(length) * 2, 0.0f);

    const int threads = renderThreads_ > 0 ? renderThreads_ : RenderPool::coreCount();
    if (threads > 1) {
        renderOnPool(threads, length, out, control);
    } else {
        std::vector<float> workLeft(static_cast<std::size_t>(blockSize_));
        std::vector<float> workRight(static_cast<std::size_t>(blockSize_));
        for (std::int64_t position = 0; position < length;) {
            const int m = static_cast<int>(std::min<std::int64_t>(blockSize_, length - position));
            processSpan(position, m, workLeft.data(), workRight.data(), nullptr, nullptr); // an export never loops
            interleave(workLeft.data(), workRight.data(), m, out.samples.data() + position * 2);
            position += m;
            if (control && (position & 0x3fff) < m) control->step(position, length);
        }
    }

    MeterSnapshot result = meter_.snapshot();
    meters_ = result;
    result.frames = out.frames;
    return result;
}

// The tracks do not depend on each other, so each stretch of the render is
// done in two steps: every audible track runs its clips and chain over the
// stretch (in the same block-size chunks as processSpan) on the pool, into
// its own buffers; then the tracks are summed in track order and the master
// chain and meters run chunk by chunk on this thread, while the workers
// already run the tracks of the next stretch into the other set of buffers.
// The arithmetic and its order are those of processSpan, so the output is
// bit-identical.
void MixerEngine::renderOnPool(int threads, std::int64_t length, AudioBuffer& out, RenderControl* control) {
    const bool anySolo = std::any_of(project_.tracks.begin(), project_.tracks.end(),
                                     [](const Track& t) { return t.solo; });
    std::vector<std::size_t> heard;
    for (std::size_t i = 0; i < project_.tracks.size() && i < chains_.size(); ++i)
        if (audible(i, anySolo)) heard.push_back(i);

    const int chunksPerStretch = std::max(1, kRenderStretchFrames / blockSize_);
    const int stretchFrames = chunksPerStretch * blockSize_;
    const std::size_t trackFloats = static_cast<std::size_t>(stretchFrames) * 2;
    const std::size_t setFloats = trackFloats * heard.size();
    std::vector<float> trackAudio(setFloats * 2); // two sets: one being mixed, one being filled
    std::vector<float> mixLeft(static_cast<std::size_t>(blockSize_));
    std::vector<float> mixRight(static_cast<std::size_t>(blockSize_));
    RenderPool pool(std::min<int>(threads, static_cast<int>(std::max<std::size_t>(1, heard.size()))));

    const auto framesAt = [&](std::int64_t start) {
        return static_cast<int>(std::min<std::int64_t>(stretchFrames, length - start));
    };
    const auto tracksOf = [&](std::int64_t start, int set) {
        return std::function<void(int)>([this, &heard, &trackAudio, start, set, trackFloats, setFloats,
                                          stretchFrames, frames = framesAt(start)](int task) {
            float* left = trackAudio.data() + setFloats * static_cast<std::size_t>(set) +
                          trackFloats * static_cast<std::size_t>(task);
            float* right = left + stretchFrames;
            for (int done = 0; done < frames;) {
                const int m = std::min(blockSize_, frames - done);
                runTrack(heard[static_cast<std::size_t>(task)], start + done, m, left + done, right + done, nullptr,
                         nullptr);
                done += m;
            }
        });
    };

    const int tasks = static_cast<int>(heard.size());
    int set = 0;
    std::function<void(int)> work[2]; // the tasks of the stretch in each set; the pool points at them
    work[0] = tracksOf(0, 0);
    pool.begin(tasks, work[0]);
    for (std::int64_t stretchStart = 0; stretchStart < length;) {
        const int frames = framesAt(stretchStart);
        pool.finish(); // this stretch's tracks are done
        const std::int64_t nextStart = stretchStart + frames;
        if (nextStart < length) {
            work[1 - set] = tracksOf(nextStart, 1 - set);
            pool.begin(tasks, work[1 - set]);
        }
        const float* trackSet = trackAudio.data() + setFloats * static_cast<std::size_t>(set);
        for (int done = 0; done < frames;) {
            const int m = std::min(blockSize_, frames - done);
            std::fill_n(mixLeft.data(), m, 0.0f);
            std::fill_n(mixRight.data(), m, 0.0f);
            for (std::size_t k = 0; k < heard.size(); ++k) {
                const float* left = trackSet + trackFloats * k + done;
                addTrack(heard[k], m, left, left + stretchFrames, mixLeft.data(), mixRight.data());
            }
            finishChunk(m, mixLeft.data(), mixRight.data());
            interleave(mixLeft.data(), mixRight.data(), m, out.samples.data() + (stretchStart + done) * 2);
            done += m;
        }
        set = 1 - set;
        stretchStart = nextStart;
        if (control) {
            // The next stretch's tasks use this frame's buffers: they finish
            // before the cancel unwinds them.
            if (control->cancelled() && nextStart < length) pool.finish();
            if (control->cancelled()) throw RenderCancelled();
            control->note(stretchStart, length);
        }
    }
}

} // namespace oxa
