/*
 * Tests the file layer: converting paths to and from UTF-8, reading whole files up to a size
 * limit, replacing a file atomically, writing through a File handle, creating folders and
 * producing short error texts. test::FileFaults injects a failure with a chosen errno at one named
 * step (open, write, flush, sync, close or rename), a disk limit, or a read-only folder. This lets
 * each failure path of replaceFile run, and afterwards the old content and the folder listing are
 * checked. Tests limited to POSIX cover /dev/full, symbolic links, umask permissions, FIFOs and
 * unreadable files.
 */
#include "base/file_io.h"

#include "support/file_faults.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <fstream>
#include <iterator>
#include <random>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace oxa {
namespace {

using TempFolder = test::TempDir;


// Reads through standard streams, apart from the code under test, so the check does not depend on
// readWholeFile.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Counts the folder's entries; a count above one means a temporary file was left next to the
// target.
std::size_t entries(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}));
}

TEST(FileIo, Utf8PathsRoundTripAndNameRealFiles) {
    TempFolder dir;
    const std::string name = "K\xC3\xA4se \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xA4.wav"; // Käse 日本 🎤
    // The name has 2-, 3- and 4-byte UTF-8 sequences.
    const fs::path path = dir.path() / utf8ToPath(name);
    EXPECT_EQ(pathToUtf8(path.filename()), name);
    ASSERT_TRUE(replaceFile(path, std::string_view("abc")));
    EXPECT_EQ(readWholeFile(path), std::optional<std::string>("abc"));
    // The name listed by the system must convert back to the same UTF-8, which shows the file was
    // created under its real name.
    EXPECT_EQ(pathToUtf8(fs::directory_iterator(dir.path())->path().filename()), name);
}

TEST(FileIo, WholeFileReads) {
    TempFolder dir;
    const fs::path path = dir.path() / "f.bin";
    std::string bytes(200000, '\0');
    // i × 7 cut to a char passes through every byte value, including zeros, so text-mode or
    // NUL-stopped reads would fail.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    ASSERT_TRUE(replaceFile(path, bytes));
    EXPECT_EQ(readWholeFile(path), bytes);
    // The second argument is the largest size allowed: exactly the file's size passes, one byte
    // less gives nullopt.
    EXPECT_EQ(readWholeFile(path, bytes.size()), bytes);
    EXPECT_EQ(readWholeFile(path, bytes.size() - 1), std::nullopt) << "larger than allowed";
    EXPECT_EQ(readWholeFile(dir.path() / "missing"), std::nullopt);
    EXPECT_EQ(readWholeFile(dir.path()), std::nullopt) << "a folder opens but cannot be read";
    // Empty content reads back as an empty string, not as nullopt.
    ASSERT_TRUE(replaceFile(path, std::string_view()));
    EXPECT_EQ(readWholeFile(path), std::string());
}

