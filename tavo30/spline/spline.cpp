#include "tavo30/spline/spline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "common/arith.h"
#include "common/mathfn.h"
#include "common/tvalue.h"
#include "tavo30/curve_tables.h"
#include "tavo30/lclucl.h"
#include "tavo30/spline/mrknot.h"
#include "tavo30/spline/sp3var.h"
#include "tavo30/stepwise/aov1.h"
#include "tavo30/tables.h"

namespace tavo30 {
namespace {

using rt::ext;

// Each run of zero knots is spaced evenly between the known positions around
// it (the first data time standing before knot 1, the last data time after
// the last knot).  Only a set knot that closes such a run is checked against
// the position the run starts from, and counted in `errors` when it does not
// follow it; set knots in a row are not compared with each other, since the
// sort that follows orders them.
void estimate_knots(const PlantTable& TIME, int N, int NKNOT, KnotTable& KNOT,
                    const rt::Table<bool, kMaxKnots>& KSET, int& errors) {
    int LAST = 0;
    for (int k = 1; k <= NKNOT; ++k) {
        if (KSET(k)) {
            LAST = k;
            continue;
        }
        const double BASE = LAST == 0 ? TIME(1) : KNOT(LAST + 4);
        int j = k + 1;
        while (j <= NKNOT && !KSET(j)) ++j;
        if (j > NKNOT) {
            const double SPAN = rt::r8((ext(TIME(N)) - BASE) / (NKNOT + 1 - LAST));
            for (int m = LAST + 1; m <= NKNOT; ++m) KNOT(m + 4) = rt::r8(ext(m - LAST) * SPAN + BASE);
            return;
        }
        // Written as "unless" so that a knot that is not a number is reported too.
        if (!(KNOT(j + 4) <= TIME(N) && KNOT(j + 4) >= BASE)) ++errors;
        const double SPAN = rt::r8((ext(KNOT(j + 4)) - BASE) / (j - LAST));
        for (int m = LAST + 1; m <= j - 1; ++m) KNOT(m + 4) = rt::r8(ext(m - LAST) * SPAN + BASE);
        LAST = j;
        k = j;
    }
}

// The square roots of a fit report only a value that is not a number, and
// that leaves a diagonal element of the band factor that is not finite for
// good: a fit whose diagonal is finite made no report.
bool made_no_report(const SplineFit& fit, int NCOEF) {
    for (int I = 1; I <= NCOEF; ++I)
        if (!std::isfinite(fit.RBAND(I, 1))) return false;
    return true;
}

KnotPositions interior(const KnotTable& KNOT, int NKNOT) {
    KnotPositions p;
    for (int k = 1; k <= NKNOT; ++k) p(k) = KNOT(k + 4);
    return p;
}

}  // namespace

SplinePoint evaluate_spline(const SplineFit& FIT, int N, int NINTV, double x) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    double SV = kNaN, SD1 = kNaN, VSV = kNaN, VSD1 = kNaN;
    int IFAIL = 0;
    SP3VAL(N, NINTV, FIT, x, SV, SD1, VSV, VSD1, IFAIL);
    if (IFAIL == 2) {
        // No residual degrees of freedom: the spline interpolates and SP3VAR
        // declines the point.  Its value and slopes come from the
        // coefficients alone, N entering only the divisor of the variances,
        // so they are taken from an evaluation that counts one point more;
        // the variances of that evaluation belong to no fit and are replaced
        // by not-a-number.
        const int counted = N + 1;
        SP3VAL(counted, NINTV, FIT, x, SV, SD1, VSV, VSD1, IFAIL);
        VSV = VSD1 = kNaN;
    }
    return {SV, SD1, VSV, VSD1};
}

