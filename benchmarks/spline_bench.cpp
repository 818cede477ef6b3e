// The whole spline analysis of one variable at the largest size the program
// allows: 200 points, five estimated knots, with its report lines and plot
// blocks formatted and written (to /dev/null).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include "common/units.h"
#include "tavo30/layouts.h"
#include "tavo30/plots.h"
#include "tavo30/reports.h"
#include "tavo30/spline/spline.h"

namespace {

using namespace tavo30;

// 40 harvests of 5 plants on days 0..78, ln weight with a fixed scatter.
struct Analysis {
    rt::Units io{"TAVO30"};
    rt::UnitSink summary{io, kSummary}, out{io, kOut}, plot{io, kPlot};
    const ReportSinks reports{summary, out};
    PlantTable TIME, TRNY;
    int N = 200;
    int accepted = 0;

    Analysis() {
        io.open_output(kSummary, "/dev/null");
        io.open_output(kOut, "/dev/null");
        io.open_output(kPlot, "/dev/null");
        for (int i = 1; i <= N; ++i) {
            TIME(i) = 2 * ((i - 1) / 5);
            TRNY(i) = 3 * std::tanh((TIME(i) - 30) / 20) + 0.05 * std::sin(7.0 * i);
        }
    }
    bool run() {
        // Five zero knots, handed over as the ratio analysis receives them,
        // so that no problem file is read.
        KnotRecords knots;
        knots.count = 5;
        knots.value.fill(0);
        int NKNOT = 5;
        const AnalysedCurve curve{TIME, TRNY, N, growth::Name("DAYS"), growth::Name("DRYWT"), 40, 1.0, false};
        const SplineResult r = spline_analysis(io.diagnostics(), curve, NKNOT, knots, [&](const StepwiseResult& degree) {
            write_goodness_of_fit(reports, curve, degree);
        });
        write_spline(reports, curve, r);
        plot_spline(plot, curve, r);
        write_spline_fit(reports, curve, r);
        accepted = r.accepted;
        benchmark::DoNotOptimize(r.fit);
        return r.stage == SplineStage::Fitted;
    }
};

void BM_SPLINE(benchmark::State& state) {
    Analysis a;
    bool fitted = true;
    for (auto _ : state) fitted = a.run() && fitted;
    if (!fitted) state.SkipWithError("SPLINE fitted nothing");
    state.counters["migration_steps"] = a.accepted;
}
BENCHMARK(BM_SPLINE)->Unit(benchmark::kMicrosecond);

}  // namespace