// Whatever step of a replacement fails, the previous content stays and no temporary
// file is left beside it.
TEST(FileIo, FailedReplacementKeepsThePreviousFile) {
    struct Case {
        const char* name;
        FileOp op;
        int code;
    };
    // Each case injects a failure into one step of a replacement, with an errno that step could
    // really return.
    const Case cases[] = {
        {"create", FileOp::OpenWrite, EROFS}, {"write", FileOp::Write, ENOSPC},
        {"flush", FileOp::Flush, ENOSPC},     {"sync", FileOp::Sync, EIO},
        {"close", FileOp::Close, EIO},        {"rename", FileOp::Rename, EXDEV},
    };
    TempFolder dir;
    const fs::path path = dir.path() / "doc.txt";
    ASSERT_TRUE(replaceFile(path, std::string_view("old content")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FileFaults faults;
        faults.failOp(c.op, "", c.code);
        EXPECT_FALSE(replaceFile(path, std::string_view("new content, longer than the old")));
        // Exactly one fault fires, so the failure comes from the chosen step and no other.
        EXPECT_EQ(faults.injected(), 1);
        EXPECT_EQ(readAll(path), "old content");
        EXPECT_EQ(entries(dir.path()), 1u) << "a temporary file was left behind";
    }
    // A writer that gives up is a failure too.
    EXPECT_FALSE(replaceFile(path, [](File& f) { return f.write("partial", 7) && false; }));
    EXPECT_EQ(readAll(path), "old content");
    EXPECT_EQ(entries(dir.path()), 1u);
    // And without faults the replacement goes through.
    ASSERT_TRUE(replaceFile(path, std::string_view("new")));
    EXPECT_EQ(readAll(path), "new");
}

// A disk that fills up mid-write stores exactly what fit, and the file says it failed.
TEST(FileIo, FullDiskStoresWhatFitsAndReportsIt) {
    TempFolder dir;
    const fs::path path = dir.path() / "f.bin";
    test::FileFaults faults;
    // Only 10 bytes fit. The first 7 bytes are stored, then only "789" of the next 9, after which
    // writes fail with ENOSPC.
    faults.diskFullAfter(10);
    File file = File::openForWriting(path);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file.write("0123456", 7));
    EXPECT_FALSE(file.write("789abcdef", 9));
    EXPECT_EQ(file.lastError(), ENOSPC);
    EXPECT_FALSE(file.write("x", 1));
    // Rewriting bytes already stored needs no space.
    ASSERT_TRUE(file.seek(0));
    const bool rewrote = file.write("A", 1);
    EXPECT_TRUE(rewrote);
    // Even though later writes succeed, close still returns false because of the earlier ENOSPC.
    EXPECT_FALSE(file.close()) << "close reports the earlier failure";
    EXPECT_EQ(readAll(path), "A123456789");
}

#ifndef _WIN32
TEST(FileIo, DevFullFailsLikeAFullDiskAndStaysADevice) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // The replacement must fail without renaming a regular file over the device node.
    EXPECT_FALSE(replaceFile("/dev/full", std::string_view("data")));
    EXPECT_TRUE(fs::is_character_file("/dev/full")) << "the device node was replaced";
    File file = File::openForWriting("/dev/full");
    ASSERT_TRUE(file);
    EXPECT_FALSE(file.write("data", 4));
    EXPECT_EQ(file.lastError(), ENOSPC);
    EXPECT_FALSE(file.close());
}

TEST(FileIo, ReplacingThroughASymbolicLinkKeepsTheLink) {
    TempFolder dir;
    fs::create_directories(dir.path() / "real");
    const fs::path target = dir.path() / "real" / "file.txt";
    const fs::path link = dir.path() / "link.txt";
    ASSERT_TRUE(replaceFile(target, std::string_view("one")));
    fs::create_symlink(target, link);
    ASSERT_TRUE(replaceFile(link, std::string_view("two")));
    // A rename onto the link path would replace the link itself. The link must stay, and its
    // target must get the new content.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readAll(target), "two");
}

