// The study value made from a table and its description by column names:
// the same data set, problem and sub-problems that the classic files give,
// so that the analyses and the printers cannot tell the two apart.
//
// The builder works on values alone (a table and a description in, the
// study's values with its warnings or its error out): no file is read or
// written and nothing is kept between calls, so that the programs and the
// packages for R and Python make their studies the same way.
//
// What the classic files cannot say, the builder settles here:
//  - the data set holds the time and the measured columns the study uses,
//    in the order of their first use, at most 9 of them;
//  - a plant with a missing value in a column an analysis uses is left out
//    of that analysis alone, one missing its time out of every analysis: so
//    each sub-problem has its own rows of the data set;
//  - a time column of ISO dates is read as days since an origin;
//  - `by` columns split the plants into groups, each a study of its own.
#pragma once

#include <string>
#include <vector>

#include "common/study.h"
#include "common/study_spec.h"

namespace growth {

// Which program the study is made for: each reads its own keys of the
// description (TAVO30 the knots, RGR the span and the boundaries) and
// ignores the other's.
enum class StudyProgram { Tavo30, Rgr };

// One analysis as a sub-problem: its records as the classic problem file
// would give them, and which plants of the group it analyses.
struct BuiltSubProblem {
    StudySubProblem sub;  // sp, and knots (TAVO30) or joinery (RGR)
    // The rows of the group's data set (from 1) this sub-problem analyses,
    // in the data set's order: every plant but those with a missing value
    // in a column it uses.
    std::vector<int> plants;
    // Warnings the run gives at the start of this sub-problem (the plants
    // left out for missing values), one message each, without the program.
    std::vector<std::string> warnings;
    // The full names of Y, Z and Y/Z, for the tidy tables: y_name / z_name
    // or the column's name; Y/Z's "Y/Z" of those, empty when both fit the
    // reports' 8 columns (the tables then name it as the reports do).
    std::string title;  // the analysis' title whole, for the tables (STITLE holds 60 characters of it)
    std::string y_name, z_name, ratio_name;
    // For each plant of the sub-problem, its row of the table (from 1) and
    // the text of its id (the study's plant column; empty without one).
    std::vector<int> table_rows;
    std::vector<std::string> plant_ids;
    std::vector<long> table_lines;  // the table's line of each plant
    // The units of Y and Z from [units], empty when unknown; a sum of
    // columns of different units joins them with "+".
    std::string y_unit, z_unit;
};

// One run of the study: the whole study, or one group of it.
struct BuiltGroup {
    // The values of the `by` columns (empty without groups), and the name of
    // the group's folder of reports made from them ("cultivar=A_N=high").
    std::vector<std::string> by_values;
    std::string folder;
    // Every plant of the group that has a time, in the table's order, with
    // the table row (from 0) each came from.
    DataSet ds;
    std::vector<std::size_t> rows;
    // The date the times count from (an ISO 8601 date) when the time column
    // holds dates; empty when it holds numbers.
    std::string time_origin;
    std::vector<BuiltSubProblem> subs;
    // Warnings the run gives once the data set is read: plants without a
    // time, a title cut, more plants than the tables hold.
    std::vector<std::string> warnings;
};

struct BuiltStudy {
    Problem problem;
    std::vector<BuiltGroup> groups;  // one when the study has no groups
    // The full names the tidy tables use: the time column and the data
    // set's title (TITLE without its cut).
    std::string time_name, time_unit, data_title;
    std::string title;  // the study's title whole (PTITLE holds 60 characters of it)
    std::string table;  // the table as messages name it: "data set growth.csv"
    std::vector<long> lines;           // the table's line of each of its rows
    std::vector<std::string> columns;  // the data set's columns by their full names, the time first
    // The error that keeps the study from running ("study.toml, line 12,
    // key y: ..."), empty when there is none; no group is then made.
    std::string error;
};

// Makes the study of `spec` over `table` for `program`.
BuiltStudy build_study(const ColumnTable& table, const StudySpec& spec, StudyProgram program);

// The data set of the plants `plants` (rows of `ds` from 1, in order): the
// data set a sub-problem of a study analyses.
DataSet subset(const DataSet& ds, const std::vector<int>& plants);

}  // namespace growth
