// Construction, the default project, creating, opening and saving a session,
// the status record, waveform summaries and shutdown.
#include "session/session.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>

#include "audio/non_finite.h"
#include "audio/wav_file.h"
#include "dsp/demo_karaoke.h"
#include "dsp/resampler.h"
#include "base/file_io.h"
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

Session::Session(std::size_t takeRingSamples) : takeWriter(takeRingSamples) { defaultTracks(); }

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

// Decodes every registered asset at the session's rate, with its summary. A
// file that cannot be read (missing, broken, or outside the session folder)
// is listed in missingAssets; its clips play silence. The files are decoded
// on a few worker threads at once (each asset on its own, nothing shared);
// the results are entered in project order, so a later asset with the same
// id replaces an earlier one.
void Session::loadAssetsLocked() {
    struct Loaded {
        SharedAudio audio;
        PeakStrip peaks;
        std::string repaired; // the non-finite note, before resampling spreads them
    };
    const std::vector<AssetRef>& assets = project.assets;
    std::vector<Loaded> results(assets.size());
    std::atomic<std::size_t> nextAsset{0};
    const auto work = [&] {
        for (std::size_t i = nextAsset++; i < assets.size(); i = nextAsset++) {
            try {
                AudioBuffer buffer = readWav(resolveAssetPath(sessionDir, assets[i].relativePath));
                results[i].repaired = nonFiniteNote(replaceNonFinite(buffer), assets[i].relativePath);
                buffer = toSessionRate(std::move(buffer));
                results[i].peaks = PeakStrip::build(buffer, kPeakSlices);
                results[i].audio = shareAudio(std::move(buffer));
            } catch (const std::exception&) {
                results[i].audio.reset();
            }
        }
    };
    const std::size_t workers =
        std::min<std::size_t>(assets.size(), std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4));
    {
        std::vector<std::jthread> threads;
        for (std::size_t t = 1; t < workers; ++t) threads.emplace_back(work);
        work();
    }

    AssetTable loaded;
    std::unordered_map<std::string, PeakStrip> loadedPeaks;
    missingAssets.clear();
    repairedAssets.clear();
    for (std::size_t i = 0; i < assets.size(); ++i) {
        if (!results[i].repaired.empty()) repairedAssets.push_back(results[i].repaired);
        if (results[i].audio) {
            loaded[assets[i].id] = std::move(results[i].audio);
            loadedPeaks[assets[i].id] = std::move(results[i].peaks);
            continue;
        }
        loaded.erase(assets[i].id);
        loadedPeaks.erase(assets[i].id);
        if (std::find(missingAssets.begin(), missingAssets.end(), assets[i].relativePath) == missingAssets.end())
            missingAssets.push_back(assets[i].relativePath);
    }
    assetAudio.swap(loaded);
    peaks.swap(loadedPeaks);
    // `loaded` now holds the previous table; the mixer still shares its
    // buffers until the next graph rebuild releases them on this thread.
}

bool Session::createNew(const std::filesystem::path& dir, const std::string& name, std::string& err) {
    std::lock_guard lock(mutex);
    try {
        for (const char* folder : {"audio", "export"}) {
            std::error_code error;
            if (!createFolders(dir / folder, error))
                throw std::filesystem::filesystem_error("Cannot create folder", dir / folder, error);
        }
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
        for (const std::string& note : repairedAssets) statusText += " \u2014 " + note;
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
    s.shortTermLufs = meters.shortTermLufs;
    s.truePeakDb = meters.truePeakDb;
    s.peak = meters.peak;
    s.clipCount = meters.clipCount;
    s.bpm = project.song.bpm > 1.0f ? project.song.bpm : 0.0f;
    s.keyName = project.song.keyName.empty() ? "\u2014" : project.song.keyName;
    s.message = statusText;
    if (recording) {
        const std::string trouble = takeTroubleText(std::nullopt);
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
