// TAVO30's tidy tables, written beside the reports when asked for: every
// estimate (tavo30-results.csv), every analysis (tavo30-fits.csv), the
// stepwise equations (tavo30-terms.csv) and each fitted curve on a fine grid
// of times (tavo30-curves.csv).
//
// Rates are per unit of the analysis' time axis and unscaled: the reports
// multiply them by RMULT, which the fits table gives with TDIV, YMULT and
// ZMULT, so that a user can rescale.
//
// The tables only print: every value comes from the analyses' results and
// from the values of their tables (stepwise_tables, spline_tables).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/dataset.h"
#include "common/tidy.h"
#include "tavo30/curves.h"
#include "tavo30/derived.h"
#include "tavo30/results.h"
#include "tavo30/spline/spline.h"
#include "tavo30/stepwise/stepwise.h"

namespace tavo30 {

// A row of the fits table: one analysis of one curve.
struct FitsRow {
    growth::RowKey key;
    bool fitted = false;
    std::string note;
    int n = 0, harvests = 0;
    rt::CsvCount degree;
    // Which stepwise computation chose the degree: "classic", or "sound"
    // where the classic one failed its check or the sound one was asked
    // for; none for the derived quantities.
    std::optional<std::string> computation;
    std::optional<std::string> knots;  // the knots after migration, blank-separated
    rt::CsvCount knots_set, migration_steps;
    rt::CsvFlag migration_limited;
    rt::CsvNumber rss;
    rt::CsvCount rss_df;
    rt::CsvNumber rss_ms, pure_error_ss;
    rt::CsvCount pure_error_df;
    rt::CsvNumber lack_of_fit_ss;
    rt::CsvCount lack_of_fit_df;
    rt::CsvNumber lack_of_fit_f, lack_of_fit_p, correlation;
    growth::Scaling scaling;

    template <class F>
    void fields(F&& f) const {
        key.fields(f);
        f("fitted", fitted);
        f("note", note);
        f("n", n);
        f("harvests", harvests);
        f("degree", degree);
        f("computation", computation);
        f("knots", knots);
        f("knots_set", knots_set);
        f("migration_steps", migration_steps);
        f("migration_limited", migration_limited);
        f("rss", rss);
        f("rss_df", rss_df);
        f("rss_ms", rss_ms);
        f("pure_error_ss", pure_error_ss);
        f("pure_error_df", pure_error_df);
        f("lack_of_fit_ss", lack_of_fit_ss);
        f("lack_of_fit_df", lack_of_fit_df);
        f("lack_of_fit_f", lack_of_fit_f);
        f("lack_of_fit_p", lack_of_fit_p);
        f("correlation", correlation);
        scaling.fields(f);
    }
};

// A row of the terms table: one term of a stepwise estimating equation.
struct TermsRow {
    growth::RowKey key;
    int degree = 0;
    rt::CsvNumber coefficient, se, t;

    template <class F>
    void fields(F&& f) const {
        key.fields(f);
        f("degree", degree);
        f("coefficient", coefficient);
        f("se", se);
        f("t", t);
    }
};

// A row of the curves table: a fitted curve at one time of its grid.
struct CurvesRow {
    growth::RowKey key;
    rt::CsvNumber time;
    rt::CsvCount harvest;  // NA between harvests
    rt::CsvNumber fitted, fitted_se, fitted_lower95, fitted_upper95;
    rt::CsvNumber rgr, rgr_se, rgr_lower95, rgr_upper95;

    template <class F>
    void fields(F&& f) const {
        key.fields(f);
        f("time", time);
        f("harvest", harvest);
        f("fitted", fitted);
        f("fitted_se", fitted_se);
        f("fitted_lower95", fitted_lower95);
        f("fitted_upper95", fitted_upper95);
        f("rgr", rgr);
        f("rgr_se", rgr_se);
        f("rgr_lower95", rgr_lower95);
        f("rgr_upper95", rgr_upper95);
    }
};

struct TidyTables {
    growth::ResultsTable results;
    rt::CsvRows<FitsRow> fits;
    rt::CsvRows<TermsRow> terms;
    rt::CsvRows<CurvesRow> curves;
};

// One analysis of a sub-problem as the tables see it.
struct TidyAnalysis {
    const growth::TidySource& source;
    const growth::SubProblem& sp;  // the factors, for the fits table
    const CURVES& c;               // the plants' numbers in the data set
    const AnalysedCurve& curve;
    std::string_view role;         // "Y", "Z" or "ratio"
};

// The rows of an analysis, from its result and the values of its tables
// (empty for a curve that was not fitted).
// `computation` names the stepwise computation the result (or the spline's
// choice of degree) came from, "classic" or "sound".
void tidy_stepwise(TidyTables& t, const TidyAnalysis& a, const StepwiseResult& r, const CurveTables& tables,
                   std::string_view computation = "classic");
void tidy_spline(TidyTables& t, const TidyAnalysis& a, const SplineResult& r, const CurveTables& tables,
                 std::string_view computation = "classic");
// The derived quantity at the harvests and, in the curves table, on the
// grid (its value in the columns of the fitted value, the growth rate's
// columns NA).
void tidy_derived(TidyTables& t, const growth::TidySource& source, const growth::SubProblem& sp, const CURVES& c,
                  int N, const DerivedResult& d, const std::vector<CurvePoint>& grid);

}  // namespace tavo30
