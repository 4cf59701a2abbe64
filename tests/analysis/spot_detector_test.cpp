// Detection and sub-pixel centres on pictures with known spots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "analysis/calibrate.h"
#include "analysis/split_merged.h"
#include "analysis/spot_detector.h"
#include "tests/analysis/spot_frames.h"

namespace halvex {
namespace {

using testing::renderSpots;
using testing::Scene;
using testing::TestSpot;

// The detected spot nearest to (x, y), or nullptr when none lies within `gate`.
const Spot* nearest(const std::vector<Spot>& spots, double x, double y, double gate = 2.0) {
    const Spot* best = nullptr;
    double bestD = gate;
    for (const Spot& s : spots) {
        const double d = std::hypot(s.x - x, s.y - y);
        if (d < bestD) {
            bestD = d;
            best = &s;
        }
    }
    return best;
}

DetectorSettings settingsFor(double sigma, double threshold, bool bright = false) {
    DetectorSettings s;
    s.sigma = sigma;
    s.threshold = threshold;
    s.bright = bright;
    return s;
}

// Spots at every tenth of a pixel in x and y: a pull towards whole pixels
// (pixel locking) would show as an error that depends on the fraction.
TEST(SpotDetector, NoiseFreeCentresAreExactAtEveryFraction) {
    for (const double sigma : {1.0, 1.3, 1.6, 2.5}) {
        std::vector<TestSpot> truth;
        const double spacing = std::max(16.0, 10 * sigma);
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j)
                truth.push_back(TestSpot{20 + spacing * i + 0.1 * i, 20 + spacing * j + 0.1 * j, sigma, 30});
        Scene scene;
        scene.width = int(40 + 10 * spacing);
        scene.height = scene.width;
        const cv::Mat grey = renderSpots(scene, truth);
        SpotDetector detector(settingsFor(sigma, 3.0));
        std::vector<Spot> spots;
        detector.detect(grey, spots);
        ASSERT_EQ(spots.size(), truth.size()) << "sigma " << sigma;
        for (const TestSpot& t : truth) {
            const Spot* s = nearest(spots, t.x, t.y);
            ASSERT_NE(s, nullptr);
            // The grey levels' rounding alone moves a centre by a few hundredths.
            EXPECT_NEAR(s->x, t.x, 0.04) << "sigma " << sigma;
            EXPECT_NEAR(s->y, t.y, 0.04) << "sigma " << sigma;
        }
    }
}

TEST(SpotDetector, NoisySpotsMeetTheAccuracyTarget) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> fraction(0.0, 1.0), depth(18.0, 34.0);
    double squared = 0;
    size_t found = 0, total = 0, extra = 0;
    for (uint64_t seed = 1; seed <= 4; ++seed) {
        std::vector<TestSpot> truth;
        for (int i = 0; i < 12; ++i)
            for (int j = 0; j < 9; ++j)
                truth.push_back(TestSpot{12 + 14 * i + fraction(random), 12 + 14 * j + fraction(random), 1.6,
                                         depth(random)});
        Scene scene;
        scene.width = 180;
        scene.height = 140;
        scene.noise = 4;
        scene.seed = seed;
        const cv::Mat grey = renderSpots(scene, truth);
        // The threshold as a run chooses it, from the picture's noise.
        const Calibration c = calibrate({grey}, DetectorSettings{}, 1.6, std::nullopt);
        SpotDetector detector(settingsFor(1.6, c.threshold));
        std::vector<Spot> spots;
        detector.detect(grey, spots);
        for (const TestSpot& t : truth) {
            ++total;
            if (const Spot* s = nearest(spots, t.x, t.y)) {
                ++found;
                squared += (s->x - t.x) * (s->x - t.x) + (s->y - t.y) * (s->y - t.y);
            }
        }
        extra += spots.size() > truth.size() ? spots.size() - truth.size() : 0;
    }
    EXPECT_EQ(found, total);
    EXPECT_EQ(extra, 0u);
    EXPECT_LT(std::sqrt(squared / double(found)), 0.3);
}

