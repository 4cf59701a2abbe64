/*
 * Reads tracks from comma-separated text whose header names the columns, in any order and with
 * extra ones ignored. Each row is split, checked and added to the track of its id; afterwards each
 * track is sorted by frame and checked for repeated frames. Parsing stops at the first error with
 * a message naming the input, and the output may then hold part of the tracks, so it is usable
 * only after success.
 */
#include "score/track_set.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <type_traits>
#include <unordered_map>

namespace halvex {

namespace {

// Empty fields are kept so that positions still match the header: "1, 2,,3" gives "1", "2", "" and
// "3". Quotes have no special meaning, so a quoted comma still splits.
std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        const size_t comma = line.find(',', start);
        std::string field =
            line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const size_t first = field.find_first_not_of(" \t");
        // The carriage return is trimmed at the end because the file is opened in binary mode,
        // where CRLF lines keep it.
        const size_t last = field.find_last_not_of(" \t\r");
        fields.push_back(first == std::string::npos ? std::string() : field.substr(first, last - first + 1));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return fields;
}

// The whole text must be one number that fits the type: "12a", an empty field and, for whole
// numbers, "3.0" are refused. For floating-point types the finite check also refuses "inf" and
// "nan", which from_chars accepts.
template <typename T>
bool number(const std::string& text, T& out) {
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, out);
    if (ec != std::errc() || at != end || text.empty()) return false;
    if constexpr (std::is_floating_point_v<T>) return std::isfinite(out);
    return true;
}

// Matches the exact spelling, case included, and takes the first of repeated names; -1 means
// absent.
int columnOf(const std::vector<std::string>& header, const char* name) {
    const auto it = std::find(header.begin(), header.end(), name);
    return it == header.end() ? -1 : int(it - header.begin());
}

}  // namespace

size_t TrackSet::pointCount() const {
    size_t n = 0;
    for (const auto& t : tracks) n += t.size();
    return n;
}

Status parseTrackCsv(std::istream& in, const std::string& name, TrackSet& out) {
    // Clears what an earlier read left, as rows are only appended below.
    out.tracks.clear();
    std::string line;
    if (!std::getline(in, line)) return Status::failure(name + ": empty file, a header line is needed");
    const std::vector<std::string> header = splitFields(line);
    const int frameColumn = columnOf(header, "frame");
    const int xColumn = columnOf(header, "x");
    const int yColumn = columnOf(header, "y");
    int trackColumn = columnOf(header, "track");
    if (trackColumn < 0) trackColumn = columnOf(header, "particle");
    const int missedColumn = columnOf(header, "missed");
    if (frameColumn < 0 || xColumn < 0 || yColumn < 0 || trackColumn < 0)
        return Status::failure(name +
                               " line 1: the header needs the columns frame, track (or particle), x and y");
    // An absent missed column is -1 and cannot raise the maximum. The header frame,track,x,y gives
    // 3 + 1 = 4 fields as the least a row may have.
    const size_t needed = size_t(std::max({frameColumn, xColumn, yColumn, trackColumn, missedColumn})) + 1;

    std::unordered_map<uint64_t, size_t> trackIndex;
    for (size_t lineNumber = 2; std::getline(in, line); ++lineNumber) {
        // Blank lines are skipped but still counted, so the line numbers in messages match the
        // file.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        const std::string where = name + " line " + std::to_string(lineNumber) + ": ";
        const std::vector<std::string> f = splitFields(line);
        if (f.size() < needed) return Status::failure(where + "too few columns");
        uint64_t id;
        ScorePoint p;
        if (!number(f[size_t(frameColumn)], p.frame))
            return Status::failure(where + "the frame is not a whole number");
        if (!number(f[size_t(trackColumn)], id))
            return Status::failure(where + "the track is not a whole number");
        if (!number(f[size_t(xColumn)], p.x) || !number(f[size_t(yColumn)], p.y))
            return Status::failure(where + "x and y must be numbers");
        if (missedColumn >= 0) {
            uint32_t missed;
            if (!number(f[size_t(missedColumn)], missed))
                return Status::failure(where + "missed is not a whole number");
            // Rows with missed 0 or 1 are kept. Dropping the others before the lookup means that a
            // track made up of such rows gets no entry.
            if (missed >= 2) continue;
        }
        // A new id gets the next free index and a known one keeps its own: ids 7, 3, 7 give 0, 1,
        // 0. Tracks thus stand in order of first appearance.
        const auto [it, added] = trackIndex.emplace(id, out.tracks.size());
        if (added) out.tracks.emplace_back();
        out.tracks[it->second].push_back(p);
    }
    // The loop ends alike at the end of the file and on a failed read; only the latter sets bad().
    if (in.bad()) return Status::failure(name + ": read error");

    for (auto& track : out.tracks) {
        // Rows may come in any frame order. Sorting also puts equal frames side by side, which the
        // search for duplicates below relies on.
        std::stable_sort(track.begin(), track.end(),
                         [](const ScorePoint& a, const ScorePoint& b) { return a.frame < b.frame; });
        const auto twice =
            std::adjacent_find(track.begin(), track.end(),
                               [](const ScorePoint& a, const ScorePoint& b) { return a.frame == b.frame; });
        if (twice != track.end())
            return Status::failure(name + ": a track has two points in frame " +
                                   std::to_string(twice->frame));
    }
    return Status::success();
}

Status readTrackCsv(const std::string& path, TrackSet& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Status::failure("cannot read " + path);
    return parseTrackCsv(in, path, out);
}

}  // namespace halvex
