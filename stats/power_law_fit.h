#pragma once
// The power law MSD = A t^n fitted as a straight line through log MSD
// against log lag time (ordinary least squares, every lag with pairs and a
// positive MSD weighted alike).
#include <optional>
#include <string>

#include "stats/ensemble_msd.h"

namespace halvex {

struct PowerLawFit {
    double n = 0;  // exponent: 1 for free diffusion
    double A = 0;  // px^2 / s^n
    size_t lags = 0;
};

// None with fewer than two usable lags of distinct lag times.
std::optional<PowerLawFit> fitPowerLaw(const EnsembleMsd& msd);

// How near to 1 the exponent must be for D = A / 4 to be stated.
constexpr double kDiffusiveTolerance = 0.1;

// "n = 1.002, A = 0.4 um^2/s^1.002, D = 0.1 um^2/s" (D only when n is near
// 1); lengths in micrometres with a pixel size, else in pixels.
std::string describeFit(const PowerLawFit& fit, std::optional<double> pixelSize);

}  // namespace halvex
