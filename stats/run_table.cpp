/*
 * Writes tables of runs, reads them back as raw lines and joins several into one. The header text
 * ties these together: writers put it first, and the reader accepts a file only if its first line
 * equals it. Joined rows are never parsed into fields, so their numbers keep their exact text.
 */
#include "stats/run_table.h"

#include <fstream>
#include <iostream>

#include "stats/csv_file.h"

namespace halvex {

const char kRunTableHeader[] =
    "file,frames,tracks,particles_per_frame,msd_tracks,msd_n,msd_A,mean_speed,length_unit,status";

namespace {

std::string whole(std::optional<uint64_t> v) { return v ? std::to_string(*v) : std::string(); }

// Lines longer than this are not a run table's.
constexpr size_t kMaxLine = 1 << 16;

}  // namespace

// The field order must follow kRunTableHeader. Absent figures become empty fields, so the number
// of columns stays the same.
std::string runTableLine(const RunRow& r) {
    return csvText(r.file) + ',' + whole(r.frames) + ',' + whole(r.tracks) + ',' +
           csvNumber(r.particlesPerFrame) + ',' + whole(r.msdTracks) + ',' + csvNumber(r.n) + ',' +
           csvNumber(r.A) + ',' + csvNumber(r.meanSpeed) + ',' + csvText(r.lengthUnit) + ',' +
           csvText(r.status);
}

Status writeRunTable(const std::string& path, const std::vector<RunRow>& rows) {
    CsvFile out;
    if (Status s = out.open(path); !s) return s;
    out.line(kRunTableHeader);
    for (const RunRow& r : rows) out.line(runTableLine(r));
    return out.close();
}

Status readRunTableLines(const std::string& path, std::vector<std::string>& lines) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Status::failure("cannot read " + path);
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (line.size() > kMaxLine)
            return Status::failure(path + ": not a table of runs (a line is too long)");
        // Accepts files with CRLF line ends, whose carriage return would otherwise make the header
        // comparison fail.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (header) {
            if (line != kRunTableHeader)
                return Status::failure(path + ": not a table of runs (its header differs)");
            header = false;
        } else if (!line.empty()) {
            // Lines already appended stay in `lines` if a later one fails.
            lines.push_back(line);
        }
    }
    // Still waiting for the header means that not a single line was read.
    if (header) return Status::failure(path + ": empty, not a table of runs");
    return Status::success();
}

Status aggregateRunTables(const std::string& path, const std::vector<std::string>& inputs) {
    std::vector<std::string> lines;
    // All inputs are read before the output is opened, so a bad input leaves an existing output
    // file untouched.
    for (const std::string& input : inputs) {
        if (Status s = readRunTableLines(input, lines); !s) return s;
    }
    CsvFile out;
    if (Status s = out.open(path); !s) return s;
    out.line(kRunTableHeader);
    for (const std::string& l : lines) out.line(l);
    return out.close();
}

int runAggregateCommand(const std::vector<std::string>& args) {
    std::vector<std::string> words = args;
    // The option word itself may be passed along or already removed; both forms work.
    if (!words.empty() && words.front() == "--aggregate") words.erase(words.begin());
    if (words.size() < 2) {
        std::cerr << "halvex: --aggregate needs OUT.csv and at least one table of runs\n";
        return 2;
    }
    const std::vector<std::string> inputs(words.begin() + 1, words.end());
    // Opening the output truncates it, so naming it among the inputs would replace that table.
    // Usage errors like this return 2, failures to read or write return 1.
    for (const std::string& input : inputs)
        if (input == words.front()) {
            std::cerr << "halvex: --aggregate would overwrite its input " << input << '\n';
            return 2;
        }
    const Status s = aggregateRunTables(words.front(), inputs);
    if (!s) {
        std::cerr << "halvex: " << s.message() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace halvex
