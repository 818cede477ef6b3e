// The fine grid on which the curves table shows a fit, and the pieces of
// the tables' values that the stepwise and the spline analyses share.
#pragma once

#include <vector>

#include "tavo30/curves.h"
#include "tavo30/results.h"

namespace tavo30 {

// The times of the curves table: 200 evenly spaced from the first to the
// last time, and every distinct time of the points, in order.
std::vector<double> curve_grid(const AnalysedCurve& curve);

// An estimate with its standard error and 95% limits from LCLUCL; a variance
// that is not a number or is negative has none, and makes no error report.
Estimate limited(double estimate, double T95, double variance);

// Why a fit without a finite value (CurveFit::has_finite_value) counts as
// not fitted.
inline constexpr const char* kNoFiniteValue = "NO FITTED VALUE IS A FINITE NUMBER";

// The plants of each harvest of a fitted curve.
std::vector<int> harvest_plants(const CurveFit& fit);

// The F ratio of lack of fit against pure error and its tail probability,
// from FISHER: none without degrees of freedom on both sides.
void test_lack_of_fit(ResidualSplit& s);

// The curve on its grid: `at(point)` fills the value and slope at
// point.time; the harvest of each time is found here.
template <class At>
std::vector<CurvePoint> curve_on_grid(const AnalysedCurve& curve, At at) {
    std::vector<CurvePoint> points;
    const PlantTable& TIME = curve.TIME;
    int h = 0, i = 1;  // the harvests passed, the next plant
    for (double x : curve_grid(curve)) {
        CurvePoint p;
        p.time = x;
        for (; i <= curve.N && TIME(i) <= x; ++i) {
            if (i == 1 || TIME(i) != TIME(i - 1)) ++h;
            if (TIME(i) == x) p.harvest = h;
        }
        at(p);
        points.push_back(p);
    }
    return points;
}

}  // namespace tavo30
