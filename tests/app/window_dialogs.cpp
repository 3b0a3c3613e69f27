// Where the file choosers open: import in the user's Music folder (else the
// home folder), export in the session's export folder.
#include "window_fixture.h"

#include <cstdlib>
#include <fstream>

namespace oxa::test {
namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST_F(StudioTest, ImportOpensInTheMusicFolderElseHome) {
    const std::filesystem::path home = root.path() / "home";
    std::filesystem::create_directories(home);
    ScopedEnv homeVar("HOME", home.string());
    ScopedEnv configVar("XDG_CONFIG_HOME", (home / ".config").string());
    const layout::Box import = layout::transportButton(3);
    const auto chosenFolder = [&] {
        press(import.left + 5, import.top + 5);
        app.release();
        return std::filesystem::weakly_canonical(importFolder);
    };
    EXPECT_EQ(chosenFolder(), std::filesystem::weakly_canonical(home)); // no Music folder yet

    std::filesystem::create_directories(home / "Music");
    EXPECT_EQ(chosenFolder(), std::filesystem::weakly_canonical(home / "Music"));

    // A Music folder named in the user's folder settings.
    std::filesystem::create_directories(home / ".config");
    std::filesystem::create_directories(home / "Musique");
    std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_MUSIC_DIR=\"$HOME/Musique\"\n";
    EXPECT_EQ(chosenFolder(), std::filesystem::weakly_canonical(home / "Musique"));
    EXPECT_EQ(importAsked, 3);
}

TEST_F(StudioTest, ExportOpensInTheSessionsExportFolder) {
    const layout::Box exportButton = layout::transportButton(7);
    press(exportButton.left + 5, exportButton.top + 5);
    app.release();
    ASSERT_EQ(exportAsked, 1);
    EXPECT_EQ(exportFolder, app.session.sessionDir() / "export");
    EXPECT_TRUE(std::filesystem::is_directory(exportFolder));
}

} // namespace
} // namespace oxa::test
