// Tracking scores: hand-computed cases, the optimal pairing and the CSV input.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>

#include "base/min_cost_matching.h"
#include "score/score_command.h"
#include "score/track_set.h"
#include "score/tracking_scores.h"

namespace halvex {

namespace {

std::vector<ScorePoint> line(uint32_t first, uint32_t last, double x0, double y, uint32_t step = 1) {
    std::vector<ScorePoint> t;
    for (uint32_t f = first; f <= last; f += step) t.push_back({f, x0 + 2.0 * f, y});
    return t;
}

TrackSet set(std::vector<std::vector<ScorePoint>> tracks) { return TrackSet{std::move(tracks)}; }

}  // namespace

TEST(TrackingScores, TruthAgainstItselfIsPerfect) {
    const TrackSet truth = set({line(0, 30, 100, 50), line(5, 40, 100, 60), line(10, 20, 300, 200)});
    const TrackingScores s = scoreTracks(truth, truth);
    EXPECT_DOUBLE_EQ(s.alpha, 1.0);
    EXPECT_DOUBLE_EQ(s.beta, 1.0);
    EXPECT_DOUBLE_EQ(s.jaccardPoints, 1.0);
    EXPECT_DOUBLE_EQ(s.jaccardTracks, 1.0);
    EXPECT_DOUBLE_EQ(s.rmse, 0.0);
    EXPECT_EQ(s.pairedTracks, 3u);
}

// Removing one of n tracks: n - 1 pairs, Jaccard of tracks (n - 1) / n, and
// alpha loses exactly the removed track's share of the truth points.
TEST(TrackingScores, OneTrackMissing) {
    for (size_t n : {2u, 5u, 9u}) {
        SCOPED_TRACE(n);
        std::vector<std::vector<ScorePoint>> tracks;
        for (size_t i = 0; i < n; ++i) tracks.push_back(line(uint32_t(i), 40, 10, 20.0 * double(i)));
        const TrackSet truth = set(tracks);
        tracks.erase(tracks.begin() + 1);
        const TrackingScores s = scoreTracks(truth, set(tracks));
        EXPECT_EQ(s.pairedTracks, n - 1);
        EXPECT_DOUBLE_EQ(s.jaccardTracks, double(n - 1) / double(n));
        const double removed = double(truth.tracks[1].size()), all = double(truth.pointCount());
        EXPECT_DOUBLE_EQ(s.alpha, 1 - removed / all);
        EXPECT_DOUBLE_EQ(s.beta, s.alpha);  // no spurious track
        EXPECT_DOUBLE_EQ(s.jaccardPoints, (all - removed) / all);
    }
}

// One truth track of 4 points, found 3 px off in every frame, plus a
// spurious result track of 2 points: d(X,Y) = 12, d(X,0) = 20, d(Y',0) = 10.
TEST(TrackingScores, HandComputedScores) {
    std::vector<ScorePoint> found = line(1, 4, 100, 50);
    for (auto& p : found) p.y += 3;
    const TrackingScores s =
        scoreTracks(set({line(1, 4, 100, 50)}), set({found, {{1, 400, 400}, {2, 402, 400}}}));
    EXPECT_DOUBLE_EQ(s.alpha, 1 - 12.0 / 20.0);
    EXPECT_DOUBLE_EQ(s.beta, (20.0 - 12.0) / (20.0 + 10.0));
    EXPECT_DOUBLE_EQ(s.jaccardPoints, 4.0 / 6.0);
    EXPECT_DOUBLE_EQ(s.jaccardTracks, 1.0 / 2.0);
    EXPECT_DOUBLE_EQ(s.rmse, 3.0);
}

// A point 5 px or more away is no match, and a track that never comes within
// the gate is not paired: it counts as spurious, the truth track as missed.
TEST(TrackingScores, TheGateIsStrict) {
    std::vector<ScorePoint> atGate = line(1, 4, 100, 50), near = line(1, 4, 100, 50);
    for (auto& p : atGate) p.x += 5;
    near[0].x += 5;  // one point at the gate, three exact
    const TrackSet truth = set({line(1, 4, 100, 50)});
    const TrackingScores far = scoreTracks(truth, set({atGate}));
    EXPECT_EQ(far.pairedTracks, 0u);
    EXPECT_EQ(far.matchedPoints, 0u);
    EXPECT_DOUBLE_EQ(far.alpha, 0.0);
    EXPECT_DOUBLE_EQ(far.jaccardTracks, 0.0);
    EXPECT_TRUE(std::isnan(far.rmse));
    const TrackingScores partly = scoreTracks(truth, set({near}));
    EXPECT_EQ(partly.matchedPoints, 3u);
    EXPECT_DOUBLE_EQ(partly.alpha, 1 - 5.0 / 20.0);
}

// Pairing the nearest first would take cost 1 and then 100; the optimum is 2 + 2.
TEST(TrackingScores, PairingIsOptimalNotGreedy) {
    const std::vector<double> cost = {1, 2, 9, 2, 100, 9};
    EXPECT_EQ(minCostAssignment(cost, 2, 3), (std::vector<size_t>{1, 0}));
    // With tracks: truth A lies 1 px from result 1 throughout and on result 0
    // in one frame; truth B is on result 0 in the other nine frames.
    const TrackSet truth = set({line(0, 9, 100, 50), line(0, 9, 100, 80)});
    std::vector<ScorePoint> r0 = line(0, 9, 100, 80), r1 = line(0, 9, 100, 51);
    r0[0].y = 50;
    const TrackingScores s = scoreTracks(truth, set({r0, r1}));
    EXPECT_EQ(s.pairedTracks, 2u);
    EXPECT_EQ(s.matchedPoints, 19u);  // r0's first point lies on A, 30 px from B
}

// Small random matrices against trying every assignment.
TEST(TrackingScores, AssignmentMatchesExhaustiveSearch) {
    std::mt19937 random(12345);
    for (int round = 0; round < 300; ++round) {
        const size_t rows = 1 + random() % 4, columns = rows + random() % 4;
        std::vector<double> cost(rows * columns);
        for (double& c : cost) c = double(random() % 20);  // many ties
        double best = 1e300;
        std::vector<size_t> columnIds(columns);
        std::iota(columnIds.begin(), columnIds.end(), 0);
        do {  // the first `rows` entries of every permutation
            double sum = 0;
            for (size_t i = 0; i < rows; ++i) sum += cost[i * columns + columnIds[i]];
            best = std::min(best, sum);
        } while (std::next_permutation(columnIds.begin(), columnIds.end()));
        const std::vector<size_t> found = minCostAssignment(cost, rows, columns);
        ASSERT_EQ(found.size(), rows);
        double sum = 0;
        for (size_t i = 0; i < rows; ++i) {
            ASSERT_LT(found[i], columns);
            for (size_t k = 0; k < i; ++k) ASSERT_NE(found[i], found[k]);
            sum += cost[i * columns + found[i]];
        }
        ASSERT_EQ(sum, best) << "round " << round;
    }
}

// A result covers only the frames its tracker looked at: by default the
// truth is compared in those frames only.
TEST(TrackingScores, OnlyTheResultsFramesAreCompared) {
    const TrackSet truth = set({line(0, 19, 100, 50)});
    const TrackSet everyOther = set({line(1, 19, 100, 50, 2)});
    const TrackingScores s = scoreTracks(truth, everyOther);
    EXPECT_DOUBLE_EQ(s.alpha, 1.0);
    EXPECT_EQ(s.framesCompared, 10u);
    EXPECT_EQ(s.truthFrames, 20u);
    ScoreOptions all;
    all.onlyResultFrames = false;
    EXPECT_DOUBLE_EQ(scoreTracks(truth, everyOther, all).alpha, 0.5);
}

TEST(TrackSet, ReadsTruthAndResultColumnsByName) {
    std::istringstream truth("frame,particle,x,y\n0,3,1.5,2.25\n1,3,2,3\n0,1,9,9\n\n");
    TrackSet t;
    const Status truthRead = parseTrackCsv(truth, "truth", t);
    ASSERT_TRUE(truthRead.ok()) << truthRead.message();
    ASSERT_EQ(t.tracks.size(), 2u);
    EXPECT_EQ(t.tracks[0].size(), 2u);
    EXPECT_DOUBLE_EQ(t.tracks[0][0].y, 2.25);

    // Carried-forward rows (missed 2 or more) are not measurements.
    std::istringstream result(
        "frame,time,track,colour,x,y,area,missed\r\n"
        "3,0.120,1,0,10,20,30,1\r\n5,0.200,1,0,11,21,30,2\r\n7,0.280,1,,12,22,30,1\r\n");
    TrackSet r;
    const Status resultRead = parseTrackCsv(result, "result", r);
    ASSERT_TRUE(resultRead.ok()) << resultRead.message();
    ASSERT_EQ(r.tracks.size(), 1u);
    ASSERT_EQ(r.tracks[0].size(), 2u);
    EXPECT_EQ(r.tracks[0][1].frame, 7u);
}

TEST(TrackSet, BadInputIsReportedWithItsLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"", "empty file"},
        {"frame,x,y\n", "line 1: the header needs"},
        {"frame,track,x,y\n1,1,2\n", "line 2: too few columns"},
        {"frame,track,x,y\n1,1,2,3\n-1,1,2,3\n", "line 3: the frame"},
        {"frame,track,x,y\n1,a,2,3\n", "line 2: the track"},
        {"frame,track,x,y\n1,1,nan,3\n", "line 2: x and y"},
        {"frame,track,x,y\n1,1,2,3\n1,1,4,5\n", "two points in frame 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream in(c.text);
        TrackSet t;
        const Status read = parseTrackCsv(in, "f.csv", t);
        EXPECT_FALSE(read.ok());
        EXPECT_NE(read.message().find(c.message), std::string::npos) << read.message();
    }
}

TEST(ScoreCommand, StatusesAndReport) {
    const std::string dir = ::testing::TempDir() + "/score-command";
    std::filesystem::create_directories(dir);
    const std::string truth = dir + "/truth.csv";
    std::ofstream(truth) << "frame,particle,x,y\n0,0,10,10\n1,0,12,10\n";
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runScoreCommand({"--score", truth}), 2);
    EXPECT_EQ(runScoreCommand({"--score", truth, truth, "--fast"}), 2);
    EXPECT_EQ(runScoreCommand({"--score", truth, dir + "/missing.csv"}), 1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(err.find("cannot read " + dir + "/missing.csv"), std::string::npos) << err;

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(runScoreCommand({"--score", truth, truth}), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    for (const char* line :
         {"alpha            1.0000\n", "beta             1.0000\n", "jaccard points   1.0000\n",
          "jaccard tracks   1.0000\n", "rmse             0.0000 px\n"})
        EXPECT_NE(out.find(line), std::string::npos) << out;
}

}  // namespace halvex
