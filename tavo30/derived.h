// The derived quantity (1/Z)(dY/dX) of a sub-problem, from the fits of ln Y
// and ln Z.
#pragma once

#include "common/table.h"
#include "tavo30/curves.h"
#include "tavo30/results.h"

namespace tavo30 {

// One line of the table: the derived quantity at a harvest, with its
// standard error and 95% limits.
struct DerivedRow {
    double time = 0, DQ = 0, SERR = 0, LOWER = 0, UPPER = 0;
    int plants = 0;  // the plants of the harvest
};

struct DerivedResult {
    double CORR = 0;  // correlation of Y's growth rate with the fitted Z/Y over the plants
    int NDFYZ = 0;    // the smaller of the two fits' degrees of freedom, which gives t
    double T95 = 0;
    int nrows = 0;
    rt::Table<DerivedRow, growth::kMaxPlants> rows;  // one per harvest
};

// The derived quantities of the first N plants of `curves` from the fits of
// Y (VARY, FITY, NDFY, RGRY, RGRMY, RGRSY, VRGRY) and of Z (VARZ, FITZ, NDFZ).
DerivedResult DERIVED(const CURVES& curves, int N, const CurveFit& Y, const CurveFit& Z);

}  // namespace tavo30
