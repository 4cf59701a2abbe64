#pragma once
// The table of runs: one row per video file,
//   file,frames,tracks,particles_per_frame,msd_tracks,msd_n,msd_A,mean_speed,length_unit,status
// msd_A in length_unit^2 / s^msd_n, mean_speed in length_unit / s (the mean
// of the mean speeds of the tracks that enter the MSD); status "ok" or
// "failed: reason". Figures that do not exist are empty.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"

namespace halvex {

struct RunRow {
    std::string file;
    std::optional<uint64_t> frames, tracks, msdTracks;
    std::optional<double> particlesPerFrame, n, A, meanSpeed;
    std::string lengthUnit;
    std::string status = "ok";
};

extern const char kRunTableHeader[];
std::string runTableLine(const RunRow& row);

// Writes the header and the rows.
Status writeRunTable(const std::string& path, const std::vector<RunRow>& rows);
// Writes the header and the data lines of every table in `inputs`, in their
// order, each checked to have the same header. Lines are copied as they are.
Status aggregateRunTables(const std::string& path, const std::vector<std::string>& inputs);
// Appends the data lines of a run table file (without its header) to
// `lines`; a failure says why it cannot be read or is not a run table.
Status readRunTableLines(const std::string& path, std::vector<std::string>& lines);

// "halvex --aggregate OUT.csv TABLE.csv...": returns the exit status.
int runAggregateCommand(const std::vector<std::string>& args);

}  // namespace halvex
