/*
 * Turns CSV text from a stream into one TrackRow per call. header() has to succeed before next()
 * is called, since it finds the column positions that next() indexes with. Both get their lines
 * from readLine(), which hands out views into the shared buffer, and split() cuts those into
 * further views in fields_. The views hold only until the following readLine(), which may move the
 * bytes. A failure stays in status_ and makes later next() calls return false at once.
 */
#include "stats/track_row_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace halvex {

namespace {

constexpr size_t kBufferBytes = 1 << 16;

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Empty cells are kept so that positions still match the header: "7,,3" gives "7", "" and "3".
// Quotes have no special meaning, so a comma inside them separates too.
void split(std::string_view line, std::vector<std::string_view>& fields) {
    fields.clear();
    while (true) {
        const size_t comma = line.find(',');
        fields.push_back(trimmed(line.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        line.remove_prefix(comma + 1);
    }
}

// The whole cell must be consumed, so "12a" fails, and so does "1.5" for an integer. from_chars
// accepts "nan" and "inf", hence the finite check.
template <typename T>
bool number(std::string_view text, T& out) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, out);
    if (ec != std::errc() || at != end) return false;
    if constexpr (std::is_floating_point_v<T>) return std::isfinite(out);
    return true;
}

int columnOf(const std::vector<std::string_view>& header, std::string_view name) {
    const auto it = std::find(header.begin(), header.end(), name);
    return it == header.end() ? -1 : int(it - header.begin());
}

}  // namespace

TrackRowReader::TrackRowReader(std::istream& in, std::string name)
    : in_(in), name_(std::move(name)), buffer_(new char[kBufferBytes]) {}

bool TrackRowReader::fail(const std::string& reason) {
    status_ = Status::failure(name_ + " line " + std::to_string(lineNumber_) + ": " + reason);
    return false;
}

bool TrackRowReader::readLine(std::string_view& line) {
    while (true) {
        const char* start = buffer_.get() + begin_;
        const void* eol = std::memchr(start, '\n', end_ - begin_);
        if (eol != nullptr) {
            const size_t length = size_t(static_cast<const char*>(eol) - start);
            line = std::string_view(start, length);
            begin_ += length + 1;
            ++lineNumber_;
            if (length > kMaxLine) return fail("longer than " + std::to_string(kMaxLine) + " characters");
            return true;
        }
        if (eof_) {
            if (begin_ == end_) return false;
            line = std::string_view(start, end_ - begin_);  // a last line without its end
            begin_ = end_;
            ++lineNumber_;
            return true;
        }
        // Past this check at most kMaxLine bytes are carried over, so the read below has room for
        // at least 65536 - 4096 = 61440 bytes, and a count of zero can only mean that no more
        // input came.
        if (end_ - begin_ > kMaxLine) {
            ++lineNumber_;
            return fail("longer than " + std::to_string(kMaxLine) + " characters");
        }
        // Move the partial line to the front and fill the rest.
        std::memmove(buffer_.get(), start, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        in_.read(buffer_.get() + end_, std::streamsize(kBufferBytes - end_));
        const std::streamsize got = in_.gcount();
        // A short read at the end of the input sets failbit along with eofbit, so only bad() tells
        // a real error from the normal end.
        if (in_.bad()) return fail("read error");
        end_ += size_t(got);
        if (got == 0 || in_.eof()) eof_ = true;
    }
}

Status TrackRowReader::header() {
    std::string_view line;
    if (!readLine(line)) {
        if (status_.ok()) status_ = Status::failure(name_ + ": empty file, a header line is needed");
        return status_;
    }
    // A UTF-8 byte order mark would otherwise become part of the first column's name and hide it
    // from columnOf().
    if (line.size() >= 3 && std::memcmp(line.data(), "\xEF\xBB\xBF", 3) == 0) line.remove_prefix(3);
    split(line, fields_);
    frameColumn_ = columnOf(fields_, "frame");
    timeColumn_ = columnOf(fields_, "time");
    trackColumn_ = columnOf(fields_, "track");
    if (trackColumn_ < 0) trackColumn_ = columnOf(fields_, "particle");
    xColumn_ = columnOf(fields_, "x");
    yColumn_ = columnOf(fields_, "y");
    missedColumn_ = columnOf(fields_, "missed");
    if (frameColumn_ < 0 || trackColumn_ < 0 || xColumn_ < 0 || yColumn_ < 0) {
        fail("the header needs the columns frame, track, x and y");
        return status_;
    }
    // An absent optional column is -1 and does not raise the maximum. The header "frame,track,x,y"
    // gives 3 + 1 = 4, so a row with four cells keeps every index used in next() in range.
    needed_ =
        size_t(std::max({frameColumn_, timeColumn_, trackColumn_, xColumn_, yColumn_, missedColumn_})) + 1;
    return status_;
}

bool TrackRowReader::next(TrackRow& row) {
    if (!status_.ok()) return false;
    std::string_view line;
    while (readLine(line)) {
        if (trimmed(line).empty()) continue;
        split(line, fields_);
        if (fields_.size() < needed_) return fail("too few columns");
        if (missedColumn_ >= 0) {
            uint32_t missed;
            if (!number(fields_[size_t(missedColumn_)], missed)) return fail("missed is not a whole number");
            // Decided before the remaining cells are parsed, so a skipped row cannot fail on its
            // position or time.
            if (missed >= 2) continue;
        }
        if (!number(fields_[size_t(frameColumn_)], row.frame)) return fail("the frame is not a whole number");
        if (!number(fields_[size_t(trackColumn_)], row.track)) return fail("the track is not a whole number");
        if (!number(fields_[size_t(xColumn_)], row.x) || !number(fields_[size_t(yColumn_)], row.y))
            return fail("x and y must be numbers");
        row.time = std::nan("");
        // Once the header has a time column, an empty or bad cell is an error; NaN is left only
        // when the column is absent.
        if (timeColumn_ >= 0 && !number(fields_[size_t(timeColumn_)], row.time))
            return fail("the time is not a number");
        return true;
    }
    return false;
}

}  // namespace halvex
