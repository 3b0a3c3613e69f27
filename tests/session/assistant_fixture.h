#pragma once
// A session in a private temporary folder for the assistant tests, with the
// default three tracks ("Karaoke" music, "Vocal 1", "Vocal 2"), and helpers
// that put a backing track and dry takes into it the way import and
// recording leave them: a WAV file in "audio", an asset, decoded audio and a
// clip. Also the synthetic songs the tests analyse.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

#include "audio/wav_file.h"
#include "engine/asset_table.h"
#include "project/project_file.h"
#include "session/session.h"
#include "session_test_support.h"

namespace oxa::test {

constexpr int kRate = 48000;

inline double hzOfNote(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

// One sine note after another, `noteSec` each, every note struck at full level
// and decaying to 30 %: a melody with a clear onset per note.
inline AudioBuffer struckNotes(const std::vector<double>& midiNotes, double noteSec, double seconds,
                               int channels) {
    AudioBuffer song;
    song.sampleRate = kRate;
    song.channels = channels;
    song.frames = static_cast<int>(seconds * kRate);
    song.samples.resize(static_cast<std::size_t>(song.frames) * static_cast<std::size_t>(channels));
    const auto noteFrames = static_cast<int>(std::lround(noteSec * kRate));
    for (int i = 0; i < song.frames; ++i) {
        const int note = i / noteFrames;
        const double t = static_cast<double>(i - note * noteFrames) / kRate;
        const double hz = hzOfNote(midiNotes[static_cast<std::size_t>(note) % midiNotes.size()]);
        const double level = 0.5 * (0.3 + 0.7 * std::exp(-t / 0.06));
        const auto v = static_cast<float>(level * std::sin(2.0 * std::numbers::pi * hz * t));
        for (int c = 0; c < channels; ++c)
            song.samples[static_cast<std::size_t>(i) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = v;
    }
    return song;
}

// A mono dry take: each note held steadily for `noteSec`.
inline AudioBuffer heldNotes(const std::vector<double>& midiNotes, double noteSec) {
    AudioBuffer take;
    take.sampleRate = kRate;
    take.channels = 1;
    const auto noteFrames = static_cast<int>(std::lround(noteSec * kRate));
    take.frames = noteFrames * static_cast<int>(midiNotes.size());
    take.samples.resize(static_cast<std::size_t>(take.frames));
    double phase = 0.0;
    for (int i = 0; i < take.frames; ++i) {
        phase += 2.0 * std::numbers::pi * hzOfNote(midiNotes[static_cast<std::size_t>(i / noteFrames)]) / kRate;
        take.samples[static_cast<std::size_t>(i)] = static_cast<float>(0.3 * std::sin(phase));
    }
    return take;
}

// A signal whose every sample is ±level: its RMS is exactly `levelDb`.
inline AudioBuffer squareAtDb(double levelDb, double seconds, int channels = 2) {
    AudioBuffer b;
    b.sampleRate = kRate;
    b.channels = channels;
    b.frames = static_cast<int>(seconds * kRate);
    b.samples.resize(static_cast<std::size_t>(b.frames) * static_cast<std::size_t>(channels));
    const auto level = static_cast<float>(std::pow(10.0, levelDb / 20.0));
    for (std::size_t k = 0; k < b.samples.size(); ++k)
        b.samples[k] = ((k / static_cast<std::size_t>(channels) / 50) % 2 == 0) ? level : -level;
    return b;
}

// A-minor melody around A3 (A C E A D C E A), half a second per note.
inline AudioBuffer aMinorBacking(double seconds = 8.0) {
    return struckNotes({57, 60, 64, 57, 62, 60, 64, 57}, 0.5, seconds, 2);
}

// F#-minor melody (F# A C# F# E D C# F#), a note every 0.35 s: 171.4 beats a
// minute.
inline AudioBuffer fSharpMinorBacking(double seconds = 10.0) {
    return struckNotes({54, 57, 61, 54, 64, 62, 61, 54}, 0.35, seconds, 2);
}

class AssistantSession {
public:
    AssistantSession() {
        std::filesystem::create_directories(folder.path() / "audio");
        std::filesystem::create_directories(folder.path() / "export");
        session.useFolder(folder.path());
        session.editProject([](Project& project, AssetTable&) { project.name = "Assistants"; });
        saveProjectFile(session.projectPath(), session.project());
    }

    std::filesystem::path dir() const { return folder.path(); }

    // The backing track as an import leaves it: "audio/karaoke.wav", asset
    // "karaoke", the only clip of track 0, which becomes a music track.
    void setKaraoke(const AudioBuffer& song) {
        writeWavFloat32(folder.path() / "audio" / "karaoke.wav", song);
        session.editProject([&](Project& project, AssetTable& audio) {
            audio["karaoke"] = shareAudio(song);
            std::erase_if(project.assets, [](const AssetRef& a) { return a.id == "karaoke"; });
            project.assets.push_back(AssetRef{"karaoke", "audio/karaoke.wav", "karaoke"});
            Track& track0 = project.tracks.at(0);
            track0.type = TrackType::Music;
            track0.clips.clear();
            track0.clips.push_back(clipFor("karaoke", song, 0.0));
        });
    }

    // A kept dry take on `track` from `startSec`; returns its asset id.
    std::string addTake(std::size_t track, const AudioBuffer& take, double startSec = 0.0) {
        const std::string id = makeId("take");
        writeWavFloat32(folder.path() / "audio" / (id + ".wav"), take);
        session.editProject([&](Project& project, AssetTable& audio) {
            audio[id] = shareAudio(take);
            project.assets.push_back(AssetRef{id, "audio/" + id + ".wav", "take"});
            project.tracks.at(track).clips.push_back(clipFor(id, take, startSec));
        });
        return id;
    }

    // A track of the given type without clips; returns its index.
    std::size_t addTrack(TrackType type, const std::string& name) {
        Track t;
        t.id = makeId("trk");
        t.name = name;
        t.type = type;
        std::size_t index = 0;
        session.editProject([&](Project& project, AssetTable&) {
            project.tracks.push_back(t);
            index = project.tracks.size() - 1;
        });
        return index;
    }

    // Puts a folder where the project file should be, so every save fails.
    void blockProjectFile() {
        std::filesystem::remove(session.projectPath());
        std::filesystem::create_directories(session.projectPath() / "in_the_way");
    }

    // Reads back what the last save wrote.
    Project savedProject() const { return loadProjectFile(session.projectPath()); }

    // The buffer stays alive while the session holds it.
    const AudioBuffer& audioOf(const std::string& assetId) const { return *session.assetAudio().at(assetId); }

    // Assets whose id starts with prefix + "_".
    std::vector<AssetRef> assetsWithPrefix(const std::string& prefix) const {
        std::vector<AssetRef> found;
        for (const AssetRef& a : session.project().assets)
            if (a.id.rfind(prefix + "_", 0) == 0) found.push_back(a);
        return found;
    }

    TempDir folder;
    Session session;

private:
    static Clip clipFor(const std::string& assetId, const AudioBuffer& audio, double startSec) {
        Clip c;
        c.id = makeId("clip");
        c.assetId = assetId;
        c.timelineStartSec = startSec;
        c.lengthSec = static_cast<double>(audio.frames) / audio.sampleRate;
        c.fadeInSec = 0.01;
        c.fadeOutSec = 0.03;
        return c;
    }
};

} // namespace oxa::test
