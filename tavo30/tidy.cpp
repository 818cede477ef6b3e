#include "tavo30/tidy.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/arith.h"
#include "tavo30/lclucl.h"
#include "tavo30/stepwise/aov1.h"
#include "tavo30/stepwise/fisher.h"

namespace tavo30 {
namespace {

using rt::ext;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// An estimate with its standard error and 95% limits from LCLUCL; a variance
// that is not a number or is negative has none, and makes no error report.
struct Limited {
    double estimate, se = kNaN, lower = kNaN, upper = kNaN;
};
Limited limited(double estimate, double T95, double variance) {
    Limited l{estimate};
    if (variance >= 0) LCLUCL(estimate, T95, variance, l.lower, l.upper, l.se);
    return l;
}

void estimate_columns(rt::CsvTable& t, double estimate, double se, double lower, double upper) {
    t.number(estimate).number(se).number(lower).number(upper);
}

// The lack-of-fit F ratio against pure error and its tail probability, from
// FISHER: none without degrees of freedom on both sides.
struct LackOfFit {
    double F = kNaN, p = kNaN;
};
LackOfFit lack_of_fit(double SSLOF, int NDFLOF, double SSPE, int NDFPE) {
    LackOfFit l;
    if (NDFLOF < 1 || NDFPE < 1) return l;
    FBLOCK fb;
    fb.FRATIO = rt::r8((ext(SSLOF) / NDFLOF) / (ext(SSPE) / NDFPE));
    FISHER(fb, NDFLOF, NDFPE);
    l.F = fb.FRATIO;
    l.p = rt::r8(ext(1) - fb.FPROB);
    return l;
}

// The plants of each harvest of a fitted curve.
std::vector<int> harvest_sizes(const CurveFit& fit) {
    std::vector<int> n;
    for (int i = 1; i <= fit.N; ++i) {
        if (!fit.plants(i).continues) n.push_back(0);
        ++n.back();
    }
    return n;
}

// The rows of a fitted curve in the results table: the fitted value and
// (outside the ratio) the growth rate per harvest, and every plant's
// analysed value with its residual.
void result_rows(TidyTables& t, const TidyAnalysis& a, std::string_view analysis, const CurveFit& fit) {
    const std::vector<int> sizes = harvest_sizes(fit);
    auto row = [&](std::string_view quantity) -> rt::CsvTable& {
        return growth::tidy_row(t.results, a.source, a.role, a.curve.YNAME, analysis).text(quantity);
    };
    int h = 0;
    for (int i = 1; i <= fit.N; ++i) {
        const FittedPlant& p = fit.plants(i);
        if (p.continues) continue;
        ++h;
        row("fitted").na().integer(h).number(p.time).integer(sizes[h - 1]);
        estimate_columns(t.results, p.fit, p.se, p.lower, p.upper);
        t.results.integer(fit.NDF).na();
        t.results.end_row();
    }
    for (int k = 1; k <= fit.nrates; ++k) {
        const HarvestRate& r = fit.rates(k);
        row("rgr").na().integer(k).number(r.time).integer(sizes[k - 1]);
        estimate_columns(t.results, r.rate, r.se, r.lower, r.upper);
        t.results.integer(fit.NDF).na();
        t.results.end_row();
    }
    h = 0;
    for (int i = 1; i <= fit.N; ++i) {
        const FittedPlant& p = fit.plants(i);
        if (!p.continues) ++h;
        row("observed").integer(a.c.PLANT(i)).integer(h).number(p.time).na().number(p.TRNY).na().na().na().na();
        t.results.number(p.residual);
        t.results.end_row();
    }
}

// The columns of the fits table from n to rmult.
struct FitColumns {
    bool fitted = false;
    std::string note;
    int degree = -1;  // -1: none
    std::string knots;
    int knots_set = -1, migration_steps = -1;
    int limited = -1;  // -1: none, else 0 or 1
    double rss = kNaN, rss_ms = kNaN;
    int rss_df = -1;
    double SSPE = kNaN, SSLOF = kNaN;
    int NDFPE = -1, NDFLOF = -1;
    double correlation = kNaN;
};

void fits_row(TidyTables& t, const growth::TidySource& source, const growth::SubProblem& sp,
              std::string_view role, std::string_view variable, std::string_view analysis, int n, int harvests,
              const FitColumns& f) {
    rt::CsvTable& r = t.fits;
    auto count = [&r](int v) -> rt::CsvTable& { return v < 0 ? r.na() : r.integer(v); };
    growth::tidy_row(r, source, role, variable, analysis).boolean(f.fitted).text(f.note);
    r.integer(n).integer(harvests);
    count(f.degree);
    if (f.knots.empty()) r.na(); else r.text(f.knots);
    count(f.knots_set);
    count(f.migration_steps);
    if (f.limited < 0) r.na(); else r.boolean(f.limited == 1);
    r.number(f.rss);
    count(f.rss_df);
    r.number(f.rss_ms).number(f.SSPE);
    count(f.NDFPE);
    r.number(f.SSLOF);
    count(f.NDFLOF);
    const LackOfFit l = f.fitted ? lack_of_fit(f.SSLOF, f.NDFLOF, f.SSPE, f.NDFPE) : LackOfFit{};
    r.number(l.F).number(l.p).number(f.correlation).text(source.time_variable);
    r.number(sp.TDIV).number(sp.YMULT).number(sp.ZMULT).number(sp.RMULT);
    r.end_row();
}

// The curves table's row at one time.
void curve_row(TidyTables& t, const TidyAnalysis& a, std::string_view analysis, double x, int harvest,
               const Limited& value, const Limited& rate) {
    rt::CsvTable& r = growth::tidy_row(t.curves, a.source, a.role, a.curve.YNAME, analysis).number(x);
    if (harvest > 0) r.integer(harvest); else r.na();
    estimate_columns(r, value.estimate, value.se, value.lower, value.upper);
    estimate_columns(r, rate.estimate, rate.se, rate.lower, rate.upper);
    r.end_row();
}

// The grid of a curve and, at each of its times, the harvest it is (0
// between harvests).
template <class At>
void curve_rows(const TidyAnalysis& a, At at) {
    const PlantTable& TIME = a.curve.TIME;
    int h = 0, i = 1;  // the harvests passed, the next plant
    for (double x : curve_grid(a.curve)) {
        int harvest = 0;
        for (; i <= a.curve.N && TIME(i) <= x; ++i) {
            if (i == 1 || TIME(i) != TIME(i - 1)) ++h;
            if (TIME(i) == x) harvest = h;
        }
        at(x, harvest);
    }
}

}  // namespace

std::vector<double> curve_grid(const Curve& curve) {
    std::vector<double> g;
    if (curve.N < 1) return g;
    const double first = curve.TIME(1), last = curve.TIME(curve.N);
    constexpr int kSteps = 199;  // 200 times, both ends included
    for (int k = 0; k <= kSteps; ++k) g.push_back(rt::r8(ext(first) + (ext(last) - first) * k / kSteps));
    g.back() = last;
    for (int i = 1; i <= curve.N; ++i) g.push_back(curve.TIME(i));
    std::sort(g.begin(), g.end());
    g.erase(std::unique(g.begin(), g.end()), g.end());
    return g;
}

TidyTables::TidyTables()
    : fits{"problem", "subproblem", "subproblem_title", "role", "variable", "analysis", "fitted", "note", "n",
           "harvests", "degree", "knots", "knots_set", "migration_steps", "migration_limited", "rss", "rss_df",
           "rss_ms", "pure_error_ss", "pure_error_df", "lack_of_fit_ss", "lack_of_fit_df", "lack_of_fit_f",
           "lack_of_fit_p", "correlation", "time_variable", "tdiv", "ymult", "zmult", "rmult"},
      terms{"problem", "subproblem", "subproblem_title", "role", "variable", "analysis", "degree", "coefficient", "se",
            "t"},
      curves{"problem", "subproblem", "subproblem_title", "role", "variable", "analysis", "time", "harvest",
             "fitted", "fitted_se", "fitted_lower95", "fitted_upper95", "rgr", "rgr_se", "rgr_lower95",
             "rgr_upper95"} {}

void tidy_stepwise(TidyTables& t, const TidyAnalysis& a, const StepwiseResult& r) {
    FitColumns f;
    f.fitted = r.fitted;
    if (!r.fitted) {
        // As the reports say it: "ONLY 4 PLANTS, AT LEAST 5 ARE NEEDED".
        f.note = "ONLY " + std::to_string(r.short_count) + std::string(r.short_what);
        fits_row(t, a.source, a.sp, a.role, a.curve.YNAME, "stepwise", a.curve.N, a.curve.NHARV, f);
        return;
    }
    f.degree = r.MAXDEG;
    f.rss = r.RSS;
    f.rss_df = r.NDF;
    f.rss_ms = r.poly.S2;
    f.SSPE = r.SSPE;
    f.NDFPE = r.NDFPE;
    f.SSLOF = r.SSLOF;
    f.NDFLOF = r.NDFLOF;
    fits_row(t, a.source, a.sp, a.role, a.curve.YNAME, "stepwise", a.curve.N, a.curve.NHARV, f);

    for (int k = 1; k <= r.MAXDEG + 1; ++k) {
        const EquationTerm& e = r.equation(k);
        growth::tidy_row(t.terms, a.source, a.role, a.curve.YNAME, "stepwise");
        t.terms.integer(e.degree).number(e.PCOEF).number(e.SE).number(e.t);
        t.terms.end_row();
    }
    result_rows(t, a, "stepwise", r.fit);

    const StepwisePolynomial& s = r.poly;
    const double T95 = r.fit.T95;
    curve_rows(a, [&](double x, int harvest) {
        const StepwisePolynomial::Terms p = s.terms(x);
        const double fit = s.value(p);
        const Limited value = limited(fit, T95, rt::r8(ext(s.value_factor(p)) * s.S2));
        Limited rate{kNaN};
        if (!a.curve.RATRUN) rate = limited(s.slope(x), T95, rt::r8(ext(s.slope_factor(x)) * s.S2));
        curve_row(t, a, "stepwise", x, harvest, value, rate);
    });
}

void tidy_spline(TidyTables& t, const TidyAnalysis& a, const SplineResult& r) {
    FitColumns f;
    f.fitted = r.stage == SplineStage::Fitted;
    if (!f.fitted) f.note = not_fitted(r);
    if (f.fitted) {
        for (int k = 1; k <= r.NKNOT; ++k) {
            if (k > 1) f.knots += ' ';
            rt::csv_number(f.knots, r.migrated(k));
        }
        f.knots_set = 0;
        for (int k = 1; k <= r.NKNOT; ++k) f.knots_set += r.KSET(k);
        f.migration_steps = r.accepted;
        f.limited = r.limited;
        f.rss = r.FIT.SSRES;
        f.rss_df = r.fit.NDF;
        f.rss_ms = rt::r8(ext(r.FIT.SSRES) / r.fit.NDF);
        // Pure error from the scatter within harvests, as the stepwise
        // analysis takes it; the rest of the residual is lack of fit.
        double SSB, SST;
        int NDFB, NDFT;
        AOV1(a.curve.N, a.curve.TRNY, a.curve.TIME, SSB, f.SSPE, SST, NDFB, f.NDFPE, NDFT);
        f.SSLOF = rt::r8(ext(f.rss) - f.SSPE);
        f.NDFLOF = f.rss_df - f.NDFPE;
    }
    fits_row(t, a.source, a.sp, a.role, a.curve.YNAME, "spline", a.curve.N, a.curve.NHARV, f);
    if (!f.fitted) return;
    result_rows(t, a, "spline", r.fit);

    const double T95 = r.fit.T95;
    curve_rows(a, [&](double x, int harvest) {
        const SplinePoint p = evaluate_spline(r.FIT, a.curve.N, r.NINTV, x);
        const Limited value = limited(p.SV, T95, p.VSV);
        const Limited rate = a.curve.RATRUN ? Limited{kNaN} : limited(p.SD1, T95, p.VSD1);
        curve_row(t, a, "spline", x, harvest, value, rate);
    });
}

void tidy_derived(TidyTables& t, const growth::TidySource& source, const growth::SubProblem& sp, const CURVES& c,
                  int N, const DerivedResult& d) {
    constexpr std::string_view kName = "(1/Z)(DY/DX)";
    FitColumns f;
    f.fitted = true;
    f.correlation = d.CORR;
    fits_row(t, source, sp, "derived", kName, "derived", N, c.NHARV, f);
    int first = 1;
    for (int h = 1; h <= d.nrows; ++h) {
        int n = 0;
        while (first + n <= N && c.X(first + n) == c.X(first)) ++n;
        const DerivedRow& r = d.rows(h);
        growth::tidy_row(t.results, source, "derived", kName, "derived").text("derived").na().integer(h);
        t.results.number(r.time).integer(n);
        estimate_columns(t.results, r.DQ, r.SERR, r.LOWER, r.UPPER);
        t.results.integer(d.NDFYZ).na();
        t.results.end_row();
        first += n;
    }
}

}  // namespace tavo30
