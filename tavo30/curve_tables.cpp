/*
 * Builds the time grid and the shared statistics of the curve tables, leaving limits to LCLUCL and
 * tail probabilities to FISHER.
 */
#include "tavo30/curve_tables.h"

#include <algorithm>

#include "common/arith.h"
#include "tavo30/lclucl.h"
#include "tavo30/stepwise/fisher.h"

namespace tavo30 {

using rt::ext;

std::vector<double> curve_grid(const AnalysedCurve& curve) {
    std::vector<double> g;
    if (curve.N < 1) return g;
    const double first = curve.TIME(1), last = curve.TIME(curve.N);
    constexpr int kSteps = 199;  // 200 times, both ends included
    for (int k = 0; k <= kSteps; ++k) g.push_back(rt::r8(ext(first) + (ext(last) - first) * k / kSteps));
    // Rounding could leave the final step just off the last time, and the grid would then hold
    // both.
    g.back() = last;
    // The points' own times go in unrounded because curve_on_grid finds harvests by exact
    // equality.
    for (int i = 1; i <= curve.N; ++i) g.push_back(curve.TIME(i));
    std::sort(g.begin(), g.end());
    g.erase(std::unique(g.begin(), g.end()), g.end());
    return g;
}

Estimate limited(double estimate, double T95, double variance) {
    Estimate e;
    e.estimate = estimate;
    e.variance = variance;
    // Not-a-number fails this test too.
    if (variance >= 0) LCLUCL(estimate, T95, variance, e.lower, e.upper, e.se);
    return e;
}

std::vector<int> harvest_plants(const CurveFit& fit) {
    std::vector<int> n;
    for (int i = 1; i <= fit.N; ++i) {
        // The first plant must not be marked as continuing, or back() would act on an empty
        // vector.
        if (!fit.plants(i).continues) n.push_back(0);
        ++n.back();
    }
    return n;
}

void test_lack_of_fit(ResidualSplit& s) {
    if (s.NDFLOF < 1 || s.NDFPE < 1) return;
    FBLOCK fb;
    fb.FRATIO = rt::r8((ext(s.SSLOF) / s.NDFLOF) / (ext(s.SSPE) / s.NDFPE));
    FISHER(fb, s.NDFLOF, s.NDFPE);
    s.F = fb.FRATIO;
    s.p = rt::r8(ext(1) - fb.FPROB);
}

}  // namespace tavo30