namespace {

// The knots are sorted, their flags are not: KSET(k) goes on describing the
// k-th knot as read, and the report and the migration apply it to the k-th
// knot in sorted order.  Knots given in order are not moved.
void sort_knots(KnotTable& KNOT, int NKNOT) {
    for (int k = 1; k <= NKNOT - 1; ++k) {
        for (int m = k + 1; m <= NKNOT; ++m) {
            if (KNOT(k + 4) > KNOT(m + 4)) {
                const double t = KNOT(k + 4);
                KNOT(k + 4) = KNOT(m + 4);
                KNOT(m + 4) = t;
            }
        }
    }
}

// Knot migration.  All proposals of one step are made from the fit of the
// accepted knots, and each trial is fitted from a copy of it.  A trial is
// kept only while the sum of squares falls, and by more than a quarter of the
// previous decrease (any decrease at the first step).  DROP is a 32-bit
// variable: the decrease is rounded to float when it is stored and widened
// again for the next comparison.  Leaves the accepted fit in R.FIT and gives
// SP3FIT's code for it.
int migrate_knots(SplineResult& R, const PlantTable& TIME, const PlantTable& TRNY, const PlantTable& WT, int N) {
    SplineFit& FIT = R.FIT;
    const int NKNOT = R.NKNOT, NINTV = R.NINTV;
    float DROP = 0;
    double SSPREV = FIT.SSRES;
    int ITER = 1;
    int fit_IFAIL = 0;
    for (;;) {
        SplineFit trial = FIT;
        for (int k = 1; k <= NKNOT; ++k)
            if (!R.KSET(k)) MRKNOT(k, trial.KNOT(k + 4), FIT, NKNOT, N, NINTV);
        // A trial the fit turns down keeps the accepted fit's SSRES, which
        // shows no decrease and ends the migration.
        int trial_IFAIL = 0;
        SP3FIT(N, NINTV, TIME, TRNY, WT, trial, trial_IFAIL);
        R.trial_SS(++R.trials) = trial.SSRES;
        const ext change = std::fabs(ext(SSPREV) - trial.SSRES);
        if (!(change > ext(DROP) / 4)) break;
        if (!(SSPREV > trial.SSRES)) break;
        DROP = rt::r4(change);
        SSPREV = trial.SSRES;
        FIT = trial;
        fit_IFAIL = trial_IFAIL;
        ++ITER;
        if (ITER - 1 == kMaxMigrationSteps) {
            R.limited = true;
            break;
        }
    }
    R.accepted = ITER - 1;
    R.migrated = interior(FIT.KNOT, NKNOT);
    return fit_IFAIL;
}

// The fitted values of the final fit, with the limits of each harvest's
// first plant.
void fitted_values(SplineResult& R, const AnalysedCurve& curve) {
    const PlantTable& TIME = curve.TIME;
    const PlantTable& TRNY = curve.TRNY;
    const int N = curve.N, NINTV = R.NINTV;
    CurveFit& fit = R.fit;
    fit.N = N;
    fit.NDF = N - NINTV - 3;
    fit.T95 = rt::t_values(fit.NDF).T95;
    double LOW = 0, UPP = 0, SEF = 0;
    SplinePoint at{};
    fit.has_finite_value = false;
    for (int i = 1; i <= N; ++i) {
        FittedPlant& p = fit.plants(i);
        p.time = TIME(i);
        p.TRNY = TRNY(i);
        // The plants of one harvest share their time, and so every value of
        // the fit there: it is evaluated once per harvest.
        p.continues = i > 1 && p.time == TIME(i - 1);
        if (!p.continues) at = evaluate_spline(R.FIT, N, NINTV, p.time);
        p.fit = at.SV;
        fit.has_finite_value = fit.has_finite_value || std::isfinite(p.fit);
        p.rgr = at.SD1;
        p.rgr_var = at.VSD1;
        fit.RGRMN = rt::r8(ext(fit.RGRMN) + at.SD1);
        // In the ratio run the values are not logarithms.
        p.raw = curve.RATRUN ? TRNY(i) : rt::r8(rt::exp(TRNY(i)));
        p.residual = rt::r8(ext(TRNY(i)) - p.fit);
        if (!p.continues) LCLUCL(at.SV, fit.T95, at.VSV, LOW, UPP, SEF);
        p.se = SEF;
        p.lower = LOW;
        p.upper = UPP;
    }
    fit.RGRMN = rt::r8(ext(fit.RGRMN) / N);
}

// Relative growth rates, one line per harvest.
void growth_rates(SplineResult& R, const AnalysedCurve& curve) {
    const PlantTable& TIME = curve.TIME;
    const int N = curve.N;
    CurveFit& fit = R.fit;
    fit.has_rates = true;
    for (int i = 1; i <= N; ++i) {
        const FittedPlant& p = fit.plants(i);
        const ext dev = ext(p.rgr) - fit.RGRMN;
        fit.RGRSS = rt::r8(ext(fit.RGRSS) + dev * dev);
        if (i == 1 || p.time > TIME(i - 1)) add_rate(fit, p.time, p.rgr, p.rgr_var);
    }
    fit.RESMS = rt::r8(ext(R.FIT.SSRES) / (N - R.NINTV - 3));
}

}  // namespace

std::string_view rejection(int IFAIL) {
    switch (IFAIL) {
        case 1: return "A KNOT LIES AT OR BEYOND THE FIRST OR THE LAST TIME";
        case 2: return "A WEIGHT IS NOT ABOVE ZERO";
        case 3: return "THE TIMES ARE NOT IN ASCENDING ORDER";
        case 4: return "FEWER DISTINCT TIMES THAN SPLINE COEFFICIENTS";
        case 5: return "THE KNOTS LEAVE A B-SPLINE WITHOUT A DATA TIME OF ITS OWN";
        case 6: return "THE LEAST-SQUARES PROBLEM IS SINGULAR";
        default: return "THE FIT FAILED";
    }
}