// Two spots 3 sigma apart make one blob with two maxima: two particles.
TEST(SpotDetector, TouchingSpotsSplitAtTheirMaxima) {
    const std::vector<TestSpot> truth = {{40.3, 30.0, 1.6, 30}, {45.0, 31.0, 1.6, 30}, {60, 60, 1.6, 30}};
    const cv::Mat grey = renderSpots(Scene{}, truth);
    SpotDetector detector(settingsFor(1.6, 3.0));
    std::vector<Spot> spots;
    detector.detect(grey, spots);
    ASSERT_EQ(spots.size(), 3u);
    for (const TestSpot& t : truth) {
        const Spot* s = nearest(spots, t.x, t.y, 0.5);
        ASSERT_NE(s, nullptr) << t.x << "," << t.y;
        EXPECT_GT(s->area, 3u);
    }
    // The pair's pixels are shared out, not counted twice.
    const Spot* a = nearest(spots, 40.3, 30.0);
    const Spot* c = nearest(spots, 60, 60);
    EXPECT_LT(a->area, c->area + 4);
}

TEST(SpotDetector, SpotsOnThePictureEdgesAreFound) {
    const std::vector<TestSpot> truth = {
        {0.3, 50, 1.5, 40}, {80, 0.0, 1.5, 40}, {159, 119, 1.5, 40}, {2.6, 2.4, 1.5, 40}};
    const cv::Mat grey = renderSpots(Scene{}, truth);
    SpotDetector detector(settingsFor(1.5, 3.0));
    std::vector<Spot> spots;
    detector.detect(grey, spots);
    ASSERT_EQ(spots.size(), truth.size());
    for (const TestSpot& t : truth) {
        const Spot* s = nearest(spots, t.x, t.y, 0.6);
        EXPECT_NE(s, nullptr) << t.x << "," << t.y;
    }
}

TEST(SpotDetector, PolarityAreaLimitsAndRegionChooseTheSpots) {
    Scene scene;
    scene.bright = true;
    const std::vector<TestSpot> small = {{30, 30, 1.0, 40}, {120, 90, 1.0, 40}};
    const std::vector<TestSpot> large = {{80, 60, 3.0, 40}};
    std::vector<TestSpot> all = small;
    all.insert(all.end(), large.begin(), large.end());
    const cv::Mat grey = renderSpots(scene, all);
    std::vector<Spot> spots;

    SpotDetector dark(settingsFor(1.5, 5.0, false));
    dark.detect(grey, spots);
    EXPECT_TRUE(spots.empty()) << "bright spots seen as dark ones";

    DetectorSettings s = settingsFor(1.5, 5.0, true);
    SpotDetector bright(s);
    bright.detect(grey, spots);
    ASSERT_EQ(spots.size(), 3u);
    const uint32_t largeArea = nearest(spots, 80, 60)->area;
    const uint32_t smallArea = nearest(spots, 30, 30)->area;
    ASSERT_LT(smallArea, largeArea);

    s.maxArea = (smallArea + largeArea) / 2;
    bright.setSettings(s);
    bright.detect(grey, spots);
    EXPECT_EQ(spots.size(), 2u);
    EXPECT_EQ(nearest(spots, 80, 60), nullptr);

    s.maxArea = 0;
    s.minArea = (smallArea + largeArea) / 2;
    bright.setSettings(s);
    bright.detect(grey, spots);
    ASSERT_EQ(spots.size(), 1u);
    EXPECT_NE(nearest(spots, 80, 60), nullptr);

    s.minArea = 1;
    s.region.shape = RegionMask::Shape::kCircle;
    s.region.centreX = 80;
    s.region.centreY = 60;
    s.region.outer = 70;
    s.region.inner = 10;  // the hole takes the large spot
    bright.setSettings(s);
    bright.detect(grey, spots);
    EXPECT_EQ(spots.size(), 2u);
    s.region.shape = RegionMask::Shape::kSquare;
    s.region.outer = 40;  // half side: only the large spot's square, less the hole
    bright.setSettings(s);
    bright.detect(grey, spots);
    EXPECT_TRUE(spots.empty());
}

