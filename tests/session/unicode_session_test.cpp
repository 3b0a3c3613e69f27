// A session whose folder and backing file are named in German and Japanese:
// created, given a backing track, exported, saved and opened again, with every
// file where the project says it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "audio/wav_file.h"
#include "base/file_io.h"
#include "project/project_file.h"
#include "session/session.h"
#include "session_test_support.h"

namespace oxa {
namespace {

namespace fs = std::filesystem;

const std::string folderName = "\xC3\x9C" "berstunden \xE2\x80\x93 \xE6\x97\xA5\xE6\x9C\xAC"; // Überstunden – 日本
const std::string backingName = "B\xC3\xBChne \xE6\xAD\x8C.wav";                                 // Bühne 歌.wav

TEST(UnicodeSession, CreateImportExportSaveAndOpenAgain) {
    test::TempDir root;
    const fs::path folder = root.path() / utf8ToPath(folderName);
    const fs::path backing = root.path() / utf8ToPath(backingName);
    writeWavFloat32(backing, test::sineBuffer(48000, 2, 96000, 440.0));

    std::string err;
    {
        Session session;
        ASSERT_TRUE(session.createNew(folder, folderName, err)) << err;
        ASSERT_TRUE(session.importKaraoke(backing, err)) << err;
        EXPECT_EQ(session.statusText(), "Imported karaoke: " + backingName);
        const fs::path master = folder / utf8ToPath("Mix \xE6\x97\xA5\xE6\x9C\xAC.wav");
        ASSERT_GT(session.exportMaster(master, err).frames, 0) << err;
        EXPECT_EQ(readWav(master).sampleRate, 48000);
        ASSERT_TRUE(session.save(err)) << err;
    }
    const fs::path projectFile = folder / "project.oxaproj";
    ASSERT_TRUE(fs::exists(projectFile));
    EXPECT_EQ(loadProjectFile(projectFile).name, folderName);

    Session again;
    ASSERT_TRUE(again.open(projectFile, err)) << err;
    EXPECT_EQ(again.project().name, folderName);
    ASSERT_EQ(again.assetAudio().count("karaoke"), 1u);
    EXPECT_EQ(again.assetAudio().at("karaoke")->frames, 96000) << "the backing was read back from the session folder";
}

} // namespace
} // namespace oxa
