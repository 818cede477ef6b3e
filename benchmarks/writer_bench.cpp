// The report writer alone: records per second for the two rows a whole run
// writes most, the stepwise and the spline table of fitted values (one row
// per plant in OUT), formatted and written through a unit to /dev/null, a
// row of one such field for the cost of a record apart from its fields, and
// beside them the copying of the same bytes into a buffer, the floor a
// writer can come near.
//
// The layouts are those of STEPWISE (tavo30/stepwise/stepwise.cpp) and
// SPLINE (tavo30/spline/spline.cpp), quoted here as the data they are to the
// format engine.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/format.h"
#include "common/units.h"

namespace {

constexpr rt::Format kStepwiseRow{"(1X,F7.2,'    |',F8.4,' | ',F8.4,F12.4,2X,F12.4,5X,F12.4,4X,F12.4,2X,F12.4)"};
constexpr rt::Format kOneField{"(1X,F12.4)"};
constexpr rt::Format kSplineRow{"(1X,F7.2,'    |',F9.4,' | ',F9.4,F12.4,2X,F12.4,5X,F12.4,4X,F12.4,2X,F12.4)"};

// 200 plants of 40 harvests on days 0..78, values of the size the reports show.
struct Row {
    double x, raw, trny, fit, se, lower, upper, residual;
};

std::vector<Row> plants() {
    std::vector<Row> rows;
    for (int i = 0; i < 200; ++i) {
        double x = 2 * (i / 5);
        double fit = 3 * std::tanh((x - 30) / 20);
        double trny = fit + 0.05 * std::sin(7.0 * i);
        double se = 0.02 + 0.001 * std::cos(3.0 * i);
        rows.push_back({x, std::exp(trny), trny, fit, se, fit - 1.99 * se, fit + 1.99 * se, trny - fit});
    }
    return rows;
}

void write_rows(benchmark::State& state, const rt::Format& layout) {
    const std::vector<Row> rows = plants();
    rt::Units io{"BENCH"};
    io.open_output(16, "/dev/null");
    std::size_t k = 0;
    for (auto _ : state) {
        const Row& r = rows[k];
        io.write(16, layout, {r.x, r.raw, r.trny, r.fit, r.se, r.lower, r.upper, r.residual});
        k = k + 1 == rows.size() ? 0 : k + 1;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(rt::format_records(layout, {
        rows[0].x, rows[0].raw, rows[0].trny, rows[0].fit, rows[0].se, rows[0].lower, rows[0].upper,
        rows[0].residual})[0].size() + 2));
}

// A row of one of those fields alone: the cost of a record, with one
// field, beside which the rows of eight show the cost of a field (the
// difference, over seven).
void BM_OneFieldRow(benchmark::State& state) {
    const std::vector<Row> rows = plants();
    rt::Units io{"BENCH"};
    io.open_output(16, "/dev/null");
    std::size_t k = 0;
    for (auto _ : state) {
        io.write(16, kOneField, {rows[k].fit});
        k = k + 1 == rows.size() ? 0 : k + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_StepwiseFittedRow(benchmark::State& state) { write_rows(state, kStepwiseRow); }
void BM_SplineTableRow(benchmark::State& state) { write_rows(state, kSplineRow); }

// The same bytes copied into a 64 KiB buffer, emptied when full.
void BM_CopyTheRowsBytes(benchmark::State& state) {
    const std::vector<Row> rows = plants();
    std::vector<std::string> lines;
    for (const Row& r : rows)
        lines.push_back(rt::format_records(kSplineRow, {r.x, r.raw, r.trny, r.fit, r.se, r.lower, r.upper,
                                                        r.residual})[0] + "\r\n");
    std::vector<char> buffer(1 << 16);
    std::size_t used = 0, k = 0;
    for (auto _ : state) {
        const std::string& l = lines[k];
        if (buffer.size() - used < l.size()) used = 0;
        std::memcpy(buffer.data() + used, l.data(), l.size());
        used += l.size();
        benchmark::DoNotOptimize(buffer.data());
        k = k + 1 == lines.size() ? 0 : k + 1;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(lines[0].size()));
}

BENCHMARK(BM_OneFieldRow);
BENCHMARK(BM_StepwiseFittedRow);
BENCHMARK(BM_SplineTableRow);
BENCHMARK(BM_CopyTheRowsBytes);

}  // namespace