// A camera's hot pixels stand alone, far brighter than the light around
// them: no particle spreads its light so little. They are not taken for
// particles; faint particles in the same noise all are.
TEST(SpotDetector, LoneHotPixelsAreNotParticles) {
    std::vector<TestSpot> truth;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 4; ++j)
            truth.push_back(TestSpot{15.4 + 24 * i, 16.7 + 26 * j, 1.3, 12.0 + i + j});
    Scene scene;
    scene.noise = 3;
    scene.bright = true;
    cv::Mat grey = renderSpots(scene, truth);
    const cv::Point hot[] = {{27, 30}, {52, 80}, {100, 5}, {140, 110}, {63, 57}};
    for (const cv::Point& p : hot) grey.at<uint8_t>(p) = 255;
    DetectorSettings bright;
    bright.bright = true;
    const Calibration c = calibrate({grey}, bright, 1.3, std::nullopt);
    SpotDetector detector(settingsFor(1.3, c.threshold, true));
    std::vector<Spot> spots;
    detector.detect(grey, spots);
    for (const cv::Point& p : hot) EXPECT_EQ(nearest(spots, p.x, p.y, 1.5), nullptr) << p.x << "," << p.y;
    for (const TestSpot& t : truth) EXPECT_NE(nearest(spots, t.x, t.y, 1.0), nullptr) << t.x << "," << t.y;
    EXPECT_EQ(spots.size(), truth.size());
}

// Noise can cut a faint particle's foreground into two blobs, and both
// refine to its centre. This scene of faint spots in noise (found by trying
// seeds) has one such particle near (112.3, 90.4): it is one spot, and no
// two spots lie closer than a split's particles may.
TEST(SpotDetector, AParticleCutIntoTwoBlobsIsOneSpot) {
    std::mt19937_64 random(144);
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    std::vector<TestSpot> truth;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 6; ++j) {
            const double x = 10 + 20 * i + 4 * fraction(random), y = 10 + 20 * j + 4 * fraction(random);
            truth.push_back(TestSpot{x, y, 1.3, 12 + 6 * fraction(random)});
        }
    Scene scene;
    scene.noise = 5;
    scene.bright = true;
    scene.seed = 144;
    SpotDetector detector(settingsFor(1.3, 6.0, true));
    std::vector<Spot> spots;
    detector.detect(renderSpots(scene, truth), spots);
    size_t there = 0;
    for (const Spot& s : spots) there += std::hypot(s.x - 112.3, s.y - 90.4) < 0.5;
    EXPECT_EQ(there, 1u);
    for (size_t a = 0; a < spots.size(); ++a)
        for (size_t b = a + 1; b < spots.size(); ++b)
            EXPECT_GE(std::hypot(spots[a].x - spots[b].x, spots[a].y - spots[b].y), kSplitApart * 1.3)
                << spots[a].x << "," << spots[a].y;
}

// A frame `columns` x `rows` cells `apart` px wide, in noise.
cv::Mat renderOnGrid(int columns, int rows, int apart, double noise, uint64_t seed,
                     const std::vector<TestSpot>& spots) {
    Scene scene;
    scene.width = apart * columns;
    scene.height = apart * rows;
    scene.noise = noise;
    scene.seed = seed;
    return renderSpots(scene, spots);
}

// Crowded frames of wide spots have their whole contrast made once, others
// make each pixel where it is read: both must give the same values, or a
// run's output would depend on how crowded its frames are.
TEST(ContrastView, TheWholeContrastMadeOnceEqualsThePixelsMadeWhereRead) {
    for (const bool wide : {false, true})
        for (const bool bright : {false, true}) {
            Scene scene;
            scene.width = 97;
            scene.height = 61;
            scene.noise = 3;
            scene.bright = bright;
            scene.wide = wide;
            const cv::Mat grey =
                renderSpots(scene, {TestSpot{30.3, 20.6, 2.0, 40}, TestSpot{70.5, 44.1, 4.0, 25}});
            ContrastMaker maker(2.0, bright);
            ContrastPictures pictures;
            maker.make(grey, pictures);
            cv::Mat whole;
            makeContrast(pictures, bright, whole);
            const ContrastView lazy(pictures, bright), made(pictures, bright, &whole);
            ASSERT_EQ(made.made(), &whole);
            std::vector<float> a(size_t(grey.cols)), b(size_t(grey.cols));
            for (int y = 0; y < grey.rows; ++y) {
                lazy.row(y, 3, grey.cols - 2, a.data());
                made.row(y, 3, grey.cols - 2, b.data());
                ASSERT_EQ(std::memcmp(a.data(), b.data(), sizeof(float) * size_t(grey.cols - 5)), 0)
                    << "row " << y << (wide ? " 16-bit" : " 8-bit") << (bright ? " bright" : " dark");
            }
            // The spots stand out in the polarity asked for.
            EXPECT_GT(whole.at<float>(21, 30), 20.0f);
        }
}

