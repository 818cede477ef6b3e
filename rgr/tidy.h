// RGR's tidy tables, written beside the reports when asked for: every
// estimate (rgr-results.csv) and every analysis (rgr-fits.csv).
//
// Rates and ratio estimates are per unit of the analysis' time axis and
// unscaled: the reports multiply the rates by RMULT, which the fits table
// gives with TDIV, YMULT and ZMULT.
#pragma once

#include <optional>
#include <string>

#include "common/dataset.h"
#include "common/tidy.h"
#include "rgr/rates.h"
#include "rgr/tables.h"

namespace rgr {

// A row of the fits table: one analysis of one variable.  The smoothing and
// the segments are those of the joinery record, none for harvest means.
struct FitsRow {
    growth::RowKey key;
    int n = 0, harvests = 0;
    rt::CsvCount smoothing, segments;
    std::optional<std::string> boundaries;  // the interior boundaries, blank-separated
    growth::Scaling scaling;

    template <class F>
    void fields(F&& f) const {
        key.fields(f);
        f("n", n);
        f("harvests", harvests);
        f("smoothing", smoothing);
        f("segments", segments);
        f("boundaries", boundaries);
        scaling.fields(f);
    }
};

struct TidyTables {
    growth::ResultsTable results;
    rt::CsvRows<FitsRow> fits;
};

// The harvest means of one variable, and each plant's value with its
// residual from its harvest's mean.
void tidy_means(TidyTables& t, const growth::TidySource& source, const growth::SubProblem& sp,
                const growth::PlantTables& plants, int N, std::string_view role, const growth::Name& name,
                const PlantTable& value, const HarvestMeans& m);

// The joinery rates of Y and Z and the ratio estimates.
void tidy_rates(TidyTables& t, const growth::TidySource& source, const growth::SubProblem& sp, int N,
                const HarvestTable& HTIME, int NHARV, std::string_view ELABEL, const RateResults& r);

}  // namespace rgr
