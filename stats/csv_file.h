#pragma once
// A small CSV output file: lines written through a buffer, every write
// error kept and reported once at the end.
#include <optional>
#include <string>

#include "base/c_file.h"
#include "base/status.h"

namespace halvex {

// A number as it goes into a CSV: shortest text that reads back as the
// same double; empty for none.
std::string csvNumber(double value);
std::string csvNumber(std::optional<double> value);
// Quotes a text field when it holds a comma, a quote or a line break.
std::string csvText(const std::string& text);

class CsvFile {
public:
    Status open(const std::string& path);
    void line(const std::string& text);
    Status close();

private:
    CFile file_;
    std::string path_;
};

}  // namespace halvex
