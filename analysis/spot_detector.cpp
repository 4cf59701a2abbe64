#include "analysis/spot_detector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "analysis/gaussian_profile.h"
#include "analysis/local_extremum.h"
#include "analysis/refine_centre.h"

namespace halvex {

namespace {

// Rounds of refining the spots of one blob together.
constexpr int kJointRounds = 2;
// In place of a spot's seed once it is kept for a try as a pair.
constexpr size_t kSeedKept = SIZE_MAX;
// A split's particles each have at least this share of the single spot's
// amplitude.
constexpr double kSplitShare = 0.25;
// Particles split closer than this many spot radii share much of their
// light, and the fit can move amplitude from one to the other: their peaks
// are trusted this much.
constexpr double kSharedLight = 2.0;
constexpr float kCloseSplitTrust = 0.25f;
// Times a seed's refinements read its window, at the least: a frame whose
// seeds' windows, so counted, cover it has its whole contrast made once.
constexpr double kWindowReads = 2.0;
// How far from a particle's own pixel towards a lone pixel's a seed's
// pixel must stand above the smoothed peak to be taken for a lone pixel.
constexpr double kSpikeShare = 0.75;

}  // namespace

SpotDetector::SpotDetector(const DetectorSettings& settings) { setSettings(settings); }

void SpotDetector::setSettings(const DetectorSettings& settings) {
    settings_ = settings;
    // A particle's light spreads over its spot: its own pixel stands
    // (sigma^2 + s^2) / sigma^2 times above the smoothed peak (s the
    // smoothing's radius). A lone bright pixel (a camera's hot pixel)
    // stands 1 / smoothedLonePixel times above; a seed three quarters of
    // the way there is such a pixel, not a particle. Noise on a faint
    // particle's pixel reaches that far only at several times its spread.
    const double s = smoothingSigma(settings_.sigma), s2 = settings_.sigma * settings_.sigma;
    const double particle = (s2 + s * s) / s2, lone = 1.0 / smoothedLonePixel(settings_.sigma);
    // Spots hardly wider than a pixel look like lone pixels themselves:
    // there no seed is taken for one.
    spikeRatio_ = lone >= 2 * particle ? float(particle + kSpikeShare * (lone - particle))
                                       : std::numeric_limits<float>::infinity();
}

void SpotDetector::seedsOfBlob(int label, const BlobBox& box) {
    const int left = box.left, top = box.top;
    const int width = box.right - box.left + 1, height = box.bottom - box.top + 1;
    const int reach = std::max(1, int(std::lround(settings_.sigma)));
    const size_t first = seeds_.size();
    for (int y = top; y < top + height; ++y) {
        const int* lab = labels_.ptr<int>(y);
        const float* s = pictures_->smoothed.ptr<float>(y);
        for (int x = left; x < left + width; ++x) {
            if (lab[x] != label || !localExtremum(pictures_->smoothed, x, y, reach)) continue;
            // A maximum on a plateau shows as several equal pixels: the
            // first in raster order stands for them all.
            bool repeat = false;
            for (size_t i = first; i < seeds_.size() && !repeat; ++i)
                repeat = std::abs(seeds_[i].x - x) <= reach && std::abs(seeds_[i].y - y) <= reach;
            if (!repeat) seeds_.push_back(Seed{x, y, s[x], 0, label});
        }
    }
    const size_t count = seeds_.size() - first;
    if (count == 1) {
        seeds_[first].area = box.area;
    } else if (count > 1) {
        // Each pixel of the blob counts for its nearest maximum.
        for (int y = top; y < top + height; ++y) {
            const int* lab = labels_.ptr<int>(y);
            for (int x = left; x < left + width; ++x) {
                if (lab[x] != label) continue;
                size_t best = first;
                long bestD = -1;
                for (size_t i = first; i < seeds_.size(); ++i) {
                    const long dx = seeds_[i].x - x, dy = seeds_[i].y - y;
                    const long d2 = dx * dx + dy * dy;
                    if (bestD < 0 || d2 < bestD) {
                        bestD = d2;
                        best = i;
                    }
                }
                ++seeds_[best].area;
            }
        }
    }
}

void SpotDetector::detect(const cv::Mat& grey, std::vector<Spot>& spots) {
    maker_.set(settings_.sigma, settings_.bright);
    maker_.make(grey, own_);
    detect(own_, spots);
}

void SpotDetector::detect(const ContrastPictures& pictures, std::vector<Spot>& spots) {
    spots.clear();
    seeds_.clear();
    seedsOfSpot_.clear();
    pictures_ = &pictures;
    wholeMade_ = false;
    if (pictures_->smoothed.empty()) return;
    cv::compare(pictures_->smoothed, cv::Scalar(settings_.threshold), foreground_, cv::CMP_GT);
    const int blobs = labeller_.label(foreground_, labels_, boxes_);
    for (int label = 1; label < blobs; ++label) seedsOfBlob(label, boxes_[size_t(label)]);
    // Each seed's refinements read its window a few times over (more where
    // spots crowd and are refined again with their neighbours). When that
    // adds up to more than the frame, its whole contrast is made at once.
    const double window = 2.0 * refineRadius(settings_.sigma) + 3;
    if (double(seeds_.size()) * window * window * kWindowReads > double(pictures_->smoothed.total())) {
        makeContrast(*pictures_, settings_.bright, wholeContrast_);
        wholeMade_ = true;
    }

    // Seeds come blob by blob; a blob's spots are refined together.
    for (size_t first = 0; first < seeds_.size();) {
        size_t end = first;
        while (end < seeds_.size() && seeds_[end].blob == seeds_[first].blob) ++end;
        refineBlob(first, end, spots);
        first = end;
    }
    if (!seedsOfSpot_.empty()) splitSeededPairs(spots);
    mergeRepeats(spots);
    // Refined together, two spots can still settle on one particle.
    if (refineAmongNeighbours(spots)) mergeRepeats(spots);
}

bool SpotDetector::refineAmongNeighbours(std::vector<Spot>& spots) {
    // A spot's window takes in the light of spots in other blobs too: a
    // neighbour a few radii away, cut off from it by the threshold, still
    // pulls its centroid towards itself. Spots with a neighbour within
    // reach are refined again with every such neighbour's model spot taken
    // away, all from the same estimates in each round.
    const double sigma = settings_.sigma;
    const double reach = 2.0 * refineRadius(sigma) + 1;
    if (spots.size() < 2) return false;
    spotGrid_.build(spots, reach);
    crowded_.clear();
    neighbourStart_.clear();
    neighbours_.clear();
    for (size_t j = 0; j < spots.size(); ++j) {
        const size_t start = neighbours_.size();
        spotGrid_.appendWithin(spots, j, reach, neighbours_);
        if (neighbours_.size() == start) continue;
        crowded_.push_back(uint32_t(j));
        neighbourStart_.push_back(uint32_t(start));
    }
    neighbourStart_.push_back(uint32_t(neighbours_.size()));
    for (int round = 0; round < kJointRounds; ++round) {
        models_.clear();
        for (size_t k = 0; k < crowded_.size(); ++k) {
            const Spot& s = spots[crowded_[k]];
            others_.clear();
            for (uint32_t n = neighbourStart_[k]; n < neighbourStart_[k + 1]; ++n) {
                const Spot& o = spots[neighbours_[n]];
                others_.push_back(SpotModel{o.x, o.y, double(o.amplitude)});
            }
            const RefinedCentre c = refineAt(s.x, s.y, others_);
            models_.push_back(c.converged && keeps(c.x, c.y) ? SpotModel{c.x, c.y, c.amplitude}
                                                             : SpotModel{s.x, s.y, double(s.amplitude)});
        }
        for (size_t k = 0; k < crowded_.size(); ++k) {
            Spot& s = spots[crowded_[k]];
            s.x = models_[k].x;
            s.y = models_[k].y;
            s.amplitude = float(models_[k].amplitude);
        }
    }
    // Whether two of them now stand where one particle does.
    const double apart = kSplitApart * sigma;
    for (size_t k = 0; k < crowded_.size(); ++k)
        for (uint32_t n = neighbourStart_[k]; n < neighbourStart_[k + 1]; ++n) {
            const Spot &a = spots[crowded_[k]], &b = spots[neighbours_[n]];
            if (std::hypot(a.x - b.x, a.y - b.y) < apart) return true;
        }
    return false;
}

void SpotDetector::mergeRepeats(std::vector<Spot>& spots) {
    // A particle's foreground can fall apart into two blobs (noise cuts a
    // faint one), and both refine to its centre. Within a blob such
    // repeats are merged as they are refined; across blobs, here: a spot
    // that lies where an earlier one does is that one, and its pixels join
    // it. Two particles this close never make two blobs.
    const double apart = kSplitApart * settings_.sigma;
    if (spots.size() < 2 || !(apart > 0)) return;
    spotGrid_.build(spots, apart);
    repeat_.assign(spots.size(), 0);
    bool any = false;
    for (size_t j = 0; j < spots.size(); ++j) {
        size_t first = j;
        spotGrid_.forEachNear(spots[j].x, spots[j].y, [&](uint32_t i) {
            if (i < first && !repeat_[i] &&
                std::hypot(spots[i].x - spots[j].x, spots[i].y - spots[j].y) < apart)
                first = i;
        });
        if (first == j) continue;
        spots[first].area += spots[j].area;
        repeat_[j] = 1;
        any = true;
    }
    if (!any) return;
    size_t kept = 0;
    for (size_t j = 0; j < spots.size(); ++j)
        if (!repeat_[j]) spots[kept++] = spots[j];
    spots.resize(kept);
}

ContrastView SpotDetector::contrast() const {
    return ContrastView(*pictures_, settings_.bright, wholeMade_ ? &wholeContrast_ : nullptr);
}

RefinedCentre SpotDetector::refineAt(double x, double y, std::span<const SpotModel> others, bool measure) {
    return refineCentre(contrast(), settings_.sigma, x, y, measure, others);
}

bool SpotDetector::keeps(double x, double y) const {
    // A centre refined off the picture is not a particle of it.
    const cv::Mat& grey = pictures_->grey;
    if (x < -0.5 || y < -0.5 || x > grey.cols - 0.5 || y > grey.rows - 0.5) return false;
    return settings_.region.admits(x, y);
}

void SpotDetector::refineBlob(size_t first, size_t end, std::vector<Spot>& spots) {
    const double sigma = settings_.sigma;
    models_.clear();
    blobSeeds_.clear();
    for (size_t k = first; k < end; ++k) {
        const Seed& seed = seeds_[k];
        if (seed.area < settings_.minArea) continue;
        if (settings_.maxArea != 0 && seed.area > settings_.maxArea) continue;
        if (contrast().at(seed.y, seed.x) > spikeRatio_ * seed.value) continue;
        const RefinedCentre c = refineAt(seed.x, seed.y);
        models_.push_back(SpotModel{c.x, c.y, c.amplitude});
        blobSeeds_.push_back(k);
    }
    // Touching spots: each is refined again with the others' model spots
    // taken away, twice, so that the pair no longer pull together.
    if (models_.size() > 1) {
        for (int round = 0; round < kJointRounds; ++round)
            for (size_t i = 0; i < models_.size(); ++i) {
                others_.clear();
                for (size_t j = 0; j < models_.size(); ++j)
                    if (j != i) others_.push_back(models_[j]);
                const RefinedCentre c = refineAt(models_[i].x, models_[i].y, others_);
                if (c.converged) models_[i] = SpotModel{c.x, c.y, c.amplitude};
            }
    }
    const size_t blobStart = spots.size();
    spotSeed_.clear();
    for (size_t i = 0; i < models_.size(); ++i) {
        const SpotModel& c = models_[i];
        const Seed& seed = seeds_[blobSeeds_[i]];
        if (!keeps(c.x, c.y)) continue;
        // Two maxima of one spot (noise on a flank) refine to one centre:
        // the second is the same particle. Its pixels join the first. But
        // two particles a few radii apart pull each other's refinement into
        // the middle too: the seeds are kept, to be tried as such a pair.
        const auto near = [&](const Spot& s) {
            return (s.x - c.x) * (s.x - c.x) + (s.y - c.y) * (s.y - c.y) < sigma * sigma;
        };
        const size_t same = size_t(
            std::find_if(spots.begin() + std::ptrdiff_t(blobStart), spots.end(), near) - spots.begin());
        if (same == spots.size()) {
            spots.push_back(Spot{c.x, c.y, seed.value, seed.area, 1.0f, float(c.amplitude)});
            spotSeed_.push_back(blobSeeds_[i]);
            continue;
        }
        spots[same].area += seed.area;
        if (settings_.pixelNoise > 0) {
            auto keep = [&](const Seed& d) {
                seedsOfSpot_.emplace_back(uint32_t(same), SpotModel{double(d.x), double(d.y), 0.0});
            };
            // The spot's own seed goes with the first seed it takes in.
            size_t& own = spotSeed_[same - blobStart];
            if (own != kSeedKept) keep(seeds_[std::exchange(own, kSeedKept)]);
            keep(seed);
        }
    }
}

void SpotDetector::splitSeededPairs(std::vector<Spot>& spots) {
    // The refinement merged these spots' seeds. Fitted as that many
    // particles, each from its own seed, they stand as such when the
    // picture bears it out. A second maximum of the smoothed picture says
    // no more than a drawn-out shape (noise makes them on faint spots):
    // it needs as much evidence as a split the shape suggests.
    std::stable_sort(seedsOfSpot_.begin(), seedsOfSpot_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    splitOut_.clear();
    size_t k = 0;
    for (size_t j = 0; j < spots.size(); ++j) {
        near_.clear();
        while (k < seedsOfSpot_.size() && seedsOfSpot_[k].first == j)
            near_.push_back(seedsOfSpot_[k++].second);
        if (near_.size() < 2 ||
            !splitSpot(spots[j], near_, settings_.pixelNoise, splitOut_, kShapeSplitEvidence))
            splitOut_.push_back(spots[j]);
    }
    spots.swap(splitOut_);
}

namespace {

// Sum over the window of (contrast - model spots)^2.
double residual(const ContrastView& contrast, cv::Rect window, std::span<const SpotModel> models,
                double sigma, std::vector<double>& profiles, std::vector<float>& pixels) {
    // The model spots are separable: each is its amplitude times its
    // column profile times its row profile, worked out once each.
    const double inv2s2 = 1.0 / (2.0 * sigma * sigma);
    const size_t w = size_t(window.width), h = size_t(window.height), n = models.size();
    profiles.resize(n * (w + h));
    double* columns = profiles.data();
    double* rows = profiles.data() + n * w;
    for (size_t k = 0; k < n; ++k) {
        gaussianProfile(models[k].x, inv2s2, window.x, window.x + window.width - 1, models[k].amplitude,
                        columns + k * w);
        gaussianProfile(models[k].y, inv2s2, window.y, window.y + window.height - 1, 1.0, rows + k * h);
    }
    double sum = 0;
    pixels.resize(w);
    for (size_t j = 0; j < h; ++j) {
        contrast.row(window.y + int(j), window.x, window.x + window.width, pixels.data());
        const float* row = pixels.data();
        for (size_t i = 0; i < w; ++i) {
            double model = 0;
            for (size_t k = 0; k < n; ++k) model += columns[k * w + i] * rows[k * h + j];
            const double r = row[i] - model;
            sum += r * r;
        }
    }
    return sum;
}

}  // namespace

double SpotDetector::fitResidual(double x, double y) {
    if (pictures_ == nullptr) return 0;
    const RefinedCentre c = refineAt(x, y);
    if (!c.converged) return 0;
    const int radius = refineRadius(settings_.sigma);
    const cv::Rect window(int(std::lround(c.x)) - radius, int(std::lround(c.y)) - radius, 2 * radius + 1,
                          2 * radius + 1);
    if ((window & cv::Rect(0, 0, pictures_->grey.cols, pictures_->grey.rows)) != window) return 0;
    const SpotModel model{c.x, c.y, c.amplitude};
    const double sum = residual(contrast(), window, {&model, 1}, settings_.sigma, profiles_, contrastRow_);
    return std::sqrt(sum / double(window.area()));
}

bool SpotDetector::splitSpot(const Spot& spot, std::span<const SpotModel> near, double pixelNoise,
                             std::vector<Spot>& out, double evidence, std::span<const SpotModel> fixed) {
    if (pictures_ == nullptr || near.size() < 2 || !(pixelNoise > 0)) return false;
    const double sigma = settings_.sigma;
    const double smooth = smoothingSigma(sigma);
    const int radius = refineRadius(sigma);
    // The area every candidate's refinement may reach: its particles must
    // settle inside it, and the fits are judged within it.
    double left = spot.x, right = spot.x, top = spot.y, bottom = spot.y;
    for (const SpotModel& n : near) {
        left = std::min(left, n.x);
        right = std::max(right, n.x);
        top = std::min(top, n.y);
        bottom = std::max(bottom, n.y);
    }
    const int reach = 2 * radius + 1;
    const cv::Rect picture(0, 0, pictures_->grey.cols, pictures_->grey.rows);
    const cv::Rect reachable = cv::Rect(int(std::floor(left)) - reach, int(std::floor(top)) - reach,
                                        int(right - left) + 2 * reach + 2, int(bottom - top) + 2 * reach + 2) &
                               picture;

    // A pair's light drawn out along one axis can keep the single spot's
    // refinement from settling: where it stopped still serves to compare.
    const RefinedCentre one = refineAt(spot.x, spot.y, fixed);
    if (!(one.amplitude > 0)) return false;
    models_.assign(near.begin(), near.end());
    for (SpotModel& m : models_) m.amplitude = one.amplitude / double(near.size());
    for (int round = 0; round < kJointRounds + 2; ++round)
        for (size_t i = 0; i < models_.size(); ++i) {
            others_.assign(fixed.begin(), fixed.end());
            for (size_t j = 0; j < models_.size(); ++j)
                if (j != i) others_.push_back(models_[j]);
            const RefinedCentre c = refineAt(models_[i].x, models_[i].y, others_);
            // Early rounds start from rough places; the last must settle.
            if (!c.converged && round == kJointRounds + 1) return false;
            models_[i] = SpotModel{c.x, c.y, c.amplitude};
        }
    // Each particle must stand out on its own and stay apart from the others.
    for (size_t i = 0; i < models_.size(); ++i) {
        if (!(models_[i].amplitude > kSplitShare * one.amplitude)) return false;
        for (size_t j = 0; j < i; ++j) {
            const double dx = models_[i].x - models_[j].x, dy = models_[i].y - models_[j].y;
            if (dx * dx + dy * dy < kSplitApart * kSplitApart * sigma * sigma) return false;
        }
        if (!reachable.contains(cv::Point(int(std::lround(models_[i].x)), int(std::lround(models_[i].y)))))
            return false;
    }
    cv::Rect window(int(std::floor(left)) - radius, int(std::floor(top)) - radius,
                    int(right - left) + 2 * radius + 2, int(bottom - top) + 2 * radius + 2);
    window &= reachable;
    // Both fits are judged with the other particles' spots in the picture.
    others_.assign(fixed.begin(), fixed.end());
    others_.push_back(SpotModel{one.x, one.y, one.amplitude});
    const double single = residual(contrast(), window, others_, sigma, profiles_, contrastRow_);
    others_.resize(fixed.size());
    others_.insert(others_.end(), models_.begin(), models_.end());
    const double gain = single - residual(contrast(), window, others_, sigma, profiles_, contrastRow_);
    if (gain < evidence * pixelNoise * pixelNoise) return false;
    for (const SpotModel& m : models_) {
        if (!keeps(m.x, m.y)) continue;
        // Each particle's peak is its fitted amplitude as the smoothing
        // would show it alone: the merged spot's peak, or the smoothed
        // picture where the particle stands (its partner's light included),
        // would tell the linker that both particles had changed contrast.
        const float peak = float(m.amplitude * sigma * sigma / (sigma * sigma + smooth * smooth));
        bool close = false;
        for (const SpotModel& o : models_)
            close = close || (&o != &m && std::hypot(o.x - m.x, o.y - m.y) < kSharedLight * sigma);
        out.push_back(Spot{m.x, m.y, peak, std::max<uint32_t>(1, spot.area / uint32_t(models_.size())),
                           close ? kCloseSplitTrust : 1.0f, float(m.amplitude)});
    }
    return true;
}

}  // namespace halvex
