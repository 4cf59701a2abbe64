// Linking cases as a table: each case gives the spots of successive frames
// and the track every spot must get.
#include <gtest/gtest.h>

#include <random>

#include "analysis/track_linker.h"
#include "base/min_cost_matching.h"

namespace halvex {
namespace {

struct LinkCase {
    const char* name;
    LinkSettings settings;
    std::vector<std::vector<std::pair<double, double>>> frames;
    std::vector<std::vector<uint32_t>> ids;
};

std::vector<LinkCase> cases() {
    const LinkSettings plain{7.0, 3, false};
    const LinkSettings noMemory{7.0, 0, false};
    const LinkSettings ahead{6.0, 3, true};
    const LinkSettings behind{6.0, 3, false};
    return {
        {"nearest first would strand a track; the least total squared distance links both",
         plain,
         {{{0, 0}, {4, 0}}, {{3, 0}, {7.5, 0}}},
         {{1, 2}, {1, 2}}},
        {"spots listed in another order keep their tracks",
         plain,
         {{{0, 0}, {20, 0}}, {{21, 1}, {1, 1}}},
         {{1, 2}, {2, 1}}},
        {"a particle that blinks out for a frame keeps its track with memory",
         plain,
         {{{10, 10}}, {}, {{10.5, 10}}},
         {{1}, {}, {1}}},
        {"without memory it starts a new track", noMemory, {{{10, 10}}, {}, {{10.5, 10}}}, {{1}, {}, {2}}},
        {"after more missed frames than the memory the track is over",
         plain,
         {{{10, 10}}, {}, {}, {}, {}, {{10, 10}}},
         {{1}, {}, {}, {}, {}, {2}}},
        {"a jump beyond the search range starts a new track", plain, {{{10, 10}}, {{17.2, 10}}}, {{1}, {2}}},
        {"a jump just inside the search range continues", plain, {{{10, 10}}, {{16.9, 10}}}, {{1}, {1}}},
        {"directed motion across a gap: the prediction finds it",
         ahead,
         {{{10, 10}}, {{15, 10}}, {}, {}, {{30, 10}}},
         {{1}, {1}, {}, {}, {1}}},
        {"directed motion across a gap: without prediction it is lost",
         behind,
         {{{10, 10}}, {{15, 10}}, {}, {}, {{30, 10}}},
         {{1}, {1}, {}, {}, {2}}},
        {"crossing paths keep their tracks with prediction",
         ahead,
         {{{10, 10}, {10, 18}},
          {{12, 12}, {12, 16}},
          {{14, 13.8}, {14, 14.2}},
          {{16, 16}, {16, 12}},
          {{18, 18}, {18, 10}}},
         {{1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}}},
        {"a particle back after a missed frame keeps its track; a running track that lost its own does not "
         "take it",
         plain,
         {{{0, 0}, {6, 0}}, {{0, 0}}, {{5, 0}}},
         {{1, 2}, {1}, {2}}},
        {"of a running and a stale track at the same distance, the running one links",
         plain,
         {{{0, 0}, {8, 0}}, {{0, 0}}, {{4, 0}}},
         {{1, 2}, {1}, {1}}},
        {"new spots get new ids in their order; ids are never reused",
         noMemory,
         {{{0, 0}}, {{50, 50}, {80, 80}}, {{0, 0}}},
         {{1}, {2, 3}, {4}}},
    };
}

TEST(TrackLinker, LinksTheTableOfCases) {
    for (const LinkCase& c : cases()) {
        TrackLinker linker(c.settings);
        std::vector<uint32_t> ids, closed;
        for (size_t f = 0; f < c.frames.size(); ++f) {
            std::vector<Spot> spots;
            for (const auto& [x, y] : c.frames[f]) spots.push_back(Spot{x, y, 10.0f, 5});
            linker.link(spots, ids, closed);
            EXPECT_EQ(ids, c.ids[f]) << c.name << ", frame " << f;
        }
    }
}

// A change of contrast costs a link, unless the spot's peak is uncertain
// (a particle split off close to another).
TEST(TrackLinker, WeighsTheContrastByItsTrust) {
    for (const float trust : {1.0f, 0.25f}) {
        TrackLinker linker(LinkSettings{7.0, 3, false});
        std::vector<uint32_t> ids, closed;
        linker.link({Spot{0, 0, 10, 5}}, ids, closed);
        // Nearer, but 40 % brighter; or farther at the same contrast.
        linker.link({Spot{1, 0, 14, 5, trust}, Spot{0, 3.5, 10, 5}}, ids, closed);
        EXPECT_EQ(ids, (trust < 1 ? std::vector<uint32_t>{1, 2} : std::vector<uint32_t>{2, 1})) << trust;
    }
}

// A spot whose contrast differs by far more than half costs more than no
// link: it starts a track of its own, alone as in company.
TEST(TrackLinker, ALoneCandidateLinksAsInCompany) {
    for (const bool company : {false, true}) {
        TrackLinker linker(LinkSettings{7.0, 3, false});
        std::vector<uint32_t> ids, closed;
        std::vector<Spot> first = {Spot{0, 0, 10, 5}};
        if (company) first.push_back(Spot{3, 0, 10, 5});
        linker.link(first, ids, closed);
        std::vector<Spot> next = {Spot{1, 0, 30, 5}};
        if (company) next.push_back(Spot{3, 0.5, 10, 5});
        linker.link(next, ids, closed);
        EXPECT_EQ(ids.front(), company ? 3u : 2u) << company;
    }
}

TEST(TrackLinker, ClosesTracksOnceTheirMemoryRunsOut) {
    TrackLinker linker(LinkSettings{5.0, 1, false});
    std::vector<uint32_t> ids, closed;
    linker.link({Spot{0, 0, 1, 1}, Spot{40, 0, 1, 1}}, ids, closed);
    linker.link({Spot{40, 1, 1, 1}}, ids, closed);
    linker.link({Spot{40, 2, 1, 1}}, ids, closed);
    EXPECT_TRUE(closed.empty());
    linker.link({Spot{40, 3, 1, 1}}, ids, closed);  // track 1 has missed two frames
    EXPECT_EQ(closed, std::vector<uint32_t>{1});
    EXPECT_EQ(linker.openCount(), 1u);
    closed.clear();
    linker.closeAll(closed);
    EXPECT_EQ(closed, std::vector<uint32_t>{2});
    EXPECT_EQ(linker.openCount(), 0u);
    EXPECT_EQ(linker.trackCount(), 2u);
}

// Many particles jittering about their places: every link is the true one
// while the steps stay well below the spacing, however the spots are listed.
TEST(TrackLinker, FollowsManyDiffusingParticles) {
    std::mt19937_64 random(11);
    std::normal_distribution<double> step(0.0, 1.0);
    std::vector<std::pair<double, double>> home, at;
    for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 20; ++j) home.emplace_back(12.0 * i, 12.0 * j);
    at = home;
    TrackLinker linker(LinkSettings{7.0, 3, false});
    std::vector<uint32_t> ids, closed, first;
    std::vector<size_t> order(at.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    for (int frame = 0; frame < 50; ++frame) {
        std::shuffle(order.begin(), order.end(), random);
        std::vector<Spot> spots;
        for (const size_t k : order) {
            at[k].first = home[k].first + step(random);
            at[k].second = home[k].second + step(random);
            spots.push_back(Spot{at[k].first, at[k].second, 1, 1});
        }
        linker.link(spots, ids, closed);
        std::vector<uint32_t> byParticle(at.size());
        for (size_t s = 0; s < order.size(); ++s) byParticle[order[s]] = ids[s];
        if (frame == 0) first = byParticle;
        ASSERT_EQ(byParticle, first) << "frame " << frame;
    }
    EXPECT_EQ(linker.trackCount(), at.size());
}

// Among diffusing particles, one step is no heading: a new track whose
// first step was long is looked for near where it was, not a step further
// on. A track that keeps its heading for a few steps is looked for ahead.
TEST(TrackLinker, TrustsAVelocityOnlyOnceTheStepsShowAHeading) {
    struct Case {
        int steps;           // steps of 3 px to the right before the choice
        double near, ahead;  // x of the two spots offered, beside the last place
        bool takesAhead;
    };
    for (const Case c : {Case{1, 0.2, 3.2, false}, Case{8, 0.2, 3.2, true}}) {
        std::mt19937_64 random(3);
        std::normal_distribution<double> jitter(0.0, 1.0);
        TrackLinker linker(LinkSettings{7.0, 3, true});
        std::vector<uint32_t> ids, closed;
        // Particles jittering about their places, the newcomer far from them.
        auto frame = [&](std::vector<Spot> extra) {
            std::vector<Spot> spots;
            for (int i = 0; i < 10; ++i)
                for (int j = 0; j < 10; ++j)
                    spots.push_back(Spot{12.0 * i + jitter(random), 12.0 * j + jitter(random), 10, 5});
            spots.insert(spots.end(), extra.begin(), extra.end());
            linker.link(spots, ids, closed);
            return std::vector<uint32_t>(ids.end() - std::ptrdiff_t(extra.size()), ids.end());
        };
        for (int f = 0; f < 20; ++f) frame({});
        double x = 400;
        const uint32_t newcomer = frame({Spot{x, 400, 10, 5}}).front();
        for (int s = 0; s < c.steps; ++s) {
            x += 3;
            ASSERT_EQ(frame({Spot{x, 400, 10, 5}}).front(), newcomer) << c.steps;
        }
        const std::vector<uint32_t> got =
            frame({Spot{x + c.near, 400, 10, 5}, Spot{x + c.ahead, 400, 10, 5}});
        EXPECT_EQ(got[c.takesAhead ? 1 : 0], newcomer) << c.steps << " steps";
    }
}

TEST(MinCostMatching, FindsTheCheapestAssignment) {
    // Every permutation of a 5 x 5 problem checked by brute force.
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> value(0.0, 10.0);
    MinCostMatching matching;
    for (int trial = 0; trial < 20; ++trial) {
        const size_t n = 5;
        std::vector<double> cost(n * n);
        for (double& c : cost) c = value(random);
        std::vector<size_t> column;
        matching.solve(cost, n, column);
        double got = 0;
        for (size_t i = 0; i < n; ++i) got += cost[i * n + column[i]];
        std::vector<size_t> p = {0, 1, 2, 3, 4};
        double best = 1e18;
        do {
            double sum = 0;
            for (size_t i = 0; i < n; ++i) sum += cost[i * n + p[i]];
            best = std::min(best, sum);
        } while (std::next_permutation(p.begin(), p.end()));
        EXPECT_NEAR(got, best, 1e-9);
        std::sort(column.begin(), column.end());
        EXPECT_EQ(column, (std::vector<size_t>{0, 1, 2, 3, 4}));
    }
}

}  // namespace
}  // namespace halvex
