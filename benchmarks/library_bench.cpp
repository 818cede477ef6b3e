// A study run in memory through the library, as the Python and R packages
// run it: the sunflower example's table (its columns of numbers as doubles,
// as a data frame gives them) and TAVO30 study, read once, then run again
// and again, with and without the reports' texts.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "common/study_file.h"
#include "common/table_input.h"
#include "tavo/tavo.h"

namespace {

const std::string kExample = GROWTH_SOURCE_DIR "/examples/sunflower/";

// The table as a host gives it: each column of numbers as doubles.
tavo::ColumnTable as_numbers(tavo::ColumnTable t) {
    for (tavo::Column& c : t.columns) {
        std::vector<double> v;
        for (const std::string& cell : c.text) {
            const std::optional<double> x = growth::parse_number(cell, t.decimal_comma);
            if (!x) break;
            v.push_back(*x);
        }
        if (v.size() != c.text.size()) continue;
        c.number = std::move(v);
        c.text.clear();
    }
    return t;
}

struct Sunflower {
    tavo::StudySpec spec = growth::read_study_file(kExample + "tavo30/study.toml", "TAVO30");
    tavo::ColumnTable table = as_numbers(growth::read_table(kExample + "data.csv", "TAVO30"));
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
