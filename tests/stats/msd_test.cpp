// The ensemble MSD, its drift and its power-law fit.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "stats/ensemble_msd.h"
#include "stats/power_law_fit.h"
#include "stats/track_store.h"
#include "tests/stats/msd_reference.h"

namespace halvex::test {
namespace {

TrackStore storeOf(const std::vector<RefPoint>& rows) {
    std::ostringstream csv;
    csv << "frame,track,x,y\n";
    csv.precision(17);
    for (const RefPoint& p : rows) csv << p.frame << ',' << p.track << ',' << p.x << ',' << p.y << '\n';
    std::istringstream in(csv.str());
    TrackStore store;
    EXPECT_TRUE(readTrackStore(in, "fixture", store).ok());
    return store;
}

// Two tracks carried by a common flow of +2 px per frame in x; track 1 also
// steps +1 in y each frame, track 2 -1. The mean frame-to-frame displacement
// is (2, 0), so the drift at frame f is (2f, 0) and the corrected tracks
// move only in y, 1 px per frame: MSD(L) = L^2 over 2 x (4 - L) pairs.
// Track 3 has one point, below the minimum length.
TEST(EnsembleMsd, HandCheckedFixture) {
    std::vector<RefPoint> rows;
    for (uint32_t f = 0; f < 4; ++f) {
        rows.push_back({1, f, 10.0 + 2 * f, 5.0 + f});
        rows.push_back({2, f, 20.0 + 2 * f, 9.0 - f});
    }
    rows.push_back({3, 0, 0, 0});  // one point: below the minimum length
    const EnsembleMsd msd = ensembleMsd(storeOf(rows), 2, 5, 0.5);
    ASSERT_EQ(msd.rows.size(), 5u);
    EXPECT_EQ(msd.tracks, 2u);
    const double expected[] = {1, 4, 9};
    const uint64_t pairs[] = {6, 4, 2};
    for (int l = 0; l < 3; ++l) {
        SCOPED_TRACE(l + 1);
        EXPECT_EQ(msd.rows[l].lagFrames, uint32_t(l + 1));
        EXPECT_DOUBLE_EQ(msd.rows[l].lagSeconds, 0.5 * (l + 1));
        EXPECT_DOUBLE_EQ(msd.rows[l].msd, expected[l]);
        EXPECT_EQ(msd.rows[l].pairs, pairs[l]);
    }
    EXPECT_EQ(msd.rows[3].pairs, 0u);

    // Track 2 loses frame 2. Steps 1->2 and 2->3 now have only track 1,
    // mean (2, 1): drift y is 0, 0, 1, 2 at frames 0..3 (x stays 2f).
    // Track 1 corrected y: 5, 6, 6, 6. Track 2 corrected y (frames 0, 1, 3): 9, 8, 4.
    // Lag 1: track 1 (1, 0, 0), track 2 (1) -> 2 / 4 = 0.5
    // Lag 2: track 1 (1, 0), track 2 (8 - 4 = 4 -> 16) -> 17 / 3
    // Lag 3: track 1 (1), track 2 (5 -> 25) -> 26 / 2 = 13
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [](const RefPoint& p) { return p.track == 2 && p.frame == 2; }),
               rows.end());
    const EnsembleMsd gap = ensembleMsd(storeOf(rows), 2, 3, 1.0);
    EXPECT_DOUBLE_EQ(gap.rows[0].msd, 0.5);
    EXPECT_EQ(gap.rows[0].pairs, 4u);
    EXPECT_DOUBLE_EQ(gap.rows[1].msd, 17.0 / 3);
    EXPECT_EQ(gap.rows[1].pairs, 3u);
    EXPECT_DOUBLE_EQ(gap.rows[2].msd, 13.0);
    EXPECT_EQ(gap.rows[2].pairs, 2u);
}

// Random walks with a drift, gaps, tracks starting and ending anywhere, some
// too short; compared with the plain computation.
TEST(EnsembleMsd, MatchesTheBruteForceReference) {
    for (uint64_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937_64 random(seed);
        std::normal_distribution<double> step(0.0, 1.5);
        std::uniform_int_distribution<int> start(0, 60), length(3, 80), gap(0, 9);
        std::vector<RefPoint> rows;
        for (uint64_t id = 1; id <= 25; ++id) {
            double x = 100, y = 100;
            const uint32_t first = uint32_t(start(random));
            const uint32_t n = uint32_t(length(random));
            for (uint32_t f = first; f < first + n; ++f) {
                x += step(random) + 0.7;  // the flow
                y += step(random) - 0.3;
                if (gap(random) == 0) continue;  // a missed detection
                rows.push_back({id, f, x, y});
            }
        }
        const uint32_t maxLag = 30;
        const auto reference = referenceMsd(rows, 20, maxLag);
        const EnsembleMsd msd = ensembleMsd(storeOf(rows), 20, maxLag, 1.0);
        for (uint32_t l = 1; l <= maxLag; ++l) {
            SCOPED_TRACE(l);
            EXPECT_EQ(msd.rows[l - 1].pairs, reference[l].pairs);
            EXPECT_NEAR(msd.rows[l - 1].msd, reference[l].msd, 1e-9 * (1 + reference[l].msd));
        }
    }
}

TEST(PowerLawFit, RecoversAnExactPowerLawAndNamesDOnlyNearOne) {
    struct Case {
        double n, A;
        bool statesD;
    };
    for (const Case c : {Case{1.0, 0.8, true}, Case{0.5, 3.0, false}, Case{1.95, 0.02, false}}) {
        SCOPED_TRACE(c.n);
        EnsembleMsd msd;
        for (uint32_t l = 1; l <= 50; ++l)
            msd.rows.push_back({l, l * 0.04, c.A * std::pow(l * 0.04, c.n), 10});
        msd.rows.push_back({51, 51 * 0.04, 0.0, 0});  // no pairs: not fitted
        const auto fit = fitPowerLaw(msd);
        ASSERT_TRUE(fit);
        EXPECT_NEAR(fit->n, c.n, 1e-9);
        EXPECT_NEAR(fit->A, c.A, 1e-9 * c.A);
        EXPECT_EQ(fit->lags, 50u);
        const std::string text = describeFit(*fit, 0.5);
        EXPECT_NE(text.find("um^2/s"), std::string::npos) << text;
        EXPECT_EQ(text.find("D = A / 4") != std::string::npos, c.statesD) << text;
    }
    EnsembleMsd one;
    one.rows.push_back({1, 0.04, 2.0, 3});
    EXPECT_FALSE(fitPowerLaw(one));
    EXPECT_NE(
        describeFit(PowerLawFit{1.0, 2.0, 5}, std::nullopt).find("A = 2 px^2/s, D = A / 4 = 0.5 px^2/s"),
        std::string::npos);
}

}  // namespace
}  // namespace halvex::test
