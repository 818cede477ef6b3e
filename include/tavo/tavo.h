// The growth analyses as a library: a study in, the tidy tables, the
// reports and the warnings out, all in memory.
//
// A study is given either in the programs' classic form (the texts of the
// data set file and of the problem file) or by column names (a table of
// columns and the description that a study file holds).  A run gives what
// the program run on the same study would write: its tidy tables, value for
// value as the CSV files hold them; if asked for, its reports and plot files,
// byte for byte; and its warnings, line for line.  An input error is thrown
// as StudyError with the program's own report.
//
// Every call is independent of every other: no state is kept between calls
// or shared between threads, so that two studies may run one after the
// other or side by side.  No file is read but the study file and the table
// it names, none is written, the process's signal handlers and standard
// streams are left alone, and the floating-point control words are set for
// the call (64-bit x87 precision, round to nearest) and given back as they
// were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/study_spec.h"

namespace tavo {

// A study by column names: the table and its description, with the study
// file's keys as members (common/study_spec.h).
using growth::AnalysisSpec;
using growth::Column;
using growth::ColumnTable;
using growth::KnotSpec;
using growth::StudySpec;

// A study in the programs' classic form: what the files fort1 and fort2
// would hold.
struct ClassicStudy {
    std::string data_set;
    std::string problem;
};

struct RunOptions {
    bool reports = true;          // keep the reports and plot files' texts
    bool strict = false;          // warnings end the run as an error (status 3)
    bool sound_stepwise = false;  // TAVO30: every stepwise fit by the sound computation
    // Each text column's texts row by row in TableColumn::text; false keeps
    // them only as levels, which is quicker when a host builds its own
    // vectors from them.
    bool text_rows = true;
};

// What a column of a tidy table holds.
enum class Kind {
    Number,  // a measurement or statistic; NA is not-a-number
    Count,   // a whole number, or NA
    Text,    // a name or title, or NA
    Flag,    // TRUE or FALSE, or NA
};

// One column of a tidy table.  A Number, Count or Flag column holds its
// values in `number` (a flag as 1 or 0), not-a-number where the table says
// NA: each value is the double that the CSV file's text reads back as.  A
// Text column holds its values in `text` (unless RunOptions::text_rows is
// false), and again as its distinct texts in `levels` with each row's
// number among them in `level`; `missing` is 1 where the table says NA.
struct TableColumn {
    std::string name;
    Kind kind = Kind::Number;
    std::vector<double> number;
    std::vector<std::string> text;
    std::vector<unsigned char> missing;
    std::vector<std::string> levels;
    std::vector<std::uint32_t> level;
};

struct Table {
    std::string name;  // "results", "fits", "terms", "curves"
    std::size_t rows = 0;
    std::vector<TableColumn> columns;

    const TableColumn* column(std::string_view name) const;
};

struct Result {
    std::string program;  // "TAVO30" or "RGR"
    // TAVO30: results, fits, terms, curves; RGR: results, fits.
    std::vector<Table> tables;
    // Every file the run writes but the tables, by its name ("SUMMARY",
    // "OUT", "fort4", ...; "standard output" for what it writes there),
    // when asked for.
    std::map<std::string, std::string> reports;
    // The warning lines, in order, as the program writes them to the
    // standard error stream.
    std::vector<std::string> warnings;
    // Everything the program writes to the standard error stream (for a
    // study of groups, what each group's run writes, in turn).
    std::string diagnostics;
    int status = 0;

    const Table* table(std::string_view name) const;
};

// An input error (status 1), or warnings under `strict` (status 3): the
// message is the program's report, line for line, without the last line end.
class StudyError : public std::runtime_error {
public:
    StudyError(const std::string& message, int status, std::vector<std::string> warnings)
        : std::runtime_error(message), status_(status), warnings_(std::move(warnings)) {}
    int status() const { return status_; }
    // The warnings written before the error.
    const std::vector<std::string>& warnings() const { return warnings_; }

private:
    int status_;
    std::vector<std::string> warnings_;
};

Result run_tavo30(const ClassicStudy& study, const RunOptions& options = {});
Result run_rgr(const ClassicStudy& study, const RunOptions& options = {});

// The study by column names, one run for each group of the `by` columns,
// all groups in one set of tables.  Each line of a group's warnings and of
// its error begins with the group's folder name and ": " ("BLOCK=2: ..."),
// as the program's lines do when it runs the groups.
Result run_tavo30(const ColumnTable& table, const StudySpec& study, const RunOptions& options = {});
Result run_rgr(const ColumnTable& table, const StudySpec& study, const RunOptions& options = {});

// A study file, run by `program` ("TAVO30" or "RGR", any case).
Result run_study_file(const std::string& path, std::string_view program, const RunOptions& options = {});

}  // namespace tavo
