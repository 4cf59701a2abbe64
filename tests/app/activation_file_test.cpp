// The bus-activation file a start by the user writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/activation_file.h"

namespace halvex::test {

namespace fs = std::filesystem;

namespace {

// Checks where the activation file goes and what a write leaves on disk, by calling the real
// functions and reading the result back byte for byte. The folder test swaps XDG_DATA_HOME and
// HOME through a scoped object, so each block hands the process its own environment back. The
// writing tests each start from a named folder under the test's temporary folder that is emptied
// first, so a file from an earlier run can't make them pass.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Removes the folder but doesn't create it again: a test that needs it present calls
// create_directories itself.
fs::path freshFolder(const std::string& name) {
    const fs::path dir = fs::path(::testing::TempDir()) / name;
    fs::remove_all(dir);
    return dir;
}

// Sets an environment value for the life of the object.
class ScopedEnv {
public:
    // Keeps the pointer, not a copy, so the name must outlive the object; string literals do. A
    // null value unsets the variable.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old text is copied because setenv may overwrite what getenv points to. had_ tells a
        // variable that was set to empty from one that was not set.
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

}  // namespace

TEST(ActivationFile, FolderFollowsTheDataHome) {
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/x/data");
        ScopedEnv home("HOME", "/home/u");
        EXPECT_EQ(activationFolder(), fs::path("/x/data/dbus-1/services"));
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        ScopedEnv home("HOME", "/home/u");
        EXPECT_EQ(activationFolder(), fs::path("/home/u/.local/share/dbus-1/services"));
    }
    {
        // A relative data home is invalid and ignored.
        ScopedEnv xdg("XDG_DATA_HOME", "rel/data");
        ScopedEnv home("HOME", "/home/u");
        EXPECT_EQ(activationFolder(), fs::path("/home/u/.local/share/dbus-1/services"));
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        ScopedEnv home("HOME", nullptr);
        // With neither variable set there is no base folder, and the answer is an empty path. The
        // failure test below hands such a path to the writer.
        EXPECT_TRUE(activationFolder().empty());
    }
}

TEST(ActivationFile, WritesTheServiceAndRefreshesIt) {
    // None of these folders exists yet, so the write has to create the whole chain.
    const fs::path dir = freshFolder("activation-write") / "dbus-1" / "services";
    ASSERT_TRUE(writeActivationFile(dir, "/opt/halvex/bin/halvex"));
    const fs::path file = dir / "Halvex.Application.service";
    EXPECT_EQ(readFile(file),
              "[D-BUS Service]\nName=Halvex.Application\nExec='/opt/halvex/bin/halvex' -Automation\n");

    // A later start from elsewhere replaces the old text, and no temporary
    // file is left beside it.
    ASSERT_TRUE(writeActivationFile(dir, "/usr/bin/halvex"));
    EXPECT_EQ(readFile(file),
              "[D-BUS Service]\nName=Halvex.Application\nExec='/usr/bin/halvex' -Automation\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(ActivationFile, ASymlinkInThePlaceIsReplacedNotFollowed) {
    const fs::path dir = freshFolder("activation-link");
    fs::create_directories(dir);
    const fs::path victim = dir / "victim.txt";
    // The unnamed stream closes at the end of this statement, so the text is in the file before
    // the link is made.
    std::ofstream(victim) << "keep me";
    fs::create_symlink(victim, dir / "Halvex.Application.service");

    ASSERT_TRUE(writeActivationFile(dir, "/usr/bin/halvex"));
    // A write through the link would have put the service text here.
    EXPECT_EQ(readFile(victim), "keep me");
    EXPECT_FALSE(fs::is_symlink(dir / "Halvex.Application.service"));
}

TEST(ActivationFile, FailureIsAnAnswerNotACrash) {
    const fs::path dir = freshFolder("activation-fail");
    fs::create_directories(dir);
    std::ofstream(dir / "plain") << "a file where a folder should be";
    // "plain" is a regular file, so no folder can be made beneath it.
    EXPECT_FALSE(writeActivationFile(dir / "plain" / "services", "/usr/bin/halvex"));
    EXPECT_FALSE(writeActivationFile(fs::path(), "/usr/bin/halvex"));
}

}  // namespace halvex::test
