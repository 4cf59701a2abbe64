#pragma once
// How far particles move between frames, read from the spots of a
// recording's first frames, so that the search range suits the recording
// when none is given.
#include <vector>

#include "analysis/spot.h"

namespace halvex {

// The search range the default stands for; a recording whose particles
// move farther gets a wider one.
constexpr double kDefaultSearchRange = 7.0;

// `frames`: the spots of successive frames. Spots are chained from frame to
// frame only where the pairing is clear: the two are each other's nearest
// and no other spot comes close, whatever the density. The steps of a
// particle that keeps its heading say little about the range a predicting
// linker needs; what its position does beyond the constant-velocity guess
// (the second difference of three places, divided by sqrt 2 to put it on
// the scale of one step) does. So with `predict` the range is the larger of
// 1.75 times the 95th percentile of those deviations (some 4.3 standard
// deviations of a diffusing particle's step per axis) and 1.2 times the
// 75th percentile of the plain steps (so that most first steps of a
// swimming particle, before it has a velocity, are within reach); without
// prediction it is 1.75 times the 95th percentile of the plain steps.
// Never less than `least`; `least` when too few clear chains are found to
// say.
double suggestSearchRange(const std::vector<std::vector<Spot>>& frames, bool predict,
                          double least = kDefaultSearchRange);

}  // namespace halvex
