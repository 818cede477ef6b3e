// What the tidy tables of both programs share: where a row comes from, and
// the long table of every estimate.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/csv.h"
#include "common/units.h"

namespace growth {

// The problem and sub-problem a row belongs to.
struct TidySource {
    std::string_view problem;  // PTITLE
    int subproblem = 0;
    std::string_view title;    // STITLE
    std::string_view time_variable;  // XNAME, the fits table's name of the time axis
};

// Starts a row with the columns problem, subproblem, subproblem_title, role,
// variable and analysis.
inline rt::CsvTable& tidy_row(rt::CsvTable& t, const TidySource& s, std::string_view role,
                              std::string_view variable, std::string_view analysis) {
    return t.text(s.problem).integer(s.subproblem).text(s.title).text(role).text(variable).text(analysis);
}

// The results table: one row per estimate.
inline rt::CsvTable results_table() {
    return rt::CsvTable{"problem", "subproblem", "subproblem_title", "role", "variable", "analysis", "quantity",
                        "plant", "harvest", "time", "n", "estimate", "se", "lower95", "upper95", "df", "residual"};
}

// The files of a run's tidy tables, in the folder --csv names (made if
// missing).  They are outputs of the run like the reports, on units of their
// own; but a table that cannot be written must not cost the reports their
// end: the first failure is kept, the tables are given up (none of them is
// put in place), and the run ends with that error once its reports are
// complete.  A table that another run is writing, or that is one of the
// run's own files, is no such failure: the run stops there without changing
// any file, as for such a report.  The files are opened at the first write,
// so that a run that fails before its first sub-problem leaves none.
class TidyFiles {
public:
    struct Table {
        int unit;
        std::string_view file;  // "tavo30-results.csv"
        rt::CsvTable* table;
    };
    TidyFiles(rt::Units& io, std::string dir, std::vector<Table> tables);

    // Writes out what each table holds so far.
    void flush();
    // The last flush, when the run's analyses are done: ends the run with the
    // kept failure, if any.
    void finish();

private:
    void open();
    void give_up(std::string failure);
    rt::Units& io_;
    std::string dir_;
    std::vector<Table> tables_;
    bool opened_ = false;
    std::string failure_;
};

}  // namespace growth