std::string_view not_fitted(const SplineResult& r) {
    return r.stage == SplineStage::TooFewPoints ? "TOO FEW PLANTS OR DISTINCT TIMES" : rejection(r.IFAIL);
}

SplineResult SPLINE(const AnalysedCurve& curve, const StepwiseResult& degree, int NKNOT, const KnotRecords& knots) {
    const PlantTable& TIME = curve.TIME;
    const PlantTable& TRNY = curve.TRNY;
    const int N = curve.N;
    SplineResult R;
    R.NKNOT = NKNOT;
    R.NINTV = NKNOT + 1;
    R.MAXDEG = degree.MAXDEG;
    const int NINTV = R.NINTV;
    if (knots.count < NKNOT) throw std::logic_error("SPLINE: fewer knot values than knots");

    SplineFit& FIT = R.FIT;
    for (int k = 1; k <= NKNOT; ++k) {
        FIT.KNOT(k + 4) = knots.value(k);
        R.KSET(k) = knots.value(k) != 0;  // a zero of either sign asks for the position to be estimated
    }

    // Data too few for the stepwise cubic (fewer than 5 points or 4 distinct
    // times) are too few for a spline with a knot as well, which needs 5
    // distinct times.
    if (!degree.fitted) return R;

    estimate_knots(TIME, N, NKNOT, FIT.KNOT, R.KSET, R.knot_errors);

    sort_knots(FIT.KNOT, NKNOT);
    R.initial = interior(FIT.KNOT, NKNOT);

    PlantTable WT;
    for (int i = 1; i <= N; ++i) WT(i) = 1.0;
    int IFAIL = 0;
    SP3FIT(N, NINTV, TIME, TRNY, WT, FIT, IFAIL);
    // Knots the fit turns down would leave SSRES, COEF and RBAND as they
    // were, belonging to no fit: none of that is printed, and neither
    // migration nor final fit is tried with the same knots.
    if (IFAIL != 0) {
        R.stage = SplineStage::InitialRejected;
        R.IFAIL = IFAIL;
        return R;
    }
    R.initial_SS = FIT.SSRES;

    IFAIL = migrate_knots(R, TIME, TRNY, WT, N);

    // The final fit is that of the accepted knots, which FIT holds; it is
    // made again only where making it reported a math error, so that the
    // report is repeated as the fit is.
    if (!made_no_report(FIT, NINTV + 3)) SP3FIT(N, NINTV, TIME, TRNY, WT, FIT, IFAIL);
    if (IFAIL != 0) {
        R.stage = SplineStage::FinalRejected;
        R.IFAIL = IFAIL;
        return R;
    }
    R.stage = SplineStage::Fitted;

    fitted_values(R, curve);
    if (curve.RATRUN) return R;
    growth_rates(R, curve);
    return R;
}

CurveTables spline_tables(const AnalysedCurve& curve, const SplineResult& r) {
    CurveTables t;
    if (r.stage != SplineStage::Fitted) return t;
    ResidualSplit& s = t.residual;
    s.RSS = r.FIT.SSRES;
    s.NDF = r.fit.NDF;
    s.MS = rt::r8(ext(r.FIT.SSRES) / r.fit.NDF);
    double SSB, SST;
    int NDFB, NDFT;
    AOV1(curve.N, curve.TRNY, curve.TIME, SSB, s.SSPE, SST, NDFB, s.NDFPE, NDFT);
    s.SSLOF = rt::r8(ext(s.RSS) - s.SSPE);
    s.NDFLOF = s.NDF - s.NDFPE;
    test_lack_of_fit(s);
    t.harvest_plants = harvest_plants(r.fit);
    const double T95 = r.fit.T95;
    t.grid = curve_on_grid(curve, [&](CurvePoint& c) {
        const SplinePoint p = evaluate_spline(r.FIT, curve.N, r.NINTV, c.time);
        c.value = limited(p.SV, T95, p.VSV);
        if (!curve.RATRUN) c.slope = limited(p.SD1, T95, p.VSD1);
    });
    return t;
}

SplineResult spline_analysis(rt::Diagnostics& diag, const AnalysedCurve& curve, int NKNOT, const KnotRecords& knots,
                             rt::FunctionRef<void(const StepwiseResult&)> degree_fitted, const StepwiseMode& mode) {
    const CheckedStepwise degree = checked_stepwise(diag, curve, /*INSPL=*/true, mode);
    degree_fitted(degree.result);
    SplineResult r = SPLINE(curve, degree.result, std::min(NKNOT, kMaxKnots), knots);
    r.sound_degree = degree.sound;
    return r;
}

}  // namespace tavo30
