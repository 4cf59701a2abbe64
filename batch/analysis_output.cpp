#include "batch/analysis_output.h"

#include <algorithm>
#include <cerrno>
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
    if (csv_.isOpen() && csv_.error() == 0 &&
        std::fprintf(csv_.get(), "%lld,%llu.%03u,%u,,%.3f,%.3f,%u,0\n", static_cast<long long>(frame),
                     static_cast<unsigned long long>(ms / 1000), unsigned(ms % 1000), id, printable(spot.x),
                     printable(spot.y), spot.area) < 0)
        csv_.noteError(errno);
    if (!logPath_.empty()) open_[id].push_back(LogPoint{ms, rounded(spot.x), rounded(spot.y)});
}

void AnalysisOutput::closeTracks(const std::vector<uint32_t>& ids) {
    for (const uint32_t id : ids) {
        const auto it = open_.find(id);
        if (it == open_.end()) continue;
        pending_ += "\r\n$NEW TRACK\r\nHR\t MIN\t SEC\t MSEC\t X(px)\t Y(px)\r\n";
        for (const LogPoint& p : it->second) {
            const TickTime t = videoTickTime(p.ms);
            char line[128];
            const int length = std::snprintf(
                line, sizeof line, "%02d\t %02d\t %02d\t %04d\t%04lld\t %04lld\r\n", t.hour, t.minute,
                t.second, t.millisecond, static_cast<long long>(p.x), static_cast<long long>(p.y));
            if (length > 0) pending_.append(line, std::min<size_t>(size_t(length), sizeof line - 1));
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
