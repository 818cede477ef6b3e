// A study run in memory through the library, as the Python and R packages
// run it: the sunflower example's table and TAVO30 study, read once, then run
// again and again, with and without the reports' texts.
#include <benchmark/benchmark.h>

#include <string>

#include "common/study_file.h"
#include "common/table_input.h"
#include "tavo/tavo.h"

namespace {

const std::string kExample = GROWTH_SOURCE_DIR "/examples/sunflower/";

struct Sunflower {
    tavo::StudySpec spec = growth::read_study_file(kExample + "tavo30/study.toml", "TAVO30");
    tavo::ColumnTable table = growth::read_table(kExample + "data.csv", "TAVO30");
};

const Sunflower& sunflower() {
    static const Sunflower s;
    return s;
}

void run(benchmark::State& state, bool reports) {
    const Sunflower& s = sunflower();
    tavo::RunOptions o;
    o.reports = reports;
    o.text_rows = false;  // as the packages ask
    for (auto _ : state) {
        tavo::Result r = tavo::run_tavo30(s.table, s.spec, o);
        benchmark::DoNotOptimize(r.tables.data());
    }
}

void SunflowerTables(benchmark::State& state) { run(state, false); }
void SunflowerTablesAndReports(benchmark::State& state) { run(state, true); }

}  // namespace

BENCHMARK(SunflowerTables)->Unit(benchmark::kMicrosecond);
BENCHMARK(SunflowerTablesAndReports)->Unit(benchmark::kMicrosecond);
