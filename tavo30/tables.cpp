#include "tavo30/tables.h"

#include "common/arith.h"
#include "tavo30/layouts.h"
#include "tavo30/lclucl.h"

namespace tavo30 {

using rt::ext;

void write_fitted_headings(rt::Units& io, const FittedLayouts& layouts, const AnalysedCurve& curve) {
    io.write(kOut, layouts.heading, {curve.YNAME, curve.YNAME});
    io.write(kPlot, layouts.plot_header, {curve.XNAME, curve.YNAME, curve.N});
    io.write(kSummary, layouts.pointer, {curve.YNAME});
}

void write_fitted_rows(rt::Units& io, const FittedLayouts& layouts, const CurveFit& fit) {
    for (int i = 1; i <= fit.N; ++i) {
        const FittedPlant& p = fit.plants(i);
        if (p.continues)
            io.write(kOut, layouts.continued, {p.raw, p.TRNY, p.residual});
        else
            io.write(kOut, layouts.row, {p.time, p.raw, p.TRNY, p.fit, p.se, p.lower, p.upper, p.residual});
        io.write(kPlot, kPlotRow, {p.time, p.fit, p.lower, p.upper, p.TRNY});
    }
}

void write_rate_table(rt::Units& io, const AnalysedCurve& curve, const CurveFit& fit) {
    io.write(kOut, kRateHeading, {curve.YNAME});
    io.write(kPlot, kPlotRateHeader, {curve.XNAME, curve.YNAME, curve.NHARV});
    const double RMULT = curve.RMULT;
    for (int h = 1; h <= fit.nrates; ++h) {
        const HarvestRate& r = fit.rates(h);
        io.write(kOut, kRateRow,
                 {r.time, ext(r.rate) * RMULT, ext(r.se) * RMULT, ext(r.lower) * RMULT, ext(r.upper) * RMULT});
        io.write(kPlot, kPlotRow, {r.time, ext(r.rate) * RMULT, ext(r.lower) * RMULT, ext(r.upper) * RMULT});
    }
}

void add_rate(CurveFit& fit, double x, double rate, double variance) {
    HarvestRate& r = fit.rates(++fit.nrates);
    r.time = x;
    r.rate = rate;
    LCLUCL(rate, fit.T95, variance, r.lower, r.upper, r.se);
}

}  // namespace tavo30
