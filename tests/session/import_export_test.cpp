// Karaoke import (with conversion to the session's rate), the karaoke lookup,
// and the master export through a temporary file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include "audio/wav_file.h"
#include "base/file_io.h"
#include "project/project_file.h"
#include "session/session.h"
#include "session_test_support.h"

namespace oxa {
namespace {

using test::TempDir;
using test::demoSession;

// Reads a whole file, so that a stored copy can be compared byte for byte with its source.
std::vector<char> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs a shell command and returns everything it printed. If the pipe cannot be opened, the result
// is an empty string.
std::string run(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        pclose(pipe);
    }
    return output;
}

// 441000 frames at 44.1 kHz is 10 s. Converted to 48 kHz it must still last 10 s (480000 frames)
// and keep its pitch.
TEST(SessionImport, ForeignRateFileKeepsItsDurationAndPitch) {
    TempDir root;
    auto session = demoSession(root, "IO");
    const auto source = root.path() / "backing 44k.wav";
    // The source name contains a space, which the status text must keep as typed.
    writeWavFloat32(source, test::sineBuffer(44100, 2, 441000, 441.0));
    std::string err;
    ASSERT_TRUE(session->importKaraoke(source, err)) << err;
    EXPECT_EQ(session->statusText(), "Imported karaoke: backing 44k.wav");
    // The session's audio folder holds the untouched source bytes. The conversion to 48 kHz exists
    // only in the decoded audio.
    EXPECT_EQ(fileBytes(root.path() / "s" / "audio" / "karaoke.wav"), fileBytes(source));

    int karaokeAssets = 0;
    for (const AssetRef& a : session->project().assets)
        if (a.id == "karaoke") {
            ++karaokeAssets;
            EXPECT_EQ(a.relativePath, "audio/karaoke.wav");
            EXPECT_EQ(a.role, "karaoke");
        }
    EXPECT_EQ(karaokeAssets, 1);
    const auto clips = session->project().tracks[0].clips;
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_DOUBLE_EQ(clips[0].lengthSec, 10.0);
    EXPECT_DOUBLE_EQ(clips[0].fadeInSec, 0.01);
    EXPECT_DOUBLE_EQ(clips[0].fadeOutSec, 0.05);
    EXPECT_EQ(session->assetAudio().at("karaoke")->frames, 480000);
    // The import saves the project file, so the assets on disk already equal those in memory.
    EXPECT_EQ(loadProjectFile(root.path() / "s" / "project.oxaproj").assets, session->project().assets);

    // The mix sounds at 441 Hz, not 441 × 48000/44100 = 480 Hz: count the
    // zero crossings between 1 s and 9 s of the exported master.
    ASSERT_GT(session->exportMaster(root.path() / "mix.wav", err).frames, 0) << err;
    const AudioBuffer mix = readWav(root.path() / "mix.wav");
    EXPECT_EQ(mix.sampleRate, 48000);
    // The export may differ from 480000 frames by up to 64 frames.
    EXPECT_NEAR(mix.frames, 480000, 64);
    const int crossings = test::zeroCrossings(mix, 48000, 9 * 48000);
    // A 441 Hz sine crosses zero twice per cycle, so 8 s gives 2 × 441 × 8 = 7056 crossings. At
    // 480 Hz it would be 7680.
    EXPECT_NEAR(crossings, 2 * 441 * 8, 4) << "crossings in 8 s";
}

// The new backing replaces only the old backing's clip: a take recorded on
// track 0 stays where it was.
TEST(SessionImport, TwiceReplacesTheBackingKeepsTheTakeAndTrackZeroBecomesMusic) {
    TempDir root;
    auto session = demoSession(root, "IO");
    // Track 0 is made a vocal track holding a take at 1 s. The import must keep the take and set
    // the track's type back to music.
    session->editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.tracks[0].type = TrackType::Vocal; });
    session->editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.tracks[0].clips.push_back(Clip{"t", "take_1", 1.0, 0.0, 1.0, 0.0, 0.0, 0.0f}); });
    session->editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.assets.push_back({"take_1", "audio/take_1.wav", "take"}); });
    const auto first = root.path() / "one.wav";
    const auto second = root.path() / "two.wav";
    writeWavFloat32(first, test::sineBuffer(48000, 2, 48000, 200));
    // The second source is mono, 96000 frames at 48 kHz, so it lasts 2 s and needs no conversion.
    writeWavFloat32(second, test::sineBuffer(48000, 1, 96000, 300));
    std::string err;
    ASSERT_TRUE(session->importKaraoke(first, err)) << err;
    ASSERT_TRUE(session->importKaraoke(second, err)) << err;
    const Project p = session->project();
    EXPECT_EQ(std::count_if(p.assets.begin(), p.assets.end(), [](const AssetRef& a) { return a.id == "karaoke"; }), 1);
    // The demo's karaoke asset came first. After it is replaced, take_1 is first, so the new
    // karaoke asset does not take the old one's place.
    EXPECT_EQ(p.assets.front().id, "take_1"); // the others keep their order
    ASSERT_EQ(p.tracks[0].clips.size(), 2u);
    EXPECT_EQ(p.tracks[0].clips[0].assetId, "karaoke");
    EXPECT_DOUBLE_EQ(p.tracks[0].clips[0].lengthSec, 2.0);
    EXPECT_EQ(p.tracks[0].clips[1].id, "t");
    EXPECT_DOUBLE_EQ(p.tracks[0].clips[1].timelineStartSec, 1.0);
    EXPECT_EQ(p.tracks[0].type, TrackType::Music);
    // The waveform peaks shown in the scene come from the second file's 96000 frames.
    EXPECT_EQ(session->scene()->peaks->at("karaoke")->frames, 96000);
}

