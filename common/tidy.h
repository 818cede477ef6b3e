// What the tidy tables of both programs share: where a row comes from, and
// the long table of every estimate.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/csv.h"
#include "common/dataset.h"
#include "common/units.h"

namespace growth {

// The problem and sub-problem a row belongs to.
struct TidySource {
    std::string_view problem;  // PTITLE
    int subproblem = 0;
    std::string_view title;    // STITLE
    std::string_view time_variable;  // XNAME, the fits table's name of the time axis
};

// The columns every row starts with: problem, subproblem, subproblem_title,
// role, variable and analysis.
struct RowKey {
    std::string_view problem, role, variable, analysis;
    int subproblem = 0;
    std::string_view title;

    RowKey() = default;
    RowKey(const TidySource& s, std::string_view role, std::string_view variable, std::string_view analysis)
        : problem(s.problem), role(role), variable(variable), analysis(analysis), subproblem(s.subproblem),
          title(s.title) {}

    template <class F>
    void fields(F&& f) const {
        f("problem", problem);
        f("subproblem", subproblem);
        f("subproblem_title", title);
        f("role", role);
        f("variable", variable);
        f("analysis", analysis);
    }
};

// A row of the results table: one estimate, or one plant's analysed value.
struct ResultRow {
    RowKey key;
    std::string_view quantity;  // "fitted", "rgr", "observed", "mean", ...
    rt::CsvCount plant, harvest;
    rt::CsvNumber time;
    rt::CsvCount n;
    rt::CsvNumber estimate, se, lower95, upper95;
    rt::CsvCount df;
    rt::CsvNumber residual;

    ResultRow() = default;
    ResultRow(const RowKey& key, std::string_view quantity) : key(key), quantity(quantity) {}

    template <class F>
    void fields(F&& f) const {
        key.fields(f);
        f("quantity", quantity);
        f("plant", plant);
        f("harvest", harvest);
        f("time", time);
        f("n", n);
        f("estimate", estimate);
        f("se", se);
        f("lower95", lower95);
        f("upper95", upper95);
        f("df", df);
        f("residual", residual);
    }
};
using ResultsTable = rt::CsvRows<ResultRow>;

// The columns of both programs' fits tables after their own: the time axis
// and the scale factors, with which a user can rescale the rates.
struct Scaling {
    std::string_view time_variable;
    rt::CsvNumber tdiv, ymult, zmult, rmult;

    Scaling() = default;
    Scaling(const TidySource& s, const SubProblem& sp)
        : time_variable(s.time_variable), tdiv(sp.TDIV), ymult(sp.YMULT), zmult(sp.ZMULT), rmult(sp.RMULT) {}

    template <class F>
    void fields(F&& f) const {
        f("time_variable", time_variable);
        f("tdiv", tdiv);
        f("ymult", ymult);
        f("zmult", zmult);
        f("rmult", rmult);
    }
};

// The files of a run's tidy tables, in the folder --csv names (made if
// missing).  They are outputs of the run like the reports, on units of their
// own; but a table that cannot be written need not cut the reports short:
// the first failure is noted, the tables are given up, the analyses go on so
// that a report that fails too is named as well, and the run ends with the
// failures once its reports are written.  As for any file that cannot be
// written, none of the run's files is then put in place.  A table that another run is writing, or that is one of the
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
    bool columns_ = false;  // kept as columns in the run's memory (no text, no file)
    std::string failure_;
};

}  // namespace growth
