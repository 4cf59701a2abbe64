#pragma once
// What a run's statistics should produce, from the command line.
#include <cstdint>
#include <optional>
#include <string>

namespace halvex {

struct StatsOptions {
    std::string summaryPath;          // --summary: per-track figures
    std::string msdPath;              // --msd: ensemble MSD per lag
    std::string plotsDir;             // --plots: trajectories.png, msd.png, speeds.png
    std::string runRowPath;           // --run-row: the run's one-row table (as in runs.csv)
    std::optional<double> pixelSize;  // --pixel-size: micrometres per pixel
    uint32_t minLength = 25;          // --min-length: points a track needs for the ensemble
    uint32_t maxLag = 100;            // --max-lag: frames

    bool any() const {
        return !summaryPath.empty() || !msdPath.empty() || !plotsDir.empty() || !runRowPath.empty();
    }
};

}  // namespace halvex
