#include "tavo/tavo.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <cstdint>
#include <limits>
#include <optional>

#include "common/cli.h"
#include "common/study_builder.h"
#include "common/study_file.h"
#include "common/study_run.h"
#include "common/table_input.h"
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
                col.missing.resize(t.rows);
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

// A program as the library runs it: its name, its run from a study source,
// which keys of a study it reads, and its tables.
struct Program {
    const char* name;
    int (*run_from)(const growth::RunOptions&, growth::StudySource*);
    growth::StudyProgram which;
    const std::vector<Layout>& (*layouts)();
};

const Program kTavo30{"TAVO30", tavo30::run_from, growth::StudyProgram::Tavo30, tavo30_layouts};
const Program kRgr{"RGR", rgr::run_from, growth::StudyProgram::Rgr, rgr_layouts};

rt::MemoryFiles memory_for(const RunOptions& options) {
    rt::MemoryFiles memory;
    memory.keep_outputs = options.reports;
    memory.table_columns = true;
    return memory;
}

// Runs the program on a study kept in memory, from `source` (the classic
// files of `memory` when null), and gathers what it wrote.
Result run_in_memory(const Program& program, rt::MemoryFiles& memory, growth::StudySource* source,
                     const RunOptions& options) {
    growth::RunOptions o;
    o.memory = &memory;
    o.csv_dir = std::string(kTables);
    o.strict = options.strict;
    o.sound_stepwise = options.sound_stepwise;
    const int status = program.run_from(o, source);
    if (status != 0) {
        std::string message = memory.errors;
        if (!message.empty() && message.back() == '\n') message.pop_back();
        // A run that could not even be started (no memory for it) says so
        // on the standard error stream alone.
        if (message.empty()) message = std::string(program.name) + ": out of memory";
        throw StudyError(message, status, std::move(memory.warnings));
    }
    Result r;
    r.program = program.name;
    r.status = status;
    for (const Layout& l : program.layouts())
        r.tables.push_back(table_of(l, memory.tables[l.file], options.text_rows));
    r.reports = std::move(memory.outputs);
    r.warnings = std::move(memory.warnings);
    r.diagnostics = std::move(memory.diagnostics);
    return r;
}

Result run_classic(const Program& program, const ClassicStudy& study, const RunOptions& options) {
    // For the whole call: reading the tables' numbers back rounds as the
    // SSE control word says, too.
    FloatingPointModes modes;
    rt::MemoryFiles memory = memory_for(options);
    memory.inputs[growth::kDataUnit] = study.data_set;
    memory.inputs[growth::kProblemUnit] = study.problem;
    return run_in_memory(program, memory, nullptr, options);
}

// A text as a CSV field holds it, without its quotes.
std::string as_written(const std::string& s) {
    std::string field;
    rt::csv_field(field, s);
    if (field.empty() || field.front() != '"') return field;
    std::string text;
    for (std::size_t i = 1; i + 1 < field.size(); ++i) {
        text += field[i];
        if (field[i] == '"') ++i;  // a doubled quote
    }
    return text;
}

// The columns of a group's values before every other, as the tables of a
// study with groups have them.
void lead_with(Table& t, const std::vector<std::string>& names, const std::vector<std::string>& values,
               bool text_rows) {
    std::vector<TableColumn> lead;
    for (std::size_t c = 0; c < names.size(); ++c) {
        TableColumn col;
        col.name = as_written(names[c]);
        col.kind = Kind::Text;
        col.levels = {as_written(values.at(c))};
        col.level.assign(t.rows, 0);
        col.missing.assign(t.rows, 0);
        if (text_rows) col.text.assign(t.rows, col.levels.front());
        lead.push_back(std::move(col));
    }
    t.columns.insert(t.columns.begin(), std::make_move_iterator(lead.begin()), std::make_move_iterator(lead.end()));
}

// Appends the rows of `from` to `to`, a table of the same columns.
void append(Table& to, Table&& from) {
    for (std::size_t c = 0; c < to.columns.size(); ++c) {
        TableColumn& a = to.columns[c];
        TableColumn& b = from.columns[c];
        a.number.insert(a.number.end(), b.number.begin(), b.number.end());
        a.text.insert(a.text.end(), std::make_move_iterator(b.text.begin()), std::make_move_iterator(b.text.end()));
        a.missing.insert(a.missing.end(), b.missing.begin(), b.missing.end());
        // b's levels among a's.
        std::vector<std::uint32_t> at(b.levels.size());
        for (std::size_t k = 0; k < b.levels.size(); ++k) {
            const auto found = std::find(a.levels.begin(), a.levels.end(), b.levels[k]);
            at[k] = static_cast<std::uint32_t>(found - a.levels.begin());
            if (found == a.levels.end()) a.levels.push_back(std::move(b.levels[k]));
        }
        for (std::uint32_t k : b.level) a.level.push_back(k < at.size() ? at[k] : 0);
    }
    to.rows += from.rows;
}

