// The MSD and its fit on the clip generator's true paths of pure diffusion:
// the exponent is 1 and D = A / 4 is the generator's coefficient. This checks
// the statistics alone, with no tracker between them and the truth; with
// drift added to every particle, the drift removal gives the same answer.
#include <gtest/gtest.h>

#include <cmath>
#include <unordered_map>

#include "stats/ensemble_msd.h"
#include "stats/power_law_fit.h"
#include "tools/realistic_clip.h"
#include "tools/realistic_presets.h"

namespace halvex::test {
namespace {

TrackStore truthTracks(RealisticClip& clip) {
    TrackStore store;
    std::unordered_map<uint32_t, size_t> index;
    for (uint32_t f = 0; f < clip.options().frames; ++f)
        for (const TruthPoint& p : clip.truth(f)) {
            const auto [it, added] = index.emplace(p.particle, store.tracks.size());
            if (added) store.tracks.push_back(Track{p.particle, {}});
            store.tracks[it->second].points.push_back({f, p.x, p.y});
        }
    return store;
}

TEST(DiffusionTruth, ExponentOneAndTheGeneratorsCoefficient) {
    const RealisticPreset* preset = findRealisticPreset("diffusion");
    ASSERT_NE(preset, nullptr);
    for (const double drift : {0.0, 0.8}) {
        SCOPED_TRACE(drift);
        RealisticOptions options = preset->options;
        options.driftX = drift;
        options.driftY = -drift / 2;
        RealisticClip clip(options);
        const TrackStore store = truthTracks(clip);
        const EnsembleMsd msd = ensembleMsd(store, 25, 100, 1.0 / options.fps);
        const auto fit = fitPowerLaw(msd);
        ASSERT_TRUE(fit);
        const double expectedD = options.diffusion * options.fps;  // px^2/s
        EXPECT_NEAR(fit->n, 1.0, 0.05);
        EXPECT_NEAR(fit->A / 4, expectedD, 0.05 * expectedD);
        std::printf("truth, drift %.1f px/frame: %zu tracks, n = %.4f, D = %.4f px^2/s (generator %.4f)\n",
                    drift, msd.tracks, fit->n, fit->A / 4, expectedD);
    }
}

}  // namespace
}  // namespace halvex::test