// Ten by seven spots, one a cell of a grid `apart` px wide, each placed at
// random within a pixel of its cell's spot.
std::vector<TestSpot> spotsOnGrid(int apart, double sigma, double contrast, std::mt19937_64& random) {
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    std::vector<TestSpot> spots;
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 7; ++j)
            spots.push_back(TestSpot{apart * (i + 0.75) + fraction(random),
                                     apart * (j + 0.75) + fraction(random), sigma, contrast});
    return spots;
}

// A detector keeps its working pictures from frame to frame. What it finds
// in a frame must not depend on the frames it saw before: the run's two
// threads take frames as they come, and the same recording must give the
// same bytes. Crowded beads of many sizes make refinements wander farthest,
// after a frame that left its own values everywhere.
TEST(SpotDetector, FindsTheSameWhateverFramesCameBefore) {
    auto crowd = [](uint64_t seed) {
        std::mt19937_64 random(seed);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        std::vector<TestSpot> spots;
        for (int i = 0; i < 110; ++i) {
            const double x = 320 * u(random), y = 240 * u(random), sigma = 2.5 + 2.5 * u(random);
            const double contrast = 30 + 30 * u(random);
            spots.push_back(TestSpot{x, y, sigma, contrast});
            spots.push_back(TestSpot{x, y, 0.4 * sigma, -(0.5 + u(random)) * contrast});
        }
        Scene scene;
        scene.width = 320;
        scene.height = 240;
        scene.noise = 3;
        scene.seed = seed;
        return renderSpots(scene, spots);
    };
    // Crowds in which refinements wander out of the pictures' filled parts.
    const std::vector<cv::Mat> frames = {crowd(10), crowd(17), crowd(1)};
    // A frame with spots all over leaves the detector's pictures filled
    // everywhere with its own values.
    std::vector<TestSpot> grid;
    for (int y = 6; y < 240; y += 12)
        for (int x = 6; x < 320; x += 12) grid.push_back(TestSpot{x + 0.3, y + 0.6, 1.6, 40});
    Scene busy;
    busy.width = 320;
    busy.height = 240;
    busy.noise = 3;
    const cv::Mat everywhere = renderSpots(busy, grid);
    auto find = [](SpotDetector& d, const cv::Mat& frame) {
        std::vector<Spot> spots;
        d.detect(frame, spots);
        d.splitElongated(spots, 3);
        return spots;
    };
    // The calibration's small start and the beads' own size.
    for (const double sigma : {1.5, 4.3}) {
        DetectorSettings settings = settingsFor(sigma, 6);
        settings.pixelNoise = 3;
        SpotDetector used(settings);
        for (size_t k = 0; k < frames.size(); ++k) {
            SpotDetector fresh(settings);
            const std::vector<Spot> alone = find(fresh, frames[k]);
            find(used, everywhere);
            const std::vector<Spot> after = find(used, frames[k]);
            ASSERT_GT(alone.size(), 50u);
            ASSERT_EQ(after.size(), alone.size()) << "sigma " << sigma << ", frame " << k;
            for (size_t i = 0; i < alone.size(); ++i) {
                SCOPED_TRACE(::testing::Message() << "sigma " << sigma << ", frame " << k << ", spot " << i);
                EXPECT_EQ(after[i].x, alone[i].x);
                EXPECT_EQ(after[i].y, alone[i].y);
                EXPECT_EQ(after[i].amplitude, alone[i].amplitude);
            }
        }
    }
}

