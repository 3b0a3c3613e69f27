// Tempo and key accuracy on the rendered song set (tests/support/song_set.h):
// the studio's first analysis (bench/baseline_song_analysis.h), the current
// analyzeSong, and `aubio tempo` for tempo, side by side. Prints one row per
// song and the totals: tempo within 4 %, octave errors (½, ⅓, 2, 3 × within
// 4 %) apart, key exact and the MIREX weighted score.
// Needs fluidsynth and timgm6mb-soundfont (make deps) and aubio-tools (make bench-deps).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "audio/wav_file.h"
#include "baseline_song_analysis.h"
#include "dsp/song_analysis.h"
#include "../tests/support/song_set.h"

namespace {

// Per-estimator totals over the song set. A song counts as right or as an octave error, never
// both, and the drum counters repeat those two counts for songs with drums only.
struct Tally {
    int tempoRight = 0, octave = 0, drumRight = 0, drumOctave = 0, keyExact = 0;
    double mirex = 0.0;
    bool hasKey = true;

    const char* add(double bpm, double truth, bool drums) {
        const bool right = oxa::test::tempoRight(bpm, truth);
        // The octave test runs only when the tempo is not right, so the returned mark is exactly
        // one of ok, oct or BAD.
        const bool oct = !right && oxa::test::tempoOctaveError(bpm, truth);
        tempoRight += right;
        octave += oct;
        drumRight += drums && right;
        drumOctave += drums && oct;
        return right ? "ok" : oct ? "oct" : "BAD";
    }
    const char* addKey(const oxa::dsp::SongAnalysis& a, const oxa::test::SongSpec& s) {
        const bool minor = a.scale == oxa::dsp::ScaleType::Minor;
        // Exact needs both the root and the mode to match. mirex adds the partial credit, which
        // row later divides by the song count.
        const bool exact = a.rootMidi == s.root && minor == s.minor;
        keyExact += exact;
        mirex += oxa::test::mirexKeyScore(a.rootMidi, minor, s.root, s.minor);
        return exact ? "ok" : "BAD";
    }
};

// aubio's tempo estimate ("108.45 bpm" on its last line), 0 when it fails.
double aubioTempo(const std::filesystem::path& wav, const std::filesystem::path& dir) {
    // The same file in the run's folder is overwritten for every song.
    const auto out = dir / "aubio.txt";
    const std::string command = "aubio tempo -i '" + wav.string() + "' >'" + out.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return 0.0;
    std::ifstream in(out);
    std::string line, last;
    // Only the last line containing "bpm" is kept. atof reads its leading number, so "108.45 bpm"
    // gives 108.45, and when no such line exists last stays empty and gives 0.0.
    while (std::getline(in, line))
        if (line.find("bpm") != std::string::npos) last = line;
    return std::atof(last.c_str());
}

} // namespace

int main() {
    // Rendering needs fluidsynth and the sound font, so their absence exits with 1. aubio is
    // optional and checked separately.
    if (std::system("command -v fluidsynth >/dev/null 2>&1") != 0 || !std::filesystem::exists(oxa::test::kSoundFont)) {
        std::printf("fluidsynth or the TimGM6mb sound font is missing (make deps)\n");
        return 1;
    }
    const bool haveAubio = std::system("command -v aubio >/dev/null 2>&1") == 0;
    // The random suffix gives each run its own temporary folder.
    const auto dir = std::filesystem::temp_directory_path() / ("oxa_accuracy_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    const auto set = oxa::test::songSet();
    Tally first, current, aubio;
    int drumSongs = 0;
    std::printf("%-44s | %-22s | %-22s | %s\n", "song", "first analysis", "current analysis", "aubio tempo");
    for (std::size_t i = 0; i < set.size(); ++i) {
        const auto& s = set[i];
        // An empty path means the render failed, which stops the whole run with 1.
        const auto wav = oxa::test::renderSong(s, dir, static_cast<int>(i));
        if (wav.empty()) {
            std::printf("fluidsynth failed on %s\n", s.name.c_str());
            return 1;
        }
        const oxa::AudioBuffer audio = oxa::readWav(wav);
        drumSongs += s.drums;
        const auto old = oxa::baseline::analyzeSong(audio);
        const auto now = oxa::dsp::analyzeSong(audio);
        // Without aubio, 0.0 still goes into the aubio tally, but its totals row is not printed.
        const double aubioBpm = haveAubio ? aubioTempo(wav, dir) : 0.0;
        const char* oldTempo = first.add(old.bpm, s.bpm, s.drums);
        const char* oldKey = first.addKey(old, s);
        const char* nowTempo = current.add(now.bpm, s.bpm, s.drums);
        const char* nowKey = current.addKey(now, s);
        const char* aubioMark = aubio.add(aubioBpm, s.bpm, s.drums);
        std::printf("%-44s | %6.1f %-3s %-8s %-3s | %6.1f %-3s %-8s %-3s | %6.1f %s\n", s.name.c_str(),
                    static_cast<double>(old.bpm), oldTempo, old.keyName.c_str(), oldKey, static_cast<double>(now.bpm),
                    nowTempo, now.keyName.c_str(), nowKey, aubioBpm, aubioMark);
    }
    // Tempo and key totals are out of every song, and the drum columns are out of drumSongs only.
    const int n = static_cast<int>(set.size());
    auto row = [&](const char* name, const Tally& t, bool key) {
        std::printf("%-17s tempo %2d/%d (octave errors %d) | with drums %2d/%d (octave errors %d)", name, t.tempoRight, n,
                    t.octave, t.drumRight, drumSongs, t.drumOctave);
        // The MIREX column is the mean score, e.g. scores of 0.5 and 1.0 over two songs print
        // 0.750.
        if (key) std::printf(" | key exact %2d/%d, MIREX %.3f", t.keyExact, n, t.mirex / n);
        std::printf("\n");
    };
    row("first analysis", first, true);
    row("current analysis", current, true);
    if (haveAubio) row("aubio tempo", aubio, false);
    // The error_code overload keeps a failed cleanup from throwing at the end.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
