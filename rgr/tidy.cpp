#include "rgr/tidy.h"

#include <string>

#include "common/arith.h"

namespace rgr {
namespace {

using rt::ext;

void fits_row(TidyTables& t, const growth::TidySource& source, const growth::SubProblem& sp,
              std::string_view role, std::string_view variable, std::string_view analysis, int n, int NHARV,
              const Segments* g) {
    rt::CsvTable& r = growth::tidy_row(t.fits, source, role, variable, analysis).integer(n).integer(NHARV);
    if (g) {
        std::string bounds;
        for (int k = 2; k <= g->NBOUND + 1; ++k) bounds += (k > 2 ? " " : "") + std::to_string(g->IBOUND(k));
        r.integer(g->ISMOOTH).integer(g->NBOUND + 1);
        if (bounds.empty()) r.na(); else r.text(bounds);
    } else {
        r.na().na().na();
    }
    r.text(source.time_variable).number(sp.TDIV).number(sp.YMULT).number(sp.ZMULT).number(sp.RMULT);
    r.end_row();
}

// A harvest row of an estimate with 32-bit limits, as the plot files hold
// them.
void limited_row(TidyTables& t, const growth::TidySource& source, std::string_view role, std::string_view variable,
                 std::string_view analysis, std::string_view quantity, int h, double time, double estimate,
                 double se, const Limits& l, int df) {
    growth::tidy_row(t.results, source, role, variable, analysis).text(quantity).na().integer(h).number(time).na();
    t.results.number(estimate).number(se).number(l.lower).number(l.upper).integer(df).na();
    t.results.end_row();
}

}  // namespace

TidyTables::TidyTables()
    : fits{"problem", "subproblem", "subproblem_title", "role", "variable", "analysis", "n", "harvests",
           "smoothing", "segments", "boundaries", "time_variable", "tdiv", "ymult", "zmult", "rmult"} {}

void tidy_means(TidyTables& t, const growth::TidySource& source, const growth::SubProblem& sp,
                const growth::PlantTables& plants, int N, std::string_view role, const growth::Name& name,
                const PlantTable& value, const HarvestMeans& m) {
    fits_row(t, source, sp, role, name, "harvest_mean", N, m.NHARV, nullptr);
    for (int h = 1; h <= m.NHARV; ++h) {
        growth::tidy_row(t.results, source, role, name, "harvest_mean").text("mean").na().integer(h);
        t.results.number(m.HTIME(h)).integer(m.HDF(h)).number(m.HMEAN(h)).number(m.HSE(h)).na().na().na().na();
        t.results.end_row();
    }
    int h = 0;
    for (int i = 1; i <= N; ++i) {
        if (i == 1 || plants.X(i) != plants.X(i - 1)) ++h;
        growth::tidy_row(t.results, source, role, name, "harvest_mean").text("observed").integer(plants.PLANT(i));
        t.results.integer(h).number(plants.X(i)).na().number(value(i)).na().na().na().na();
        t.results.number(rt::r8(ext(value(i)) - m.HMEAN(h)));
        t.results.end_row();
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
    for (int h = 1; h <= NHARV; ++h)
        limited_row(t, source, "Z", sp.ZNAME, "joinery", "rate", h, HTIME(h), r.Z.RATE(h), r.Z.SERATE(h),
                    r.limitsZ(h), r.Z.DFRATE(h));
    for (int h = 1; h <= NHARV; ++h)
        limited_row(t, source, "derived", ELABEL, "ratio_estimate", "estimate", h, HTIME(h), r.ratio.EST(h),
                    r.ratio.SEEST(h), r.limitsE(h), r.ratio.DFEST(h));
}

}  // namespace rgr
