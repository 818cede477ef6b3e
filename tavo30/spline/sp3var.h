// Value, derivatives and their variances of a spline fitted by SP3FIT.
#pragma once

#include "tavo30/spline/sp3fit.h"

namespace tavo30 {

// Evaluates the fit FIT of N points at XV: SV, SD1,
// SD2 are the value and the first two derivatives, VSV, VSD1, VSD2 their
// variances sigma^2 b^T (R^T R)^-1 b with sigma^2 = SSRES / (N - NCOEF).
//
// IFAIL: 0 success; 1 XV outside [KNOT(4), KNOT(NINTV+4)]; 2 N <= NCOEF;
// 3 a zero diagonal element of R in rows L..NCOEF.  Codes 1 and 2 write no
// other output; code 3 leaves the variance of the failing order and all of
// the higher orders as they were.
void SP3VAR(int N, int NINTV, const SplineFit& FIT, double XV, double& SV, double& SD1,
            double& SD2, double& VSV, double& VSD1, double& VSD2, int& IFAIL);

// The value and the first derivative with their variances, for the tables
// on the fine grid: SV, SD1, VSV, VSD1 and IFAIL exactly as SP3VAR leaves
// them, without the second derivative (which no table shows).
void SP3VAL(int N, int NINTV, const SplineFit& FIT, double XV, double& SV, double& SD1, double& VSV,
            double& VSD1, int& IFAIL);

// The first derivative alone, for MRKNOT: SD1 and IFAIL exactly as SP3VAR
// leaves them, without the value, the second derivative or any variance.
// SD1 is not written when IFAIL is not 0.
void SP3SLOPE(int N, int NINTV, const SplineFit& FIT, double XV, double& SD1, int& IFAIL);

}  // namespace tavo30
