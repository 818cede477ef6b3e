// TAVO30's tidy tables, written beside the reports when asked for: every
// estimate (tavo30-results.csv), every analysis (tavo30-fits.csv), the
// stepwise equations (tavo30-terms.csv) and each fitted curve on a fine grid
// of times (tavo30-curves.csv).
//
// Rates are per unit of the analysis' time axis and unscaled: the reports
// multiply them by RMULT, which the fits table gives with TDIV, YMULT and
// ZMULT, so that a user can rescale.
#pragma once

#include <string_view>
#include <vector>

#include "common/dataset.h"
#include "common/tidy.h"
#include "tavo30/curves.h"
#include "tavo30/derived.h"
#include "tavo30/spline/spline.h"
#include "tavo30/stepwise/stepwise.h"

namespace tavo30 {

struct TidyTables {
    rt::CsvTable results = growth::results_table();
    rt::CsvTable fits;
    rt::CsvTable terms;
    rt::CsvTable curves;
    TidyTables();
};

// One analysis of a sub-problem as the tables see it.
struct TidyAnalysis {
    const growth::TidySource& source;
    const growth::SubProblem& sp;  // the factors, for the fits table
    const CURVES& c;               // the plants' numbers in the data set
    const Curve& curve;
    std::string_view role;         // "Y", "Z" or "ratio"
};

void tidy_stepwise(TidyTables& t, const TidyAnalysis& a, const StepwiseResult& r);
void tidy_spline(TidyTables& t, const TidyAnalysis& a, const SplineResult& r);
void tidy_derived(TidyTables& t, const growth::TidySource& source, const growth::SubProblem& sp, const CURVES& c,
                  int N, const DerivedResult& d);

// The times of the curves table: 200 evenly spaced from the first to the
// last time, and every distinct time of the points, in order.
std::vector<double> curve_grid(const Curve& curve);

}  // namespace tavo30
