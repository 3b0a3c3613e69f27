// Construction, the default project, creating, opening and saving a session,
// the status record, waveform summaries and shutdown.
#include "session/session.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "audio/wav_file.h"
#include "dsp/demo_karaoke.h"
#include "dsp/resampler.h"
#include "project/file_access.h"
#include "project/project_file.h"

namespace oxa {

namespace {
constexpr int kPeakSlices = 2048;
}

std::string relAudio(const std::string& name) { return "audio/" + name; }

const AudioBuffer* SessionKaraoke(const Project& project, const AssetTable& assetAudio) {
    for (const Track& track : project.tracks) {
        if (track.type != TrackType::Music || track.clips.empty()) continue;
        const auto found = assetAudio.find(track.clips.front().assetId);
        if (found != assetAudio.end() && found->second) return found->second.get();
    }
    return nullptr;
}

Session::Session() { defaultTracks(); }

Session::~Session() { shutdown(); }

void Session::shutdown() {
    std::lock_guard lock(mutex);
    if (!recording) return;
    std::string ignored;
    stopRecordingLocked(ignored);
}

void Session::defaultTracks() {
    project = Project{};
    project.name = "Corvanta";
    struct Row {
        const char* name;
        TrackType type;
        bool armed;
        const char* preset;
    };
    const Row rows[] = {{"Karaoke", TrackType::Music, false, "dry"},
                        {"Vocal 1", TrackType::Vocal, true, "vocal_studio"},
                        {"Vocal 2", TrackType::Vocal, false, "vocal_studio"}};
    for (const Row& row : rows) {
        Track track;
        track.id = makeId("trk");
        track.name = row.name;
        track.type = row.type;
        track.recordArmed = row.armed;
        track.fx = dsp::presetByName(row.preset);
        project.tracks.push_back(std::move(track));
    }
    selectedTrack = 1;
}

AudioBuffer Session::toSessionRate(AudioBuffer buffer) const {
    return dsp::resampleTo(std::move(buffer), sampleRate);
}

// Decodes every registered asset at the session's rate. A file that cannot be
// read (missing, broken, or outside the session folder) is listed in
// missingAssets; its clips play silence.
void Session::loadAssetsLocked() {
    AssetTable loaded;
    std::unordered_map<std::string, PeakStrip> loadedPeaks;
    missingAssets.clear();
    for (const AssetRef& asset : project.assets) {
        try {
            AudioBuffer buffer = toSessionRate(readWav(resolveAssetPath(sessionDir, asset.relativePath)));
            loadedPeaks[asset.id] = PeakStrip::build(buffer, kPeakSlices);
            loaded[asset.id] = shareAudio(std::move(buffer));
        } catch (const std::exception&) {
            loaded.erase(asset.id);
            loadedPeaks.erase(asset.id);
            if (std::find(missingAssets.begin(), missingAssets.end(), asset.relativePath) == missingAssets.end())
                missingAssets.push_back(asset.relativePath);
        }
    }
    assetAudio.swap(loaded);
    peaks.swap(loadedPeaks);
    // `loaded` holds the previous table; the mixer still shares its buffers
    // until the next syncGraphLocked, which releases them on this thread.
}

bool Session::createNew(const std::filesystem::path& dir, const std::string& name, std::string& err) {
    std::lock_guard lock(mutex);
    try {
        std::filesystem::create_directories(dir / "audio");
        std::filesystem::create_directories(dir / "export");
        defaultTracks();
        project.name = name.empty() ? "Untitled Session" : name;
        project.sampleRate = sampleRate;
        sessionDir = dir;
        projectPath = dir / "project.oxaproj";
        assetAudio.clear();
        peaks.clear();
        missingAssets.clear();

        AudioBuffer bed = makeDemoKaraoke(sampleRate, 16.0f);
        writeWavFloat32(dir / "audio" / "karaoke_demo.wav", bed);
        project.assets.push_back(AssetRef{"karaoke", relAudio("karaoke_demo.wav"), "karaoke"});
        Clip clip;
        clip.id = makeId("clip");
        clip.assetId = "karaoke";
        clip.lengthSec = static_cast<double>(bed.frames) / std::max(1, bed.sampleRate);
        clip.fadeInSec = 0.01;
        clip.fadeOutSec = 0.04;
        project.tracks[0].clips = {clip};
        peaks["karaoke"] = PeakStrip::build(bed, kPeakSlices);
        assetAudio["karaoke"] = shareAudio(std::move(bed));
        saveProjectFile(projectPath, project);

        mixer.transport.playheadFrames = 0;
        playing = recording = false;
        mixer.transport.playing = mixer.transport.recording = false;
        syncGraphLocked();
        statusText = "Demo karaoke loaded. Import your own WAV or press Rec to stack vocals.";
        return true;
    } catch (const std::exception& e) {
        err = e.what();
        return false;
    }
}

bool Session::open(const std::filesystem::path& projectFile, std::string& err) {
    std::lock_guard lock(mutex);
    try {
        project = loadProjectFile(projectFile);
        sessionDir = projectFile.parent_path();
        projectPath = projectFile;
        sampleRate = project.sampleRate > 0 ? project.sampleRate : 48000;
        project.sampleRate = sampleRate;
        loadAssetsLocked();
        syncGraphLocked();
        statusText = "Opened " + project.name;
        if (!missingAssets.empty()) {
            statusText += " — audio missing, its clips stay silent:";
            for (std::size_t i = 0; i < missingAssets.size(); ++i)
                statusText += (i == 0 ? " " : ", ") + missingAssets[i];
        }
        return true;
    } catch (const std::exception& e) {
        err = e.what();
        return false;
    }
}

bool Session::save(std::string& err) {
    std::lock_guard lock(mutex);
    if (projectPath.empty()) {
        err = "No session folder";
        return false;
    }
    try {
        saveProjectFile(projectPath, project);
        statusText = "Project saved";
        return true;
    } catch (const std::exception& e) {
        err = e.what();
        return false;
    }
}

SessionStatus Session::status() const {
    std::unique_lock lock(mutex, std::try_to_lock);
    if (!lock.owns_lock()) return lastStatus;
    SessionStatus s;
    const double rate = static_cast<double>(std::max(1, sampleRate));
    s.playing = playing;
    s.recording = recording;
    s.positionSec = static_cast<double>(mixer.transport.playheadFrames) / rate;
    s.durationSec = static_cast<double>(durationFrames()) / rate;
    s.inputPeak = inputPeak.load(std::memory_order_relaxed);
    s.outputPeak = outputPeak.load(std::memory_order_relaxed);
    const MeterSnapshot meters = mixer.meterSnapshot();
    s.lufs = meters.lufs;
    s.peak = meters.peak;
    s.clipCount = meters.clipCount;
    s.bpm = project.song.bpm > 1.0f ? project.song.bpm : static_cast<float>(project.tempoBpm);
    s.keyName = project.song.keyName.empty() ? "\u2014" : project.song.keyName;
    s.message = statusText;
    if (recording) {
        const std::uint64_t pushed = takeFramesPushed_.load(std::memory_order_relaxed);
        const std::string trouble = takeTroubleText(pushed);
        if (!trouble.empty()) s.message += " — " + trouble;
    }
    lastStatus = s;
    return s;
}

std::int64_t Session::durationFrames() const {
    std::int64_t longest = sampleRate;
    for (const Track& track : project.tracks) {
        for (const Clip& clip : track.clips) {
            const double end = (clip.timelineStartSec + clip.lengthSec) * sampleRate + 0.5;
            if (!(end > 0)) continue;
            const auto frames = static_cast<std::int64_t>(std::min(end, 4.0e18));
            longest = std::max(longest, frames);
        }
    }
    return longest;
}

PeakStrip Session::waveform(const std::string& assetId, int slices) {
    std::lock_guard lock(mutex);
    if (const auto found = peaks.find(assetId); found != peaks.end()) return found->second;
    if (const auto audio = assetAudio.find(assetId); audio != assetAudio.end() && audio->second) {
        PeakStrip strip = PeakStrip::build(*audio->second, std::max(1, slices));
        peaks[assetId] = strip;
        return strip;
    }
    return PeakStrip{};
}

} // namespace oxa
