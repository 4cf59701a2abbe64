#pragma once
// The session bus's activation file for "Halvex.Application": with it, a
// client that asks for the name gets a new "halvex -Automation" process.
// A start by the user refreshes it, so that a moved or rebuilt program is
// found again.
#include <filesystem>
#include <string>

namespace halvex {

// The folder the session bus reads user services from: $XDG_DATA_HOME, else
// $HOME/.local/share, followed by dbus-1/services. Empty when neither is set
// to an absolute path.
std::filesystem::path activationFolder();

// The file's text for the executable at exePath.
std::string activationFileText(const std::string& exePath);

// Writes Halvex.Application.service into folder (made when missing) through a
// new temporary file in the same folder renamed over the old one, so a reader
// never sees half a file and an existing symbolic link is replaced rather
// than followed. Answers whether it worked.
bool writeActivationFile(const std::filesystem::path& folder, const std::string& exePath);

}  // namespace halvex
