/*
 * Cuts one client-start switch out of the command line and returns which it was with the remaining
 * arguments; Embedding is looked for before Automation, wherever each stands.
 */
#include "app/automation_switches.h"

#include <filesystem>
#include <system_error>

namespace halvex {

namespace {

// Removes the first "-name" or "/name" from the searchable arguments.
bool takeSwitch(std::vector<std::string>& args, const std::vector<bool>& searchable,
                const std::string& name) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!searchable[i]) continue;
        std::string& arg = args[i];
        // The switch may sit anywhere inside an argument and the text around it stays:
        // "a-Embeddingb" becomes "ab".
        for (std::size_t pos = 0; pos + name.size() < arg.size(); ++pos) {
            if ((arg[pos] == '-' || arg[pos] == '/') && arg.compare(pos + 1, name.size(), name) == 0) {
                arg.erase(pos, name.size() + 1);
                if (arg.empty()) args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
                return true;
            }
        }
    }
    return false;
}

}  // namespace

SwitchScan takeClientSwitch(std::vector<std::string> args,
                            const std::function<bool(const std::string&)>& namesExistingFile) {
    std::vector<bool> searchable(args.size());
    // Without this, the path of an existing file such as /data/Automation.tif would lose its
    // "/Automation".
    for (std::size_t i = 0; i < args.size(); ++i) searchable[i] = !namesExistingFile(args[i]);

    SwitchScan scan;
    // A failed first call removes nothing, so the flags still match the arguments by index in the
    // second.
    if (takeSwitch(args, searchable, "Embedding")) {
        scan.found = ClientSwitch::Embedding;
    } else if (takeSwitch(args, searchable, "Automation")) {
        scan.found = ClientSwitch::Automation;
    }
    scan.args = std::move(args);
    return scan;
}

SwitchScan takeClientSwitch(std::vector<std::string> args) {
    return takeClientSwitch(std::move(args), [](const std::string& arg) {
        std::error_code error;
        // With the error code a failed lookup gives false instead of throwing, and the argument is
        // searched.
        return !arg.empty() && std::filesystem::exists(arg, error);
    });
}

}  // namespace halvex
