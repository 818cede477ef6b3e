// What the sound stepwise pass costs beside the classic one, which every
// stepwise analysis would run it with: both passes in full mode (equation,
// fitted values, growth rates) on 40 points (8 harvests of 5, as the
// sunflower example) and on 200 (the most the program allows), and the check
// that compares them.
#include <benchmark/benchmark.h>

#include <cmath>

#include "tavo30/stepwise/sound.h"
#include "tavo30/stepwise/stepwise.h"

namespace {

using namespace tavo30;

struct Points {
    PlantTable TIME, TRNY;
    int N;
    explicit Points(int n) : N(n) {
        for (int i = 1; i <= N; ++i) {
            TIME(i) = 7 * (1 + (i - 1) * 8 / N);
            TRNY(i) = -1.5 + 0.12 * TIME(i) - 0.0008 * TIME(i) * TIME(i) + 0.1 * std::sin(7.0 * i);
        }
    }
    AnalysedCurve curve() const { return {TIME, TRNY, N, growth::Name("DAYS"), growth::Name("DRYWT"), 8, 1.0, false}; }
};

void BM_ClassicStepwise(benchmark::State& state) {
    const Points p(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(STEPWISE(p.curve(), false));
}
BENCHMARK(BM_ClassicStepwise)->Arg(40)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_SoundStepwise(benchmark::State& state) {
    const Points p(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(sound_stepwise(p.curve(), false));
}
BENCHMARK(BM_SoundStepwise)->Arg(40)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_Check(benchmark::State& state) {
    const Points p(static_cast<int>(state.range(0)));
    const StepwiseResult classic = STEPWISE(p.curve(), false);
    const SoundStepwise sound = sound_stepwise(p.curve(), false);
    for (auto _ : state) benchmark::DoNotOptimize(reliable(classic, sound));
}
BENCHMARK(BM_Check)->Arg(40)->Unit(benchmark::kMicrosecond);

}  // namespace
