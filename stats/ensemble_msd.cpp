/*
 * Computes the drift-corrected mean squared displacement per lag and writes it as CSV. The tracks
 * long enough to take part are collected first, their common drift is built from them, and each
 * track is then corrected in a scratch copy before its point pairs are summed by lag. The code
 * relies on each track's points being in increasing frame order.
 */
#include "stats/ensemble_msd.h"

#include <algorithm>

#include "stats/csv_file.h"

namespace halvex {

namespace {

// The cumulative drift as a step function of the frame: after the steps
// that start before frame f, drift(f) = the sum of their mean displacements.
class Drift {
public:
    explicit Drift(const std::vector<const Track*>& tracks) {
        struct Step {
            uint32_t from;
            double dx, dy;
        };
        std::vector<Step> steps;
        for (const Track* t : tracks)
            for (size_t i = 1; i < t->points.size(); ++i) {
                const TrackPoint& a = t->points[i - 1];
                const TrackPoint& b = t->points[i];
                // A step across a gap is left out, since its displacement cannot be assigned to a
                // single frame.
                if (b.frame == a.frame + 1) steps.push_back({a.frame, b.x - a.x, b.y - a.y});
            }
        // A stable sort keeps steps of the same frame in track order, so the rounding of the sums
        // is reproducible.
        std::stable_sort(steps.begin(), steps.end(),
                         [](const Step& a, const Step& b) { return a.from < b.from; });
        double sumX = 0, sumY = 0;
        // Each pass handles one group of steps with the same start frame. Steps of 1 and 3 from
        // frame 3 and of 1 from frame 5 give frames_ {4, 6} and x_ {2, 3}.
        for (size_t i = 0; i < steps.size();) {
            size_t j = i;
            double dx = 0, dy = 0;
            for (; j < steps.size() && steps[j].from == steps[i].from; ++j) {
                dx += steps[j].dx;
                dy += steps[j].dy;
            }
            sumX += dx / double(j - i);
            sumY += dy / double(j - i);
            // From frame from + 1 on, the drift includes this step.
            frames_.push_back(steps[i].from + 1);
            x_.push_back(sumX);
            y_.push_back(sumY);
            i = j;
        }
    }

    void at(uint32_t frame, double& x, double& y) const {
        // Finds the last entry at or before `frame`; the drift holds its value between entries.
        // With entries at 4 and 6, frame 3 gets zero, frame 5 the value of 4.
        const auto it = std::upper_bound(frames_.begin(), frames_.end(), frame);
        if (it == frames_.begin()) {
            x = y = 0;
            return;
        }
        const size_t k = size_t(it - frames_.begin()) - 1;
        x = x_[k];
        y = y_[k];
    }

private:
    std::vector<uint32_t> frames_;  // increasing
    std::vector<double> x_, y_;
};

}  // namespace

EnsembleMsd ensembleMsd(const TrackStore& store, uint32_t minLength, uint32_t maxLag,
                        double secondsPerFrame) {
    EnsembleMsd result;
    std::vector<const Track*> used;
    for (const Track& t : store.tracks)
        if (t.points.size() >= minLength && !t.points.empty()) used.push_back(&t);
    result.tracks = used.size();

    const Drift drift(used);
    // Indexed directly by lag, hence one extra slot; widening before the addition keeps the
    // largest maxLag from wrapping to zero.
    std::vector<double> sums(size_t(maxLag) + 1, 0.0);
    std::vector<uint64_t> counts(size_t(maxLag) + 1, 0);
    std::vector<TrackPoint> corrected;
    for (const Track* t : used) {
        // The store is const and keeps the measured positions; the correction touches this copy
        // alone.
        corrected = t->points;
        for (TrackPoint& p : corrected) {
            double dx, dy;
            drift.at(p.frame, dx, dy);
            p.x -= dx;
            p.y -= dy;
        }
        for (size_t i = 0; i < corrected.size(); ++i)
            for (size_t j = i + 1; j < corrected.size(); ++j) {
                const uint64_t lag = uint64_t(corrected[j].frame) - corrected[i].frame;
                // Later points lie further away in frames, so no remaining j can fit.
                if (lag > maxLag) break;
                const double dx = corrected[j].x - corrected[i].x;
                const double dy = corrected[j].y - corrected[i].y;
                sums[lag] += dx * dx + dy * dy;
                ++counts[lag];
            }
    }
    for (uint32_t lag = 1; lag <= maxLag; ++lag) {
        MsdRow row;
        row.lagFrames = lag;
        row.lagSeconds = lag * secondsPerFrame;
        row.pairs = counts[lag];
        // The zero is a placeholder for a lag without pairs; readers must look at pairs first, as
        // writeMsdCsv does.
        row.msd = counts[lag] > 0 ? sums[lag] / double(counts[lag]) : 0.0;
        result.rows.push_back(row);
    }
    return result;
}

Status writeMsdCsv(const std::string& path, const EnsembleMsd& msd, std::optional<double> pixelSize) {
    CsvFile out;
    if (Status s = out.open(path); !s) return s;
    out.line(pixelSize ? "lag_frames,lag_s,msd_px2,msd_um2,pairs" : "lag_frames,lag_s,msd_px2,pairs");
    for (const MsdRow& r : msd.rows) {
        if (r.pairs == 0) continue;
        std::string line =
            std::to_string(r.lagFrames) + ',' + csvNumber(r.lagSeconds) + ',' + csvNumber(r.msd);
        // An MSD is an area, so the pixel size enters squared: 0.4 px^2 at 0.5 um per pixel is 0.1
        // um^2.
        if (pixelSize) line += ',' + csvNumber(r.msd * *pixelSize * *pixelSize);
        out.line(line + ',' + std::to_string(r.pairs));
    }
    return out.close();
}

}  // namespace halvex
