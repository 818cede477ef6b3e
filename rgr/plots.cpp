/*
 * Writes results already computed as fixed-column plot lines, one record for each plant or
 * harvest. The sinks come from the caller, and the rate and estimate loops send a harvest's
 * degrees of freedom to the message sink before writing its line.
 */
#include "rgr/plots.h"

#include "common/tvalue.h"

namespace rgr {
namespace {

// A time and three values: plot file 15 (one plant) and plot file 14 (one
// ratio estimate with its limits).
constexpr rt::Format kPlotTimeThree{"(1X,F5.1,3F10.5)"};
// Seven values fill 1 + 5 + 6 * 10 = 66 columns; the colon would end the line after the fourth
// value if no more were given.
constexpr rt::Format kMeansPlotRow{"(1X,F5.1,3F10.5:3F10.5)"};
constexpr rt::Format kRatePlotRow{"(1X,F5.1,6F10.5)"};

}  // namespace

void plot_plant(rt::RecordSink& plants, const growth::Plant& p) {
    plants.write(kPlotTimeThree, {p.X, p.LNY, p.LNZ, p.RATIO});
}

void plot_means(rt::RecordSink& means, int NHARV, const HarvestMeans& Y, const HarvestMeans& Z,
                const HarvestMeans& R) {
    // The three listings give the same harvest times.
    const HarvestTable& HTIME = Y.HTIME;
    for (int h = 1; h <= NHARV; ++h)
        means.write(kMeansPlotRow, {HTIME(h), Y.HMEAN(h), Y.HSE(h), Z.HMEAN(h), Z.HSE(h), R.HMEAN(h), R.HSE(h)});
}

void plot_rates(rt::RecordSink& rates, rt::RecordSink& unit6, const HarvestTable& HTIME, int NHARV,
                const RateResults& r) {
    for (int h = 1; h <= NHARV; ++h) {
        // One call serves both variables: JOINERY sums DFRATE from plant counts and spans, which Y
        // and Z share.
        rt::tvalue_message(unit6, r.Y.DFRATE(h));
        const Limits& y = r.limitsY(h);
        const Limits& z = r.limitsZ(h);
        rates.write(kRatePlotRow, {HTIME(h), r.Y.RATE(h), y.upper, y.lower, r.Z.RATE(h), z.upper, z.lower});
    }
}

void plot_estimates(rt::RecordSink& estimates, rt::RecordSink& unit6, const HarvestTable& HTIME, int NHARV,
                    const RateResults& r) {
    for (int h = 1; h <= NHARV; ++h) {
        rt::tvalue_message(unit6, r.ratio.DFEST(h));
        const Limits& e = r.limitsE(h);
        estimates.write(kPlotTimeThree, {HTIME(h), r.ratio.EST(h), e.upper, e.lower});
    }
}

}  // namespace rgr
