#include "tavo/tavo.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "common/cli.h"
#include "common/memory_files.h"
#include "rgr/program.h"
#include "rgr/tidy.h"
#include "tavo30/program.h"
#include "tavo30/tidy.h"

namespace tavo {
namespace {

// The floating-point control words of the calling thread, set for a run and
// given back when it ends.  The analyses count on every x87 expression
// being carried with a 64-bit significand and rounded to nearest: a host
// that set 53-bit precision (as some run-times do on start-up) would change
// the last digits of the reports.  The SSE control word is set too (round to
// nearest, no flush of subnormals to zero), as a library built for speed may
// have changed it for the whole process.
class FloatingPointModes {
public:
    FloatingPointModes() {
#if defined(__x86_64__) || defined(__i386__)
        asm volatile("fnstcw %0" : "=m"(x87_));
        std::uint16_t x87 = static_cast<std::uint16_t>((x87_ & ~0x0F00u) | 0x0300u);
        asm volatile("fldcw %0" : : "m"(x87));
        asm volatile("stmxcsr %0" : "=m"(sse_));
        std::uint32_t sse = 0x1F80;  // every exception masked, round to nearest, no flush to zero
        asm volatile("ldmxcsr %0" : : "m"(sse));
#endif
    }
    ~FloatingPointModes() {
#if defined(__x86_64__) || defined(__i386__)
        asm volatile("fnclex");
        asm volatile("fldcw %0" : : "m"(x87_));
        asm volatile("ldmxcsr %0" : : "m"(sse_));
#endif
    }
    FloatingPointModes(const FloatingPointModes&) = delete;
    FloatingPointModes& operator=(const FloatingPointModes&) = delete;

private:
    std::uint16_t x87_ = 0;
    std::uint32_t sse_ = 0;
};

// The kind of a row member, as the CSV writer writes it (common/csv.h).
Kind kind_of(const rt::CsvNumber&) { return Kind::Number; }
Kind kind_of(const rt::CsvCount&) { return Kind::Count; }
Kind kind_of(int) { return Kind::Count; }
Kind kind_of(const rt::CsvFlag&) { return Kind::Flag; }
Kind kind_of(bool) { return Kind::Flag; }
Kind kind_of(std::string_view) { return Kind::Text; }
Kind kind_of(const std::string&) { return Kind::Text; }
Kind kind_of(const std::optional<std::string>&) { return Kind::Text; }

struct Layout {
    std::string name;  // "results"
    std::string file;  // "tavo30-results.csv"
    std::vector<std::string> columns;
    std::vector<Kind> kinds;
};

template <class Row>
Layout layout_of(std::string name, std::string file) {
    Layout l{std::move(name), std::move(file), {}, {}};
    Row{}.fields([&l](std::string_view column, const auto& value) {
        l.columns.emplace_back(column);
        l.kinds.push_back(kind_of(value));
    });
    return l;
}

const std::vector<Layout>& tavo30_layouts() {
    static const std::vector<Layout> layouts{
        layout_of<growth::ResultRow>("results", "tavo30-results.csv"),
        layout_of<tavo30::FitsRow>("fits", "tavo30-fits.csv"),
        layout_of<tavo30::TermsRow>("terms", "tavo30-terms.csv"),
        layout_of<tavo30::CurvesRow>("curves", "tavo30-curves.csv"),
    };
    return layouts;
}

const std::vector<Layout>& rgr_layouts() {
    static const std::vector<Layout> layouts{
        layout_of<growth::ResultRow>("results", "rgr-results.csv"),
        layout_of<rgr::FitsRow>("fits", "rgr-fits.csv"),
    };
    return layouts;
}

// The folder the run is told to write its tables in: only a name, the run
// being kept in memory.
constexpr std::string_view kTables = "tables";

// A table as the run kept it, its columns' kinds from its layout.
Table table_of(const Layout& layout, rt::CsvColumns& kept, bool text_rows) {
    Table t;
    t.name = layout.name;
    t.rows = kept.rows;
    for (std::size_t c = 0; c < layout.columns.size(); ++c) {
        TableColumn col;
        col.name = layout.columns[c];
        col.kind = layout.kinds[c];
        if (c < kept.columns.size()) {
            rt::CsvColumns::Column& k = kept.columns[c];
            if (col.kind == Kind::Text) {
                col.levels = std::move(k.levels);
                col.level = std::move(k.level);
                col.level.resize(t.rows);  // an NA after the last text
                col.missing = std::move(k.na);
                if (text_rows) {
                    col.text.reserve(t.rows);
                    for (std::size_t r = 0; r < t.rows; ++r)
                        col.text.push_back(col.missing[r] ? std::string() : col.levels[col.level[r]]);
                }
            } else {
                col.number = std::move(k.number);
            }
        }
        t.columns.push_back(std::move(col));
    }
    return t;
}

using ProgramRun = int (*)(const growth::RunOptions&);

// Runs a program on a study kept in memory and gathers what it wrote.
Result run_in_memory(const char* program, ProgramRun run, const std::vector<Layout>& layouts, rt::MemoryFiles& memory,
                     const RunOptions& options) {
    growth::RunOptions o;
    o.memory = &memory;
    o.csv_dir = std::string(kTables);
    o.strict = options.strict;
    o.sound_stepwise = options.sound_stepwise;
    const int status = run(o);
    if (status != 0) {
        std::string message = memory.errors;
        if (!message.empty() && message.back() == '\n') message.pop_back();
        throw StudyError(message, status, std::move(memory.warnings));
    }
    Result r;
    r.program = program;
    r.status = status;
    for (const Layout& l : layouts) r.tables.push_back(table_of(l, memory.tables[l.file], options.text_rows));
    r.reports = std::move(memory.outputs);
    r.warnings = std::move(memory.warnings);
    r.diagnostics = std::move(memory.diagnostics);
    return r;
}

Result run_classic(const char* program, ProgramRun run, const std::vector<Layout>& layouts,
                   const ClassicStudy& study, const RunOptions& options) {
    // For the whole call: reading the tables' numbers back rounds as the
    // SSE control word says, too.
    FloatingPointModes modes;
    rt::MemoryFiles memory;
    memory.inputs[growth::kDataUnit] = study.data_set;
    memory.inputs[growth::kProblemUnit] = study.problem;
    memory.keep_outputs = options.reports;
    memory.table_columns = true;
    return run_in_memory(program, run, layouts, memory, options);
}

}  // namespace

const TableColumn* Table::column(std::string_view name) const {
    for (const TableColumn& c : columns)
        if (c.name == name) return &c;
    return nullptr;
}

const Table* Result::table(std::string_view name) const {
    for (const Table& t : tables)
        if (t.name == name) return &t;
    return nullptr;
}

Result run_tavo30(const ClassicStudy& study, const RunOptions& options) {
    return run_classic("TAVO30", tavo30::run, tavo30_layouts(), study, options);
}

Result run_rgr(const ClassicStudy& study, const RunOptions& options) {
    return run_classic("RGR", rgr::run, rgr_layouts(), study, options);
}

Result run_tavo30(const ColumnTable&, const StudySpec&, const RunOptions&) {
    throw StudyError("TAVO30: a study by column names cannot be run by this build yet", 1, {});
}

Result run_rgr(const ColumnTable&, const StudySpec&, const RunOptions&) {
    throw StudyError("RGR: a study by column names cannot be run by this build yet", 1, {});
}

Result run_study_file(const std::string& path, std::string_view, const RunOptions&) {
    throw StudyError("the study file " + path + " cannot be run by this build yet", 1, {});
}

}  // namespace tavo
