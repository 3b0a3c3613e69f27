// The project file under failing disks, crashes and hostile input: nothing lost, a
// clear message, and the next operation works.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cfloat>
#include <climits>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "base/file_io.h"
#include "project/project_file.h"
#include "support/file_faults.h"
#include "support/private_mount.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace oxa {
namespace {

using TempFolder = test::TempDir;


std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeAll(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::size_t entries(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}));
}

Project projectWithClips(int tracks, int clipsPerTrack, const std::string& name) {
    Project p;
    p.name = name;
    for (int t = 0; t < tracks; ++t) {
        Track track;
        track.id = "trk_" + std::to_string(t);
        track.name = "Track " + std::to_string(t);
        for (int c = 0; c < clipsPerTrack; ++c) {
            const std::string id = std::to_string(t) + "_" + std::to_string(c);
            track.clips.push_back({"clip_" + id, "take_" + id, 0.5 * c, 0.25, 2.0, 0.01, 0.02, -1.5f});
            if (t == 0) p.assets.push_back({"take_" + id, "audio/take_" + id + ".wav", "take"});
        }
        p.tracks.push_back(track);
    }
    return p;
}

std::string saveError(const fs::path& path, const Project& project) {
    try {
        saveProjectFile(path, project);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// A disk that fills up at any point of a save, or refuses the flush, the sync, the
// close or the rename: the old file stays byte for byte, the message names the file,
// no temporary file is left, and the next save works.
TEST(ProjectFileFaults, FullDiskDuringASaveKeepsTheOldFile) {
    TempFolder dir;
    const fs::path file = dir.path() / "project.oxaproj";
    const Project before = projectWithClips(2, 3, "before");
    const Project after = projectWithClips(3, 40, "after");
    saveProjectFile(file, before);
    const std::string oldText = readAll(file);
    const std::size_t newSize = json::stringify(projectToJson(after), true).size();

    struct Case {
        std::string name;
        std::function<void(test::FileFaults&)> arm;
    };
    std::vector<Case> cases;
    for (const std::uint64_t bytes : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{4096},
                                      std::uint64_t{newSize / 2}, std::uint64_t{newSize - 1}})
        cases.push_back({"disk full after " + std::to_string(bytes) + " bytes",
                         [bytes](test::FileFaults& f) { f.diskFullAfter(bytes); }});
    for (const FileOp op : {FileOp::Flush, FileOp::Sync, FileOp::Close, FileOp::Rename, FileOp::OpenWrite})
        cases.push_back({"operation " + std::to_string(static_cast<int>(op)) + " fails",
                         [op](test::FileFaults& f) { f.failOp(op, "", op == FileOp::OpenWrite ? EROFS : ENOSPC); }});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            test::FileFaults faults;
            c.arm(faults);
            EXPECT_EQ(saveError(file, after), "Cannot write " + pathToUtf8(file));
            EXPECT_GE(faults.injected(), 1);
        }
        EXPECT_EQ(readAll(file), oldText);
        EXPECT_EQ(loadProjectFile(file), before);
        EXPECT_EQ(entries(dir.path()), 1u) << "a temporary file was left behind";
    }
    saveProjectFile(file, after);
    EXPECT_EQ(loadProjectFile(file), after);
}

// A folder where the project file should be opens on some systems but cannot be
// read: "Cannot open", not a crash or an allocation of its claimed 2^63 bytes.
TEST(ProjectFileFaults, AFolderInPlaceOfTheFileCannotBeOpened) {
    TempFolder dir;
    const fs::path folder = dir.path() / "project.oxaproj";
    fs::create_directories(folder);
    try {
        loadProjectFile(folder);
        ADD_FAILURE() << "loaded a folder";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open " + pathToUtf8(folder) + ": not a regular file");
    }
}

TEST(ProjectFileFaults, SavingToDevFullFails) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(saveError("/dev/full", Project{}), "Cannot write /dev/full");
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST(ProjectFileFaults, ReadOnlyFolderRefusesTheSaveAndChangesNothing) {
    TempFolder dir;
    const fs::path file = dir.path() / "song" / "project.oxaproj";
    saveProjectFile(file, Project{});
    const std::string oldText = readAll(file);
    test::FileFaults faults;
    faults.readOnly(dir.path());
    EXPECT_EQ(saveError(file, projectWithClips(1, 1, "x")), "Cannot write " + pathToUtf8(file));
    EXPECT_FALSE(saveError(dir.path() / "new" / "project.oxaproj", Project{}).empty());
    EXPECT_EQ(readAll(file), oldText);
    EXPECT_EQ(entries(dir.path()), 1u);
    EXPECT_EQ(entries(dir.path() / "song"), 1u);
    EXPECT_EQ(loadProjectFile(file), Project{}) << "reading still works";
}

