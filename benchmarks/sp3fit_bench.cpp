// The spline routines at the largest size the programs allow: 200 points,
// five interior knots.
#include <benchmark/benchmark.h>

#include <cmath>

#include "tavo30/spline/mrknot.h"
#include "tavo30/spline/sp3fit.h"
#include "tavo30/spline/sp3var.h"

namespace {

using namespace tavo30;

using Pass = void (*)(int, int, const PlantTable&, const PlantTable&, const PlantTable&, SplineFit&,
                      int&);

// 40 harvests of 5 plants on days 0..78, ln weight with a fixed scatter.
struct Problem {
    int N = 200, NINTV = 6;
    PlantTable XD, YD, WD;
    SplineFit FIT;
    int IFAIL = 0;

    Problem() {
        for (int i = 1; i <= N; ++i) {
            XD(i) = 2 * ((i - 1) / 5);
            YD(i) = 3 * std::tanh((XD(i) - 30) / 20) + 0.05 * std::sin(7.0 * i);
            WD(i) = 1;
        }
        const double knots[] = {13, 26, 39, 52, 65};
        for (int k = 0; k < 5; ++k) FIT.KNOT(k + 5) = knots[k];
        fit(SP3FIT);
    }
    void fit(Pass pass) { pass(N, NINTV, XD, YD, WD, FIT, IFAIL); }
};

void fit_repeatedly(benchmark::State& state, Problem& p, Pass pass) {
    for (auto _ : state) {
        p.fit(pass);
        benchmark::DoNotOptimize(p.FIT);
    }
    if (p.IFAIL != 0) state.SkipWithError("SP3FIT failed");
}

// SP3FIT as the programs call it (the pipelined pass), and the point-by-point pass
// it falls back on.
void BM_SP3FIT(benchmark::State& state) {
    Problem p;
    fit_repeatedly(state, p, SP3FIT);
}
BENCHMARK(BM_SP3FIT);

void BM_SP3FIT_point_by_point(benchmark::State& state) {
    Problem p;
    fit_repeatedly(state, p, sp3fit_pass::point_by_point);
}
BENCHMARK(BM_SP3FIT_point_by_point);

// The floor of one rotation's dependency chain: a cubic (four
// coefficients) on range(0) points at the first time, whose rows are
// (1, 0, 0, 0), and four more times.  Each of those points is one rotation
// into row 1 that waits for the diagonal the one before it left, so the
// pipeline has nothing to overlap: the difference between two sizes over
// the difference of their point counts is the latency of one rotation.
void BM_SP3FIT_one_chain(benchmark::State& state) {
    Problem p;
    const int chained = int(state.range(0));
    p.N = chained + 4;
    p.NINTV = 1;
    for (int i = 1; i <= p.N; ++i) {
        p.XD(i) = i <= chained ? 0 : i - chained;
        p.YD(i) = std::sin(3.0 * i);
    }
    fit_repeatedly(state, p, SP3FIT);
    state.counters["chained_rotations"] = chained;
}
BENCHMARK(BM_SP3FIT_one_chain)->Arg(96)->Arg(196);

void BM_SP3VAR(benchmark::State& state) {
    Problem p;
    double XV = 33.5, SV, SD1, SD2, VSV, VSD1, VSD2;
    int IFAIL = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(XV);
        SP3VAR(p.N, p.NINTV, p.FIT, XV, SV, SD1, SD2, VSV, VSD1, VSD2, IFAIL);
        benchmark::DoNotOptimize(VSD2);
    }
    if (IFAIL != 0) state.SkipWithError("SP3VAR failed");
}
BENCHMARK(BM_SP3VAR);

void BM_MRKNOT(benchmark::State& state) {
    Problem p;
    const int KI = 3, NKNOT = 5;
    double TNEW = 0;
    for (auto _ : state) {
        MRKNOT(KI, TNEW, p.FIT, NKNOT, p.N, p.NINTV);
        benchmark::DoNotOptimize(TNEW);
    }
}
BENCHMARK(BM_MRKNOT);

}  // namespace
