// The spline analysis of one transformed growth variable against time.
#pragma once

#include <string_view>

#include "common/function_ref.h"
#include "common/study.h"
#include "common/table.h"
#include "tavo30/curves.h"
#include "tavo30/results.h"
#include "tavo30/spline/sp3fit.h"
#include "tavo30/stepwise/sound.h"
#include "tavo30/stepwise/stepwise.h"

namespace tavo30 {

// At most five interior knots: six intervals and nine coefficients, which is
// what the band table of SP3FIT holds.
constexpr int kMaxKnots = 5;

// The knot migration stops after this many accepted steps: the largest count
// the I3 field of the iteration lines can show.  Real data can creep on for
// thousands of steps, each lowering the sum of squares by a last-bit amount.
constexpr int kMaxMigrationSteps = 999;

using KnotPositions = rt::Table<double, kMaxKnots>;

// The knot values of one analysis as they were read from the problem file.
using KnotRecords = growth::KnotValues;
static_assert(growth::kMaxKnotRecords == kMaxKnots);

// How far a spline analysis got.
enum class SplineStage {
    TooFewPoints,     // the data cannot carry the stepwise cubic, nor a spline
    InitialRejected,  // SP3FIT turned the knots down at the initial fit
    FinalRejected,    // ... at the final fit, after the migration
    Fitted,
};

// What SPLINE found.
struct SplineResult {
    SplineStage stage = SplineStage::TooFewPoints;
    int IFAIL = 0;  // SP3FIT's code where it turned the knots down
    int NKNOT = 0;  // interior knots, at most 5
    int NINTV = 0;  // NKNOT + 1 intervals
    int MAXDEG = 0;  // the degree the stepwise fit chose: a caution when below 3
    bool sound_degree = false;  // that fit was the sound pass (checked_stepwise)

    rt::Table<bool, kMaxKnots> KSET;    // knot k was set in the problem file (as read, not as sorted)
    int knot_errors = 0;                // set knots out of order in the estimation, one ERROR(1) each
    KnotPositions initial;              // the knots after estimation and sort: the knot report

    double initial_SS = 0;  // the initial fit's residual sum of squares
    // The migration: the residual sum of squares of each trial, one line
    // each, and the accepted steps; `limited` when the bound on accepted
    // steps, not the sum of squares, ended it.
    int trials = 0;
    rt::Table<double, kMaxMigrationSteps> trial_SS;
    int accepted = 0;
    bool limited = false;
    KnotPositions migrated;  // the knots after migration

    SplineFit FIT;  // the final fit
    CurveFit fit;   // its tables
};

// The fitted value and slope of a fit at one time, with their variances.
// What SP3VAR cannot give is not a number; a fit without residual degrees
// of freedom (an interpolating spline) has its value and slope but no
// variances.
struct SplinePoint {
    double SV, SD1, VSV, VSD1;
};
SplinePoint evaluate_spline(const SplineFit& FIT, int N, int NINTV, double x);

// Why SP3FIT turned knots down, by its code, as the reports say it.
std::string_view rejection(int IFAIL);
// Why a spline analysis fitted nothing, as the reports and the tables say it.
std::string_view not_fitted(const SplineResult& r);

// The least-squares cubic spline of the curve's points with NKNOT (1..5)
// interior knots taken from `knots` (zero ones estimated by even spacing,
// then moved by knot migration), after the degree-only stepwise fit
// `degree` of the same points.  Its tables hold the fitted values and, unless
// the curve is the ratio (RATRUN), the relative growth rates.
SplineResult SPLINE(const AnalysedCurve& curve, const StepwiseResult& degree, int NKNOT, const KnotRecords& knots);

// What the tables print of a fitted spline beyond its result: the residual
// split into pure error (the scatter within harvests, as the stepwise
// analysis takes it) and lack of fit with its test, the plants of each
// harvest and the fitted curve and slope on the fine grid.  Empty for a
// spline that was not fitted.
CurveTables spline_tables(const AnalysedCurve& curve, const SplineResult& r);

// The whole spline analysis of one curve as the program runs it: the
// degree-only stepwise fit, then `degree_fitted` with it (where the program
// prints its goodness-of-fit table and reads the knot records of the curve,
// which it does even when nothing can be fitted), then SPLINE with
// min(NKNOT, 5) interior knots from `knots`.  The degree-only fit is
// checked as every stepwise fit is (checked_stepwise), through `diag`.
SplineResult spline_analysis(rt::Diagnostics& diag, const AnalysedCurve& curve, int NKNOT, const KnotRecords& knots,
                             rt::FunctionRef<void(const StepwiseResult&)> degree_fitted, const StepwiseMode& mode = {});

}  // namespace tavo30
