/*
 * Checks the project file reader and writer from the outside. It covers the exact bytes written
 * for a default project, save-load-save round trips that keep every stored number exactly, and how
 * hand-written JSON is defaulted, truncated, clamped or refused with the place named, up to the
 * 512-track limit. Further tests cover file-system failures, where a failed save must leave the
 * previous file and no extra entry in the folder, and a decimal-comma locale, which must change no
 * byte. The last test covers resolveAssetPath, which maps asset paths into the project folder and
 * refuses any that leave it. Each test that touches disk works in its own TempFolder.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "base/file_io.h"
#include "project/project_file.h"
#include "test_locale.h"

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace oxa {
namespace {

// Expected pretty-printed text of a default Project, with keys in alphabetical order at every
// level and a final newline; both saveProjectFile and json::stringify with pretty printing must
// produce exactly these bytes.
const char* const kDefaultProjectText = R"({
  "assets": [],
  "click": {
    "countInOn": false,
    "levelDb": -12,
    "metronomeOn": false
  },
  "format": "oxa-project",
  "loopEndSec": 0,
  "loopOn": false,
  "loopStartSec": 0,
  "master": {
    "compRatio": 2.2,
    "compThresholdDb": -12,
    "highShelfDb": 0.8,
    "limiterCeilingDb": -1,
    "limiterEnabled": true,
    "lowShelfDb": 0,
    "makeupDb": 0,
    "stereoWidth": 0.12,
    "targetLufs": -14
  },
  "name": "Untitled",
  "sampleRate": 48000,
  "song": {
    "bpm": 120,
    "keyName": "C major",
    "rootMidi": 0,
    "scale": 1
  },
  "tempoBpm": 120,
  "tracks": [],
  "version": 1
}
)";

// Owns a fresh folder under the system temporary directory for one test and deletes it, with
// everything inside, when the test ends.
class TempFolder {
public:
    TempFolder() {
        // makeId gives each folder a distinct suffix, so separate tests do not share a folder.
        path_ = fs::temp_directory_path() / ("oxa_project_test_" + makeId("dir"));
        fs::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        // Owner permissions are added back first because a test may have removed write permission
        // from the folder, and remove_all cannot delete its entries without it; the error_code
        // overloads keep the destructor from throwing.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Reads in binary mode so comparisons see the exact bytes with no newline translation; a file that
// cannot be opened gives an empty string.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Writes the text verbatim in binary mode, replacing any existing file; used to plant hand-made or
// empty files for the reader.
void writeAll(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Builds a project that touches most stored fields: a name with a quote, a backslash and a tab
// that the writer must escape, non-default song and master settings, two assets, a music track, a
// second track left at the default type, and a muted bus with no clips.
Project richProject() {
    Project p;
    p.name = "Demo \"song\" \\ with\ttabs";
    p.sampleRate = 44100;
    p.tempoBpm = 97.0;
    p.song.bpm = 97.0f;
    p.song.rootMidi = 9;
    p.song.scale = 2;
    p.song.keyName = "A minor";
    p.master.makeupDb = 1.5f;
    p.master.limiterEnabled = false;
    p.assets.push_back({"karaoke_1", "audio/karaoke_demo.wav", "karaoke"});
    p.assets.push_back({"take_ab", "audio/take_ab.wav", "take"});
    Track music;
    music.id = "trk_1";
    music.name = "Karaoke";
    music.type = TrackType::Music;
    music.fx = dsp::presetByName("dry");
    music.clips.push_back({"clip_1", "karaoke_1", 0.0, 0.0, 16.0, 0.0, 0.0, 0.0f});
    Track vocal;
    vocal.id = "trk_2";
    vocal.name = "Lead";
    vocal.volumeDb = -3.5f;
    vocal.pan = 0.25f;
    vocal.solo = true;
    vocal.recordArmed = true;
    vocal.monitor = false;
    vocal.fx = dsp::presetByName("robot");
    // The clip start 1234.5678 s is one that six significant digits would not keep, so the round
    // trip below can tell exact from rounded output.
    vocal.clips.push_back({"clip_2", "take_ab", 1234.5678, 0.5, 3.25, 0.01, 0.02, -1.5f});
    Track bus;
    bus.id = "trk_3";
    bus.type = TrackType::Bus;
    bus.mute = true;
    p.tracks = {music, vocal, bus};
    return p;
}

TEST(ProjectFile, DefaultProjectIsWrittenByteForByte) {
    TempFolder dir;
    const fs::path file = dir.path() / "project.oxaproj";
    saveProjectFile(file, Project{});
    EXPECT_EQ(readAll(file), kDefaultProjectText);
    // Matching the pretty stringify of projectToJson shows the saved file is that text and nothing
    // more.
    EXPECT_EQ(json::stringify(projectToJson(Project{}), true), kDefaultProjectText);
}

TEST(ProjectFile, SaveLoadSaveIsByteIdenticalAndKeepsEveryStoredField) {
    TempFolder dir;
    const fs::path first = dir.path() / "a" / "project.oxaproj"; // parent folder is created
    const fs::path second = dir.path() / "b.oxaproj";
    const Project original = richProject();
    saveProjectFile(first, original);
    const Project loaded = loadProjectFile(first);
    saveProjectFile(second, loaded);
    // Byte equality of the two saves shows that loading loses nothing the writer stores, including
    // the escaped name and both effect presets.
    EXPECT_EQ(readAll(first), readAll(second));

    EXPECT_EQ(loaded.tracks.size(), 3u);
    EXPECT_EQ(loaded.tracks[2].type, TrackType::Bus);
    EXPECT_EQ(loaded.name, original.name);
    EXPECT_EQ(loaded.assets, original.assets);
    // Exactly: a clip start of 1234.5678 s comes back as 1234.5678 s.
    EXPECT_EQ(loaded.tracks[1].clips[0].timelineStartSec, 1234.5678);
    // The four unstored effect fields come back at their defaults.
    EXPECT_FALSE(loaded.tracks[0].fx.bypassDeess);
    EXPECT_FALSE(loaded.tracks[0].fx.bypassEnhance);
    EXPECT_TRUE(loaded.tracks[0].fx.bypassEq);
    EXPECT_TRUE(loaded.tracks[1].fx.pitchCorrect);
    EXPECT_FLOAT_EQ(loaded.tracks[1].fx.retune, 0.95f);
}

// Positions, times and settings read back as the values written, so a save
// never moves a take; files of older builds (six significant digits) still
// load as they did.
TEST(ProjectFile, EveryNumberReadsBackExactlyAndOldFilesStillLoad) {
    TempFolder dir;
    const fs::path file = dir.path() / "project.oxaproj";
    // A fixed seed makes the random values the same on every run, so a failure can be reproduced.
    std::mt19937_64 random(20261213);
    std::uniform_real_distribution<double> seconds(0.0, 7200.0);
    std::uniform_real_distribution<float> level(-60.0f, 12.0f);
    Project project;
    project.song.bpm = 97.3333f;
    project.tempoBpm = project.song.bpm; // the reader takes the song's tempo
    project.master.makeupDb = level(random);
    for (int t = 0; t < 3; ++t) {
        Track track;
        track.id = "trk_" + std::to_string(t);
        track.volumeDb = level(random);
        // Pans of -0.07, 0.03 and 0.13 (as floats) have no short exact binary form, which tests
        // the float output.
        track.pan = 0.1f * static_cast<float>(t) - 0.07f;
        track.fx.midHz = 1234.5678f;
        track.fx.retune = level(random) / 100.0f;
        // Three tracks of 200 clips give 600 clips of random positions, offsets, lengths and
        // gains; a fadeInSec of 1/(1+c) adds repeating fractions such as 1/3 and 1/7.
        for (int c = 0; c < 200; ++c) {
            Clip clip;
            clip.id = "clip_" + std::to_string(c);
            clip.assetId = "a";
            clip.timelineStartSec = seconds(random);
            clip.sourceOffsetSec = seconds(random) / 1000.0;
            clip.lengthSec = seconds(random) / 100.0;
            clip.fadeInSec = 1.0 / (1 + c);
            clip.gainDb = level(random);
            track.clips.push_back(clip);
        }
        project.tracks.push_back(track);
    }
    // The positions that six digits moved: 106 frames late at 1234.5678 s.
    project.tracks[0].clips[0].timelineStartSec = 1234.5678;
    project.tracks[0].clips[1].timelineStartSec = 3599.99999;
    saveProjectFile(file, project);
    const Project loaded = loadProjectFile(file);
    // Whole-project equality checks every written field, not only the clip positions.
    EXPECT_EQ(loaded, project);
    for (const int clip : {0, 1}) {
        const double written = project.tracks[0].clips[static_cast<std::size_t>(clip)].timelineStartSec;
        const double read = loaded.tracks[0].clips[static_cast<std::size_t>(clip)].timelineStartSec;
        // Rounding to 48 kHz frames shows the loss in audio terms: 1234.5678 s is frame 59259254,
        // while 1234.57 s would be frame 59259360.
        EXPECT_EQ(std::llround(read * 48000.0), std::llround(written * 48000.0));
    }

    // An old-style file is made by splicing one hand-written track into the default text; the
    // ASSERT guards the splice point, so a change to kDefaultProjectText fails here instead of
    // testing an unspliced file.
    std::string old = kDefaultProjectText;
    const std::string tracksKey = "\"tracks\": []";
    ASSERT_NE(old.find(tracksKey), std::string::npos);
    old.replace(old.find(tracksKey), tracksKey.size(),
                "\"tracks\": [{\"id\": \"t\", \"type\": \"vocal\", \"volumeDb\": -3.25, "
                "\"clips\": [{\"id\": \"c\", \"assetId\": \"a\", \"timelineStartSec\": 1234.57, "
                "\"lengthSec\": 2.5}]}]");
    writeAll(file, old);
    const Project fromOld = loadProjectFile(file);
    ASSERT_EQ(fromOld.tracks.size(), 1u);
    // 1234.57 written with six digits reads back as exactly the double 1234.57, and -3.25 is exact
    // as a float, so exact comparisons hold; the keys this track leaves out take their defaults.
    EXPECT_EQ(fromOld.tracks[0].clips[0].timelineStartSec, 1234.57);
    EXPECT_EQ(fromOld.tracks[0].volumeDb, -3.25f);
}

TEST(ProjectFile, UnstoredEffectFieldsReturnToDefaults) {
    Project p;
    p.tracks.emplace_back();
    p.tracks[0].fx.gateFloorDb = -40.0f;
    p.tracks[0].fx.compKneeDb = 0.0f;
    p.tracks[0].fx.compRatio = 0.5f;     // out of range values are kept as they are
    p.tracks[0].fx.delayFeedback = 1.2f;
    // The compact form is used here, so the round trip does not depend on pretty printing.
    const Project back = projectFromJson(json::parse(json::stringify(projectToJson(p), false)));
    // gateFloorDb and compKneeDb are not in the file, so the reader's defaults of -72 and 6
    // replace the values that were set; compRatio and delayFeedback are stored and come back even
    // outside their usual range.
    EXPECT_EQ(back.tracks[0].fx.gateFloorDb, -72.0f);
    EXPECT_EQ(back.tracks[0].fx.compKneeDb, 6.0f);
    EXPECT_EQ(back.tracks[0].fx.compRatio, 0.5f);
    EXPECT_EQ(back.tracks[0].fx.delayFeedback, 1.2f);
}

// What the reader makes of hand-written documents.
TEST(ProjectFile, ReaderTakesExpectedKindsAndDefaultsTheRest) {
    // Each case pairs a JSON text with a check; the captureless lambdas in the table convert to
    // the plain function pointer check.
    struct Case {
        const char* name;
        const char* text;
        void (*check)(const Project&);
    };
    const Case cases[] = {
        {"format only", R"({"format":"oxa-project"})",
         [](const Project& p) { EXPECT_EQ(p, Project{}); }},
        {"nulls keep the defaults", R"({"format":"oxa-project","master":null,"tracks":[{"mute":null,"fx":null,"clips":null}]})",
         [](const Project& p) {
             // A null member counts as absent: the track exists, but every field, its effects and
             // clips included, equals a default Track.
             ASSERT_EQ(p.tracks.size(), 1u);
             EXPECT_EQ(p.tracks[0], Track{});
         }},
        {"unknown type word", R"({"format":"oxa-project","tracks":[{"type":"MUSIC"}]})",
         [](const Project& p) { EXPECT_EQ(p.tracks.at(0).type, TrackType::Vocal); }},
        {"bus", R"({"format":"oxa-project","tracks":[{"type":"bus"}]})",
         [](const Project& p) { EXPECT_EQ(p.tracks.at(0).type, TrackType::Bus); }},
        {"song tempo wins", R"({"format":"oxa-project","tempoBpm":90,"song":{"bpm":95.5}})",
         [](const Project& p) { EXPECT_EQ(p.tempoBpm, 95.5); }},
        {"song tempo 0 ignored", R"({"format":"oxa-project","tempoBpm":90,"song":{"bpm":0}})",
         [](const Project& p) { EXPECT_EQ(p.tempoBpm, 90.0); EXPECT_EQ(p.song.bpm, 0.0f); }},
        {"no song", R"({"format":"oxa-project","tempoBpm":90})",
         [](const Project& p) { EXPECT_EQ(p.tempoBpm, 90.0); EXPECT_EQ(p.song.bpm, 90.0f); }},
        {"version truncated", R"({"format":"oxa-project","version":2.7})",
         [](const Project& p) { EXPECT_EQ(p.version, 2); }},
        {"ints clamped", R"({"format":"oxa-project","sampleRate":1e300,"version":-1e300,"song":{"rootMidi":-3.9}})",
         [](const Project& p) {
             // Numbers beyond int range clamp to its ends: 1e300 gives 2147483647 and -1e300 gives
             // -2147483648, written as -2147483647 - 1 because 2147483648 does not fit an int
             // literal.
             EXPECT_EQ(p.sampleRate, 2147483647);
             EXPECT_EQ(p.version, -2147483647 - 1);
             // Fractions truncate toward zero: -3.9 gives -3, just as 2.7 gave version 2.
             EXPECT_EQ(p.song.rootMidi, -3);
         }},
        {"fx scale", R"({"format":"oxa-project","tracks":[{"fx":{"scale":2.9}},{"fx":{"scale":-0.5}}]})",
         [](const Project& p) {
             // The effects scale truncates as well: 2.9 gives 2 and -0.5 gives 0.
             EXPECT_EQ(p.tracks.at(0).fx.scale, 2);
             EXPECT_EQ(p.tracks.at(1).fx.scale, 0);
         }},
        {"unknown keys", R"({"format":"oxa-project","assets":[{"id":"a","size":3}],"unknown":1})",
         [](const Project& p) {
             // Unknown keys, both at the top and inside an asset, are ignored rather than refused.
             ASSERT_EQ(p.assets.size(), 1u);
             EXPECT_EQ(p.assets[0].id, "a");
         }},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE labels any failure with the case name.
        SCOPED_TRACE(c.name);
        c.check(projectFromJson(json::parse(c.text)));
    }
}

// A value of another kind than its field's makes the file no project: it is
// refused with the place named, never read as an empty or default project
// (which the next save would write over the user's tracks).
TEST(ProjectFile, ValuesOfTheWrongKindAreRefusedWithTheirPlace) {
    // Each case holds a text and the exact message expected; the message gives the field's path
    // with list indices, the kind found and the kind wanted.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {R"({"format":"oxa-project","tracks":{"a":{}}})", "Project file: tracks is an object, not a list"},
        {R"({"format":"oxa-project","tracks":[{"mute":1}]})", "Project file: tracks[0].mute is a number, not true or false"},
        {R"({"format":"oxa-project","tracks":[{},{"volumeDb":"3"}]})", "Project file: tracks[1].volumeDb is text, not a number"},
        {R"({"format":"oxa-project","tracks":[7]})", "Project file: tracks[0] is a number, not an object"},
        {R"({"format":"oxa-project","tracks":[null]})", "Project file: tracks[0] is null, not an object"},
        {R"({"format":"oxa-project","tracks":[{"clips":{}}]})", "Project file: tracks[0].clips is an object, not a list"},
        {R"({"format":"oxa-project","tracks":[{"clips":[{"lengthSec":[]}]}]})",
         "Project file: tracks[0].clips[0].lengthSec is a list, not a number"},
        {R"({"format":"oxa-project","tracks":[{"fx":[1]}]})", "Project file: tracks[0].fx is a list, not an object"},
        {R"({"format":"oxa-project","tracks":[{"fx":{"bypassEq":1}}]})", "Project file: tracks[0].fx.bypassEq is a number, not true or false"},
        {R"({"format":"oxa-project","tracks":[{"fx":{"scale":"major"}}]})", "Project file: tracks[0].fx.scale is text, not a number"},
        {R"({"format":"oxa-project","tracks":[{"type":3}]})", "Project file: tracks[0].type is a number, not text"},
        {R"({"format":"oxa-project","assets":[7]})", "Project file: assets[0] is a number, not an object"},
        {R"({"format":"oxa-project","assets":"a"})", "Project file: assets is text, not a list"},
        {R"({"format":"oxa-project","master":true})", "Project file: master is true or false, not an object"},
        {R"({"format":"oxa-project","song":{"bpm":"fast"}})", "Project file: song.bpm is text, not a number"},
        {R"({"format":"oxa-project","name":{}})", "Project file: name is an object, not text"},
        {R"({"format":"oxa-project","sampleRate":"48000"})", "Project file: sampleRate is text, not a number"},
    };
    for (const auto& c : cases) {
        try {
            projectFromJson(json::parse(c.text));
            // Reaching this line means the text was accepted, which fails the case; an exception
            // of any type other than runtime_error would escape and fail the whole test.
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.error) << c.text;
        }
    }
}

// More than 512 tracks is refused as too large (not as broken), before any
// track is built; 512 load.
TEST(ProjectFile, MoreThan512TracksAreRefusedAsTooLarge) {
    // Builds a document whose tracks list holds count empty objects; for example, 2 gives [{},{}].
    const auto withTracks = [](std::size_t count) {
        std::string text = R"({"format":"oxa-project","tracks":[)";
        for (std::size_t i = 0; i < count; ++i) text += i == 0 ? "{}" : ",{}";
        return text + "]}";
    };
    EXPECT_EQ(projectFromJson(json::parse(withTracks(512))).tracks.size(), 512u);
    try {
        projectFromJson(json::parse(withTracks(513)));
        ADD_FAILURE() << "accepted 513 tracks";
    } catch (const ProjectTooLargeError& e) {
        EXPECT_STREQ(e.what(), "The project has 513 tracks; the studio opens at most 512");
    }
}

TEST(ProjectFile, DocumentsThatAreNotProjectsAreRefused) {
    // The format must be exactly the string oxa-project in a top-level object: a trailing space, a
    // number, a missing key, a list root and a bare string root all get the same message.
    for (const char* text : {R"({"format":"oxa-project "})", R"({"format":1})", R"({})", R"(["oxa-project"])",
                             R"("oxa-project")"}) {
        try {
            projectFromJson(json::parse(text));
            ADD_FAILURE() << "accepted " << text;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Not an oxa-project file") << text;
        }
    }
}

TEST(ProjectFile, LoadErrorsNameTheProblem) {
    TempFolder dir;
    const fs::path missing = dir.path() / "missing.oxaproj";
    try {
        loadProjectFile(missing);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        // The message for a missing file names the path in UTF-8 and the cause.
        EXPECT_EQ(std::string(e.what()), "Cannot open " + pathToUtf8(missing) + ": not found");
    }
    const fs::path empty = dir.path() / "empty.oxaproj";
    // An empty file opens but holds no JSON, so the parser's own message comes through unchanged.
    writeAll(empty, "");
    try {
        loadProjectFile(empty);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "JSON: unexpected token");
    }
}

TEST(ProjectFile, NonFiniteNumbersAreSavedAsNullAndReadAsDefaults) {
    Project p;
    // Stringifying NaN and infinity must still give text that parses, and those fields then read
    // back as the defaults, 120 for tempo and 0 dB for makeup.
    p.tempoBpm = std::nan("");
    p.song.bpm = 1.0f; // not above 1: the file's tempo stays in charge
    p.master.makeupDb = INFINITY;
    const Project back = projectFromJson(json::parse(json::stringify(projectToJson(p), true)));
    EXPECT_EQ(back.tempoBpm, 120.0);
    EXPECT_EQ(back.master.makeupDb, 0.0f);
}

#ifndef _WIN32
TEST(ProjectFile, FailedWriteKeepsThePreviousFileAndLeavesNoTemporaryFile) {
    TempFolder dir;
    const fs::path file = dir.path() / "project.oxaproj";
    saveProjectFile(file, Project{});
    const std::string before = readAll(file);

    // A file-size limit makes the write itself come up short, even for root.
    Project big;
    // A 200000-character name makes the text far larger than the 4096-byte limit set below, while
    // the default project saved above fits under it.
    big.name.assign(200000, 'x');
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    // SIGXFSZ is ignored so that going past the limit fails the write call instead of ending the
    // test process; the previous handler is kept so it can be restored.
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit oldLimit{};
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    rlimit small = oldLimit;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    try {
        saveProjectFile(file, big);
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    // The limit and the handler are restored before any check, so the reads and the load below are
    // not cut short.
    setrlimit(RLIMIT_FSIZE, &oldLimit);
    sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_EQ(error, "Cannot write " + pathToUtf8(file));
    EXPECT_EQ(readAll(file), before);
    // The old file still loads as a default project, not as a truncated one.
    EXPECT_EQ(loadProjectFile(file), Project{});
    // One entry in the folder means only project.oxaproj remains and no other file was left beside
    // it by the failed save.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1)
        << "a temporary file was left behind";
}

TEST(ProjectFile, ReadOnlyFolderRefusesTheSaveAndKeepsTheOldFile) {
    // Root bypasses folder permissions, so the save would succeed and the test would prove
    // nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    TempFolder dir;
    const fs::path file = dir.path() / "project.oxaproj";
    saveProjectFile(file, Project{});
    // Only the folder loses write permission; the file itself stays writable, and the save must
    // still be refused.
    fs::permissions(dir.path(), fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_THROW(saveProjectFile(file, richProject()), std::runtime_error);
    fs::permissions(dir.path(), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(readAll(file), kDefaultProjectText);
}
#endif

TEST(ProjectFile, SavingOverAFolderFailsCleanly) {
    TempFolder dir;
    const fs::path target = dir.path() / "project.oxaproj";
    // The target name is taken by a folder with a subfolder, and the save must fail instead of
    // replacing or removing it.
    fs::create_directories(target / "inner");
    try {
        saveProjectFile(target, Project{});
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot write " + pathToUtf8(target));
    }
    EXPECT_TRUE(fs::is_directory(target / "inner"));
    // One entry in the temporary folder means nothing was left beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1);
}

TEST(ProjectFile, DecimalCommaLocaleChangesNothing) {
    TempFolder dir;
    const Project original = richProject();
    // The reference text and project are made under the current locale, before the switch.
    const std::string text = json::stringify(projectToJson(original), true);
    const Project loaded = projectFromJson(json::parse(text));

    oxa::test::DecimalCommaLocale locale;
    // Without a decimal-comma locale the test skips; the reference values above are still made
    // first.
    if (!locale.active()) GTEST_SKIP() << locale.whyNot();
    const fs::path file = dir.path() / "project.oxaproj";
    saveProjectFile(file, original);
    EXPECT_EQ(readAll(file), text);
    EXPECT_EQ(loadProjectFile(file), loaded);
    // 0.12 must be read with its point as the decimal separator, whatever the process locale says.
    EXPECT_FLOAT_EQ(loadProjectFile(file).master.stereoWidth, 0.12f);
}

TEST(ResolveAssetPath, AcceptsPathsInsideTheFolderAndRefusesTheRest) {
    TempFolder dir;
    // weakly_canonical resolves any links in the temporary path itself, so the expected strings
    // match the resolved paths that resolveAssetPath returns.
    const fs::path base = fs::weakly_canonical(dir.path() / "song1");
    fs::create_directories(base / "audio");
    fs::create_directories(dir.path() / "outside");
    std::error_code linkError;
    // escape points outside the project folder and alias points at the audio folder inside it;
    // failures go to linkError instead of throwing.
    fs::create_directory_symlink(dir.path() / "outside", base / "escape", linkError);
    fs::create_directory_symlink(base / "audio", base / "alias", linkError);

    struct Case { std::string rel; std::string resolved; }; // empty resolved: refused
    std::vector<Case> cases = {
        {"audio/a.wav", pathToUtf8(base / "audio" / "a.wav")},
        {"audio/not_yet/b.wav", pathToUtf8(base / "audio" / "not_yet" / "b.wav")},
        {"audio/../a.wav", pathToUtf8(base / "a.wav")},
        {pathToUtf8(base / "audio" / "c.wav"), pathToUtf8(base / "audio" / "c.wav")},
        {"alias/d.wav", pathToUtf8(base / "audio" / "d.wav")},
        {"../a.wav", ""},
        {"audio/../../a.wav", ""},
        {".", ""},
        {"..a.wav", ""},
        {pathToUtf8(dir.path() / "outside" / "e.wav"), ""},
        {"escape/e.wav", ""}, // a link inside the folder that points outside
    };
    if (linkError) cases.resize(cases.size() - 1); // no symbolic links here (Windows without privilege)
    // Index 4 is the alias case, which also needs a link.
    if (linkError) cases.erase(cases.begin() + 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rel);
        // Accepted cases must give exactly the expected path: dot-dot folded, links followed, and
        // folders that do not exist yet allowed.
        if (!c.resolved.empty()) {
            EXPECT_EQ(pathToUtf8(resolveAssetPath(base, c.rel)), c.resolved);
            continue;
        }
        try {
            resolveAssetPath(base, c.rel);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            // A refusal names the path as it was given.
            EXPECT_EQ(std::string(e.what()), "Asset path escapes project folder: " + c.rel);
        }
    }
    try {
        // An empty path has its own message, not the escape message.
        resolveAssetPath(base, "");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Empty asset path");
    }
}

} // namespace
} // namespace oxa
