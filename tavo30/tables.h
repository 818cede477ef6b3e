// The growth-rate lines that both curve analyses add to their fits the same
// way.
#pragma once

#include "tavo30/results.h"

namespace tavo30 {

// Adds the growth-rate line of the harvest at time x to the fit: the rate,
// its standard error and limits from LCLUCL with the fit's T95.
void add_rate(CurveFit& fit, double x, double rate, double variance);

}  // namespace tavo30
