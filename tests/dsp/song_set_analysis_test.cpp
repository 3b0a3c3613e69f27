// Tempo and key of 24 rendered songs with known answers (tests/support/song_set.h).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio/wav_file.h"
#include "dsp/song_analysis.h"
#include "support/song_set.h"
#include "support/temp_dir.h"

namespace oxa::dsp {
namespace {

TEST(SongAnalysis, RenderedSongSetMeetsTheTempoAndKeyTargets) {
#if defined(_WIN32)
    GTEST_SKIP() << "the song set is rendered by fluidsynth, Debian's Linux program";
#endif
    // `command -v` exits with status 0 only when fluidsynth is on the PATH; a missing tool fails
    // the test rather than skipping it.
    ASSERT_EQ(std::system("command -v fluidsynth >/dev/null 2>&1"), 0) << "fluidsynth is missing (make deps)";
    ASSERT_TRUE(std::filesystem::exists(test::kSoundFont)) << "timgm6mb-soundfont is missing (make deps)";
    // Rendered files live in a scoped temporary directory.
    test::TempDir dir;
    const auto set = test::songSet();
    int drumSongs = 0, drumTempoRight = 0, drumOctaveErrors = 0, tempoRight = 0, keyExact = 0;
    double mirex = 0.0;
    for (std::size_t i = 0; i < set.size(); ++i) {
        const test::SongSpec& s = set[i];
        // An empty path means fluidsynth could not render the song.
        const auto wav = test::renderSong(s, dir.path(), static_cast<int>(i));
        ASSERT_FALSE(wav.empty()) << "fluidsynth could not render " << s.name;
        const SongAnalysis a = analyzeSong(readWav(wav));
        const bool right = test::tempoRight(a.bpm, s.bpm);
        const bool octave = test::tempoOctaveError(a.bpm, s.bpm);
        // A key counts as exact only when both the root pitch class and the minor/major choice
        // match.
        const bool exact = a.rootMidi == s.root && (a.scale == ScaleType::Minor) == s.minor;
        tempoRight += right;
        keyExact += exact;
        // The MIREX score accumulates per song and is only printed as an average; no assertion is
        // made on it.
        mirex += test::mirexKeyScore(a.rootMidi, a.scale == ScaleType::Minor, s.root, s.minor);
        if (s.drums) {
            ++drumSongs;
            drumTempoRight += right;
            drumOctaveErrors += octave;
        }
        // One line per song: "ok" for the right tempo, "oct" for an octave error, "BAD" otherwise,
        // then the key name and whether it matched.
        std::printf("%-44s %6.1f BPM %-3s  %-9s %s\n", s.name.c_str(), static_cast<double>(a.bpm),
                    right ? "ok" : octave ? "oct" : "BAD", a.keyName.c_str(), exact ? "ok" : "BAD");
    }
    const auto n = static_cast<double>(set.size());
    std::printf("tempo right %d/%zu (drums %d/%d, octave errors with drums %d); key exact %d/%zu, MIREX %.3f\n",
                tempoRight, set.size(), drumTempoRight, drumSongs, drumOctaveErrors, keyExact, set.size(), mirex / n);
    // At least 90 % of the drum songs must get the tempo right; with no drum songs this passes
    // trivially.
    EXPECT_GE(drumTempoRight, 0.9 * drumSongs);
    EXPECT_EQ(drumOctaveErrors, 0);
    // At least three quarters of all songs need the exact key: 18 of 24.
    EXPECT_GE(keyExact, 0.75 * n);
}

} // namespace
} // namespace oxa::dsp