// The same with a real disk that fills up (a small tmpfs) and a real read-only mount,
// where the system lets the test make them.
TEST(ProjectFileFaults, RealFullDiskAndReadOnlyMountKeepTheOldFile) {
    TempFolder dir;
    const fs::path folder = dir.path() / "song";
    fs::create_directories(folder);
    const fs::path file = folder / "project.oxaproj";
    const Project small = projectWithClips(1, 2, "small");
    const Project large = projectWithClips(4, 200, "large"); // about 400 kB
    const std::string expectedError = "Cannot write " + pathToUtf8(file);

    const auto full = test::runWithMount(folder, {64 * 1024}, [&] {
        saveProjectFile(file, small);
        const std::string before = readAll(file);
        const bool refused = saveError(file, large) == expectedError;
        return refused && readAll(file) == before && loadProjectFile(file) == small && entries(folder) == 1;
    });
    if (full == test::MountResult::Unsupported) GTEST_SKIP() << "no private mounts here (the injected faults above cover it)";
    EXPECT_EQ(full, test::MountResult::Passed) << "full tmpfs";

    saveProjectFile(file, small);
    const std::string before = readAll(file);
    const auto readOnly = test::runWithMount(folder, {}, [&] {
        return saveError(file, large) == expectedError && loadProjectFile(file) == small &&
               !saveError(folder / "sub" / "project.oxaproj", small).empty();
    });
    EXPECT_EQ(readOnly, test::MountResult::Passed) << "read-only bind mount";
    EXPECT_EQ(readAll(file), before);
    EXPECT_EQ(entries(folder), 1u);
}

#ifndef _WIN32
// A process killed with SIGKILL at any moment while it saves leaves a file that is
// either the old or the new version, never a mix, never a torn or empty file.
TEST(ProjectFileFaults, KillDuringSaveLeavesTheOldOrTheNewVersion) {
    TempFolder dir;
    const fs::path file = dir.path() / "project.oxaproj";
    const Project small = projectWithClips(1, 2, "small");
    const Project large = projectWithClips(4, 200, "large"); // about 400 kB: many pages
    // Kill moments spread over about three saves, however fast this machine saves.
    const auto start = std::chrono::steady_clock::now();
    saveProjectFile(file, large);
    saveProjectFile(file, small);
    const auto twoSavesUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    std::mt19937 random(12345);
    std::uniform_int_distribution<long long> delayUs(0, 2 * twoSavesUs);
    int sawSmall = 0;
    int sawLarge = 0;
    for (int round = 0; round < 200; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Saves the two versions in turn until it is killed.
            for (int i = 0;; ++i) {
                try {
                    saveProjectFile(file, i % 2 == 0 ? large : small);
                } catch (...) {
                    ::_exit(3);
                }
            }
        }
        ::usleep(static_cast<useconds_t>(delayUs(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child failed on its own in round " << round;
        Project loaded;
        ASSERT_NO_THROW(loaded = loadProjectFile(file)) << "round " << round;
        if (loaded == small) {
            ++sawSmall;
        } else {
            ASSERT_EQ(loaded, large) << "round " << round;
            ++sawLarge;
        }
    }
    // Both versions were caught, so the kills did land in the middle of saving.
    EXPECT_GT(sawSmall, 0);
    EXPECT_GT(sawLarge, 0);
    // Killed saves may leave hidden temporary files, never anything under the name.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string name = pathToUtf8(entry.path().filename());
        EXPECT_TRUE(name == "project.oxaproj" || name.rfind(".project.oxaproj.", 0) == 0) << name;
    }
}

// Runs `work` in a child process and returns its peak resident memory in MiB, or -1
// when the child did not end normally (a crash, an uncaught exception).
long childPeakMiB(const std::function<void()>& work) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        work();
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const long peakMiB = usage.ru_maxrss / 1024;
        const ssize_t ignored = ::write(pipeFds[1], &peakMiB, sizeof peakMiB);
        (void)ignored;
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    long peakMiB = -1;
    if (::read(pipeFds[0], &peakMiB, sizeof peakMiB) != static_cast<ssize_t>(sizeof peakMiB)) peakMiB = -1;
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? peakMiB : -1;
}

