/*
 * Turns the results of the stepwise, spline and derived analyses into rows of four tables:
 * results, fits, terms and curves. Each entry point first adds its row to the fits table, then
 * reuses that row's key for the curves, so that rows of one analysis can be joined. A curve that
 * was not fitted gets just its fits row with a note, and the function returns before touching the
 * rest of the result. A curve fitted without a finite value is marked unfitted too, yet its
 * remaining rows are still written.
 */
#include "tavo30/tidy.h"

#include <string>
#include <vector>

#include "tavo30/curve_tables.h"

namespace tavo30 {
namespace {

// A count the analyses give as -1 or below when there is none.
rt::CsvCount known(int v) { return v < 0 ? rt::CsvCount{} : rt::CsvCount{v}; }

void put_estimate(growth::ResultRow& row, const Estimate& e) {
    row.estimate = e.estimate;
    row.se = e.se;
    row.lower95 = e.lower;
    row.upper95 = e.upper;
}

// The rows of a fitted curve in the results table: the fitted value and
// (outside the ratio) the growth rate per harvest, and every plant's
// analysed value with its residual.
void result_rows(TidyTables& t, const TidyAnalysis& a, std::string_view analysis, const CurveFit& fit,
                 const std::vector<int>& harvest_plants) {
    const growth::RowKey key(a.source, a.role, a.curve.YNAME, analysis);
    auto harvest_row = [&](std::string_view quantity, int h, double time, const Estimate& e) {
        growth::ResultRow row{key, quantity};
        row.harvest = h;
        row.time = time;
        // Harvests are numbered from 1, the vector from 0; harvest_plants must hold an entry for
        // every h passed in, the growth-rate loop's k included.
        row.n = harvest_plants[h - 1];
        put_estimate(row, e);
        row.df = fit.NDF;
        t.results.add(row);
    };
    int h = 0;
    for (int i = 1; i <= fit.N; ++i) {
        const FittedPlant& p = fit.plants(i);
        // A plant whose continues is false opens a harvest, so flags false, true, false give
        // fitted rows for harvests 1 and 2, taken from plants 1 and 3.
        if (!p.continues) harvest_row("fitted", ++h, p.time, {p.fit, p.se, p.lower, p.upper});
    }
    for (int k = 1; k <= fit.nrates; ++k) {
        const HarvestRate& r = fit.rates(k);
        harvest_row("rgr", k, r.time, {r.rate, r.se, r.lower, r.upper});
    }
    h = 0;
    for (int i = 1; i <= fit.N; ++i) {
        const FittedPlant& p = fit.plants(i);
        // The count is taken again from zero by the same rule, so that each plant carries the
        // number its harvest's fitted row has.
        if (!p.continues) ++h;
        growth::ResultRow row{key, "observed"};
        a.source.put_plant(row, a.c.PLANT(i));
        row.harvest = h;
        row.time = p.time;
        row.estimate = p.TRNY;
        row.residual = p.residual;
        t.results.add(row);
    }
}

FitsRow fits_row(const growth::TidySource& source, const growth::SubProblem& sp, std::string_view role,
                 std::string_view variable, std::string_view analysis, int n, int harvests) {
    FitsRow row;
    row.key = growth::RowKey(source, role, variable, analysis);
    row.n = n;
    row.harvests = harvests;
    row.scaling = growth::Scaling(source, sp);
    return row;
}

void put_residual(FitsRow& row, const ResidualSplit& s) {
    row.rss = s.RSS;
    row.rss_df = known(s.NDF);
    row.rss_ms = s.MS;
    row.pure_error_ss = s.SSPE;
    row.pure_error_df = known(s.NDFPE);
    row.lack_of_fit_ss = s.SSLOF;
    row.lack_of_fit_df = known(s.NDFLOF);
    row.lack_of_fit_f = s.F;
    row.lack_of_fit_p = s.p;
}

void curve_rows(TidyTables& t, const growth::RowKey& key, const std::vector<CurvePoint>& grid) {
    for (const CurvePoint& p : grid) {
        CurvesRow row;
        row.key = key;
        row.time = p.time;
        // A harvest of 0 or below is left unset rather than written as a number.
        if (p.harvest > 0) row.harvest = p.harvest;
        row.fitted = p.value.estimate;
        row.fitted_se = p.value.se;
        row.fitted_lower95 = p.value.lower;
        row.fitted_upper95 = p.value.upper;
        row.rgr = p.slope.estimate;
        row.rgr_se = p.slope.se;
        row.rgr_lower95 = p.slope.lower;
        row.rgr_upper95 = p.slope.upper;
        t.curves.add(row);
    }
}

}  // namespace

void tidy_stepwise(TidyTables& t, const TidyAnalysis& a, const StepwiseResult& r, const CurveTables& tables,
                   std::string_view computation) {
    FitsRow f = fits_row(a.source, a.sp, a.role, a.curve.YNAME, "stepwise", a.curve.N, a.curve.NHARV);
    f.computation = std::string(computation);
    // The test of r.fitted must come first: r.fit is followed only when there was a fit.
    f.fitted = r.fitted && r.fit->has_finite_value;
    if (!r.fitted) {
        // As the reports say it: "ONLY 4 PLANTS, AT LEAST 5 ARE NEEDED".
        f.note = "ONLY " + std::to_string(r.short_count) + std::string(r.short_what);
        t.fits.add(f);
        return;
    }
    if (!f.fitted) f.note = kNoFiniteValue;
    f.degree = known(r.MAXDEG);
    put_residual(f, tables.residual);
    t.fits.add(f);

    // A polynomial of degree MAXDEG has MAXDEG + 1 terms, the constant included: a cubic gives
    // four rows.
    for (int k = 1; k <= r.MAXDEG + 1; ++k) {
        const EquationTerm& e = r.equation(k);
        TermsRow row;
        row.key = f.key;
        row.degree = e.degree;
        row.coefficient = e.PCOEF;
        row.se = e.SE;
        row.t = e.t;
        t.terms.add(row);
    }
    result_rows(t, a, "stepwise", *r.fit, tables.harvest_plants);
    curve_rows(t, f.key, tables.grid);
}

void tidy_spline(TidyTables& t, const TidyAnalysis& a, const SplineResult& r, const CurveTables& tables,
                 std::string_view computation) {
    FitsRow f = fits_row(a.source, a.sp, a.role, a.curve.YNAME, "spline", a.curve.N, a.curve.NHARV);
    f.computation = std::string(computation);
    f.fitted = r.stage == SplineStage::Fitted;
    if (!f.fitted) {
        f.note = not_fitted(r);
        t.fits.add(f);
        return;
    }
    // Reaching the Fitted stage does not promise numbers; the note is set here and the knots,
    // residuals and curve rows still follow.
    if (!r.fit.has_finite_value) {
        f.fitted = false;
        f.note = kNoFiniteValue;
    }
    std::string knots;
    int set = 0;
    for (int k = 1; k <= r.NKNOT; ++k) {
        // Blanks go between knots, not before the first: three knots are joined by two blanks.
        if (k > 1) knots += ' ';
        rt::csv_number(knots, r.migrated(k));
        set += r.KSET(k);
    }
    // Without knots the optional stays unset, which differs from a text that is empty.
    if (!knots.empty()) f.knots = knots;
    f.knots_set = set;
    f.migration_steps = known(r.accepted);
    f.migration_limited = r.limited;
    put_residual(f, tables.residual);
    t.fits.add(f);
    result_rows(t, a, "spline", r.fit, tables.harvest_plants);
    curve_rows(t, f.key, tables.grid);
}

void tidy_derived(TidyTables& t, const growth::TidySource& source, const growth::SubProblem& sp, const CURVES& c,
                  int N, const DerivedResult& d, const std::vector<CurvePoint>& grid) {
    constexpr std::string_view kName = "(1/Z)(DY/DX)";
    FitsRow f = fits_row(source, sp, "derived", kName, "derived", N, c.NHARV);
    // No residual split is stored, so those columns keep their defaults; the derived quantity is
    // reported as fitted without a test.
    f.fitted = true;
    f.correlation = d.CORR;
    t.fits.add(f);
    for (int h = 1; h <= d.nrows; ++h) {
        const DerivedRow& r = d.rows(h);
        growth::ResultRow row{f.key, "derived"};
        row.harvest = h;
        row.time = r.time;
        row.n = r.plants;
        put_estimate(row, {r.DQ, r.SERR, r.LOWER, r.UPPER});
        row.df = d.NDFYZ;
        t.results.add(row);
    }
    curve_rows(t, f.key, grid);
}

}  // namespace tavo30
