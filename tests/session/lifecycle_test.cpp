// Start-up of the Live session, opening with trouble, the status record,
// the timeline length and waveform summaries.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <pwd.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "project/project_file.h"
#include "session/live_session.h"
#include "session/session.h"
#include "session_test_support.h"

namespace oxa {
namespace {

using test::TempDir;

// Collects the entries of `dir` whose file name begins with `prefix`; rfind from position 0 can
// only match at the very start, so it works as a prefix test. It does not descend into subfolders,
// and the order is whatever the directory iterator yields.
std::vector<std::filesystem::path> filesStartingWith(const std::filesystem::path& dir, const std::string& prefix) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
    return found;
}

// Runs the Live start-up twice on one temporary root. The first run must build the demo project
// and its folders; the second must reopen that same project without regenerating the demo WAV.
TEST(LiveStartup, FirstRunCreatesTheDemoSessionAndTheSecondOpensIt) {
    TempDir root;
    const auto live = test::liveDir(root);
    {
        Session session;
        std::string err;
        ASSERT_TRUE(startLiveSession(session, root.path(), err)) << err;
        EXPECT_TRUE(std::filesystem::is_directory(live / "audio"));
        EXPECT_TRUE(std::filesystem::is_directory(live / "export"));
        EXPECT_EQ(session.statusText(), "Demo karaoke loaded. Import your own WAV or press Rec to stack vocals.");
        // Index 1 is the first vocal track, the only one saved as record-armed.
        EXPECT_EQ(session.selectedTrack(), 1u);
    }
    const Project saved = loadProjectFile(live / "project.oxaproj");
    EXPECT_EQ(saved.name, "Live Session");
    ASSERT_EQ(saved.tracks.size(), 3u);
    EXPECT_EQ(saved.tracks[0].name, "Karaoke");
    EXPECT_EQ(saved.tracks[1].name, "Vocal 1");
    EXPECT_EQ(saved.tracks[2].name, "Vocal 2");
    EXPECT_EQ(saved.tracks[0].type, TrackType::Music);
    EXPECT_TRUE(saved.tracks[1].recordArmed);
    EXPECT_FALSE(saved.tracks[0].recordArmed || saved.tracks[2].recordArmed);
    ASSERT_EQ(saved.assets.size(), 1u);
    EXPECT_EQ(saved.assets[0], (AssetRef{"karaoke", "audio/karaoke_demo.wav", "karaoke"}));
    ASSERT_EQ(saved.tracks[0].clips.size(), 1u);
    // The demo bed lasts 16 s, which matches the 16 * 48000 = 768000 frames checked on the
    // reopened asset below.
    EXPECT_DOUBLE_EQ(saved.tracks[0].clips[0].lengthSec, 16.0);
    EXPECT_DOUBLE_EQ(saved.tracks[0].clips[0].fadeInSec, 0.01);
    EXPECT_DOUBLE_EQ(saved.tracks[0].clips[0].fadeOutSec, 0.04);

    // The demo WAV's write time is taken now so the second start can be shown to leave it
    // untouched.
    const auto bedTime = std::filesystem::last_write_time(live / "audio" / "karaoke_demo.wav");
    Session second;
    std::string err;
    ASSERT_TRUE(startLiveSession(second, root.path(), err)) << err;
    EXPECT_EQ(second.statusText(), "Opened Live Session");
    // The reopened project must equal the one read from disk as a whole, not just in the fields
    // checked above.
    EXPECT_EQ(second.project(), saved);
    EXPECT_EQ(std::filesystem::last_write_time(live / "audio" / "karaoke_demo.wav"), bedTime);
    ASSERT_TRUE(second.assetAudio().count("karaoke"));
    EXPECT_EQ(second.assetAudio().at("karaoke")->frames, 16 * 48000);
    EXPECT_EQ(second.scene()->peaks->at("karaoke")->mins.size(), 2048u);
}

// The three cases are malformed JSON, a valid object with another format tag, and an empty file.
// Each must be renamed aside with its bytes intact and named in the status line, and a fresh "Live
// Session" must be written in its place.
TEST(LiveStartup, UnreadableProjectIsKeptAsideNotReplaced) {
    const std::vector<std::string> brokenContents = {"{ not json", "{\"format\": \"something-else\"}", ""};
    for (const std::string& content : brokenContents) {
        SCOPED_TRACE(content);
        // A fresh root for each case keeps one case's aside copy from being counted in the next.
        TempDir root;
        const auto live = test::liveDir(root);
        std::filesystem::create_directories(live);
        std::ofstream(live / "project.oxaproj", std::ios::binary) << content;

        Session session;
        std::string err;
        ASSERT_TRUE(startLiveSession(session, root.path(), err)) << err;
        // Only the prefix of the aside name is fixed; whatever follows the dash is not checked.
        const auto aside = filesStartingWith(live, "project.oxaproj.unreadable-");
        ASSERT_EQ(aside.size(), 1u);
        std::ifstream in(aside[0], std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
        EXPECT_NE(session.statusText().find(aside[0].filename().string()), std::string::npos) << session.statusText();
        EXPECT_EQ(loadProjectFile(live / "project.oxaproj").name, "Live Session");
    }
}

// Both added take assets are broken: take_1's file never exists, and take_2 climbs out of the
// session folder. Start-up must still succeed, keep the project as saved, report both paths and
// load only the karaoke bed.
TEST(LiveStartup, MissingOrEscapingAudioKeepsTheProject) {
    TempDir root;
    const auto live = test::liveDir(root);
    {
        Session session;
        std::string err;
        ASSERT_TRUE(startLiveSession(session, root.path(), err)) << err;
    }
    // A take whose file is gone and an asset that points outside the folder
    // (the file there exists but must not be read).
    writeWavFloat32(root.path() / "outside.wav", test::sineBuffer(48000, 1, 4800, 440));
    Project project = loadProjectFile(live / "project.oxaproj");
    project.assets.push_back({"take_1", "audio/take_1.wav", "take"});
    project.assets.push_back({"take_2", "../../../outside.wav", "take"});
    // Each clip points at one of the broken assets, so the project holds clips whose audio cannot
    // load.
    project.tracks[1].clips.push_back(Clip{"clip_1", "take_1", 1.0, 0.0, 2.0, 0.01, 0.03, 0.0f});
    project.tracks[2].clips.push_back(Clip{"clip_2", "take_2", 0.0, 0.0, 0.1, 0.01, 0.03, 0.0f});
    saveProjectFile(live / "project.oxaproj", project);

    Session session;
    std::string err;
    ASSERT_TRUE(startLiveSession(session, root.path(), err)) << err;
    EXPECT_EQ(session.project(), project);
    // rfind at 0 checks that the status line begins with the opened message; the bad paths follow
    // later in the same line.
    EXPECT_EQ(session.statusText().rfind("Opened Live Session", 0), 0u) << session.statusText();
    EXPECT_NE(session.statusText().find("audio/take_1.wav"), std::string::npos) << session.statusText();
    EXPECT_NE(session.statusText().find("../../../outside.wav"), std::string::npos) << session.statusText();
    EXPECT_EQ(session.assetAudio().count("take_1") + session.assetAudio().count("take_2"), 0u);
    EXPECT_TRUE(session.assetAudio().count("karaoke"));
    // A project that parses but has bad audio is not treated as unreadable, so nothing is moved
    // aside.
    EXPECT_TRUE(filesStartingWith(live, "project.oxaproj.unreadable-").empty());
    EXPECT_EQ(loadProjectFile(live / "project.oxaproj"), project); // not rewritten
}

// An asset whose decoded audio would take more memory than is allowed (a
// sparse WAV of 4 GiB, 8 GiB decoded, against a lowered limit) is named in
// the status line and not loaded; the project keeps it and its clip, the rest
// loads, the file is not rewritten, and the session plays.
TEST(LiveStartup, AnAssetTooLargeForMemoryIsSkippedAndNamed) {
    TempDir root;
    const auto live = test::liveDir(root);
    {
        Session session;
        std::string err;
        ASSERT_TRUE(startLiveSession(session, root.path(), err)) << err;
    }
    const auto huge = live / "audio" / "take_00ff.wav";
    AudioBuffer header;
    header.sampleRate = 48000;
    header.channels = 2;
    // Only the header is written here, so its fields can then be patched in place.
    writeWavFloat32(huge, header); // 44 bytes: a header without samples
    {
        // The data chunk now claims 4 GiB of 16-bit stereo, and the file holds it (sparse).
        std::fstream file(huge, std::ios::in | std::ios::out | std::ios::binary);
        const unsigned char pcm16[] = {1, 0, 2, 0, 0x80, 0xBB, 0, 0, 0, 0xEE, 2, 0, 4, 0, 16, 0};
        // In the canonical 44-byte WAV header, the format fields start at offset 20 and the data
        // chunk's size sits at offset 40. Both are overwritten in place.
        file.seekp(20);
        file.write(reinterpret_cast<const char*>(pcm16), sizeof pcm16);
        const unsigned char size[] = {0xF0, 0xFF, 0xFF, 0xFF};
        file.seekp(40);
        file.write(reinterpret_cast<const char*>(size), sizeof size);
    }
    // resize_file adds zero bytes without the test writing them, so the file reaches the size the
    // header claims.
    std::filesystem::resize_file(huge, 44 + 0xFFFFFFF0ull);
    Project project = loadProjectFile(live / "project.oxaproj");
    project.assets.push_back({"take_00ff", "audio/take_00ff.wav", "take"});
    project.tracks[1].clips.push_back(Clip{"clip_1", "take_00ff", 1.0, 0.0, 2.0, 0.01, 0.03, 0.0f});
    saveProjectFile(live / "project.oxaproj", project);

    Session session;
    // The limit must be set before start-up, because assets are checked as they are decoded. 1 <<
    // 30 bytes appears in the expected message as 1024 MB, against 8192 MB decoded.
    session.setAssetDecodeLimitBytes(1ull << 30);
    std::string err;
    ASSERT_TRUE(startLiveSession(session, root.path(), err)) << err;
    const std::string status = session.statusText();
    EXPECT_NE(status.find("audio/take_00ff.wav is too large to load (8192 MB decoded, more than the 1024 MB allowed"),
              std::string::npos)
        << status;
    EXPECT_EQ(session.project(), project);
    EXPECT_EQ(session.assetAudio().count("take_00ff"), 0u);
    EXPECT_TRUE(session.assetAudio().count("karaoke")) << "the rest of the project loads";
    EXPECT_EQ(loadProjectFile(live / "project.oxaproj"), project); // not rewritten
    EXPECT_EQ(std::filesystem::file_size(huge), 44 + 0xFFFFFFF0ull) << "the file stays";

    // Usable: the backing plays.
    session.setDeviceBlock(48000, 256);
    // Playback must start even though one asset was skipped.
    ASSERT_TRUE(session.startPlayback());
    std::vector<float> left(256), right(256);
    float loudest = 0.0f;
    // 40 blocks of 256 frames is 10240 frames, about 0.21 s at 48000 Hz. The null input pointers
    // feed no input, and only the left channel is checked for the loudest sample.
    for (int block = 0; block < 40; ++block) {
        session.processAudio(256, nullptr, nullptr, left.data(), right.data());
        for (float v : left) loudest = std::max(loudest, std::fabs(v));
    }
    EXPECT_GT(loudest, 0.01f) << "the backing should be heard";
}

// A Session never given a folder refuses to save with that exact error. createNew with an empty
// name falls back to "Untitled Session".
TEST(SessionLifecycle, CreateNewWithoutNameAndSaveWithoutFolder) {
    TempDir root;
    Session session;
    std::string err;
    EXPECT_FALSE(session.save(err));
    EXPECT_EQ(err, "No session folder");
    EXPECT_EQ(session.statusText(), "Import karaoke or press Play to hear the demo bed.");
    ASSERT_TRUE(session.createNew(root.path() / "s", "", err)) << err;
    EXPECT_EQ(session.project().name, "Untitled Session");
    EXPECT_TRUE(session.save(err));
    EXPECT_EQ(session.statusText(), "Project saved");
}

TEST(SessionLifecycle, LiveDataRootComesFromHomeElseThePasswordDatabase) {
#if defined(_WIN32)
    GTEST_SKIP() << "HOME and the password database are the data root's source on Linux and macOS only";
#else
    // The value is copied into a string because the pointer getenv returns may not survive the
    // setenv calls below. If HOME was unset at the start, it is left unset at the end.
    const char* old = std::getenv("HOME");
    const std::string saved = old ? old : "";
    setenv("HOME", "/somewhere/home", 1);
    // The data root is HOME joined with the folder name "voice recordg", spelled exactly as
    // written.
    EXPECT_EQ(liveDataRoot(), std::filesystem::path("/somewhere/home/voice recordg"));
    // With HOME gone, the root must come from the current user's password-database entry instead.
    unsetenv("HOME");
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(liveDataRoot(), std::filesystem::path(entry->pw_dir) / "voice recordg");
    if (old) setenv("HOME", saved.c_str(), 1);
#endif
}

// Song tempo, project tempo and key are set in three separate edits. The project's 97 BPM is never
// what the status shows. A song tempo of 0 or 1 comes back as 0, 128 comes back as 128, and an
// empty key is shown as an em dash. With no clips, the duration is 1.0 s at every sample rate.
TEST(SessionStatus, TempoKeyAndDurationFallbacks) {
    struct Case {
        float songBpm;
        double tempoBpm;
        std::string keyName;
        int sampleRate;
        float bpm;
        std::string shownKey;
    };
    const Case cases[] = {
        // A song record without a tempo is "not analysed": the header shows a dash.
        {0.0f, 97.0, "", 48000, 0.0f, "\u2014"},
        {1.0f, 97.0, "A minor", 44100, 0.0f, "A minor"},
        {128.0f, 97.0, "D major", 96000, 128.0f, "D major"},
    };
    for (const Case& c : cases) {
        Session session; // default project: no clips
        // Each editProject call applies one change through the lambda; the voided parameters are
        // still used afterwards.
        session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.song.bpm = c.songBpm; });
        session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.tempoBpm = c.tempoBpm; });
        session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.song.keyName = c.keyName; });
        session.setDeviceBlock(c.sampleRate, 256);
        const SessionStatus s = session.status();
        EXPECT_FLOAT_EQ(s.bpm, c.bpm);
        EXPECT_EQ(s.keyName, c.shownKey);
        EXPECT_DOUBLE_EQ(s.durationSec, 1.0);
    }
}

