// The client-start switches over the argument list.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/automation_switches.h"
#include "app/command_line.h"

namespace halvex::test {

namespace {

// Checks how a client-start switch is taken out of an argument list: which switch is reported and
// which arguments remain. The table test answers "is this a file?" from a fixed set of names, so
// its rows don't depend on the disk. The next test passes the remaining arguments on to the usual
// command-line parser, and the last one leaves the file check out of the call, so the real file
// system decides.
struct SwitchCase {
    const char* what;
    std::vector<std::string> args;
    ClientSwitch found;
    std::vector<std::string> rest;
};

// Files that "exist" for the table; nothing else does.
const std::set<std::string> kExistingFiles = {"/data/Automation/clip.avi", "-Embedding.avi"};

// Compares the whole argument: "-Embedding.avi" counts as a file while "-Embedding" does not.
bool existsInTable(const std::string& arg) { return kExistingFiles.count(arg) != 0; }

}  // namespace

// The rows pin down a case-sensitive text search within each argument, not a comparison of whole
// arguments. "x/Automation.y" loses the 11 characters of "/Automation" and leaves "x.y"; an
// argument with nothing left, such as "-Automation", is dropped rather than kept as an empty
// string.
TEST(ClientSwitches, TableOfCommandLines) {
    using enum ClientSwitch;
    const std::vector<SwitchCase> cases = {
        {"no arguments", {}, None, {}},
        {"a plain file", {"clip.avi"}, None, {"clip.avi"}},
        {"dash Automation", {"-Automation"}, Automation, {}},
        {"slash Automation", {"/Automation"}, Automation, {}},
        {"dash Embedding", {"-Embedding"}, Embedding, {}},
        {"slash Embedding", {"/Embedding"}, Embedding, {}},
        {"lower case is not a switch", {"-automation"}, None, {"-automation"}},
        {"upper case is not a switch", {"/EMBEDDING"}, None, {"/EMBEDDING"}},
        {"no dash or slash", {"Automation"}, None, {"Automation"}},
        {"a truncated name", {"-Automatio"}, None, {"-Automatio"}},
        {"prefix: the name runs on", {"-Automationfoo"}, Automation, {"foo"}},
        {"inside an argument", {"x/Automation.y"}, Automation, {"x.y"}},
        {"double dash leaves one dash", {"--Automation"}, Automation, {"-"}},
        {"the file stays after the switch", {"-Automation", "clip.avi"}, Automation, {"clip.avi"}},
        {"the file stays before the switch", {"clip.avi", "/Embedding"}, Embedding, {"clip.avi"}},
        {"Embedding is looked for first", {"-Automation", "-Embedding"}, Embedding, {"-Automation"}},
        {"only the first occurrence goes", {"-Automation-Automation"}, Automation, {"-Automation"}},
        {"an existing file is left alone",
         {"/data/Automation/clip.avi"},
         None,
         {"/data/Automation/clip.avi"}},
        {"an existing file is skipped, the switch after it counts",
         {"-Embedding.avi", "-Automation"},
         Automation,
         {"-Embedding.avi"}},
        // Our choice: a path that names no file is plain text, and the text
        // rule finds "/Automation" in it.
        {"a missing path counts", {"/data/Automation/gone.avi"}, Automation, {"/data/gone.avi"}},
    };
    for (const SwitchCase& c : cases) {
        // Adds the row's description to a failure message; the EXPECT checks let the remaining
        // rows run after one fails.
        SCOPED_TRACE(c.what);
        const SwitchScan scan = takeClientSwitch(c.args, existsInTable);
        EXPECT_EQ(scan.found, c.found);
        EXPECT_EQ(scan.args, c.rest);
    }
}

TEST(ClientSwitches, TheRestIsReadAsTheUsualCommandLine) {
    const SwitchScan scan = takeClientSwitch({"-Automation", "clip.avi"}, existsInTable);
    // The parser sees just "clip.avi", as the switch was removed before it.
    const CommandLine line = parseCommandLine(scan.args);
    EXPECT_TRUE(line.error.empty());
    EXPECT_EQ(line.file, "clip.avi");
}

TEST(ClientSwitches, RealFileSystemDecidesWhatIsAFile) {
    // A folder named like the switch exists under the test's temporary folder.
    const std::string dir = ::testing::TempDir() + "halvex-switch/Automation";
    // The folder must exist before the scan, since its path ends in "/Automation" and would
    // otherwise be taken for the switch.
    std::filesystem::create_directories(dir);
    const SwitchScan kept = takeClientSwitch({dir});
    EXPECT_EQ(kept.found, ClientSwitch::None);
    EXPECT_EQ(kept.args, std::vector<std::string>{dir});

    // The same path with a suffix names nothing on disk, so the "/Automation" inside it counts.
    const SwitchScan taken = takeClientSwitch({dir + "-nothing-here"});
    EXPECT_EQ(taken.found, ClientSwitch::Automation);
}

}  // namespace halvex::test
