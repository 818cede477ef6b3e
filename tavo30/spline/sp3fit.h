// Least-squares cubic spline on a B-spline basis, fitted by Givens rotations.
#pragma once

#include "common/dataset.h"
#include "common/table.h"

namespace tavo30 {

using growth::PlantTable;

using KnotTable = rt::Table<double, 13>;    // KNOT: NINTV + 7 entries, four-fold end knots
using CoefTable = rt::Table<double, 9>;     // COEF: NINTV + 3 coefficients
using BandTable = rt::Table2<double, 9, 4>; // RBAND: band of the triangular factor R

// One fit: the four values that always travel together, from SP3FIT to
// SP3VAR and MRKNOT.
struct SplineFit {
    KnotTable KNOT;    // extended knot sequence
    CoefTable COEF;    // B-spline coefficients
    BandTable RBAND;   // band of R
    double SSRES = 0;  // weighted residual sum of squares
};

// Fits s(x) = sum COEF(j) B_j(x) to the points (XD(i), YD(i)) with weights
// WD(i), minimising sum (WD(i) (YD(i) - s(XD(i))))^2, into FIT.
// KNOT(5..NINTV+3) hold the interior knots on entry; the routine sets the
// four end knots on each side to XD(1) and XD(N).  RBAND(i, j) is element (i, i+j-1) of R, with
// R^T R = A^T A for the weighted design matrix A.
//
// IFAIL: 0 success; 1 knots out of range or order; 2 a weight not above
// zero; 3 abscissae not sorted; 4 too few points, coefficients or distinct
// abscissae (also N > 200 or NINTV > 6, which the tables cannot hold);
// 5 Schoenberg-Whitney conditions violated; 6 zero diagonal in the back
// substitution.  Codes 1 to 5 leave COEF, RBAND and SSRES as they were.
void SP3FIT(int N, int NINTV, const PlantTable& XD, const PlantTable& YD, const PlantTable& WD,
            SplineFit& FIT, int& IFAIL);

// The two ways of rotating the points into the band factor.  SP3FIT's pass
// is the pipelined one.  The point-by-point pass is in the program only for
// the fits the pipelined pass leaves, those where a square root would
// report an error (or an index would fail its check): redone point by point,
// their reports come in the order and with the texts of one rotation after
// another.  Both are here for the tests that hold the one to the other and
// for the benchmarks.
namespace sp3fit_pass {

// The point-by-point pass throughout: the reference.
void point_by_point(int N, int NINTV, const PlantTable& XD, const PlantTable& YD, const PlantTable& WD,
                    SplineFit& FIT, int& IFAIL);

// The pipelined pass alone.  False where SP3FIT would fall back, with COEF,
// RBAND and SSRES then not written and nothing reported.
bool pipelined(int N, int NINTV, const PlantTable& XD, const PlantTable& YD, const PlantTable& WD,
               SplineFit& FIT, int& IFAIL);

}  // namespace sp3fit_pass

}  // namespace tavo30