TEST(SessionImport, ReimportingTheSessionsOwnCopyKeepsIt) {
    TempDir root;
    auto session = demoSession(root, "IO");
    const auto source = root.path() / "k.wav";
    writeWavFloat32(source, test::sineBuffer(44100, 2, 44100, 100));
    std::string err;
    ASSERT_TRUE(session->importKaraoke(source, err)) << err;
    const auto own = root.path() / "s" / "audio" / "karaoke.wav";
    // The source here is the session's own stored copy, so the import copies a file onto itself.
    ASSERT_TRUE(session->importKaraoke(own, err)) << err;
    // The file keeps its content instead of being truncated by copying onto itself.
    EXPECT_EQ(fileBytes(own), fileBytes(source));
    EXPECT_DOUBLE_EQ(session->project().tracks[0].clips[0].lengthSec, 1.0);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(own.parent_path())) ++files;
    // The demo bed, karaoke.wav and the previous karaoke.wav moved aside (undo
    // brings it back); no temporary copy.
    EXPECT_EQ(files, 3u);
}

TEST(SessionImport, UnreadableSourceChangesNothing) {
    TempDir root;
    auto session = demoSession(root, "IO");
    std::ofstream(root.path() / "junk.wav") << "RIFF but not really";
    const Project before = session->project();
    const std::string status = session->statusText();
    // A file that is not really a WAV and a file that does not exist are both refused with a "WAV:
    // " error. Neither changes the project, the status or the audio folder.
    for (const auto& source : {root.path() / "junk.wav", root.path() / "absent.wav"}) {
        std::string err;
        EXPECT_FALSE(session->importKaraoke(source, err));
        // An rfind at position 0 that returns 0 means err begins with "WAV: ".
        EXPECT_EQ(err.rfind("WAV: ", 0), 0u) << err;
        EXPECT_EQ(session->project(), before);
        EXPECT_EQ(session->statusText(), status);
        EXPECT_FALSE(std::filesystem::exists(root.path() / "s" / "audio" / "karaoke.wav"));
    }
}

