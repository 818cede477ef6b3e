#include "tavo30/spline/spline.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "common/arith.h"
#include "common/mathfn.h"
#include "common/tvalue.h"
#include "tavo30/growth_rates.h"
#include "tavo30/lclucl.h"
#include "tavo30/program.h"
#include "tavo30/spline/mrknot.h"
#include "tavo30/spline/sp3var.h"
#include "tavo30/stepwise/stepwise.h"

namespace tavo30 {
namespace {

using rt::ext;

static constexpr rt::Format kErrorNumber{"(//1X,'ERROR NUMBER',I3)"};
static constexpr rt::Format kErrorKnotOrder{
    "(1X,'  KNOT POSITION ESTIMATION FAILS, KNOTS',' NOT IN ASCENDING ORDER?'/)"};

static constexpr rt::Format kKnotData{
    "(1H1,1X,'KNOT DATA FOR ',A8,//6X,'KNOTS SET',I3/6X,'NUMBER OF KNOTS ESTIMATED AS',I3//6X,"
    "'KNOT POSITIONS')"};
static constexpr rt::Format kKnotEstimated{"(8X,'ESTIMATED',F10.2)"};
static constexpr rt::Format kKnotSet{"(8X,'SET AS',F10.2)"};
static constexpr rt::Format kInitialSS{"(/1X,'INITIAL SUM OF SQUARES (RES) =',F10.4/)"};
static constexpr rt::Format kIteration{"(1X,'FOR ITERATION',I3,'   ,   SUM OF SQUARES ','(RES) =',F10.4)"};
static constexpr rt::Format kIterationSummary{
    "(/1X,'NUMBER OF ITERATIONS FOR KNOT MIGRATION =',I3//1X,'KNOT POSITIONS AFTER ITERATIONS ARE:')"};
static constexpr rt::Format kKnotAfter{"(1X,F10.2)"};
static constexpr rt::Format kCaution{
    "(///1X,'CAUTION: THE MAXIMUM POLYNOMIAL DEGREE REQUIRED',' IN A STEPWISE PLOYNOMIAL FIT WAS ',I3/)"};

static constexpr rt::Format kFittedHeading{
    "(//' RAW, TRANSFORMED AND FITTED VALUES OF ',A8,//3X,'TIME(X)',4X,A8,6X,'Trn Y',4X,'FITTED Trn Y',7X,"
    "'SE',12X,'LOWR CL',8X,'UPPER CL',8X,'RESIDUAL'/)"};
static constexpr rt::Format kPlotFittedHeader{"(1X,A8,'Trn ',A8,8X,I3)"};
static constexpr rt::Format kFittedPointer{
    "(/1X,'RAW, TRANSFORMED AND FITTED VALUES OF ',A8,'ARE FOUND IN FILE <OUT>, AS ARE RGR AND OTHER ',"
    "'TRANSFORMATIONS OF THE DATA')"};
static constexpr rt::Format kFittedContinued{"(8X,'    |',F9.4,' | ',F9.4,68X,F12.4)"};
static constexpr rt::Format kFittedRow{
    "(1X,F7.2,'    |',F9.4,' | ',F9.4,F12.4,2X,F12.4,5X,F12.4,4X,F12.4,2X,F12.4)"};


// Written to both reports instead of the tables when no spline can be
// fitted: nothing of an earlier fit is printed or handed back.
static constexpr rt::Format kNotFitted{
    "(//1X,'*** THE SPLINE FOR ',A8,' CANNOT BE FITTED: ',A/1X,"
    "'*** ITS TABLES AND PLOT BLOCKS ARE SKIPPED, WITH ALL THAT DEPENDS ON THEM')"};
// Written to both reports after the last iteration line when the bound on
// accepted steps, not the sum of squares, ended the migration.
static constexpr rt::Format kMigrationLimit{
    "(1X,'KNOT MIGRATION STOPPED AT ITS LIMIT OF',I4,' ACCEPTED STEPS')"};

// Why SP3FIT turned the knots down, by its code.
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

// Step 4: each run of zero knots is spaced evenly between the known
// positions around it (the first data time standing before knot 1, the last
// data time after the last knot).  Only a set knot that closes such a run is
// checked against the position the run starts from; set knots in a row are
// not compared with each other, since the sort that follows orders them.
void estimate_knots(rt::Units& io, const PlantTable& TIME, const int& N, const int& NKNOT, KnotTable& KNOT,
                    const rt::Table<bool, kMaxKnots>& KSET) {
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
        if (!(KNOT(j + 4) <= TIME(N) && KNOT(j + 4) >= BASE)) ERROR(io, 1);
        const double SPAN = rt::r8((ext(KNOT(j + 4)) - BASE) / (j - LAST));
        for (int m = LAST + 1; m <= j - 1; ++m) KNOT(m + 4) = rt::r8(ext(m - LAST) * SPAN + BASE);
        LAST = j;
        k = j;
    }
}

}  // namespace

