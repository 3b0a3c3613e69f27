#pragma once
// A set of 24 songs with known tempo and key for the analysis tests and the
// accuracy comparison in bench/: General MIDI files written here and rendered
// by fluidsynth with the TimGM6mb sound font (Debian fluidsynth and
// timgm6mb-soundfont). One song per key (the roots round the circle of
// fifths, each in major and minor), tempi spread over 60–180 BPM, six
// accompaniment timbres, drums on half of them, a sung-like line ("voice
// oohs") on two in three.
//
// Every song: a chord progression of four bars, one chord a bar (major:
// I–V–vi–IV or I–IV–V–I; minor: i–iv–V–i or i–VI–VII–i), a bass on the
// beats, the accompaniment in its instrument's pattern, about 24 s long.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/audio_buffer.h"
#include "audio/wav_file.h"

namespace oxa::test {

inline const char* const kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

struct SongSpec {
    std::string name;
    int root = 0;       // pitch class, 0 = C
    bool minor = false;
    double bpm = 120.0;
    bool drums = false;
    bool vocal = false;
    int program = 0;    // General MIDI program of the accompaniment
};

// Accompaniment timbres: piano, electric piano, nylon guitar, strings, organ, harp.
inline constexpr std::array<int, 6> kPrograms = {0, 4, 24, 48, 16, 46};
inline constexpr std::array<const char*, 6> kProgramNames = {"piano", "e-piano", "guitar", "strings", "organ", "harp"};

inline std::vector<SongSpec> songSet() {
    static const char* const names[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
    std::vector<SongSpec> set;
    for (int i = 0; i < 24; ++i) {
        SongSpec s;
        s.root = (i / 2 * 7) % 12;
        s.minor = i % 2 == 1;
        const double golden = std::fmod(i * 0.6180339887, 1.0);
        s.bpm = std::round(60.0 + 120.0 * golden);
        s.drums = (i + i / 4) % 2 == 0;
        s.vocal = i % 3 != 0;
        s.program = kPrograms[static_cast<std::size_t>(i) % kPrograms.size()];
        s.name = std::string(names[s.root]) + (s.minor ? " minor " : " major ") + std::to_string(static_cast<int>(s.bpm)) +
                 " BPM " + kProgramNames[static_cast<std::size_t>(i) % kPrograms.size()] + (s.drums ? " +drums" : "") +
                 (s.vocal ? " +voice" : "");
        set.push_back(s);
    }
    return set;
}

namespace midi {

struct Event {
    long tick;
    std::vector<unsigned char> bytes;
};

inline void putVarLen(std::vector<unsigned char>& out, unsigned long value) {
    unsigned char stack[5];
    int n = 0;
    do {
        stack[n++] = static_cast<unsigned char>(value & 0x7f);
        value >>= 7;
    } while (value != 0);
    while (n > 1) out.push_back(static_cast<unsigned char>(stack[--n] | 0x80));
    out.push_back(stack[0]);
}

inline void note(std::vector<Event>& events, int channel, long startTick, long lengthTicks, int key, int velocity) {
    const auto status = static_cast<unsigned char>(channel);
    events.push_back({startTick, {static_cast<unsigned char>(0x90 | status), static_cast<unsigned char>(key), static_cast<unsigned char>(velocity)}});
    events.push_back({startTick + lengthTicks, {static_cast<unsigned char>(0x80 | status), static_cast<unsigned char>(key), 0}});
}

} // namespace midi

// A format-0 Standard MIDI File of the song, 480 ticks a quarter note.
inline std::vector<unsigned char> songMidi(const SongSpec& s, double seconds = 24.0) {
    using midi::note;
    constexpr long q = 480;
    std::vector<midi::Event> events;
    const auto tempoMicros = static_cast<unsigned long>(std::lround(60e6 / s.bpm));
    events.push_back({0, {0xff, 0x51, 0x03, static_cast<unsigned char>(tempoMicros >> 16),
                          static_cast<unsigned char>(tempoMicros >> 8), static_cast<unsigned char>(tempoMicros)}});
    events.push_back({0, {0xc0, static_cast<unsigned char>(s.program)}});
    events.push_back({0, {0xc1, 33}}); // fingered bass
    events.push_back({0, {0xc2, 53}}); // voice oohs

    // Chords as (semitones above the key root, minor third?).
    struct Chord { int offset; bool minor; };
    const bool alternate = (s.root + static_cast<int>(s.bpm)) % 2 == 0;
    std::array<Chord, 4> progression;
    if (!s.minor) progression = alternate ? std::array<Chord, 4>{{{0, false}, {7, false}, {9, true}, {5, false}}}
                                           : std::array<Chord, 4>{{{0, false}, {5, false}, {7, false}, {0, false}}};
    else progression = alternate ? std::array<Chord, 4>{{{0, true}, {5, true}, {7, false}, {0, true}}}
                                 : std::array<Chord, 4>{{{0, true}, {8, false}, {10, false}, {0, true}}};
    const double barSec = 4.0 * 60.0 / s.bpm;
    const int bars = std::max(4, static_cast<int>(std::lround(seconds / barSec / 4.0)) * 4);
    unsigned seed = static_cast<unsigned>(s.root * 31 + static_cast<int>(s.bpm));
    auto random = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<unsigned>(n));
    };
    const bool sustained = s.program == 48 || s.program == 16;
    const std::array<int, 7> majorScale = {0, 2, 4, 5, 7, 9, 11};
    const std::array<int, 7> minorScale = {0, 2, 3, 5, 7, 8, 11}; // harmonic minor's leading tone
    int melodyDegree = 0;
    for (int bar = 0; bar < bars; ++bar) {
        const Chord c = progression[static_cast<std::size_t>(bar % 4)];
        const int chordRoot = (s.root + c.offset) % 12;
        const int third = c.minor ? 3 : 4;
        const std::array<int, 3> tones = {chordRoot, chordRoot + third, chordRoot + 7};
        const long barTick = bar * 4 * q;
        // Bass: the chord root on every beat, octave 2.
        for (int beat = 0; beat < 4; ++beat) note(events, 1, barTick + beat * q, q * 9 / 10, 36 + chordRoot, beat == 0 ? 100 : 85);
        // Accompaniment in octave 4.
        for (int t : tones) {
            const int key = 65 + ((t % 12) - 5 + 12) % 12; // F4 … E5
            if (sustained) {
                note(events, 0, barTick, 2 * q - 20, key, 80);
                note(events, 0, barTick + 2 * q, 2 * q - 20, key, 70);
            } else {
                for (int beat = 0; beat < 4; ++beat) note(events, 0, barTick + beat * q, q * 3 / 4, key, beat == 0 ? 95 : 75);
            }
        }
        if (!sustained && s.program != 0) { // an arpeggio in eighths between the strikes
            for (int e = 0; e < 8; e += 2) note(events, 0, barTick + e * q / 2 + q / 2, q / 2 - 10, 72 + tones[static_cast<std::size_t>(e / 2 % 3)] % 12, 55);
        }
        // Drums: kick on 1 and 3, snare on 2 and 4, closed hi-hat in eighths
        // (quarters from 140 BPM).
        if (s.drums) {
            for (int beat = 0; beat < 4; ++beat) note(events, 9, barTick + beat * q, q / 4, beat % 2 == 0 ? 36 : 38, 110);
            const long hatStep = s.bpm >= 140.0 ? q : q / 2;
            for (long t = 0; t < 4 * q; t += hatStep) note(events, 9, barTick + t, q / 8, 42, t % q == 0 ? 80 : 60);
        }
        // The sung line: half notes on scale degrees, a step or a chord tone at a time.
        if (s.vocal) {
            const auto& scale = s.minor ? minorScale : majorScale;
            for (int half = 0; half < 2; ++half) {
                if (bar % 4 == 3 && half == 1) melodyDegree = 0; // phrases end on the tonic
                else if (half == 0) melodyDegree = (c.offset == 0 ? 0 : c.offset == 5 ? 3 : c.offset == 7 ? 4 : c.offset == 9 || c.offset == 8 ? 5 : 6);
                else melodyDegree = std::clamp(melodyDegree + random(3) - 1, 0, 6);
                const int key = 72 + s.root % 12 + scale[static_cast<std::size_t>(melodyDegree)] - (s.root % 12 > 6 ? 12 : 0);
                note(events, 2, barTick + half * 2 * q, 2 * q - 30, key, 90);
            }
        }
    }
    // In time order, events at the same tick in the order they were made (a
    // stable sort by hand: clang warns about std::stable_sort's buffer here).
    std::vector<std::size_t> order(events.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return events[a].tick != events[b].tick ? events[a].tick < events[b].tick : a < b;
    });
    std::vector<midi::Event> sorted;
    sorted.reserve(events.size());
    for (const std::size_t i : order) sorted.push_back(std::move(events[i]));
    events = std::move(sorted);

    std::vector<unsigned char> track;
    long last = 0;
    for (const midi::Event& e : events) {
        midi::putVarLen(track, static_cast<unsigned long>(e.tick - last));
        last = e.tick;
        track.insert(track.end(), e.bytes.begin(), e.bytes.end());
    }
    midi::putVarLen(track, q); // a quarter note of release, then the end
    track.insert(track.end(), {0xff, 0x2f, 0x00});

    std::vector<unsigned char> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, static_cast<unsigned char>(q >> 8), static_cast<unsigned char>(q & 0xff),
                                       'M', 'T', 'r', 'k'};
    const auto size = static_cast<std::uint32_t>(track.size());
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<unsigned char>(size >> shift));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

