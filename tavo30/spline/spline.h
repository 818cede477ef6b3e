// The spline analysis of one transformed growth variable against time.
#pragma once

#include "common/dataset.h"
#include "common/table.h"
#include "common/units.h"
#include "tavo30/curves.h"
#include "tavo30/spline/sp3fit.h"

namespace tavo30 {

// At most five interior knots: six intervals and nine coefficients, which is
// what the band table of SP3FIT holds.
constexpr int kMaxKnots = 5;

// The knot migration stops after this many accepted steps: the largest count
// the I3 field of the iteration lines can show.  Real data can creep on for
// thousands of steps, each lowering the sum of squares by a last-bit amount.
constexpr int kMaxMigrationSteps = 999;

// The working storage of SPLINE.  It lasts for the whole run, so the main
// program owns it; nothing of it is static, and the program can be run more
// than once in one process.
struct SplineStore {
    KnotTable KNOT;                 // knots of the accepted fit; interior knot k is KNOT(k+4)
    KnotTable KTRY;                 // knots of one migration trial
    rt::Table<bool, kMaxKnots> KSET;  // knot k was set in the problem file (as read, not as sorted)
    PlantTable WT;                  // weights, all 1.0
    SplineFit FIT;                  // the last fit made
    double SSPREV = 0;              // residual sum of squares of the accepted knots
    float DROP = 0;                 // decrease at the last accepted step, a 32-bit value
    int ITER = 0;                   // migration step counter
    int NINTV = 0;                  // NKNOT + 1 intervals
    double T95 = 0;
};

// The knot values of one analysis, one per record of the problem file, as
// they were read (before the zero ones are estimated and the set ones
// sorted).  The analyses of Y and Z read them from the file and keep them
// here; the ratio analysis is handed a copy of the values one of them read,
// with `kept` set, and reads no record.
struct KnotRecords {
    rt::Table<double, kMaxKnots> value;
    int count = 0;      // values held
    bool kept = false;  // true: hand out the values held instead of reading
};

// ERROR(IERR): the one message of the spline analysis, on the summary report
// only; for IERR = 1, that a set knot does not follow the knots before it.
void ERROR(rt::Units& io, const int& IERR);

// SPLINE: the least-squares cubic spline analysis of the first N points
// (TIME, TRNY), with NKNOT interior knots (a count above 5 is lowered to 5
// in the caller's variable).  It calls STEPWISE in degree-only mode for its
// goodness-of-fit table and degree, takes min(NKNOT, 5) knot values from
// `knots` (reading them from unit 2 unless they are kept), estimates the
// zero ones, migrates the estimated knots, reports the fit, its fitted
// values and (outside the ratio run) its relative growth rates on SUMMARY,
// OUT and the plot file, and returns the results.  Sets INSPL in `curves`.
//
// Returns true when the results were produced.  It returns false, having
// written a message naming the variable to both reports and leaving every
// result argument as it was, when the data are too small for the cubic of
// STEPWISE (the knot records are still read, so the problem file stays in
// step) or when SP3FIT rejects the knots; the caller then skips what
// depends on the results.
//
// RESMS is not written in the ratio run (RATRUN set), and RGRSS is then 0.
bool SPLINE(rt::Units& io, CURVES& curves, SplineStore& work, KnotRecords& knots, const PlantTable& TIME,
            const PlantTable& TRNY, const int& N, const growth::Name& XNAME, const growth::Name& YNAME,
            int& NKNOT, double& RESMS, PlantTable& YFIT, int& NDF, PlantTable& RGRFIT, double& RGRMN,
            double& RGRSS, PlantTable& RGRVAR);

}  // namespace tavo30
