/*
 * Turns a sub-problem's results into rows added to the two tidy tables. Each analysis gives one
 * fits row, and its results rows carry a key built from the same source, role, variable and
 * analysis, which ties the two tables together. Values are copied as computed, without the
 * reports' RMULT.
 */
#include "rgr/tidy.h"

#include <string>

namespace rgr {
namespace {

// A null g marks an analysis without segments, the harvest means, and leaves smoothing, segments
// and boundaries unset.
void fits_row(TidyTables& t, const growth::TidySource& source, const growth::SubProblem& sp,
              std::string_view role, std::string_view variable, std::string_view analysis, int n, int NHARV,
              const Segments* g) {
    FitsRow row;
    row.key = growth::RowKey(source, role, variable, analysis);
    row.n = n;
    row.harvests = NHARV;
    if (g) {
        std::string bounds;
        // Only the interior boundaries are listed, not the leading 0 or the closing harvest count:
        // IBOUND = 0, 3, 6, 10 with NBOUND = 2 gives "3 6". With NBOUND = 0 the text stays empty
        // and boundaries unset, though segments is 1.
        for (int k = 2; k <= g->NBOUND + 1; ++k) bounds += (k > 2 ? " " : "") + std::to_string(g->IBOUND(k));
        row.smoothing = g->ISMOOTH;
        row.segments = g->NBOUND + 1;
        if (!bounds.empty()) row.boundaries = bounds;
    }
    row.scaling = growth::Scaling(source, sp);
    t.fits.add(row);
}

// A harvest row of an estimate with 32-bit limits, as the plot files hold
// them.
void limited_row(TidyTables& t, const growth::TidySource& source, std::string_view role, std::string_view variable,
                 std::string_view analysis, std::string_view quantity, int h, double time, double estimate,
                 double se, const Limits& l, int df) {
    growth::ResultRow row{growth::RowKey(source, role, variable, analysis), quantity};
    row.harvest = h;
    row.time = time;
    row.estimate = estimate;
    row.se = se;
    // The limits are copied, not worked out again from estimate and se, which could differ from
    // the 32-bit values in the last digits.
    row.lower95 = l.lower;
    row.upper95 = l.upper;
    row.df = df;
    t.results.add(row);
}

}  // namespace

// The plant tables, value and m.residual are all read at the same index i, so they must share one
// sorted order.
void tidy_means(TidyTables& t, const growth::TidySource& source, const growth::SubProblem& sp,
                const growth::PlantTables& plants, int N, std::string_view role, const growth::Name& name,
                const PlantTable& value, const HarvestMeans& m) {
    fits_row(t, source, sp, role, name, "harvest_mean", N, m.NHARV, nullptr);
    const growth::RowKey key(source, role, name, "harvest_mean");
    for (int h = 1; h <= m.NHARV; ++h) {
        growth::ResultRow row{key, "mean"};
        row.harvest = h;
        row.time = m.HTIME(h);
        // HDF holds the number of plants, so it goes to n and df is not set.
        row.n = m.HDF(h);
        row.estimate = m.HMEAN(h);
        row.se = m.HSE(h);
        t.results.add(row);
    }
    // The harvest number is counted again from the changes of time, which must agree with the
    // harvests in m.
    int h = 0;
    for (int i = 1; i <= N; ++i) {
        if (i == 1 || plants.X(i) != plants.X(i - 1)) ++h;
        growth::ResultRow row{key, "observed"};
        source.put_plant(row, plants.PLANT(i));
        row.harvest = h;
        row.time = plants.X(i);
        row.estimate = value(i);
        row.residual = m.residual(i);
        t.results.add(row);
    }
}

void tidy_rates(TidyTables& t, const growth::TidySource& source, const growth::SubProblem& sp, int N,
                const HarvestTable& HTIME, int NHARV, std::string_view ELABEL, const RateResults& r) {
    fits_row(t, source, sp, "Y", sp.YNAME, "joinery", N, NHARV, &r.segments);
    fits_row(t, source, sp, "Z", sp.ZNAME, "joinery", N, NHARV, &r.segments);
    fits_row(t, source, sp, "derived", ELABEL, "ratio_estimate", N, NHARV, &r.segments);
    for (int h = 1; h <= NHARV; ++h)
        limited_row(t, source, "Y", sp.YNAME, "joinery", "rate", h, HTIME(h), r.Y.RATE(h), r.Y.SERATE(h),
                    r.limitsY(h), r.Y.DFRATE(h));
    // The df given is Z's own, while limitsZ was formed with t from Y's degrees of freedom.
    for (int h = 1; h <= NHARV; ++h)
        limited_row(t, source, "Z", sp.ZNAME, "joinery", "rate", h, HTIME(h), r.Z.RATE(h), r.Z.SERATE(h),
                    r.limitsZ(h), r.Z.DFRATE(h));
    for (int h = 1; h <= NHARV; ++h)
        limited_row(t, source, "derived", ELABEL, "ratio_estimate", "estimate", h, HTIME(h), r.ratio.EST(h),
                    r.ratio.SEEST(h), r.limitsE(h), r.ratio.DFEST(h));
}

}  // namespace rgr
