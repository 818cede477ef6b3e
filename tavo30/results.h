// What both curve analyses find for the points of a fitted curve: the tables
// of fitted values and growth rates that their reports print, and the kept
// quantities the derived quantities read.
#pragma once

#include <limits>
#include <vector>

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
    // Some plant's fitted value is a finite number.  A fit without one (every
    // point not a number, say) ran, but there is nothing to read from it,
    // and it counts as not fitted.
    bool has_finite_value = false;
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

// What the tables print of a fit beyond the reports, made only for a run
// that writes them: the grid costs hundreds of evaluations of the fit.

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// An estimate with its standard error and 95% limits: none (not a number)
// for a variance that is not a number or is negative.
struct Estimate {
    double estimate = kNoValue, se = kNoValue, lower = kNoValue, upper = kNoValue;
    // The variance the limits come from, as computed, for a quantity derived
    // from this one.
    double variance = kNoValue;
};

// The fitted curve and its slope at one time of the fine grid: 200 evenly
// spaced times from the first to the last and every distinct time of the
// points.  The slope is none in the ratio run.
struct CurvePoint {
    double time = 0;
    int harvest = 0;  // the harvest at this time, 0 between harvests
    Estimate value, slope;
};

// The residual of a fit and its split into pure error (the scatter within
// harvests) and lack of fit, with the F ratio of the two mean squares and
// its tail probability (none without degrees of freedom on both sides).
struct ResidualSplit {
    double RSS = 0;
    int NDF = 0;
    double MS = 0;  // RSS / NDF (the 32-bit S2 in the stepwise analysis)
    double SSPE = 0;
    int NDFPE = 0;
    double SSLOF = 0;
    int NDFLOF = 0;
    double F = kNoValue, p = kNoValue;
};

struct CurveTables {
    ResidualSplit residual;
    std::vector<int> harvest_plants;  // the plants of each harvest, in order
    std::vector<CurvePoint> grid;
};

}  // namespace tavo30
