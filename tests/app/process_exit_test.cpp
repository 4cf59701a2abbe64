// The real program as a child process: what it prints and its exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/too_wide_clip.h"

namespace halvex::test {
namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the program offscreen with a private home, so nothing of the user's
// is touched (a user start refreshes the activation file there).
Outcome run(const std::string& arguments) {
    // A folder per test: ctest runs the cases as parallel processes.
    const std::string dir = ::testing::TempDir() + "/process-exit-" +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::system(("mkdir -p '" + dir + "/home'").c_str());
    const std::string command = "cd '" + dir + "' && env -u DBUS_SESSION_BUS_ADDRESS HOME='" + dir +
                                "/home' XDG_DATA_HOME='" + dir +
                                "/home/.local/share' QT_QPA_PLATFORM=offscreen '" + HALVEX_EXE + "' " +
                                arguments + " >'" + dir + "/out' 2>'" + dir + "/err' </dev/null";
    const int raw = std::system(command.c_str());
    Outcome o;
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.out = slurp(dir + "/out");
    o.err = slurp(dir + "/err");
    return o;
}

TEST(Process, VersionAndHelpPrintAndEndWithZero) {
    const Outcome version = run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("Halvex ", 0), 0u);
    const Outcome help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--batch"), std::string::npos);
}

TEST(Process, AFileOf4096ColumnsEndsTheProgramWithStatus11) {
    const std::string path = ::testing::TempDir() + "/process-wide.avi";
    ASSERT_TRUE(writeTooWideClip(path));
    const Outcome o = run("'" + path + "'");
    EXPECT_EQ(o.status, 11);
    EXPECT_NE(o.err.find("Horizontal width must < 4096!"), std::string::npos);
}

TEST(Process, AnUnknownOptionIsAUsageError) {
    const Outcome o = run("--frobnicate");
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("unknown option --frobnicate"), std::string::npos);
}

}  // namespace
}  // namespace halvex::test
