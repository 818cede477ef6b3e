#include "tavo30/plots.h"

#include "common/arith.h"

namespace tavo30 {
namespace {

using rt::ext;

// The header of the fitted values: XNAME, YNAME and the plant count.
constexpr rt::Format kStepwiseFittedHeader{"(1X,A8,'LN  ',A8,8X,I3)"};
constexpr rt::Format kSplineFittedHeader{"(1X,A8,'Trn ',A8,8X,I3)"};
// The header of the growth rates: XNAME, YNAME and the harvest count.
constexpr rt::Format kPlotRateHeader{"(1X,A8,'RGR ',A8,8X,I3)"};
// A plant's or a harvest's line: its time and four values.
constexpr rt::Format kPlotRow{"(1X,F10.2,4F10.5)"};

// Every plant, those that continue a harvest with the limits of its first
// plant; then the rates and their limits.  RMULT scales only what is
// printed, after LCLUCL has ordered the limits.
void plot_fit(rt::RecordSink& plot, const rt::Format& fitted_header, const AnalysedCurve& curve,
              const CurveFit& fit) {
    plot.write(fitted_header, {curve.XNAME, curve.YNAME, curve.N});
    for (int i = 1; i <= fit.N; ++i) {
        const FittedPlant& p = fit.plants(i);
        plot.write(kPlotRow, {p.time, p.fit, p.lower, p.upper, p.TRNY});
    }
    if (!fit.has_rates) return;
    plot.write(kPlotRateHeader, {curve.XNAME, curve.YNAME, curve.NHARV});
    const double RMULT = curve.RMULT;
    for (int h = 1; h <= fit.nrates; ++h) {
        const HarvestRate& r = fit.rates(h);
        plot.write(kPlotRow, {r.time, ext(r.rate) * RMULT, ext(r.lower) * RMULT, ext(r.upper) * RMULT});
    }
}

}  // namespace

void plot_stepwise(rt::RecordSink& plot, const AnalysedCurve& curve, const StepwiseResult& r) {
    if (r.full) plot_fit(plot, kStepwiseFittedHeader, curve, *r.fit);
}

void plot_spline(rt::RecordSink& plot, const AnalysedCurve& curve, const SplineResult& r) {
    if (r.stage == SplineStage::Fitted) plot_fit(plot, kSplineFittedHeader, curve, r.fit);
}

}  // namespace tavo30
