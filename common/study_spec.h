// A study described by column names: a table of measured plants and the
// description of its analyses, as a study file, a spreadsheet's CSV or a
// data frame in R or Python give them.  From these the programs make the
// same study value that the classic fixed-column files give.
//
// The table keeps what it was given: a CSV file's cells as text (each cell
// is converted when an analysis uses its column, so that a notes column is
// never read as a number), a data frame's numeric columns as numbers.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace growth {

// One column of a table: its name from the header, then either every cell's
// text (a CSV file, or a data frame's text column) or every cell's number
// (a data frame's numeric column; not-a-number is a missing value).
struct Column {
    std::string name;
    std::vector<std::string> text;  // one per row, as read (quotes removed)
    std::vector<double> number;     // one per row; empty for a text column
    bool is_number() const { return !number.empty() || text.empty(); }
};

// A table with a header row.  Row r (from 0) of every column is one plant.
struct ColumnTable {
    std::string file;             // as the user named it, for messages; empty for a data frame
    std::vector<Column> columns;  // in the order of the header
    std::vector<long> line;       // the file's line of each row (from 1, the header is line 1 or more)
    bool decimal_comma = false;   // numbers written 1,5 (a semicolon-separated file)

    std::size_t rows() const { return line.size(); }
    // The column of that name (compared exactly), or null.
    const Column* find(const std::string& name) const {
        for (const Column& c : columns)
            if (c.name == name) return &c;
        return nullptr;
    }
};

// Where in the study file a key was given, for messages: 0 when the value
// did not come from a file (a default, or an argument of a package).
struct KeyPlace {
    long line = 0, column = 0;
};

// The knots of one curve: a count of estimated knots (y_knots = 3), or a
// list in which each knot is set (a time) or estimated.  An empty list and
// a count of 0 ask for the stepwise fit.
struct KnotSpec {
    std::vector<std::optional<double>> knots;  // nullopt: "estimate"
};

struct AnalysisSpec {
    std::string title;
    std::vector<std::string> y, z;  // summed, 1 to 3 columns each
    std::string y_name, z_name;     // by default the column's name, or "Y"/"Z" for a sum of several
    double y_scale = 1, z_scale = 1, time_divisor = 1, rate_scale = 1;  // YMULT, ZMULT, TDIV, RMULT
    KnotSpec y_knots, z_knots;      // TAVO30
    int span = 2;                   // RGR: ISMOOTH
    std::vector<int> boundaries;    // RGR: IBOUND(2..NBOUND+1)
    // Where each key of this analysis was given ("y", "span", ...), and the
    // [[analysis]] table itself under "".
    std::map<std::string, KeyPlace> places;
};

struct StudySpec {
    std::string file;        // the study file, for messages; empty when none
    std::string title;       // PTITLE
    std::string data;        // the table's path, relative to the study file's folder
    std::string data_title;  // TITLE; by default the table's file name
    std::string time;        // the time column
    std::string plant;       // optional: an id column shown in the per-plant rows
    std::vector<std::string> by;                  // one run for each group of these columns' values
    std::vector<std::string> missing{"", "NA"};   // cells that are missing values
    std::optional<std::string> time_origin;       // an ISO 8601 date, for a time column of dates
    std::map<std::string, std::string> units;     // column -> unit
    std::string stepwise = "classic";             // or "sound"
    std::vector<AnalysisSpec> analyses;
    std::map<std::string, KeyPlace> places;       // where each top-level key was given
};

}  // namespace growth
