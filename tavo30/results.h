// What both curve analyses find for the points of a fitted curve: the tables
// of fitted values and growth rates that their reports print, and the kept
// quantities the derived quantities read.
#pragma once

#include "common/dataset.h"
#include "common/table.h"

namespace tavo30 {

// One plant of the table of fitted values.
struct FittedPlant {
    double time = 0;
    double raw = 0;       // the untransformed value: e^TRNY, or TRNY itself in the ratio run
    double TRNY = 0;      // the analysed value
    double fit = 0;       // YFIT: the fitted value
    // Standard error and 95% limits of the fitted value at the plant's
    // harvest, from the harvest's first plant (the plot file repeats them for
    // every plant of the harvest).
    double se = 0, lower = 0, upper = 0;
    double residual = 0;  // TRNY - YFIT (a 32-bit value in the stepwise analysis)
    bool continues = false;  // same time as the plant before: a short line
    double rgr = 0;       // RGRFIT: the growth rate at the plant's time, unscaled
    double rgr_var = 0;   // RGRVAR: its variance
};

// One harvest of the growth-rate table, unscaled: RMULT scales only what is
// printed.
struct HarvestRate {
    double time = 0, rate = 0, se = 0, lower = 0, upper = 0;
};

// The fitted curve of one analysis.
struct CurveFit {
    int N = 0;
    rt::Table<FittedPlant, growth::kMaxPlants> plants;  // 1..N
    int NDF = 0;      // residual degrees of freedom
    double T95 = 0;   // the 95% point of t for NDF, every limit's
    double RESMS = 0;  // residual mean square (VARY, VARZ); not set in the ratio run
    // The growth rates: none in the ratio run.
    bool has_rates = false;
    int nrates = 0;
    rt::Table<HarvestRate, growth::kMaxPlants> rates;  // 1..nrates, one per harvest
    double RGRMN = 0;  // mean of RGRFIT over the plants
    double RGRSS = 0;  // sum of squared deviations of RGRFIT about RGRMN
};

}  // namespace tavo30
