/*
 * Keeps one process-wide pointer to the drawing function, null until registered.
 */
#include "stats/plot_request.h"

namespace halvex {

namespace {
PlotWriter registered = nullptr;
}

void setPlotWriter(PlotWriter writer) { registered = writer; }
PlotWriter plotWriter() { return registered; }

}  // namespace halvex