// Hostile project files of 100 MB are refused with a message, within bounded memory;
// a project of 100,000 clips loads completely.
TEST(ProjectFileFaults, HugeFilesAreRefusedOrLoadedInBoundedMemory) {
    TempFolder dir;
    constexpr std::size_t kHundredMb = 100u << 20;
    auto repeated = [&](const std::string& item) {
        std::string text = R"({"format":"oxa-project","tracks":[)";
        while (text.size() < kHundredMb) text += item;
        return text + "0]}";
    };
    const Project clips = projectWithClips(1, 100000, "many clips");
    struct Case {
        const char* name;
        std::function<std::string()> text; // made one at a time: 100 MB each
        std::string error;                  // empty: loads
    };
    const std::vector<Case> cases = {
        {"100 MB of nesting", [] { return std::string(kHundredMb, '['); }, "JSON: nesting too deep"},
        {"100 MB of numbers", [&] { return repeated("1,-2.5e3,"); }, "JSON: too many values"},
        {"100 MB of empty tracks", [&] { return repeated("{},"); }, "JSON: too many values"},
        {"100,000 clips", [&] { return json::stringify(projectToJson(clips), true); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.path() / "big.oxaproj";
        writeAll(file, c.text());
        const long peakMiB = childPeakMiB([&] {
            try {
                const Project p = loadProjectFile(file);
                if (!c.error.empty() || !(p == clips)) ::_exit(1);
            } catch (const std::exception& e) {
                if (c.error != e.what()) ::_exit(2);
            }
        });
        ASSERT_GT(peakMiB, 0) << "wrong result or crash";
        ::testing::Test::RecordProperty(std::string("peakMiB ") + c.name, std::to_string(peakMiB));
        // The text itself is 100 MB; the tree may add a few hundred more (more under
        // AddressSanitizer), never gigabytes.
        EXPECT_LT(peakMiB, 1500) << "peak memory " << peakMiB << " MiB";
    }
}
#endif

// A finite number beyond the float range in a float field reads as the largest finite
// float of its sign, so load, save and load again gives the same bytes.
TEST(ProjectFileFaults, NumbersBeyondTheFloatRangeAreClamped) {
    struct Case {
        const char* json;
        std::function<double(const Project&)> field;
        double expected;
    };
    const double fmax = FLT_MAX;
    const std::vector<Case> cases = {
        {R"("master":{"makeupDb":1e39})", [](const Project& p) { return p.master.makeupDb; }, fmax},
        {R"("master":{"targetLufs":-1e300})", [](const Project& p) { return p.master.targetLufs; }, -fmax},
        {R"("tempoBpm":1e39)", [](const Project& p) { return p.tempoBpm; }, fmax},
        {R"("tempoBpm":1e39)", [](const Project& p) { return p.song.bpm; }, fmax},
        {R"("song":{"bpm":-1e39})", [](const Project& p) { return p.song.bpm; }, -fmax},
        {R"("tracks":[{"volumeDb":1e39,"pan":-1e39}])", [](const Project& p) { return p.tracks.at(0).volumeDb; }, fmax},
        {R"("tracks":[{"volumeDb":1e39,"pan":-1e39}])", [](const Project& p) { return p.tracks.at(0).pan; }, -fmax},
        {R"("tracks":[{"fx":{"drive":1e39}}])", [](const Project& p) { return p.tracks.at(0).fx.drive; }, fmax},
        {R"("tracks":[{"fx":{"scale":1e39}}])", [](const Project& p) { return p.tracks.at(0).fx.scale; }, INT_MAX},
        {R"("tracks":[{"clips":[{"gainDb":3.5e38}]}])",
         [](const Project& p) { return p.tracks.at(0).clips.at(0).gainDb; }, fmax},
    };
    TempFolder dir;
    const fs::path file = dir.path() / "project.oxaproj";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        writeAll(file, std::string(R"({"format":"oxa-project",)") + c.json + "}");
        const Project first = loadProjectFile(file);
        EXPECT_EQ(c.field(first), c.expected);
        saveProjectFile(file, first);
        const std::string saved = readAll(file);
        saveProjectFile(file, loadProjectFile(file));
        EXPECT_EQ(readAll(file), saved) << "a reload changed the project";
    }
}

// Asset paths that leave the folder, or that the system would misread, are refused
// before anything is opened, and a project naming them still loads.
TEST(ProjectFileFaults, HostileAssetPathsAreRefusedAndTheProjectStillLoads) {
    TempFolder dir;
    const fs::path base = fs::weakly_canonical(dir.path() / "song");
    fs::create_directories(base / "audio");
    fs::create_directories(dir.path() / "outside");
    std::error_code linkError;
    fs::create_directory_symlink(dir.path() / "outside", base / "audio" / "out", linkError);

    const std::string escapes = "Asset path escapes project folder: ";
    struct Case {
        std::string rel;
        std::string message;
    };
    std::vector<Case> cases = {
        {"../x", escapes + "../x"},
        {"audio/../../x", escapes + "audio/../../x"},
        {"/etc/passwd", escapes + "/etc/passwd"},
        {pathToUtf8(dir.path() / "outside" / "x.wav"), escapes + pathToUtf8(dir.path() / "outside" / "x.wav")},
        {std::string("audio/a.wav\0/../../../x", 23), "Invalid asset path: audio/a.wav\\0/../../../x"},
        {"audio/" + std::string(300, 'n') + ".wav", "Invalid asset path: audio/" + std::string(194, 'n')},
        {std::string(600, 'd') + "/" + std::string(600, 'd'), "Invalid asset path: " + std::string(200, 'd')},
    };
    if (!linkError) cases.push_back({"audio/out/x.wav", escapes + "audio/out/x.wav"});

    Project project;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        test::FileFaults faults;
        faults.failOp(FileOp::OpenRead, "", EACCES); // any open counts as a fault
        try {
            resolveAssetPath(base, c.rel);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(faults.injected(), 0) << "a file was opened";
        project.assets.push_back({"a" + std::to_string(project.assets.size()), c.rel, "take"});
    }
    saveProjectFile(base / "project.oxaproj", project);
    EXPECT_EQ(loadProjectFile(base / "project.oxaproj"), project);
}

} // namespace
} // namespace oxa
