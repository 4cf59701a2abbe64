/*
 * Makes the output folder and draws the three pictures in turn. The first failure ends the run of
 * drawings and is returned, with pictures already saved left in place.
 */
#include "plots/run_plots.h"

#include <filesystem>

#include "plots/plot_application.h"

namespace halvex {

Status writeRunPlots(const PlotRequest& request) {
    std::error_code ec;
    std::filesystem::create_directories(request.folder, ec);
    // The result of the creation is not consulted: a folder that was there before is just as good.
    if (!std::filesystem::is_directory(request.folder, ec))
        return Status::failure("cannot make the folder " + request.folder);
    ensurePlotApplication();
    const std::filesystem::path folder(request.folder);
    if (Status s = drawTrajectories(request, (folder / "trajectories.png").string()); !s) return s;
    if (Status s = drawMsd(request, (folder / "msd.png").string()); !s) return s;
    return drawSpeeds(request, (folder / "speeds.png").string());
}

}  // namespace halvex