TEST(Calibrate, MeasuresSpotSizeAndSetsThresholdFromNoise) {
    // Spots far larger than the first guess (5 px against 1.5) take more
    // rounds of measuring than near ones.
    for (const double sigma : {1.3, 1.6, 2.4, 5.0}) {
        std::mt19937_64 random(3);
        std::vector<cv::Mat> frames;
        const int apart = std::max(20, int(8 * sigma));
        for (uint64_t f = 0; f < 3; ++f)
            frames.push_back(renderOnGrid(11, 8, apart, 4, f + 1, spotsOnGrid(apart, sigma, 30, random)));
        const Calibration c = calibrate(frames, DetectorSettings{}, std::nullopt, std::nullopt);
        EXPECT_TRUE(c.sigmaMeasured);
        EXPECT_TRUE(c.thresholdAuto);
        // The measured radius includes the pixels' own width (1/12 px^2).
        EXPECT_NEAR(c.sigma, std::sqrt(sigma * sigma + 1.0 / 12), 0.12 * sigma) << "sigma " << sigma;
        EXPECT_NEAR(c.threshold, kNoiseFactor * c.noise, 1e-9);
        EXPECT_GT(c.noise, 0.3);
        EXPECT_LT(c.noise, 4.0);

        const Calibration given = calibrate(frames, DetectorSettings{}, 2.0, 9.5);
        EXPECT_FALSE(given.sigmaMeasured);
        EXPECT_FALSE(given.thresholdAuto);
        EXPECT_EQ(given.sigma, 2.0);
        EXPECT_EQ(given.threshold, 9.5);
    }
}

// Splits are judged against the noise a spot's fit leaves. Where the noise
// is the same everywhere, that is the pixel noise. A video's compression
// flattens the plain background but leaves errors round the particles
// (here: noise only there); those count.
TEST(Calibrate, SplitNoiseIsWhatAFitLeavesRoundTheSpots) {
    struct Case {
        const char* name;
        double background, round;  // noise sigma on the background, and added within 4 sigma of a spot
    };
    for (const Case& k : {Case{"even noise", 3.0, 0.0}, Case{"errors round the spots", 0.6, 3.0}}) {
        const double sigma = 1.6;
        const int apart = 24;
        std::mt19937_64 random(5);
        std::normal_distribution<double> unit(0.0, 1.0);
        std::vector<cv::Mat> frames;
        for (uint64_t f = 0; f < 5; ++f) {
            const std::vector<TestSpot> truth = spotsOnGrid(apart, sigma, 40, random);
            cv::Mat grey = renderOnGrid(11, 8, apart, k.background, f + 1, truth);
            for (const TestSpot& t : truth)
                for (int y = int(t.y - 4 * sigma); y <= int(t.y + 4 * sigma); ++y)
                    for (int x = int(t.x - 4 * sigma); x <= int(t.x + 4 * sigma); ++x)
                        if (std::hypot(x - t.x, y - t.y) <= 4 * sigma)
                            grey.at<uint8_t>(y, x) =
                                cv::saturate_cast<uint8_t>(grey.at<uint8_t>(y, x) + k.round * unit(random));
            frames.push_back(grey);
        }
        const Calibration c = calibrate(frames, DetectorSettings{}, std::nullopt, std::nullopt);
        const double expected = std::hypot(k.background, k.round);
        EXPECT_NEAR(c.fitNoise, expected, 0.15 * expected) << k.name;
        if (k.round == 0)
            EXPECT_NEAR(c.pixelNoise, c.fitNoise, 0.1 * c.fitNoise) << k.name;
        else
            EXPECT_LT(c.pixelNoise, 0.5 * c.fitNoise) << k.name;
        EXPECT_EQ(c.splitNoise, std::max(c.pixelNoise, c.fitNoise)) << k.name;
    }
}

