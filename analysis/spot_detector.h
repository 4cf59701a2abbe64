#pragma once
// Finds every particle of a grey frame at its own resolution.
//
// A ContrastMaker subtracts the frame's large-scale background (a wide mean,
// as the window takes a wide blur of the frame for its background, here with
// the spots left out) and lightly smooths the contrast against pixel noise.
// Pixels of the smoothed contrast above the threshold form the foreground,
// cut into blobs by connected components. Every local maximum of a blob is
// one particle, so touching particles split at their separate intensity
// maxima; each blob pixel counts towards the area of its nearest maximum.
// The centre is then refined on the unsmoothed contrast by a Gaussian-
// weighted centroid iterated to its fixed point, which for a Gaussian spot is
// the spot's true centre whatever its place on the pixel grid (no pull
// towards whole pixels); the spots of one blob are refined together, each
// with the others' model spots taken away.
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "analysis/blob_labels.h"
#include "analysis/contrast_maker.h"
#include "analysis/grid_cells.h"
#include "analysis/refine_centre.h"
#include "analysis/region_mask.h"
#include "analysis/spot.h"

namespace halvex {

struct DetectorSettings {
    double sigma = 1.5;      // the spots' Gaussian radius in pixels
    double threshold = 5.0;  // least smoothed contrast of a foreground pixel, grey levels
    bool bright = false;     // bright particles on a darker background
    // Particles outside [minArea, maxArea] pixels are dropped. A lone pixel
    // above the threshold is noise far more often than a particle.
    uint32_t minArea = 2;
    uint32_t maxArea = 0;  // 0: no upper limit
    // Noise of single pixels of the contrast round a spot, grey levels (a
    // run gives Calibration::splitNoise). With it, a spot
    // whose refinement took in the seeds of other maxima is fitted as that
    // many particles, and split as splitSpot decides with
    // kShapeSplitEvidence; 0 leaves it whole.
    double pixelNoise = 0;
    RegionMask region;
};

// The least drop of the squared residual, in units of the pixel noise
// variance, that splits a spot into touching particles where tracks expect
// them; a spot that only its shape suggests is a pair needs three times as
// much (no track vouches for the second particle).
constexpr double kSplitEvidence = 25.0;
constexpr double kShapeSplitEvidence = 3 * kSplitEvidence;
// The particles of a split lie at least this many spot radii apart, from
// each other and from every other spot of the frame.
constexpr double kSplitApart = 0.75;

class SpotDetector {
public:
    explicit SpotDetector(const DetectorSettings& settings = {});
    void setSettings(const DetectorSettings& settings);
    const DetectorSettings& settings() const { return settings_; }

    // Detects in the pictures a ContrastMaker with this detector's sigma
    // and polarity made; `spots` is overwritten, in the order of the blobs'
    // first pixels, then of the maxima in each blob.
    void detect(const ContrastPictures& pictures, std::vector<Spot>& spots);
    // The same from the grey frame (CV_8UC1 or CV_16UC1, any size).
    void detect(const cv::Mat& grey, std::vector<Spot>& spots);
    // Tries to explain `spot` of the last detection as touching particles,
    // one near each of `near` (two or more places where tracks expect a
    // particle): the particles' model spots are fitted together, and the
    // split stands when it lowers the squared residual by more than
    // `evidence` x pixelNoise^2 (a real particle's worth, far beyond
    // what fitting the noise gains) with every particle of real contrast.
    // On success the particles replace the spot in `out` (appended) and the
    // result is true.
    // `fixed`: the model spots of other particles near, taken away from
    // the picture throughout.
    bool splitSpot(const Spot& spot, std::span<const SpotModel> near, double pixelNoise,
                   std::vector<Spot>& out, double evidence = kSplitEvidence,
                   std::span<const SpotModel> fixed = {});

    // Spots of the last detection whose light is drawn out along one axis,
    // as that of two particles closer than the smoothing tells apart is, are
    // tried as such a pair (splitSpot with kShapeSplitEvidence decides).
    // The light of other spots near is taken away first: it, not a second
    // particle, would draw them out.
    void splitElongated(std::vector<Spot>& spots, double pixelNoise);

    // Makes `pictures`, whose spots another detector with these settings
    // found, the frame that splitSpot and splitElongated work on.
    void attach(const ContrastPictures& pictures) {
        pictures_ = &pictures;
        wholeMade_ = false;
    }

    // The pictures the last detect(grey) made.
    const ContrastPictures& pictures() const { return own_; }
    // refineCentre at the detector's size from (x, y), on the frame last
    // detected in or attached, with `others`' model spots taken away.
    RefinedCentre refineAt(double x, double y, std::span<const SpotModel> others = {}, bool measure = false);
    // The root mean square of what one model spot, refined from (x, y),
    // leaves of the contrast in its window; 0 where the refinement does
    // not settle or the window is cut by the picture's edge.
    double fitResidual(double x, double y);

private:
    struct Seed {
        int x, y;
        float value;
        uint32_t area;
        int blob;
    };
    // A particle centred at (x, y) lies on the picture and in the region.
    bool keeps(double x, double y) const;
    // The contrast of the frame last detected in or attached.
    ContrastView contrast() const;
    void seedsOfBlob(int label, const BlobBox& box);
    void refineBlob(size_t first, size_t end, std::vector<Spot>& spots);
    // Drops spots found again by another blob (their pixels join the first).
    void mergeRepeats(std::vector<Spot>& spots);
    // Tries the spots that took in other seeds as particles at their seeds.
    void splitSeededPairs(std::vector<Spot>& spots);
    // Refines spots again with their neighbours' model spots taken away;
    // true when two of them end closer than one particle's spots can.
    bool refineAmongNeighbours(std::vector<Spot>& spots);

    DetectorSettings settings_;
    // A seed whose own pixel's contrast exceeds its smoothed value this
    // many times is a lone bright pixel (set with the settings).
    float spikeRatio_ = 0;
    ContrastMaker maker_;
    ContrastPictures own_;
    const ContrastPictures* pictures_ = nullptr;
    // The whole contrast of pictures_, when detect made it (crowded frames).
    cv::Mat wholeContrast_;
    bool wholeMade_ = false;
    cv::Mat foreground_, labels_;
    BlobLabeller labeller_;
    std::vector<BlobBox> boxes_;
    std::vector<Seed> seeds_;
    std::vector<SpotModel> models_, others_, fixed_;
    std::vector<Spot> splitOut_;
    std::vector<double> profiles_, light_, column_;
    std::vector<float> contrastRow_;
    SpotGrid spotGrid_;
    std::vector<char> repeat_;
    std::vector<size_t> blobSeeds_;
    // The seed of each spot of the blob being refined (kSeedKept once kept
    // in seedsOfSpot_).
    std::vector<size_t> spotSeed_;
    std::vector<std::pair<uint32_t, SpotModel>> seedsOfSpot_;  // (spot, a seed it took in)
    std::vector<SpotModel> near_;
    // Spots with neighbours, and their neighbours (of crowded_[k]: from
    // neighbourStart_[k] to neighbourStart_[k + 1]); splitElongated uses
    // neighbours_ for one spot's at a time.
    std::vector<uint32_t> crowded_, neighbourStart_, neighbours_;
};

}  // namespace halvex