TEST(FileIo, ReplacedFileGetsTheUsualPermissions) {
    TempFolder dir;
    const fs::path path = dir.path() / "p.txt";
    ASSERT_TRUE(replaceFile(path, std::string_view("x")));
    // The umask can only be read by setting it, so the next line puts the old value back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // With a umask of 022 the file must be 0644.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}
#endif

TEST(FileIo, FolderAndRemovalErrorsAreReported) {
    TempFolder dir;
    std::error_code error;
    EXPECT_TRUE(createFolders(dir.path() / "a" / "b", error));
    // Creating a folder that already exists succeeds.
    EXPECT_TRUE(createFolders(dir.path() / "a" / "b", error)) << "an existing folder is fine";
    ASSERT_TRUE(replaceFile(dir.path() / "plain", std::string_view("x")));
    // A regular file in the middle of the path makes creation fail and sets error.
    EXPECT_FALSE(createFolders(dir.path() / "plain" / "sub", error));
    EXPECT_TRUE(error);

    test::FileFaults faults;
    faults.readOnly(dir.path());
    EXPECT_FALSE(createFolders(dir.path() / "c", error));
    EXPECT_EQ(error, std::errc::read_only_file_system);
    // No folder needs to be created, so the read-only state does not matter.
    EXPECT_TRUE(createFolders(dir.path() / "a", error)) << "existing folders need no change";
    EXPECT_FALSE(removeFile(dir.path() / "plain"));
    EXPECT_FALSE(replaceFile(dir.path() / "plain", std::string_view("y")));
    // The refused replacement left the old content in place.
    EXPECT_EQ(readWholeFile(dir.path() / "plain"), std::optional<std::string>("x"));
    EXPECT_FALSE(fs::exists(dir.path() / "c"));
}


#ifndef _WIN32
// Only regular files are opened for reading. A pipe without a writer (which
// would block the open for ever), a link to /dev/zero (which never ends) and a
// folder are refused at once with "not a regular file"; a file the user may not
// read says "permission denied".
TEST(FileIo, OnlyRegularFilesAreOpenedForReading) {
    TempFolder dir;
    const fs::path fifo = dir.path() / "project.oxaproj";
    // Owner read and write; no writer ever opens it, so a plain blocking open would wait for ever.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path zeroLink = dir.path() / "zero.oxaproj";
    fs::create_symlink("/dev/zero", zeroLink);
    const fs::path regular = dir.path() / "plain.txt";
    ASSERT_TRUE(replaceFile(regular, std::string_view("text")));

    const struct {
        fs::path path;
        std::string reason;
    } cases[] = {{fifo, "not a regular file"}, {zeroLink, "not a regular file"},
                 {dir.path(), "not a regular file"}, {dir.path() / "absent", "not found"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        // On a worker, so that an open that blocks fails the test instead of hanging it.
        auto read = std::async(std::launch::async, [&] {
            std::error_code error;
            // UINT64_MAX removes the size limit, so only the kind of path can cause the refusal.
            const auto content = readWholeFile(c.path, UINT64_MAX, error);
            return std::make_pair(content.has_value(), error);
        });
        if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the open blocked";
            // Opening the FIFO for writing lets the reader's blocked open return, so the test can
            // end.
            std::ofstream unblock(fifo); // a writer lets the blocked open return
        }
        const auto [ok, error] = read.get();
        EXPECT_FALSE(ok);
        EXPECT_EQ(fileErrorText(error), c.reason);
        // Opening a File must refuse the same paths and report the same reason through
        // openError().
        const File file = File::openForReading(c.path);
        EXPECT_FALSE(file.isOpen());
        EXPECT_EQ(fileErrorText(file.openError()), c.reason);
    }
    EXPECT_EQ(readWholeFile(regular), std::optional<std::string>("text"));
    if (::geteuid() != 0) { // root reads everything
        ::chmod(regular.c_str(), 0200);
        std::error_code error;
        EXPECT_FALSE(readWholeFile(regular, UINT64_MAX, error));
        EXPECT_EQ(fileErrorText(error), "permission denied");
    }
}
#endif

// Several codes share one text: permission_denied and operation_not_permitted both read
// "permission denied", and EROFS gives "read-only" in both the generic and the system category.
TEST(FileIo, ErrorTextsAreShort) {
    const struct {
        std::error_code error;
        const char* text;
    } cases[] = {{std::make_error_code(std::errc::permission_denied), "permission denied"},
                 {std::make_error_code(std::errc::operation_not_permitted), "permission denied"},
                 {std::make_error_code(std::errc::read_only_file_system), "read-only"},
                 {std::make_error_code(std::errc::no_space_on_device), "disk full"},
                 {std::make_error_code(std::errc::not_a_directory), "not a folder"},
#if !defined(_WIN32) // the system category holds errno values on POSIX only
                 {std::error_code(EROFS, std::system_category()), "read-only"},
#endif
                 {notARegularFileError(), "not a regular file"}};
    for (const auto& c : cases) EXPECT_EQ(fileErrorText(c.error), c.text) << c.error.message();
}

} // namespace
} // namespace oxa