// Beads in bright field: a dark disc round a bright core (a ring, where
// the core outshines the disc). Their ring's width is a size the spots
// also settle on; the calibration takes the beads' whole size, and each
// bead is then found once, at its centre.
TEST(Calibrate, MeasuresRingedBeadsWhole) {
    struct Case {
        double sigma, core;  // the bead's radius, and its core's height over the disc's depth
    };
    for (const Case b : {Case{4.5, 1.4}, Case{3.5, 2.0}}) {
        std::mt19937_64 random(7);
        std::uniform_real_distribution<double> fraction(0.0, 1.0);
        std::vector<cv::Mat> frames;
        std::vector<std::vector<TestSpot>> beads;
        const int apart = int(9 * b.sigma);
        for (uint64_t f = 0; f < 3; ++f) {
            std::vector<TestSpot> truth, drawn;
            for (int i = 0; i < 8; ++i)
                for (int j = 0; j < 6; ++j) {
                    const double x = apart * (i + 0.75) + fraction(random);
                    const double y = apart * (j + 0.75) + fraction(random);
                    truth.push_back(TestSpot{x, y, b.sigma, 40});
                    drawn.push_back(truth.back());
                    drawn.push_back(TestSpot{x, y, 0.4 * b.sigma, -b.core * 40});
                }
            frames.push_back(renderOnGrid(9, 7, apart, 3, f + 1, drawn));
            beads.push_back(truth);
        }
        const Calibration c = calibrate(frames, DetectorSettings{}, std::nullopt, std::nullopt);
        EXPECT_GT(c.sigma, 0.8 * b.sigma) << "bead sigma " << b.sigma;
        // Nearly every bead is one spot near its centre (now and then one
        // goes unseen in the noise); none is found in pieces.
        SpotDetector detector(settingsFor(c.sigma, c.threshold));
        size_t whole = 0, total = 0;
        for (size_t f = 0; f < frames.size(); ++f) {
            std::vector<Spot> spots;
            detector.detect(frames[f], spots);
            EXPECT_LE(spots.size(), beads[f].size()) << "bead sigma " << b.sigma << ", frame " << f;
            for (const TestSpot& t : beads[f]) {
                size_t centred = 0, pieces = 0;
                for (const Spot& s : spots) {
                    centred += std::hypot(s.x - t.x, s.y - t.y) < 1.0;
                    pieces += std::hypot(s.x - t.x, s.y - t.y) < 2.0 * b.sigma;
                }
                EXPECT_LE(pieces, 1u) << "bead sigma " << b.sigma << " at " << t.x << "," << t.y;
                whole += centred == 1 && pieces == 1;
                ++total;
            }
        }
        EXPECT_GE(whole, total - total / 20) << "bead sigma " << b.sigma;
    }
}

}  // namespace
}  // namespace halvex

