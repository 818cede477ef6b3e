/*
 * Prints the analyses' results as text into SUMMARY, OUT or both; the only arithmetic on a figure
 * is the scaling of growth rates by RMULT. The stepwise and the spline report each come in two
 * parts: the first ends with the heading of the fitted values in OUT, and the second writes the
 * rows under it, so both must be called in that order with the same result. The flags and the
 * stage in the result decide how far a report goes, and one that is cut short stops before the
 * fitted values.
 */
#include "tavo30/reports.h"

#include "common/arith.h"
#include "common/tvalue.h"

namespace tavo30 {
namespace {

using rt::ext;

// The layouts of one analysis' table of fitted values in the reports.
struct FittedLayouts {
    const rt::Format& heading;    // OUT, with YNAME twice
    const rt::Format& pointer;    // SUMMARY, with YNAME
    const rt::Format& row;        // a harvest's first plant
    const rt::Format& continued;  // a plant that continues a harvest
};

namespace stepwise {

constexpr rt::Format kFitHeading{
    "(1H1,' THE STEPWISE PROCEDURE IS BEING USED TO FIT ','LN TRANSFORMED DATA FOR ',A8,' VS. ',A8,//,1X,"
    "'GOODNESS-OF-FIT TEST RESULTS: ',/,1X,'  DEG    SUM OF SQUARES      D.F.   MEAN SQ.    F',"
    "'         TAIL PROB.'/)"};
constexpr rt::Format kFitRow{"(2X,I3,4X,F10.5,10X,I2,4X,F8.4,2X,F8.4,5X,F10.6)"};
// Lines up with kFitRow: the label and its blanks fill the same 9 columns as 2X,I3,4X, and I3,3X
// the same 6 as I2,4X. The degrees of freedom gain a digit without moving the mean square.
constexpr rt::Format kFitResidual{"(1X,'RESID.',2X,F10.5,10X,I3,3X,F8.4)"};

constexpr rt::Format kLackOfFit{
    "(//1X,'THE LOG TRANSFORMED DATA FOR ',A8,'  VS. ',A8,' HAVE BEEN FIT USING THE STEPWISE ROUTINE.',//,1X,"
    "'THE FINAL POLYNOMIAL WAS OF DEGREE ',I2,'.'//1X,'THE RESIDUAL SUM OF SQUARES WAS ',F12.6,'  WITH ',I3,"
    "' DEGREES OF FREEDOM.'//1X,'THE SUM OF SQUARES FOR RESIDUAL LACK OF FIT WAS ',F12.6,'  WITH ',I3,"
    "' DEGREES OF FREEDOM .')"};
constexpr rt::Format kEquationHeading{
    "(//,1X,'FINAL ESTIMATING EQUATION -- '/' DEGREE     REGRESSION COEFFICIENT    STANDARD ERROR',5X,"
    "'T VALUE'/)"};
// I1 has room for one digit, enough for the degrees of a cubic; by Fortran's rules a wider number
// would print as an asterisk.
constexpr rt::Format kEquationRow{"(3X,I1,13X,E11.4,11X,E11.4,7X,F7.2)"};

// Written instead of the analysis when the data cannot carry a cubic.
constexpr rt::Format kCannotFit{
    "(//1X,'*** ',A8,' VS. ',A8,' CANNOT BE FITTED BY THE STEPWISE CUBIC: ONLY',I4,A/1X,"
    "'*** THE ANALYSIS OF ',A8,' IS SKIPPED, WITH ALL THAT DEPENDS ON IT')"};

constexpr rt::Format kFittedHeading{
    "(1H1,' RAW, TRANSFORMED AND FITTED VALUES OF ',A8,//3X,'TIME(X)',3X,A8,6X,'LN(Y)',3X,'FITTED LN(Y)',7X,"
    "'SE',12X,'LOWR CL',8X,'UPPER CL',8X,'RESIDUAL'/)"};
constexpr rt::Format kFittedPointer{
    "(//,1X,'RAW, TRANSFORMED AND FITTED VALUES OF ',A8,'ARE IN THE FILE <OUT> ALONG WITH FITTED RGR AND "
    "OTHER',' TRANSFORMATIONS')"};
// The 61 blanks stand for the fit, standard error and limits of kFittedRow with their gaps
// (12+2+12+5+12+4+12+2), which puts the residual in the same column on both kinds of line. A
// change of width in one layout needs the matching change in the other.
constexpr rt::Format kFittedContinued{"(8X,'    |',F8.4,' | ',F8.4,61X,F12.4)"};
constexpr rt::Format kFittedRow{
    "(1X,F7.2,'    |',F8.4,' | ',F8.4,F12.4,2X,F12.4,5X,F12.4,4X,F12.4,2X,F12.4)"};
constexpr FittedLayouts kFitted{kFittedHeading, kFittedPointer, kFittedRow, kFittedContinued};

}  // namespace stepwise

namespace spline {

constexpr rt::Format kErrorNumber{"(//1X,'ERROR NUMBER',I3)"};
constexpr rt::Format kErrorKnotOrder{
    "(1X,'  KNOT POSITION ESTIMATION FAILS, KNOTS',' NOT IN ASCENDING ORDER?'/)"};

constexpr rt::Format kKnotData{
    "(1H1,1X,'KNOT DATA FOR ',A8,//6X,'KNOTS SET',I3/6X,'NUMBER OF KNOTS ESTIMATED AS',I3//6X,"
    "'KNOT POSITIONS')"};
constexpr rt::Format kKnotEstimated{"(8X,'ESTIMATED',F10.2)"};
constexpr rt::Format kKnotSet{"(8X,'SET AS',F10.2)"};
constexpr rt::Format kInitialSS{"(/1X,'INITIAL SUM OF SQUARES (RES) =',F10.4/)"};
constexpr rt::Format kIteration{"(1X,'FOR ITERATION',I3,'   ,   SUM OF SQUARES ','(RES) =',F10.4)"};
constexpr rt::Format kIterationSummary{
    "(/1X,'NUMBER OF ITERATIONS FOR KNOT MIGRATION =',I3//1X,'KNOT POSITIONS AFTER ITERATIONS ARE:')"};
constexpr rt::Format kKnotAfter{"(1X,F10.2)"};
constexpr rt::Format kCaution{
    "(///1X,'CAUTION: THE MAXIMUM POLYNOMIAL DEGREE REQUIRED',' IN A STEPWISE PLOYNOMIAL FIT WAS ',I3/)"};

// Written to both reports instead of the tables when no spline can be
// fitted: nothing of an earlier fit is printed or handed back.
constexpr rt::Format kNotFitted{
    "(//1X,'*** THE SPLINE FOR ',A8,' CANNOT BE FITTED: ',A/1X,"
    "'*** ITS TABLES AND PLOT BLOCKS ARE SKIPPED, WITH ALL THAT DEPENDS ON THEM')"};
// Written to both reports after the last iteration line when the bound on
// accepted steps, not the sum of squares, ended the migration.
constexpr rt::Format kMigrationLimit{
    "(1X,'KNOT MIGRATION STOPPED AT ITS LIMIT OF',I4,' ACCEPTED STEPS')"};

// Opens with blank lines where the stepwise heading opens with the carriage control 1 of a new
// page, so this table follows the knot report on its page.
constexpr rt::Format kFittedHeading{
    "(//' RAW, TRANSFORMED AND FITTED VALUES OF ',A8,//3X,'TIME(X)',4X,A8,6X,'Trn Y',4X,'FITTED Trn Y',7X,"
    "'SE',12X,'LOWR CL',8X,'UPPER CL',8X,'RESIDUAL'/)"};
constexpr rt::Format kFittedPointer{
    "(/1X,'RAW, TRANSFORMED AND FITTED VALUES OF ',A8,'ARE FOUND IN FILE <OUT>, AS ARE RGR AND OTHER ',"
    "'TRANSFORMATIONS OF THE DATA')"};
constexpr rt::Format kFittedContinued{"(8X,'    |',F9.4,' | ',F9.4,68X,F12.4)"};
constexpr rt::Format kFittedRow{
    "(1X,F7.2,'    |',F9.4,' | ',F9.4,F12.4,2X,F12.4,5X,F12.4,4X,F12.4,2X,F12.4)"};
// The stepwise namespace has a kFitted too, and the using directive in each printer selects
// between them; a function that opened both namespaces could not use the name. The members are
// references, so the formats they name must live as long as the program.
constexpr FittedLayouts kFitted{kFittedHeading, kFittedPointer, kFittedRow, kFittedContinued};

}  // namespace spline

// The growth rates of either analysis, one line per harvest.
constexpr rt::Format kRateHeading{
    "(1H1,' RELATIVE GROWTH RATES FOR ',A8,//5X,'TIME(X)    (1/Y)(DY/DX)',10X,'SE',10X,'LOWER CL',8X,"
    "'UPPER CL')"};
// Also the layout of the derived-quantity table.
constexpr rt::Format kRateRow{"(1X,2F12.4,F19.4,F14.4,F17.4,F16.4)"};

constexpr rt::Format kDerivedHeading{
    "(1H1,'CORRELATION BETWEEN RGR FOR Y AND (1/Z).','(DY/DX) =',F12.4///5X,'DERIVED QUANTITIES OF THE ',"
    "'FORM (1/Z).(DY/DX)'//5X,'TIME(X)    (1/Z)(DY/DX)',9X,'SE',11X,'LOWER CL',8X,'UPPER CL'/)"};
constexpr rt::Format kDerivedPointer{
    "(//1X,'CORRELATION BETWEEN RGR FOR Y AND (1/Z).','(DY/DX) =',F12.4///5X,'DERIVED QUANTITIES OF THE ',"
    "'FORM (1/Z).(DY/DX) ARE IN FILE <OUT>')"};

// A full line for the first plant of each harvest and a short one for the
// plants that continue it.
void write_fitted_rows(const ReportSinks& to, const FittedLayouts& layouts, const CurveFit& fit) {
    for (int i = 1; i <= fit.N; ++i) {
        const FittedPlant& p = fit.plants(i);
        // A continuing plant shares its harvest's time, fit and limits, already printed on the
        // first plant's line; only the raw value, the analysed value and the residual are its own.
        if (p.continues)
            to.out.write(layouts.continued, {p.raw, p.TRNY, p.residual});
        else
            to.out.write(layouts.row, {p.time, p.raw, p.TRNY, p.fit, p.se, p.lower, p.upper, p.residual});
    }
}

// The heading and one line per harvest: the rate with its standard error
// and 95% limits.  RMULT scales only what is printed, after LCLUCL has
// ordered the limits, so a negative RMULT shows them reversed.
void write_rate_table(const ReportSinks& to, const AnalysedCurve& curve, const CurveFit& fit) {
    to.out.write(kRateHeading, {curve.YNAME});
    const double RMULT = curve.RMULT;
    for (int h = 1; h <= fit.nrates; ++h) {
        const HarvestRate& r = fit.rates(h);
        // The five values take the layout's first five number fields, and the line ends there.
        // With RMULT 100 a stored rate of 0.0512 prints as 5.1200; the stored rate itself is not
        // changed.
        to.out.write(kRateRow,
                     {r.time, ext(r.rate) * RMULT, ext(r.se) * RMULT, ext(r.lower) * RMULT, ext(r.upper) * RMULT});
    }
}

}  // namespace

void write_goodness_of_fit(const ReportSinks& to, const AnalysedCurve& curve, const StepwiseResult& r) {
    using namespace stepwise;
    // Without a fit only short_count and short_what are read, not the goodness-of-fit rows. YNAME
    // is passed twice because the message names the variable again in its second line.
    if (!r.fitted) {
        rt::write_both(to.summary, to.out, kCannotFit,
                       {curve.YNAME, curve.XNAME, r.short_count, r.short_what, curve.YNAME});
        return;
    }
    rt::write_both(to.summary, to.out, kFitHeading, {curve.YNAME, curve.XNAME});
    for (int k = 1; k <= 3; ++k) {
        const FitTest& t = r.gof.rows(k);
        rt::write_both(to.summary, to.out, kFitRow, {t.degree, t.SS, t.DF, t.MS, t.F, t.tail});
    }
    rt::write_both(to.summary, to.out, kFitResidual, {r.gof.RSS3, r.gof.DF3, r.gof.S2C});
}

void write_stepwise(const ReportSinks& to, const AnalysedCurve& curve, const StepwiseResult& r) {
    using namespace stepwise;
    write_goodness_of_fit(to, curve, r);
    // Stops here for a result that has only its goodness of fit or its message. The same flag
    // guards the dereference of r.fit in write_stepwise_fit.
    if (!r.full) return;
    rt::write_both(to.summary, to.out, kLackOfFit,
                   {curve.YNAME, curve.XNAME, r.MAXDEG, r.SSPE, r.NDFPE, r.SSLOF, r.NDFLOF});
    rt::write_both(to.summary, to.out, kEquationHeading);
    // A polynomial of degree MAXDEG has MAXDEG + 1 coefficients with the constant: degree 2 prints
    // three rows.
    for (int k = 1; k <= r.MAXDEG + 1; ++k) {
        const EquationTerm& e = r.equation(k);
        rt::write_both(to.summary, to.out, kEquationRow, {e.degree, e.PCOEF, e.SE, e.t});
    }
    // This has to be the last record of the first part, since write_stepwise_fit adds the rows
    // directly below it.
    to.out.write(kFitted.heading, {curve.YNAME, curve.YNAME});
}

void write_stepwise_fit(const ReportSinks& to, const AnalysedCurve& curve, const StepwiseResult& r) {
    using namespace stepwise;
    if (!r.full) return;
    to.summary.write(kFitted.pointer, {curve.YNAME});
    const CurveFit& fit = *r.fit;
    // Here TVALUE's message comes after the pointer in SUMMARY; the spline report writes it in its
    // first part, ahead of the pointer.
    rt::tvalue_message(to.summary, fit.NDF);
    write_fitted_rows(to, kFitted, fit);
    if (fit.has_rates) write_rate_table(to, curve, fit);
}

void ERROR(rt::RecordSink& summary, int IERR) {
    using namespace spline;
    summary.write(kErrorNumber, {IERR});
    if (IERR == 1) summary.write(kErrorKnotOrder);
}

void write_spline(const ReportSinks& to, const AnalysedCurve& curve, const SplineResult& r) {
    using namespace spline;
    const growth::Name& YNAME = curve.YNAME;
    // This stage is tested before any knot is printed, so the message is the whole spline report.
    if (r.stage == SplineStage::TooFewPoints) {
        rt::write_both(to.summary, to.out, kNotFitted, {YNAME, not_fitted(r)});
        return;
    }
    // The same message is repeated for each error: knot_errors of 2 writes it twice in SUMMARY and
    // not at all in OUT.
    for (int e = 1; e <= r.knot_errors; ++e) ERROR(to.summary, 1);

    // Both counts show the number of interior knots.
    rt::write_both(to.summary, to.out, kKnotData, {YNAME, r.NKNOT, r.NKNOT});
    for (int k = 1; k <= r.NKNOT; ++k)
        rt::write_both(to.summary, to.out, r.KSET(k) ? kKnotSet : kKnotEstimated, {r.initial(k)});
    // Tested after the knot list, so the reader still sees the positions that were rejected, but
    // before initial_SS and the migration figures are read.
    if (r.stage == SplineStage::InitialRejected) {
        rt::write_both(to.summary, to.out, kNotFitted, {YNAME, not_fitted(r)});
        return;
    }
    rt::write_both(to.summary, to.out, kInitialSS, {r.initial_SS});

    // These lines follow the trials, while the limit message and the summary below count accepted
    // steps; the two counts are kept apart in the result.
    for (int t = 1; t <= r.trials; ++t) rt::write_both(to.summary, to.out, kIteration, {t, r.trial_SS(t)});
    if (r.limited) rt::write_both(to.summary, to.out, kMigrationLimit, {r.accepted});
    // With no accepted step there are no migrated positions to list, and the starting positions
    // printed above stand.
    if (r.accepted > 0) {
        rt::write_both(to.summary, to.out, kIterationSummary, {r.accepted});
        for (int k = 1; k <= r.NKNOT; ++k) rt::write_both(to.summary, to.out, kKnotAfter, {r.migrated(k)});
    }
    if (r.MAXDEG < 3) rt::write_both(to.summary, to.out, kCaution, {r.MAXDEG});
    // A rejection at this stage comes after the migration is reported, so the iterations stay
    // visible, and before r.fit is read for the first time.
    if (r.stage == SplineStage::FinalRejected) {
        rt::write_both(to.summary, to.out, kNotFitted, {YNAME, not_fitted(r)});
        return;
    }

    rt::tvalue_message(to.summary, r.fit.NDF);
    to.out.write(kFitted.heading, {curve.YNAME, curve.YNAME});
}

void write_spline_fit(const ReportSinks& to, const AnalysedCurve& curve, const SplineResult& r) {
    using namespace spline;
    // The two rejected stages and TooFewPoints have already had their message from write_spline,
    // so nothing is added for them.
    if (r.stage != SplineStage::Fitted) return;
    to.summary.write(kFitted.pointer, {curve.YNAME});
    write_fitted_rows(to, kFitted, r.fit);
    if (r.fit.has_rates) write_rate_table(to, curve, r.fit);
}

void write_derived(const ReportSinks& to, const DerivedResult& d) {
    rt::tvalue_message(to.summary, d.NDFYZ);
    to.out.write(kDerivedHeading, {d.CORR});
    to.summary.write(kDerivedPointer, {d.CORR});
    // Rows go to OUT alone and are printed as stored: unlike the growth rates, they are not
    // multiplied by RMULT here. With nrows 0 the heading stands without rows.
    for (int h = 1; h <= d.nrows; ++h) {
        const DerivedRow& r = d.rows(h);
        to.out.write(kRateRow, {r.time, r.DQ, r.SERR, r.LOWER, r.UPPER});
    }
}

}  // namespace tavo30
