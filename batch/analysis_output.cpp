#include "batch/analysis_output.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "batch/video_clock.h"
#include "tracker/track_log.h"

namespace halvex {

namespace {

constexpr size_t kCsvBuffer = 1 << 20;
constexpr size_t kLogChunk = 1 << 20;

// "%.3f" without a minus sign on a value that rounds to zero.
double printable(double v) { return std::abs(v) < 0.0005 ? 0.0 : v; }

int64_t rounded(double v) { return int64_t(std::llround(v)); }

// The rows are built by hand: printf's format parsing cost more than the
// rest of a row's work. Each writer puts what the printf conversion named
// beside it would print and returns the end.
char* putInteger(char* p, long long v) { return std::to_chars(p, p + 24, v).ptr; }

// "%0*lld": at least `width` characters, the sign before the zeros.
char* putPadded(char* p, long long v, int width) {
    char digits[24];
    const unsigned long long magnitude = v < 0 ? 0ull - static_cast<unsigned long long>(v) : v;
    const int count = int(std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
    if (v < 0) {
        *p++ = '-';
        --width;
    }
    for (int k = count; k < width; ++k) *p++ = '0';
    std::memcpy(p, digits, size_t(count));
    return p + count;
}

// "%.3f" (to_chars rounds the exact binary value to nearest, ties to even,
// as glibc's printf does). Any double fits in kFixed3Room characters: at
// most 309 digits before the point, a sign, the point and 3 decimals.
constexpr size_t kFixed3Room = 320;
char* putFixed3(char* p, double v) {
    return std::to_chars(p, p + kFixed3Room, v, std::chars_format::fixed, 3).ptr;
}

}  // namespace

uint64_t frameMilliseconds(int64_t index, double fps) {
    if (!(fps > 0) || index <= 0) return 0;
    // A hair above the exact quotient, so that 1000 x k / fps that is whole
    // in exact arithmetic is not rounded down by the division's error.
    const double ms = double(index) * 1000.0 / fps;
    return uint64_t(std::floor(ms * (1.0 + 1e-12)));
}

AnalysisOutput::~AnalysisOutput() = default;

Status AnalysisOutput::openCsv(const std::string& path) {
    csvPath_ = path;
    csv_ = CFile(path, "wb");
    if (!csv_.isOpen()) return Status::failure("cannot write " + path + ": " + std::strerror(csv_.error()));
    buffer_ = std::make_unique<char[]>(kCsvBuffer);
    std::setvbuf(csv_.get(), buffer_.get(), _IOFBF, kCsvBuffer);
    if (std::fputs("frame,time,track,colour,x,y,area,missed\n", csv_.get()) < 0) csv_.noteError(errno);
    return Status::success();
}

void AnalysisOutput::add(int64_t frame, uint64_t ms, uint32_t id, const Spot& spot) {
    ++rows_;
    if (csv_.isOpen() && csv_.error() == 0) {
        // "%lld,%llu.%03u,%u,,%.3f,%.3f,%u,0\n"
        char line[2 * kFixed3Room + 128];
        char* p = putInteger(line, static_cast<long long>(frame));
        *p++ = ',';
        p = std::to_chars(p, p + 24, ms / 1000).ptr;
        *p++ = '.';
        p = putPadded(p, static_cast<long long>(ms % 1000), 3);
        *p++ = ',';
        p = putInteger(p, id);
        *p++ = ',';
        *p++ = ',';
        p = putFixed3(p, printable(spot.x));
        *p++ = ',';
        p = putFixed3(p, printable(spot.y));
        *p++ = ',';
        p = putInteger(p, spot.area);
        std::memcpy(p, ",0\n", 3);
        p += 3;
        const size_t length = size_t(p - line);
        if (std::fwrite(line, 1, length, csv_.get()) != length) csv_.noteError(errno);
    }
    if (!logPath_.empty()) open_[id].push_back(LogPoint{ms, rounded(spot.x), rounded(spot.y)});
}

void AnalysisOutput::closeTracks(const std::vector<uint32_t>& ids) {
    for (const uint32_t id : ids) {
        const auto it = open_.find(id);
        if (it == open_.end()) continue;
        pending_ += "\r\n$NEW TRACK\r\nHR\t MIN\t SEC\t MSEC\t X(px)\t Y(px)\r\n";
        for (const LogPoint& p : it->second) {
            const TickTime t = videoTickTime(p.ms);
            // "%02d\t %02d\t %02d\t %04d\t%04lld\t %04lld\r\n"
            char line[128];
            char* q = putPadded(line, t.hour, 2);
            q = std::copy_n("\t ", 2, q);
            q = putPadded(q, t.minute, 2);
            q = std::copy_n("\t ", 2, q);
            q = putPadded(q, t.second, 2);
            q = std::copy_n("\t ", 2, q);
            q = putPadded(q, t.millisecond, 4);
            *q++ = '\t';
            q = putPadded(q, static_cast<long long>(p.x), 4);
            q = std::copy_n("\t ", 2, q);
            q = putPadded(q, static_cast<long long>(p.y), 4);
            q = std::copy_n("\r\n", 2, q);
            pending_.append(line, size_t(q - line));
        }
        pending_ += "$$END TRACK";
        open_.erase(it);
    }
    if (pending_.size() >= kLogChunk) flushLog();
}

void AnalysisOutput::flushLog() {
    if (pending_.empty() || logPath_.empty()) return;
    if (logWritten_) logWritten_ = appendToLog(logPath_, pending_);
    pending_.clear();
}

Status AnalysisOutput::finish() {
    flushLog();
    std::string problems = logWritten_.message();
    if (csv_.isOpen()) {
        if (const int error = csv_.close()) {
            if (!problems.empty()) problems += '\n';
            problems += "could not write " + csvPath_ + ": " + std::strerror(error);
        }
    }
    return problems.empty() ? Status::success() : Status::failure(problems);
}

}  // namespace halvex
