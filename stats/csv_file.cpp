#include "stats/csv_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

namespace halvex {

std::string csvNumber(double value) {
    if (!std::isfinite(value)) return {};
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string();
}

std::string csvNumber(std::optional<double> value) { return value ? csvNumber(*value) : std::string(); }

std::string csvText(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

Status CsvFile::open(const std::string& path) {
    path_ = path;
    error_ = 0;
    file_.reset(std::fopen(path.c_str(), "wb"));
    if (!file_) return Status::failure("cannot write " + path + ": " + std::strerror(errno));
    return {};
}

void CsvFile::line(const std::string& text) {
    if (!file_ || error_ != 0) return;
    if (std::fwrite(text.data(), 1, text.size(), file_.get()) != text.size() || std::fputc('\n', file_.get()) == EOF)
        error_ = errno ? errno : EIO;
}

Status CsvFile::close() {
    if (!file_) return {};
    if (std::fflush(file_.get()) != 0 && error_ == 0) error_ = errno ? errno : EIO;
    if (std::fclose(file_.release()) != 0 && error_ == 0) error_ = errno ? errno : EIO;
    if (error_ == 0) return {};
    return Status::failure("could not write " + path_ + ": " + std::strerror(error_));
}

}  // namespace halvex
