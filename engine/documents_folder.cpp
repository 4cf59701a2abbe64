/*
 * Tries one candidate folder after another, with an empty string as the signal that a candidate is
 * missing and the next is due. Settings come from the environment and from one line of a text
 * file. Whether a folder exists is tested last, with an error code, so a failed check counts as no
 * folder instead of throwing.
 */
#include "engine/documents_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace halvex {

namespace fs = std::filesystem;

namespace {

// A std::string must not be built from null, so an unset variable reads as empty.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// XDG_DOCUMENTS_DIR="$HOME/Dokumente" in the user's user-dirs.dirs, if any.
std::string xdgDocuments(const std::string& home) {
    std::string config = environment("XDG_CONFIG_HOME");
    if (config.empty()) config = home + "/.config";
    // If the file cannot be opened, the first getline fails and the result is empty.
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // With home "/home/u", "$HOME/Dokumente" becomes "/home/u/Dokumente".
        if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
        if (value.empty() || value.front() != '/') return {};  // only absolute paths are meant
        // A documents folder that is the home folder itself means none.
        if (fs::path(value).lexically_normal() == fs::path(home).lexically_normal()) return {};
        return value;
    }
    return {};
}

}  // namespace

std::string documentsFolder() {
    std::error_code ec;
    const std::string home = environment("HOME");
    if (!home.empty()) {
        std::string documents = xdgDocuments(home);
        if (documents.empty()) documents = (fs::path(home) / "Documents").string();
        if (fs::is_directory(documents, ec)) return documents;
        if (fs::is_directory(home, ec)) return home;
    }
    return ".";
}

}  // namespace halvex