// A study by column names: one run for each group, its reports under the
// group's folder ("<group>/SUMMARY", as a run on the study file writes them),
// the tables of all groups one set, with the group's columns first.
Result run_columns(const Program& program, const ColumnTable& table, const StudySpec& spec,
                   const RunOptions& options) {
    FloatingPointModes modes;
    const growth::BuiltStudy built = growth::build_study(table, spec, program.which);
    if (!built.error.empty()) throw StudyError(std::string(program.name) + ": " + built.error, 1, {});
    RunOptions o = options;
    o.sound_stepwise = options.sound_stepwise || spec.stepwise == "sound";
    Result all;
    all.program = program.name;
    std::vector<std::string> warned;
    const bool grouped = !spec.by.empty();
    for (std::size_t g = 0; g < built.groups.size(); ++g) {
        rt::MemoryFiles memory = memory_for(options);
        growth::TableSource source(built, g);
        // A group's lines begin with its name, as the program's do when it
        // runs the groups, so that a study of many groups says which one
        // warned or failed.
        const auto named = [&](std::vector<std::string> lines) {
            if (grouped)
                for (std::string& l : lines) l = built.groups[g].folder + ": " + l;
            return lines;
        };
        Result r;
        try {
            r = run_in_memory(program, memory, &source, o);
        } catch (const StudyError& e) {
            std::vector<std::string> before = warned;
            for (std::string& w : named(e.warnings())) before.push_back(std::move(w));
            std::string message = e.what();
            if (grouped) {
                std::vector<std::string> lines;
                for (std::size_t at = 0;;) {
                    const std::size_t end = message.find('\n', at);
                    lines.push_back(message.substr(at, end - at));
                    if (end == std::string::npos) break;
                    at = end + 1;
                }
                message.clear();
                for (const std::string& l : named(std::move(lines))) message += (message.empty() ? "" : "\n") + l;
            }
            throw StudyError(message, e.status(), std::move(before));
        }
        r.warnings = named(std::move(r.warnings));
        for (Table& t : r.tables)
            if (grouped) lead_with(t, spec.by, built.groups[g].by_values, options.text_rows);
        if (g == 0) {
            all.tables = std::move(r.tables);
        } else {
            for (std::size_t t = 0; t < all.tables.size(); ++t) append(all.tables[t], std::move(r.tables[t]));
        }
        for (auto& [name, text] : r.reports)
            all.reports[grouped ? built.groups[g].folder + "/" + name : name] = std::move(text);
        warned.insert(warned.end(), r.warnings.begin(), r.warnings.end());
        all.diagnostics += r.diagnostics;
    }
    all.warnings = std::move(warned);
    return all;
}

const Program& program_named(std::string_view name) {
    std::string upper(name);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "TAVO30") return kTavo30;
    if (upper == "RGR") return kRgr;
    throw std::invalid_argument("the program is TAVO30 or RGR, not \"" + std::string(name) + "\"");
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
    return run_classic(kTavo30, study, options);
}

Result run_rgr(const ClassicStudy& study, const RunOptions& options) { return run_classic(kRgr, study, options); }

Result run_tavo30(const ColumnTable& table, const StudySpec& study, const RunOptions& options) {
    return run_columns(kTavo30, table, study, options);
}

Result run_rgr(const ColumnTable& table, const StudySpec& study, const RunOptions& options) {
    return run_columns(kRgr, table, study, options);
}

Result run_study_file(const std::string& path, std::string_view program, const RunOptions& options) {
    const Program& p = program_named(program);
    growth::StudySpec spec;
    growth::ColumnTable table;
    {
        FloatingPointModes modes;  // the table's numbers are read as the runs read them
        try {
            spec = growth::read_study_file(path, p.name);
            if (spec.data.empty())
                throw rt::RunError(std::string(p.name) + ": " + path + " names no data: add data = \"FILE.csv\" to it");
            // The study's data is found from the study file's folder.
            const std::filesystem::path data(spec.data);
            table = growth::read_table(
                data.is_absolute() ? spec.data : (std::filesystem::path(path).parent_path() / data).lexically_normal().string(),
                p.name);
        } catch (const rt::RunError& e) {
            throw StudyError(e.what(), 1, {});
        }
    }
    return run_columns(p, table, spec, options);
}

}  // namespace tavo