// Renders the song to `dir`/<index>.wav at 44.1 kHz with fluidsynth; returns
// the path, or an empty path when fluidsynth failed.
inline std::filesystem::path renderSong(const SongSpec& s, const std::filesystem::path& dir, int index) {
    const auto mid = dir / (std::to_string(index) + ".mid");
    const auto wav = dir / (std::to_string(index) + ".wav");
    {
        const std::vector<unsigned char> bytes = songMidi(s);
        std::ofstream out(mid, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const std::string command = "fluidsynth -ni -q -g 0.6 -r 44100 -F '" + wav.string() + "' " + kSoundFont + " '" +
                                mid.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(wav)) return {};
    return wav;
}

// Tempo within 4 %; an octave error is a reading within 4 % of ½, ⅓, 2 or 3 × the tempo.
inline bool tempoRight(double bpm, double truth) { return std::fabs(bpm / truth - 1.0) <= 0.04; }
inline bool tempoOctaveError(double bpm, double truth) {
    for (double factor : {0.5, 1.0 / 3.0, 2.0, 3.0})
        if (std::fabs(bpm / (truth * factor) - 1.0) <= 0.04) return true;
    return false;
}

// MIREX key score: 1 exact, 0.5 a fifth away (same mode), 0.3 relative, 0.2 parallel.
inline double mirexKeyScore(int root, bool minor, int trueRoot, bool trueMinor) {
    const int up = ((root - trueRoot) % 12 + 12) % 12;
    if (minor == trueMinor) {
        if (up == 0) return 1.0;
        if (up == 7 || up == 5) return 0.5;
        return 0.0;
    }
    if (up == 0) return 0.2;
    if (!trueMinor && minor && up == 9) return 0.3; // C major read as A minor
    if (trueMinor && !minor && up == 3) return 0.3; // A minor read as C major
    return 0.0;
}

} // namespace oxa::test
