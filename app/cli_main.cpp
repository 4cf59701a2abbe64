// Entry of the program. Runs without a window that draw nothing (--batch,
// --score, --aggregate) are served here, by a program that loads neither the
// window toolkit nor the camera and picture libraries: on a short recording
// their loading alone took a third of the run. Everything else (the window,
// the automation server, runs that draw plots, and runs over many files,
// whose runs draw plots) is the full program beside this one, which takes
// over this process with the same arguments.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/windowless_modes.h"

namespace {

// Runs that draw plots, and runs over many files (whose runs draw plots),
// need the full program.
bool drawsPlots(const std::vector<std::string>& args) {
    const auto has = [&](const char* option) {
        return std::find(args.begin(), args.end(), option) != args.end();
    };
    return !args.empty() && args.front() == "--batch" && (has("--plots") || has("--results"));
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!drawsPlots(args))
        if (const std::optional<int> status = halvex::runWindowlessMode(args)) return *status;
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) self = std::filesystem::absolute(argv[0], ec);
    const std::string full = (self.parent_path() / "halvex-window").string();
    // The full program names this one wherever it tells others how to
    // start Halvex (the automation server's activation file).
    setenv("HALVEX_PROGRAM", self.c_str(), 1);
    execv(full.c_str(), argv);
    std::cerr << "halvex: cannot start " << full << ": " << std::strerror(errno) << '\n';
    return 1;
}
