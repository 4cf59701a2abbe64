#pragma once
// What the pictures of a run are drawn from, and the seam through which a
// drawing module (which needs Qt) offers itself to the Qt-free runs.
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "stats/ensemble_msd.h"
#include "stats/power_law_fit.h"
#include "stats/track_store.h"

namespace halvex {

struct PlotRequest {
    std::string folder;  // created if missing
    std::string video;   // its first frame lies under the trajectories
    const TrackStore* store = nullptr;
    const EnsembleMsd* msd = nullptr;
    std::optional<PowerLawFit> fit;
    std::vector<double> speeds;       // mean speed of each ensemble track, in lengthUnit / s
    std::optional<double> pixelSize;  // micrometres per pixel
    uint32_t minLength = 0;
};

// Writes trajectories.png, msd.png and speeds.png into request.folder.
using PlotWriter = Status (*)(const PlotRequest& request);

// The program registers its writer at start; none means plots cannot be drawn.
void setPlotWriter(PlotWriter writer);
PlotWriter plotWriter();

}  // namespace halvex