// A header that claims 4 Hz (or 40 Hz) for 20,000 frames is refused at once
// by import, and a session whose karaoke file is such a file opens with that
// file listed as missing instead of converting it for minutes.
TEST(SessionImport, ImplausibleSampleRatesAreRefusedByImportAndOpen) {
    TempDir root;
    auto session = demoSession(root, "IO");
    const Project before = session->project();
    // Each rate is refused by name, and no karaoke copy is left behind.
    for (const int rate : {4, 40, 7999, 400000}) {
        const auto source = root.path() / ("odd " + std::to_string(rate) + ".wav");
        AudioBuffer odd = test::sineBuffer(48000, 2, 20000, 1000.0);
        // Only the rate in the header changes; the 20000 frames of samples are written as they
        // are.
        odd.sampleRate = rate;
        writeWavFloat32(source, odd);
        std::string err;
        EXPECT_FALSE(session->importKaraoke(source, err));
        EXPECT_EQ(err, "WAV: unsupported sample rate " + std::to_string(rate) + " Hz");
        EXPECT_EQ(session->project(), before);
        EXPECT_FALSE(std::filesystem::exists(root.path() / "s" / "audio" / "karaoke.wav"));
    }

    // The same file put in place of the session's backing bed.
    std::string err;
    // The save puts the project file on disk, so a fresh session can open it.
    ASSERT_TRUE(session->save(err)) << err;
    // Asset 0 is the backing bed, which is overwritten in place with the file of implausible rate.
    const auto bed = root.path() / "s" / session->project().assets.at(0).relativePath;
    AudioBuffer odd = test::sineBuffer(48000, 2, 20000, 1000.0);
    odd.sampleRate = 4;
    writeWavFloat32(bed, odd);
    Session reopened;
    ASSERT_TRUE(reopened.open(root.path() / "s" / "project.oxaproj", err)) << err;
    EXPECT_EQ(reopened.missingAssets(), std::vector<std::string>{session->project().assets.at(0).relativePath});
    // The missing asset has no decoded audio in the reopened session.
    EXPECT_EQ(reopened.assetAudio().count(session->project().assets.at(0).id), 0u);
}

// With all tracks removed, the import recreates the three default tracks, puts the karaoke clip on
// track 0, and keeps the project's name.
TEST(SessionImport, ProjectWithoutTracksGetsTheDefaultTracksAndKeepsTheKaraoke) {
    TempDir root;
    auto session = demoSession(root, "IO");
    session->editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.tracks.clear(); });
    session->editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.name = "Bare"; });
    const auto source = root.path() / "k.wav";
    writeWavFloat32(source, test::sineBuffer(48000, 2, 24000, 100));
    std::string err;
    ASSERT_TRUE(session->importKaraoke(source, err)) << err;
    const Project p = session->project();
    EXPECT_EQ(p.name, "Bare");
    ASSERT_EQ(p.tracks.size(), 3u);
    EXPECT_EQ(p.tracks[0].clips.size(), 1u);
    EXPECT_EQ(p.tracks[0].clips[0].assetId, "karaoke");
    EXPECT_EQ(std::count_if(p.assets.begin(), p.assets.end(), [](const AssetRef& a) { return a.id == "karaoke"; }), 1);
}

// The lookup returns the decoded audio behind the first clip of a music track, and nullptr when no
// music track has a decoded first clip.
TEST(SessionImport, KaraokeLookup) {
    TempDir root;
    auto session = demoSession(root, "IO");
    EXPECT_EQ(SessionKaraoke(session->project(), session->assetAudio()), session->assetAudio().at("karaoke").get());

    Project p = session->project();
    AssetTable table;
    table["second"] = shareAudio(test::sineBuffer(48000, 1, 100, 10));
    // The first clip's asset has no decoded audio. Even though the second clip's asset is decoded,
    // track 0 yields nothing.
    p.tracks[0].clips = {Clip{"x", "undecoded", 0, 0, 1, 0, 0, 0}, Clip{"y", "second", 0, 0, 1, 0, 0, 0}};
    EXPECT_EQ(SessionKaraoke(p, table), nullptr); // only the first clip of a music track counts
    // The lookup goes past track 0 and finds track 2 once that track is a music track.
    p.tracks[2].type = TrackType::Music;
    p.tracks[2].clips = {Clip{"z", "second", 0, 0, 1, 0, 0, 0}};
    EXPECT_EQ(SessionKaraoke(p, table), table.at("second").get());
}

