// A session folder whose name is not ASCII ("Überstunden – 日本"), through every
// kind of operation of the file layer. On Windows the names must reach the
// system as UTF-16 (not through the ANSI code page, which cannot spell them):
// the folder is also looked up by its wide name there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <optional>
#include <system_error>
#include <vector>

#include "base/file_io.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace oxa {
namespace {

// "Überstunden – 日本" and a take name with a microphone, as UTF-8 bytes.
const std::string folderName = "\xC3\x9C" "berstunden \xE2\x80\x93 \xE6\x97\xA5\xE6\x9C\xAC";
const std::string takeName = "Take \xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xA4.wav";

TEST(UnicodeFolder, EveryFileOperationWorksInsideIt) {
    test::TempDir root;
    const fs::path folder = root.path() / utf8ToPath(folderName) / utf8ToPath("audio");
    std::error_code error;
    ASSERT_TRUE(createFolders(folder, error)) << error.message();

#if defined(_WIN32)
    // The same folder by its UTF-16 name, as Explorer would show it.
    EXPECT_TRUE(fs::is_directory(root.path() / L"\u00DCberstunden \u2013 \u65E5\u672C" / L"audio"));
#endif

    // Atomic replacement, whole-file read, open for reading and update.
    const fs::path take = folder / utf8ToPath(takeName);
    ASSERT_TRUE(replaceFile(take, std::string_view("RIFF-one")));
    ASSERT_TRUE(replaceFile(take, std::string_view("RIFF-two")));
    EXPECT_EQ(readWholeFile(take), std::optional<std::string>("RIFF-two"));
    {
        File update = File::openForUpdate(take);
        ASSERT_TRUE(update);
        ASSERT_TRUE(update.seek(5));
        ASSERT_TRUE(update.write("TWO", 3));
        EXPECT_TRUE(update.close());
    }
    {
        File reader = File::openForReading(take);
        ASSERT_TRUE(reader);
        // Another reader while it is open (the sharing rules of a take being recorded).
        File second = File::openForReading(take);
        EXPECT_TRUE(second);
        char bytes[8] = {};
        ASSERT_TRUE(reader.readExact(bytes, 8));
        EXPECT_EQ(std::string(bytes, 8), "RIFF-TWO");
        EXPECT_EQ(reader.size(), std::optional<std::uint64_t>(8));
    }

    // Copy, rename, resize, remove.
    const fs::path copy = folder / utf8ToPath("Kopie " + takeName);
    ASSERT_TRUE(copyFile(take, copy));
    EXPECT_EQ(readWholeFile(copy), std::optional<std::string>("RIFF-TWO"));
    const fs::path renamed = root.path() / utf8ToPath(folderName) / utf8ToPath("\xE6\x97\xA5\xE6\x9C\xAC.wav");
    ASSERT_TRUE(renameFile(copy, renamed, error)) << error.message();
    ASSERT_TRUE(resizeFile(renamed, 4));
    EXPECT_EQ(readWholeFile(renamed), std::optional<std::string>("RIFF"));

    // The listing gives back the same UTF-8 names.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(pathToUtf8(entry.path().filename()));
    EXPECT_EQ(names, std::vector<std::string>{takeName});
    EXPECT_EQ(pathToUtf8(folder.parent_path().filename()), folderName);

    EXPECT_TRUE(removeFile(renamed));
    EXPECT_FALSE(fs::exists(renamed));
}

} // namespace
} // namespace oxa
