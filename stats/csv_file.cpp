/*
 * Formats CSV fields and writes lines to a file. Callers open, write lines, then close; line
 * returns nothing, so the status of close must be checked.
 */
#include "stats/csv_file.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace halvex {

std::string csvNumber(double value) {
    if (!std::isfinite(value)) return {};
    // The shortest form of a double takes at most 24 characters, so it fits.
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string();
}

std::string csvNumber(std::optional<double> value) { return value ? csvNumber(*value) : std::string(); }

std::string csvText(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        // A quote inside the field is doubled: a"b becomes "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

Status CsvFile::open(const std::string& path) {
    path_ = path;
    // Binary mode keeps line ends as a bare newline on every platform.
    file_ = CFile(path, "wb");
    if (!file_.isOpen()) return Status::failure("cannot write " + path + ": " + std::strerror(file_.error()));
    return {};
}

void CsvFile::line(const std::string& text) {
    file_.write(text.data(), text.size());
    file_.write("\n", 1);
}

Status CsvFile::close() {
    if (!file_.isOpen()) return {};
    const int error = file_.close();
    if (error == 0) return {};
    return Status::failure("could not write " + path_ + ": " + std::strerror(error));
}

}  // namespace halvex