TEST(SessionExport, TwentyFourBitFileThatFfprobeAccepts) {
    TempDir root;
    auto session = demoSession(root, "IO");
    // The folder "out dir" does not exist yet, so the export must create it, space included.
    const auto target = root.path() / "out dir" / "master.wav";
    std::string err;
    const MeterSnapshot snapshot = session->exportMaster(target, err);
    ASSERT_GT(snapshot.frames, 0) << err;
    EXPECT_GT(snapshot.peak, 0.05f);
    // The status gives peak, LUFS and true peak, each with six decimals.
    EXPECT_TRUE(std::regex_match(session->statusText(),
                                 std::regex(R"(Exported 24-bit WAV  peak=\d\.\d{6} LUFS=-?\d+\.\d{6} TP=-?\d+\.\d{6})")))
        << session->statusText();
#if defined(_WIN32)
    GTEST_SKIP() << "ffprobe (Debian's ffmpeg) is a Linux tool; the file's format is checked by the WAV reader tests";
#endif
    // ffprobe prints one key=value line for each requested stream field. With 2>&1, its errors
    // appear in the output shown on failure.
    const std::string probe =
        run("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of default=nw=1 '" +
            target.string() + "' 2>&1");
    EXPECT_NE(probe.find("codec_name=pcm_s24le"), std::string::npos) << probe;
    EXPECT_NE(probe.find("sample_rate=48000"), std::string::npos) << probe;
    EXPECT_NE(probe.find("channels=2"), std::string::npos) << probe;
    // The temporary file used for writing has been renamed away, so only master.wav remains.
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path()))
        EXPECT_EQ(entry.path().filename(), "master.wav"); // no temporary file left
}

// An export never replaces the session's own files: the project file, anything
// in the audio folder, or a file an asset refers to. Each stays byte for byte.
TEST(SessionExport, RefusedOverTheSessionsOwnFiles) {
    TempDir root;
    auto session = demoSession(root, "IO");
    const auto dir = root.path() / "s";
    for (const std::filesystem::path& target :
         {dir / "project.oxaproj", dir / "audio" / "karaoke_demo.wav", dir / "audio" / "new_take.wav",
          dir / "audio" / ".." / "project.oxaproj"}) {
        SCOPED_TRACE(target.string());
        const bool existed = std::filesystem::exists(target);
        const std::string before = existed ? readWholeFile(target).value_or("") : std::string();
        std::string err;
        EXPECT_EQ(session->exportMaster(target, err).frames, 0);
        // The error names the target as it was given, not in its resolved form.
        EXPECT_EQ(err, "Cannot export over the session's own files: " + target.string());
        EXPECT_EQ(std::filesystem::exists(target), existed);
        if (existed) {
            EXPECT_EQ(readWholeFile(target).value_or(""), before);
        }
    }
    std::string err;
    // A subfolder of the session folder that is neither the audio folder nor an asset is allowed.
    EXPECT_GT(session->exportMaster(dir / "export" / "mix.wav", err).frames, 0) << err;
}

TEST(SessionExport, EmptyTimelineGivesHalfASecondOfSilence) {
    TempDir root;
    auto session = demoSession(root, "IO");
    session->editProject([&](Project& p, AssetTable& a) { (void)p; (void)a; p.tracks[0].clips.clear(); });
    std::string err;
    const MeterSnapshot snapshot = session->exportMaster(root.path() / "empty.wav", err);
    EXPECT_EQ(snapshot.peak, 0.0f);
    const AudioBuffer mix = readWav(root.path() / "empty.wav");
    // 24000 frames at 48 kHz is half a second.
    EXPECT_EQ(mix.frames, 24000);
    EXPECT_NE(session->statusText().find("peak=0.000000"), std::string::npos) << session->statusText();
}

TEST(SessionExport, FailedExportKeepsTheEarlierFile) {
    TempDir root;
    auto session = demoSession(root, "IO");
    // A name so long that no temporary name beside it is possible.
    const auto target = root.path() / (std::string(240, 'm') + ".wav");
    std::ofstream(target) << "earlier export";
    const std::string before = session->statusText();
    std::string err;
    const MeterSnapshot snapshot = session->exportMaster(target, err);
    EXPECT_FALSE(err.empty());
    // A failed export returns the empty snapshot: zero peak and frames, with -120 in both level
    // fields.
    EXPECT_EQ(snapshot, (MeterSnapshot{0.0f, -120.0f, -120.0f, 0, false, 0}));
    EXPECT_EQ(session->statusText(), before);
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier export");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(root.path())) ++files;
    // No temporary file is left beside the target.
    EXPECT_EQ(files, 2u); // the session folder and the earlier file
}

} // namespace
} // namespace oxa
