#pragma once
// The pictures of a run: trajectories.png (the tracks over the first frame),
// msd.png (the ensemble MSD on log-log axes with its power-law fit) and
// speeds.png (histogram of the mean track speeds). Drawn with Qt Charts
// without a screen.
#include "base/status.h"
#include "stats/plot_request.h"

namespace halvex {

Status writeRunPlots(const PlotRequest& request);

// Each picture on its own (path: the PNG to write).
Status drawTrajectories(const PlotRequest& request, const std::string& path);
Status drawMsd(const PlotRequest& request, const std::string& path);
Status drawSpeeds(const PlotRequest& request, const std::string& path);

}  // namespace halvex
