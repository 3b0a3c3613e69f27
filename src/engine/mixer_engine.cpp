#include "engine/mixer_engine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace oxa {

namespace {

// A clip's end rounded to the nearest frame (NaN gives 0).
std::int64_t roundedEndFrame(const Clip& clip, double sampleRate) {
    const double end = (clip.timelineStartSec + clip.lengthSec) * sampleRate + 0.5;
    if (std::isnan(end)) return 0;
    return static_cast<std::int64_t>(std::clamp(end, -4.0e15, 4.0e15));
}

float dbToGain(float db) { return std::pow(10.0f, 0.05f * db); }

} // namespace

void MixerEngine::prepare(const Project& project, int blockSize) {
    project_ = project;
    blockSize_ = std::max(16, blockSize);
    scratchLeft_.assign(static_cast<std::size_t>(blockSize_), 0.0f);
    scratchRight_.assign(static_cast<std::size_t>(blockSize_), 0.0f);

    const double sampleRate = static_cast<double>(project_.sampleRate);
    chains_.clear();
    chains_.resize(project_.tracks.size());
    for (std::size_t i = 0; i < chains_.size(); ++i) {
        chains_[i].prepare(sampleRate, blockSize_);
        chains_[i].setParams(project_.tracks[i].fx);
    }
    master_.prepare(sampleRate, blockSize_);
    master_.setMaster(project_.master);
    meter_.prepare(dsp::usableSampleRate(sampleRate));
    transport.playheadFrames = 0;
    placeClips();
}

void MixerEngine::setProject(const Project& project) { prepare(project, blockSize_); }

void MixerEngine::setAssets(AssetTable assets) {
    assets_.swap(assets); // the old table dies at the end of this call, on this thread
    placeClips();
}

void MixerEngine::placeClips() {
    const double sampleRate = static_cast<double>(project_.sampleRate);
    placedClips_.assign(project_.tracks.size(), {});
    for (std::size_t t = 0; t < project_.tracks.size(); ++t) {
        for (const Clip& clip : project_.tracks[t].clips) {
            const auto found = assets_.find(clip.assetId);
            if (found == assets_.end() || !found->second) continue; // no decoded audio: silence
            if (auto placed = placeClip(clip, *found->second, sampleRate)) placedClips_[t].push_back(*placed);
        }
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
    if (index < project_.tracks.size()) project_.tracks[index].recordArmed = on;
}

void MixerEngine::setTrackFx(std::size_t index, const dsp::EffectParams& params) noexcept {
    if (index >= project_.tracks.size()) return;
    project_.tracks[index].fx = params;
    if (index < chains_.size()) chains_[index].setParams(params);
}

void MixerEngine::setMaster(const MasterSettings& settings) noexcept {
    project_.master = settings;
    master_.setMaster(settings);
}

void MixerEngine::processBlock(int frames, float* outL, float* outR, const float* inL,
                               const float* inR) noexcept {
    if (frames <= blockSize_) {
        processChunk(std::max(frames, 0), outL, outR, inL, inR);
        return;
    }
    for (int done = 0; done < frames;) {
        const int n = std::min(blockSize_, frames - done);
        processChunk(n, outL + done, outR + done, inL ? inL + done : nullptr, inR ? inR + done : nullptr);
        done += n;
    }
}

void MixerEngine::processChunk(int n, float* outL, float* outR, const float* inL, const float* inR) noexcept {
    std::fill_n(outL, n, 0.0f);
    std::fill_n(outR, n, 0.0f);
    const bool anySolo = std::any_of(project_.tracks.begin(), project_.tracks.end(),
                                     [](const Track& t) { return t.solo; });
    float* scratchL = scratchLeft_.data();
    float* scratchR = scratchRight_.data();

    for (std::size_t i = 0; i < project_.tracks.size() && i < chains_.size(); ++i) {
        const Track& track = project_.tracks[i];
        if (track.mute || (anySolo && !track.solo)) continue; // mute wins over solo; skipped chains stand still

        mixClips(i, transport.playheadFrames, n, scratchL, scratchR);
        if (transport.recording && track.recordArmed && inL) {
            const float* right = inR ? inR : inL; // a mono input feeds both sides
            for (int f = 0; f < n; ++f) {
                scratchL[f] += inL[f];
                scratchR[f] += right[f];
            }
        }
        chains_[i].process(scratchL, scratchR, n);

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
            outL[f] += scratchL[f] * gainL;
            outR[f] += scratchR[f] * gainR;
        }
    }

    master_.process(outL, outR, n);
    meter_.process(outL, outR, n);
    meters_ = meter_.snapshot();
    if (transport.playing) transport.playheadFrames += n;
}

void MixerEngine::mixClips(std::size_t trackIndex, std::int64_t startFrame, int n, float* left,
                           float* right) noexcept {
    std::fill_n(left, n, 0.0f);
    std::fill_n(right, n, 0.0f);
    for (const PlacedClip& clip : placedClips_[trackIndex]) mixPlacedClip(clip, startFrame, n, left, right);
}

MeterSnapshot MixerEngine::render(const AssetTable& assets, AudioBuffer& out) {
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

    std::vector<float> workLeft(static_cast<std::size_t>(blockSize_));
    std::vector<float> workRight(static_cast<std::size_t>(blockSize_));
    for (std::int64_t position = 0; position < length;) {
        const int m = static_cast<int>(std::min<std::int64_t>(blockSize_, length - position));
        processChunk(m, workLeft.data(), workRight.data(), nullptr, nullptr);
        float* dest = out.samples.data() + position * 2;
        for (int f = 0; f < m; ++f) {
            dest[2 * f] = workLeft[static_cast<std::size_t>(f)];
            dest[2 * f + 1] = workRight[static_cast<std::size_t>(f)];
        }
        position += m;
    }

    MeterSnapshot result = meter_.snapshot();
    meters_ = result;
    result.frames = out.frames;
    return result;
}

} // namespace oxa