void ERROR(rt::Units& io, const int& IERR) {
    io.write(kSummary, kErrorNumber, {IERR});
    if (IERR == 1) io.write(kSummary, kErrorKnotOrder);
}

bool SPLINE(rt::Units& io, CURVES& curves, SplineStore& work, KnotRecords& knots, const PlantTable& TIME,
            const PlantTable& TRNY, const int& N, const growth::Name& XNAME, const growth::Name& YNAME,
            int& NKNOT, double& RESMS, PlantTable& YFIT, int& NDF, PlantTable& RGRFIT, double& RGRMN,
            double& RGRSS, PlantTable& RGRVAR) {
    KnotTable& KNOT = work.KNOT;
    KnotTable& KTRY = work.KTRY;
    auto& KSET = work.KSET;
    SplineFit& FIT = work.FIT;
    double& SSRES = FIT.SSRES;
    // A fit of the knots in `knots`; SP3FIT sets their end knots.
    auto fit_with = [&](KnotTable& knots, int& IFAIL) {
        FIT.KNOT = knots;
        SP3FIT(N, work.NINTV, TIME, TRNY, work.WT, FIT, IFAIL);
        knots = FIT.KNOT;
    };

    // The degree-only stepwise fit prints its goodness-of-fit table ahead of
    // the spline and leaves the degree in MAXDEG.  Its degrees of freedom go
    // to a scratch variable, not the caller's NDF, and so do the two sums it
    // clears, so that a spline that cannot be fitted leaves every result as
    // the caller had it; the other results are not written in this mode.
    curves.INSPL = true;
    int NDFSTP = 0;
    double RGRMNS = 0, RGRSSS = 0;
    const bool cubic = STEPWISE(io, curves, TIME, TRNY, N, XNAME, YNAME, RESMS, YFIT, NDFSTP, RGRFIT, RGRMNS,
                                RGRSSS, RGRVAR);

    if (NKNOT > kMaxKnots) NKNOT = kMaxKnots;
    work.NINTV = NKNOT + 1;
    const int NINTV = work.NINTV;

    // The knot records, read even when nothing can be fitted, so that the
    // problem file stays in step with the sub-problem.
    if (!knots.kept) knots.count = 0;
    for (int k = 1; k <= NKNOT; ++k) {
        double v = 0;
        if (knots.kept) {
            if (k > knots.count) throw std::logic_error("SPLINE: fewer kept knot values than knots");
            v = knots.value(k);
        } else {
            io.read_list(growth::kProblemUnit, {v}, "a knot position");
            knots.value(k) = v;
            knots.count = k;
        }
        KNOT(k + 4) = v;
        KSET(k) = v != 0;  // a zero of either sign asks for the position to be estimated
    }

    // Data too few for the stepwise cubic (fewer than 5 points or 4 distinct
    // times) are too few for a spline with a knot as well, which needs 5
    // distinct times.
    if (!cubic) {
        io.write_both(kSummary, kOut, kNotFitted, {YNAME, "TOO FEW PLANTS OR DISTINCT TIMES"});
        return false;
    }

    estimate_knots(io, TIME, N, NKNOT, KNOT, KSET);

    // The knots are sorted, their flags are not: KSET(k) goes on describing
    // the k-th knot as read, and the report and the migration apply it to the
    // k-th knot in sorted order.  Knots given in order are not moved.
    for (int k = 1; k <= NKNOT - 1; ++k) {
        for (int m = k + 1; m <= NKNOT; ++m) {
            if (KNOT(k + 4) > KNOT(m + 4)) {
                const double t = KNOT(k + 4);
                KNOT(k + 4) = KNOT(m + 4);
                KNOT(m + 4) = t;
            }
        }
    }

    // Both counts show the number of interior knots.
    io.write_both(kSummary, kOut, kKnotData, {YNAME, NKNOT, NKNOT});
    for (int k = 1; k <= NKNOT; ++k) io.write_both(kSummary, kOut, KSET(k) ? kKnotSet : kKnotEstimated, {KNOT(k + 4)});

    for (int i = 1; i <= N; ++i) work.WT(i) = 1.0;
    int IFAIL = 0;
    fit_with(KNOT, IFAIL);
    // Knots the fit turns down would leave SSRES, COEF and RBAND as an
    // earlier fit left them, perhaps of another variable: none of that is
    // printed, and neither migration nor final fit is tried with the same
    // knots.
    if (IFAIL != 0) {
        io.write_both(kSummary, kOut, kNotFitted, {YNAME, rejection(IFAIL)});
        return false;
    }
    io.write_both(kSummary, kOut, kInitialSS, {SSRES});

    // Knot migration.  All proposals of one step are made from the same fit.
    // A trial is kept only while the sum of squares falls, and by more than
    // a quarter of the previous decrease (any decrease at the first step).
    // DROP is a 32-bit variable: the decrease is rounded to float when it is
    // stored and widened again for the next comparison.
    work.DROP = 0;
    work.SSPREV = SSRES;
    work.ITER = 1;
    for (;;) {
        for (int k = 1; k <= NKNOT; ++k) {
            if (KSET(k))
                KTRY(k + 4) = KNOT(k + 4);
            else
                MRKNOT(k, KTRY(k + 4), FIT, NKNOT, N, NINTV);
        }
        for (int m = 1; m <= 4; ++m) KTRY(m) = KNOT(m);
        for (int m = NKNOT + 5; m <= NINTV + 7; ++m) KTRY(m) = KNOT(m);
        // A trial the fit turns down leaves SSRES at the accepted knots'
        // value, which shows no decrease and ends the migration.
        fit_with(KTRY, IFAIL);
        io.write_both(kSummary, kOut, kIteration, {work.ITER, SSRES});
        const ext change = std::fabs(ext(work.SSPREV) - SSRES);
        if (!(change > ext(work.DROP) / 4)) break;
        if (!(work.SSPREV > SSRES)) break;
        work.DROP = rt::r4(change);
        work.SSPREV = SSRES;
        for (int m = 1; m <= NINTV + 7; ++m) KNOT(m) = KTRY(m);
        ++work.ITER;
        if (work.ITER - 1 == kMaxMigrationSteps) {
            io.write_both(kSummary, kOut, kMigrationLimit, {work.ITER - 1});
            break;
        }
    }
    if (work.ITER > 1) {
        io.write_both(kSummary, kOut, kIterationSummary, {work.ITER - 1});
        for (int k = 1; k <= NKNOT; ++k) io.write_both(kSummary, kOut, kKnotAfter, {KNOT(k + 4)});
    }

    if (curves.MAXDEG < 3) io.write_both(kSummary, kOut, kCaution, {curves.MAXDEG});

    // The last trial may have been discarded: refit with the accepted knots.
    fit_with(KNOT, IFAIL);
    if (IFAIL != 0) {
        io.write_both(kSummary, kOut, kNotFitted, {YNAME, rejection(IFAIL)});
        return false;
    }

    RGRMN = 0;
    RGRSS = 0;
    NDF = N - NINTV - 3;
    double T99, T999;
    rt::TVALUE(io, NDF, work.T95, T99, T999);
    const double T95 = work.T95;

    io.write(kOut, kFittedHeading, {YNAME, YNAME});
    io.write(kPlot, kPlotFittedHeader, {XNAME, YNAME, N});
    io.write(kSummary, kFittedPointer, {YNAME});

    // A full line for the first plant of a harvest, a short one for the
    // plants that continue it; every plant in the plot file, those that
    // continue a harvest with the limits of its first plant.
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    double LOW = 0, UPP = 0, SEF = 0;
    double SV = kNaN, SD1 = kNaN, SD2 = kNaN, VSV = kNaN, VSD1 = kNaN, VSD2 = kNaN;
    auto evaluate = [&](double x) {
        // What SP3VAR cannot give is not a number, never a value left from
        // another point.
        SV = SD1 = SD2 = VSV = VSD1 = VSD2 = kNaN;
        SP3VAR(N, NINTV, FIT, x, SV, SD1, SD2, VSV, VSD1, VSD2, IFAIL);
        if (IFAIL == 2) {
            // No residual degrees of freedom: the spline interpolates and
            // SP3VAR declines the point.  Its value and slopes come from the
            // coefficients alone, N entering only the divisor of the
            // variances, so they are taken from an evaluation that counts
            // one point more; the variances of that evaluation belong to no
            // fit and are replaced by not-a-number.
            const int counted = N + 1;
            SP3VAR(counted, NINTV, FIT, x, SV, SD1, SD2, VSV, VSD1, VSD2, IFAIL);
            VSV = VSD1 = VSD2 = kNaN;
        }
    };
    for (int i = 1; i <= N; ++i) {
        const double x = TIME(i);
        // The plants of one harvest share their time, and so every value of
        // the fit there: it is evaluated once per harvest.
        const bool same_time = i > 1 && x == TIME(i - 1);
        if (!same_time) evaluate(x);
        YFIT(i) = SV;
        RGRFIT(i) = SD1;
        RGRVAR(i) = VSD1;
        RGRMN = rt::r8(ext(RGRMN) + SD1);
        // In the ratio run the values are not logarithms.
        const double RAW = curves.RATRUN ? TRNY(i) : rt::r8(rt::exp(TRNY(i)));
        const double RES = rt::r8(ext(TRNY(i)) - YFIT(i));
        if (same_time) {
            io.write(kOut, kFittedContinued, {RAW, TRNY(i), RES});
        } else {
            LCLUCL(SV, T95, VSV, LOW, UPP, SEF);
            io.write(kOut, kFittedRow, {x, RAW, TRNY(i), SV, SEF, LOW, UPP, RES});
        }
        io.write(kPlot, kPlotRow, {x, SV, LOW, UPP, TRNY(i)});
    }
    RGRMN = rt::r8(ext(RGRMN) / N);
    if (curves.RATRUN) return true;

    // Relative growth rates, one line per harvest; RMULT scales only what is
    // printed, after LCLUCL has ordered the limits.
    io.write(kOut, kRateHeading, {YNAME});
    io.write(kPlot, kPlotRateHeader, {XNAME, YNAME, curves.NHARV});
    const double RMULT = curves.RMULT;
    for (int i = 1; i <= N; ++i) {
        const double x = TIME(i);
        const ext dev = ext(RGRFIT(i)) - RGRMN;
        RGRSS = rt::r8(ext(RGRSS) + dev * dev);
        if (i == 1 || x > TIME(i - 1)) {
            write_rate_line(io, x, RGRFIT(i), RGRVAR(i), T95, RMULT);
        }
    }
    RESMS = rt::r8(ext(SSRES) / (N - NINTV - 3));
    return true;
}

}  // namespace tavo30