// The latest clip end wins. Clip c ends at 2.0 + 3.0 = 5.0 s and clip d at 0.5 + 1.0 = 1.5 s. So
// 5.0 s gives 240000 frames at 48000 Hz and 220500 frames at 44100 Hz.
TEST(SessionStatus, DurationFramesFollowsTheLatestClipEnd) {
    const struct {
        int sampleRate;
        std::int64_t frames;
    } cases[] = {{48000, 240000}, {44100, 220500}};
    for (const auto& c : cases) {
        Session session;
        // The device rate is set before the clips are added, so durationFrames converts seconds at
        // that rate.
        session.setDeviceBlock(c.sampleRate, 256);
        session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.tracks[1].clips.push_back(Clip{"c", "a", 2.0, 0.0, 3.0, 0.0, 0.0, 0.0f}); });
        session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.tracks[2].clips.push_back(Clip{"d", "a", 0.5, 0.0, 1.0, 0.0, 0.0, 0.0f}); });
        EXPECT_EQ(session.durationFrames(), c.frames);
    }
}

// Audio gets its 2048-slice summary when it enters the session; the window
// reads that one whatever it asks for.
TEST(SessionWaveform, StoredWhenTheAudioArrivesOrEmpty) {
    Session session;
    // For an id with no audio, waveform returns an empty strip that still reports 48000 Hz, and
    // the scene's peak table stays empty.
    EXPECT_EQ(session.waveform("nothing", 1024).mins.size(), 0u);
    EXPECT_EQ(session.waveform("nothing", 1024).sampleRate, 48000);
    EXPECT_TRUE(session.scene()->peaks->empty());

    // Putting audio into the asset table inside editProject is what makes the 2048-slice summary
    // exist. The strip then carries that audio's own 4410 frames and 44100 Hz.
    session.editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; a["a"] = shareAudio(test::sineBuffer(44100, 1, 4410, 100)); });
    const PeakStrip first = session.waveform("a", 1024);
    EXPECT_EQ(first.mins.size(), 2048u);
    EXPECT_EQ(first.frames, 4410);
    EXPECT_EQ(first.sampleRate, 44100);
    // Requests for 16 or 0 slices get the same stored strip, and the scene's copy holds the same
    // maxima.
    EXPECT_EQ(session.waveform("a", 16).mins.size(), 2048u);
    EXPECT_EQ(session.scene()->peaks->at("a")->maxs, first.maxs);
    EXPECT_EQ(session.waveform("a", 0).maxs, first.maxs);
}

} // namespace
} // namespace oxa
