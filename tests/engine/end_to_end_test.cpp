// A generated clip with known paths through the engine, tick by tick as the
// window plays it: every well-separated particle keeps one chain and one
// colour from the first tracked frame to the last.
#include <cmath>
#include <map>

#include "tests/engine/engine_fixture.h"
#include "tools/synthetic_clip.h"

namespace halvex::test {

namespace {

constexpr uint32_t kFrames = 120;

std::string writeClip(const SyntheticClip& clip) {
    // One file per seed: ctest runs the seeds as parallel processes.
    std::vector<std::vector<uint8_t>> frames(kFrames);
    std::vector<uint8_t> grey(640 * 480);
    for (uint32_t f = 0; f < kFrames; ++f) {
        clip.render(f, grey.data());
        clip.encodeRows(grey.data(), frames[f]);
    }
    const std::string path =
        ::testing::TempDir() + "/end-to-end-" + std::to_string(clip.options().seed) + ".avi";
    writeBytes(path, makeAvi(clip.aviFormat(), frames));
    return path;
}

// Particles visible in every frame and never within 40 px of another one.
std::vector<uint32_t> wellSeparated(const SyntheticClip& clip) {
    std::map<uint32_t, bool> ok;
    for (uint32_t p = 0; p < clip.options().particles; ++p) ok[p] = true;
    for (uint32_t f = 0; f < kFrames; ++f) {
        const auto points = clip.truth(f);
        std::map<uint32_t, bool> seen;
        for (const auto& a : points) {
            seen[a.particle] = true;
            for (const auto& b : points)
                if (a.particle != b.particle && std::hypot(a.x - b.x, a.y - b.y) < 40) ok[a.particle] = false;
        }
        for (auto& [p, good] : ok)
            if (!seen.count(p)) good = false;
    }
    std::vector<uint32_t> result;
    for (auto [p, good] : ok)
        if (good) result.push_back(p);
    return result;
}

}  // namespace

struct EndToEnd : EngineFixture, ::testing::WithParamInterface<uint64_t> {};

TEST_P(EndToEnd, WellSeparatedParticlesKeepOneChainAndOneColour) {
    ClipOptions options;
    options.frames = kFrames;
    options.particles = 6;
    options.seed = GetParam();
    const SyntheticClip clip(options);
    const std::vector<uint32_t> followed = wellSeparated(clip);
    ASSERT_FALSE(followed.empty()) << "the clip must give the test a particle to follow";

    ASSERT_TRUE(engine->openFile(writeClip(clip)).ok());
    engine->toggleTracking();

    struct Last {
        uint32_t slot;
        uint32_t record;
        uint8_t colour;
    };
    std::map<uint32_t, Last> last;
    uint32_t trackedFrames = 0;
    for (uint32_t tick = 0; tick + 1 < kFrames; ++tick) {  // the last frame resets
        const uint32_t shown = engine->playback().frameCounter;
        const uint32_t before = engine->table().currentSlot;
        fileTick();
        const uint32_t f = engine->table().currentSlot;
        if (f == before || f == 0) continue;
        ++trackedFrames;
        const FrameSlot& slot = engine->table().slots[f];
        for (const TruthPoint& t : clip.truth(shown)) {
            if (std::find(followed.begin(), followed.end(), t.particle) == followed.end()) continue;
            SCOPED_TRACE(testing::Message() << "frame " << shown << " particle " << t.particle);
            // The picture's row Y from the top is image row 479 - Y.
            int found = -1;
            for (uint32_t i = 0; i < slot.count; ++i) {
                const ParticleRecord& r = slot.records[i];
                if (r.missed <= 1 && std::hypot(double(r.x) - t.x, double(r.y) - (479.0 - t.y)) < 3.0)
                    found = int(i);
            }
            ASSERT_GE(found, 0) << "particle not detected";
            const ParticleRecord& r = slot.records[found];
            const auto it = last.find(t.particle);
            if (it != last.end()) {
                EXPECT_EQ(it->second.slot + 1, f);
                EXPECT_EQ(r.prev, it->second.record) << "the chain broke";
                EXPECT_EQ(r.colour, it->second.colour) << "the colour changed";
            }
            last[t.particle] = Last{f, uint32_t(found), r.colour};
        }
    }
    EXPECT_GT(trackedFrames, 50u);
    for (uint32_t p : followed) {
        ASSERT_TRUE(last.count(p));
        EXPECT_LT(last[p].colour, kPaletteSize);
    }
}

// Clips in which at least one particle stays clear of the others throughout.
INSTANTIATE_TEST_SUITE_P(Seeds, EndToEnd, ::testing::Values(3, 5));

}  // namespace halvex::test