namespace halvex {
namespace {

// Two particles 1.6 radii apart show as one spot; where two tracks expect
// them, the spot is fitted again as two. A lone spot stays one, however
// many tracks expect a particle there.
// Spots of radius 1.6 in noise 3, detected at the threshold the
// calibration sets for them.
struct NoisyDetection {
    explicit NoisyDetection(const std::vector<TestSpot>& all) {
        Scene scene;
        scene.noise = 3;
        grey = renderSpots(scene, all);
        calibration = calibrate({grey}, DetectorSettings{}, 1.6, std::nullopt);
        detector.setSettings(settingsFor(1.6, calibration.threshold));
        detector.detect(grey, spots);
    }
    cv::Mat grey;
    Calibration calibration;
    SpotDetector detector;
    std::vector<Spot> spots;
};

TEST(MergedSpotSplitter, SplitsOnlyWhatThePictureBearsOut) {
    const std::vector<TestSpot> all = {{60.0, 50.0, 1.6, 30}, {62.5, 50.4, 1.6, 28}, {100.0, 70.0, 1.6, 30}};
    NoisyDetection d(all);
    std::vector<Spot>& spots = d.spots;
    ASSERT_EQ(spots.size(), 2u) << "the pair is expected to merge into one spot";

    // Tracks expect the pair's particles about a pixel off, and two
    // particles at the lone spot.
    const std::vector<SpotModel> expected = {
        {59.2, 50.8, 0}, {63.3, 49.5, 0}, {99.0, 70.5, 0}, {101.0, 69.6, 0}};
    MergedSpotSplitter splitter;
    splitter.split(d.detector, expected, 4.8, d.calibration.pixelNoise, spots);
    ASSERT_EQ(spots.size(), 3u);
    EXPECT_EQ(splitter.splits(), 1u);
    for (const TestSpot& t : all) {
        const Spot* s = nearest(spots, t.x, t.y, 0.5);
        ASSERT_NE(s, nullptr) << t.x << "," << t.y;
        // The pair's particles share much of their light, so their fitted
        // peaks are trusted less than the lone spot's.
        if (t.x < 80)
            EXPECT_LT(s->peakTrust, 1.0f) << t.x;
        else
            EXPECT_EQ(s->peakTrust, 1.0f);
    }
}

// Two tracks both nearest to one spot, one of them really following its
// neighbour a little farther off: fitted as two, the second particle would
// land on the neighbour, one particle found twice. The split fails and
// both spots stay as they were.
TEST(MergedSpotSplitter, NeverFitsAParticleOntoAnotherSpot) {
    const std::vector<TestSpot> all = {{60.0, 50.0, 1.6, 30}, {65.0, 50.0, 1.6, 30}};
    NoisyDetection d(all);
    std::vector<Spot>& spots = d.spots;
    ASSERT_EQ(spots.size(), 2u);
    const std::vector<SpotModel> expected = {{59.5, 50.0, 0}, {62.0, 51.0, 0}};
    MergedSpotSplitter splitter;
    splitter.split(d.detector, expected, 4.8, d.calibration.pixelNoise, spots);
    EXPECT_EQ(splitter.splits(), 0u);
    ASSERT_EQ(spots.size(), 2u);
    for (const TestSpot& t : all) EXPECT_NE(nearest(spots, t.x, t.y, 0.5), nullptr) << t.x;
}

// With no track to expect them, a pair closer than the smoothing resolves
// is still found by its drawn-out shape; a round spot, and spots drawn out
// only by a neighbour's light, stay as they are.
TEST(SpotDetector, ElongatedSpotsSplitIntoTheirPair) {
    const std::vector<TestSpot> all = {
        {60.0, 50.0, 1.6, 30},  {62.5, 50.4, 1.6, 28},  // one spot to the detector
        {100.0, 70.0, 1.6, 30},                         // round
        {30.0, 90.0, 1.6, 30},  {36.5, 91.0, 1.6, 26},  // two spots, each drawn towards the other
        {120.0, 30.0, 1.6, 30}, {122.6, 29.5, 1.6, 30},  // one spot, with a third particle
        {126.0, 36.0, 1.6, 30},                          // close by
    };
    NoisyDetection d(all);
    std::vector<Spot>& spots = d.spots;
    ASSERT_EQ(spots.size(), 6u) << "the close pairs are expected to merge into one spot each";

    d.detector.splitElongated(spots, d.calibration.pixelNoise);
    ASSERT_EQ(spots.size(), all.size());
    for (const TestSpot& t : all) EXPECT_NE(nearest(spots, t.x, t.y, 0.5), nullptr) << t.x << "," << t.y;

    // With a mask whose edge runs between the pair, the particle outside
    // it is dropped like any spot found there.
    DetectorSettings masked = d.detector.settings();
    masked.region.shape = RegionMask::Shape::kCircle;
    masked.region.centreX = 50;
    masked.region.centreY = 50;
    masked.region.outer = 11.8;
    d.detector.setSettings(masked);
    d.detector.detect(d.grey, spots);
    ASSERT_EQ(spots.size(), 1u);
    d.detector.splitElongated(spots, d.calibration.pixelNoise);
    ASSERT_EQ(spots.size(), 1u);
    EXPECT_NE(nearest(spots, 60.0, 50.0, 0.5), nullptr);
}

// Wide spots a few radii apart: refined alone, each is pulled towards the
// other, at the closest into their middle, where both refinements end as
// one spot. Fitted from their maxima as a pair, and each refined with the
// other's model spot taken away, they sit where they are.
TEST(SpotDetector, WideNeighboursKeepTheirOwnCentres) {
    struct Case {
        double apart;      // px between the centres (sigma 3)
        bool mergedAlone;  // refined alone, the pair ends as one spot
    };
    for (const Case c : {Case{8.5, true}, Case{9.0, false}, Case{11.0, false}, Case{12.5, false}}) {
        SCOPED_TRACE(::testing::Message() << c.apart << " px apart");
        const std::vector<TestSpot> all = {
            {50.0, 50.0, 3.0, 40}, {50.0 + c.apart, 51.5, 3.0, 36}, {110.0, 70.0, 3.0, 40}};
        const cv::Mat grey = renderSpots(Scene{}, all);
        DetectorSettings settings = settingsFor(3.0, 3.0);
        std::vector<Spot> spots;
        SpotDetector(settings).detect(grey, spots);
        EXPECT_EQ(spots.size(), c.mergedAlone ? 2u : 3u) << "without the pixel noise, no seeded split";

        settings.pixelNoise = 1.0;
        SpotDetector(settings).detect(grey, spots);
        ASSERT_EQ(spots.size(), all.size());
        for (const TestSpot& t : all) EXPECT_NE(nearest(spots, t.x, t.y, 0.1), nullptr) << t.x;
    }
}

}  // namespace
}  // namespace halvex
