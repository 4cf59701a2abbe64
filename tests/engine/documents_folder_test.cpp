// The default log's folder, as the window and batch runs both find it.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "engine/documents_folder.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DocumentsFolder, FollowsTheUsersFoldersAndFallsBack) {
    const fs::path root = fs::temp_directory_path() / ("halvex-docs-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path home = root / "home";
    const fs::path config = root / "config";
    fs::create_directories(home);
    fs::create_directories(config);
    ScopedEnv homeVar("HOME", home.string());
    ScopedEnv configVar("XDG_CONFIG_HOME", config.string());

    // No Documents folder: the home folder.
    EXPECT_EQ(documentsFolder(), home.string());
    // ~/Documents once it exists.
    fs::create_directories(home / "Documents");
    EXPECT_EQ(documentsFolder(), (home / "Documents").string());
    // The user's own documents folder from user-dirs.dirs, relative to $HOME.
    fs::create_directories(home / "Dokumente");
    std::ofstream(config / "user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                             << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                             << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    EXPECT_EQ(documentsFolder(), (home / "Dokumente").string());
    // A named folder that does not exist: the home folder, not ~/Documents.
    fs::remove(home / "Dokumente");
    EXPECT_EQ(documentsFolder(), home.string());
    // No home at all: the current folder.
    {
        ScopedEnv noHome("HOME", std::nullopt);
        EXPECT_EQ(documentsFolder(), ".");
    }
    fs::remove_all(root);
}

}  // namespace
}  // namespace halvex
