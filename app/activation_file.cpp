#include "app/activation_file.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace halvex {

namespace {

const char* const kFileName = "Halvex.Application.service";

// The bus reads Exec in two layers: first as a desktop-entry value, whose
// escapes turn "\\" into "\" (and reject an unknown escape, which drops the
// whole file), then as a shell-like command line. Single quotes keep
// everything literal in the second layer; a quote inside becomes '\''.
std::string quoteExec(const std::string& path) {
    std::string shell = "'";
    for (char c : path) {
        if (c == '\'')
            shell += "'\\''";
        else
            shell += c;
    }
    shell += '\'';

    std::string value;
    for (char c : shell) {
        switch (c) {
            case '\\':
                value += "\\\\";
                break;
            case '\n':
                value += "\\n";
                break;
            case '\r':
                value += "\\r";
                break;
            case '\t':
                value += "\\t";
                break;
            default:
                value += c;
        }
    }
    return value;
}

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::filesystem::path activationFolder() {
    std::filesystem::path data;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // Relative values are invalid by the base-directory rules and are ignored.
    if (xdg && xdg[0] == '/')
        data = xdg;
    else if (home && home[0] == '/')
        data = std::filesystem::path(home) / ".local" / "share";
    else
        return {};
    return data / "dbus-1" / "services";
}

std::string activationFileText(const std::string& exePath) {
    return "[D-BUS Service]\nName=Halvex.Application\nExec=" + quoteExec(exePath) + " -Automation\n";
}

bool writeActivationFile(const std::filesystem::path& folder, const std::string& exePath) {
    if (folder.empty() || exePath.empty()) return false;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return false;

    std::string temp = (folder / (std::string(kFileName) + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());  // O_EXCL: never opens an existing file
    if (fd < 0) return false;
    const bool written = writeAll(fd, activationFileText(exePath)) && ::fchmod(fd, 0644) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(temp.c_str(), (folder / kFileName).c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace halvex
