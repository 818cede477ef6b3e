// What the tidy tables of both programs share: where a row comes from, and
// the long table of every estimate.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/csv.h"
#include "common/dataset.h"
#include "common/units.h"

namespace growth {

struct ResultRow;
struct Study;

// The study, problem and sub-problem a row belongs to.  A study made from a
// table gives its titles whole, the full names of its columns, their units
// and the table's rows of the plants; the classic files give the reports'
// titles and names alone.
struct TidySource {
    std::string_view problem;  // PTITLE
    int subproblem = 0;
    std::string_view title;    // STITLE
    std::string_view time_variable;  // XNAME, the fits table's name of the time axis
    std::string_view data_set;       // TITLE: which data set of the problem the row is of
    // Full names of Y, Z and Y/Z (empty: the reports' names), the units of
    // the time, Y and Z (empty when unknown) and the date the times count
    // from (empty for numeric times).
    std::string_view y_name, z_name, ratio_name;
    std::string_view time_unit, y_unit, z_unit, time_origin;
    // For plant i of the sub-problem (from 1): its row of the table (from 1)
    // and its id; null for the classic files, whose plant is its row.
    const std::vector<int>* table_rows = nullptr;
    const std::vector<std::string>* plant_ids = nullptr;

    // The name a row of `role` ("Y", "Z", "ratio") shows for `variable`.
    std::string_view name_of(std::string_view role, std::string_view variable) const {
        const std::string_view full = role == "Y" ? y_name : role == "Z" ? z_name : role == "ratio" ? ratio_name : "";
        return full.empty() ? variable : full;
    }
    // Sets the plant of a per-plant row: plant i of the sub-problem.
    void put_plant(ResultRow& row, int i) const;
};

// The source of the rows of sub-problem k of the study being run, whose
// parameters are `sp`: the views it holds live as long as the study.
TidySource tidy_source(const Study& study, int k, const SubProblem& sp);

// The columns every row starts with: data_set, problem, subproblem,
// subproblem_title, role, variable and analysis.
struct RowKey {
    std::string_view data_set, problem, role, variable, analysis;
    int subproblem = 0;
    std::string_view title;

    RowKey() = default;
    RowKey(const TidySource& s, std::string_view role, std::string_view variable, std::string_view analysis)
        : data_set(s.data_set), problem(s.problem), role(role), variable(s.name_of(role, variable)),
          analysis(analysis), subproblem(s.subproblem), title(s.title) {}

    template <class F>
    void fields(F&& f) const {
        f("data_set", data_set);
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
    rt::CsvCount plant;
    std::optional<std::string> plant_id;  // the study's plant column, NA without one
    rt::CsvCount harvest;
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
        f("plant_id", plant_id);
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
    std::string_view time_variable, time_unit, time_origin, y_unit, z_unit;
    rt::CsvNumber tdiv, ymult, zmult, rmult;

    Scaling() = default;
    Scaling(const TidySource& s, const SubProblem& sp)
        : time_variable(s.time_variable), time_unit(s.time_unit), time_origin(s.time_origin), y_unit(s.y_unit),
          z_unit(s.z_unit), tdiv(sp.TDIV), ymult(sp.YMULT), zmult(sp.ZMULT), rmult(sp.RMULT) {}

    template <class F>
    void fields(F&& f) const {
        f("time_variable", time_variable);
        f("time_unit", time_unit);
        f("time_origin", time_origin);
        f("y_unit", y_unit);
        f("z_unit", z_unit);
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
// One table of a study run by groups: its text so far, every group's rows
// after the first group's header.
struct TidyGathered {
    std::string file;
    std::string text;
};

// The group a run is of: the values of the study's `by` columns, which lead
// every row of its tables, and where its tables' text is gathered.
struct TidyLead {
    std::vector<std::string> names, values;
    std::vector<TidyGathered>* gathered;
};

class TidyFiles {
public:
    struct Table {
        int unit;
        std::string_view file;  // "tavo30-results.csv"
        rt::CsvTable* table;
    };
    // With a lead, the tables are gathered into it rather than written.
    TidyFiles(rt::Units& io, std::string dir, std::vector<Table> tables, const TidyLead* lead = nullptr);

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
    const TidyLead* lead_;
    bool opened_ = false;
    bool columns_ = false;  // kept as columns in the run's memory (no text, no file)
    std::string failure_;
};

}  // namespace growth
