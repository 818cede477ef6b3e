// The derived quantity (1/Z)(dY/dX) of a sub-problem, from the fits of ln Y
// and ln Z.
#pragma once

#include <vector>

#include "common/diagnostics.h"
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
    // What the quotient at any one time takes from all the plants: the
    // correlation of the residuals of ln Y and ln Z, the variance of the
    // fitted log ratio, and the means of Q = Z/Y and of Y's growth rate.
    double RYZ = 0, VARD = 0, QBAR = 0, RGRMY = 0;
    int nrows = 0;
    rt::Table<DerivedRow, growth::kMaxPlants> rows;  // one per harvest
};

// The derived quantities of the first N plants of `curves` from the fits of
// Y (VARY, FITY, NDFY, RGRY, RGRMY, RGRSY, VRGRY) and of Z (VARZ, FITZ, NDFZ).
DerivedResult DERIVED(const CURVES& curves, int N, const CurveFit& Y, const CurveFit& Z);

// Q = Z/Y from the fitted ln Y and ln Z at one time.
double fitted_Q(double FITY, double FITZ);

// The quotient (1/Z)(dY/dX) = RGRY/Q at one time, with its standard error
// and 95% limits, from Q and Y's growth rate and its variance there: the
// computation of each harvest's line.
void derived_at(const DerivedResult& R, double Q, double RGRY, double VRGRY, DerivedRow& row);

// The quotient on the fine grid of the curves table, from Y's and Z's fits
// on that grid (the same times, since both are fitted to the same plants),
// computed at every time as at a harvest.  Between the harvests an
// argument out of range (a variance below 0) gives a value that is not a
// number and no math error: the reports do not show those times, and the
// harvests have already reported theirs.
std::vector<CurvePoint> derived_on_grid(rt::Diagnostics& diag, const DerivedResult& R,
                                        const std::vector<CurvePoint>& Y, const std::vector<CurvePoint>& Z);

}  // namespace tavo30
