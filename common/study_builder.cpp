/*
 * Turns a table of columns and the description of a study into groups of plants, each with its own
 * data set and one sub-problem per analysis. Builder::build first calls columns(), which checks
 * the names, gives each data set column its number and parses the cells. It then splits the rows
 * with group_rows() and forms every group from the parsed values; group() in turn calls
 * sub_problem() and plants_of() once the group's data are in place. The first error is thrown as a
 * StudyError, and build_study hands it back as the text of an otherwise empty study. Warnings do
 * not stop the building: they gather in the group or sub-problem they concern.
 */
#include "common/study_builder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "common/arith.h"
#include "common/mathfn.h"
#include "common/study_file.h"
#include "common/table_input.h"
#include "common/units.h"

namespace growth {
namespace {

// The first error ends the building: it is thrown from where it is found
// and becomes the study's error.
struct StudyError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr std::size_t kMeasured = 9;  // columns 2..10 of the data set
// The most columns that may be summed into Y or into Z. The message in columns() spells the range
// out as "1 to 3", so the two must change together.
constexpr std::size_t kMaxSummed = 3;
// Boundaries are stored from IBOUND(2) on, so eight of them end at IBOUND(9), inside the table's
// 10 places. The message in sub_problem() carries the 8 as text.
constexpr int kMaxInteriorBoundaries = 8;

using rt::quoted;

std::string number_text(double v) { return rt::shortest(v); }

// Where a key was given, as the messages of the study file begin: "study
// file study.toml, line 12, column 1, key y of [[analysis]] 2" (a key of
// the analysis `a`, or a top-level key when `a` is null).
std::string key_place(const StudySpec& spec, const AnalysisSpec* a, std::size_t index, const std::string& key) {
    const std::map<std::string, KeyPlace>& places = a ? a->places : spec.places;
    // A key that took its default has no entry here; an empty KeyPlace then stands for its
    // position, so that errors about absent keys can use the same path.
    const auto p = places.find(key);
    std::string m = key_error(spec, a ? analysis_key(index, key) : key, p == places.end() ? KeyPlace{} : p->second, "");
    return m.substr(0, m.size() - 2);  // without the ": " before what is said of it
}

std::string table_name(const ColumnTable& t) {
    return t.file.empty() ? std::string("the table") : "data set " + t.file;
}

// The table's columns for a message, the one named most like `name` first.
std::string columns_listed(const ColumnTable& t, const std::string& name) {
    std::vector<std::string> names;
    for (const Column& c : t.columns) names.push_back(c.name);
    // When no name is near enough and this comes back empty, the loop below still gives a clean
    // list, since it puts a separator only after text already there.
    const std::string nearest = nearest_name(name, names);
    std::string list = nearest;
    for (const std::string& n : names)
        if (n != nearest) list += (list.empty() ? "" : ", ") + n;
    return list;
}

// Looks a column up for the key that named it and throws when the table lacks it, so a caller
// never has to test for null. The reference is to the table's own column; nothing is copied.
const Column& column_named(const ColumnTable& t, const StudySpec& spec, const AnalysisSpec* a, std::size_t index,
                           const std::string& key, const std::string& name) {
    if (const Column* c = t.find(name)) return *c;
    throw StudyError(key_place(spec, a, index, key) + ": no column " + quoted(name) + " in " + table_name(t) +
                     "; its columns are: " + columns_listed(t, name));
}

// An ISO 8601 date from whole days since 1970-01-01.
std::string date_of(long days) {
    // Moves day 0 to 1 March of year 0, so that a leap day is the last day of its year. Traced for
    // days = 0: z = 719468, era = 4, doe = 135080, yoe = 369, doy = 306, mp = 10, which gives day
    // 1, month 1 and year 369 + 1600 + 1, that is 1970-01-01.
    const long z = days + 719468;
    // 146097 is the number of days in 400 Gregorian years. Integer division cuts towards zero, so
    // a negative z is lowered by 146096 first to round down; doe then stays within 0..146096 for
    // dates before the shifted origin too.
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    // Takes out the leap days passed so far before dividing by 365. Without the corrections the
    // last days of a 4-, 100- or 400-year cycle would fall into the following year.
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Counts months from March = 0. Any five months in a row from March or August have 153 days,
    // which lets one linear formula give the month, and its inverse below the first day of that
    // month.
    const long mp = (5 * doy + 2) / 153;
    const long d = doy - (153 * mp + 2) / 5 + 1;
    const long m = mp + (mp < 10 ? 3 : -9);
    // January and February close the year that began in March, so they belong to the next calendar
    // year.
    const long y = yoe + era * 400 + (m <= 2);
    auto padded = [](long v, std::size_t width) {
        std::string t = std::to_string(v);
        return std::string(t.size() < width ? width - t.size() : 0, '0') + t;
    };
    return padded(y, 4) + "-" + padded(m, 2) + "-" + padded(d, 2);
}

// The cells of one column read as numbers; nullopt for a missing value.
struct NumberColumn {
    const Column* column = nullptr;
    // One entry per table row, counted from 0, whatever group the row falls in.
    std::vector<std::optional<double>> value;
};

bool is_missing(const StudySpec& spec, const std::string& cell) {
    // The cell must equal one of the listed texts exactly; nothing is trimmed or folded here.
    return std::find(spec.missing.begin(), spec.missing.end(), cell) != spec.missing.end();
}

// A column holds either numbers or text. In one of numbers NaN marks a missing value; in one of
// text each cell is first compared with the missing markers and then parsed, so a marker that
// looks like a number, such as -9, counts as missing. The first cell that is neither ends the
// building.
NumberColumn numbers_of(const ColumnTable& t, const StudySpec& spec, const Column& c) {
    NumberColumn n{&c, {}};
    n.value.resize(t.rows());
    for (std::size_t r = 0; r < t.rows(); ++r) {
        if (!c.number.empty()) {
            if (!std::isnan(c.number[r])) n.value[r] = c.number[r];
            continue;
        }
        const std::string& cell = c.text[r];
        if (is_missing(spec, cell)) continue;
        n.value[r] = parse_number(cell, t.decimal_comma);
        if (!n.value[r]) {
            // The markers in force are listed in the error, so that the user can see whether the
            // offending cell was meant to be one of them.
            std::string missing;
            for (const std::string& m : spec.missing) missing += (missing.empty() ? "" : ", ") + quoted(m);
            throw StudyError(cell_error(t, c, r,
                                        "a number or a missing value (" + (missing.empty() ? "none" : missing) + ")",
                                        "write it as a number, or list it in the study file's missing"));
        }
    }
    return n;
}

// The time column: numbers, or ISO dates as days since 1970 (made relative
// to the origin per group).
struct TimeColumn {
    std::vector<std::optional<double>> value;
    bool dates = false;
};

TimeColumn times_of(const ColumnTable& t, const StudySpec& spec, const Column& c) {
    TimeColumn tc;
    tc.value.resize(t.rows());
    // Dates when the first time given is a date.
    for (std::size_t r = 0; r < t.rows() && c.number.empty(); ++r) {
        const std::string& cell = c.text[r];
        if (is_missing(spec, cell)) continue;
        // The number reading is tried first, so a cell that could be read both ways makes the
        // column one of numbers. Only the first cell that is not missing decides; the loop stops
        // there.
        tc.dates = !parse_number(cell, t.decimal_comma) && parse_date_days(cell);
        break;
    }
    // Also taken when every cell is missing, and when the first value is neither number nor date:
    // numbers_of then reports that cell.
    if (!tc.dates) {
        tc.value = numbers_of(t, spec, c).value;
        return tc;
    }
    // Once the column is one of dates, a plain number in it is an error too: days since 1970 and a
    // bare count have no common origin.
    for (std::size_t r = 0; r < t.rows(); ++r) {
        const std::string& cell = c.text[r];
        if (is_missing(spec, cell)) continue;
        tc.value[r] = parse_date_days(cell);
        if (!tc.value[r])
            throw StudyError(cell_error(t, c, r, "a date (YYYY-MM-DD, or with a time of day) as the column's first is",
                                        "write every time of the column as a date, or every one as a number"));
    }
    return tc;
}

// The text of a cell, as a group value or a plant's id.
std::string cell_text(const Column& c, std::size_t r) {
    // Numbers go through number_text, so group keys, folder names and plant ids are built from the
    // same text for equal numbers.
    return c.number.empty() ? c.text[r] : number_text(c.number[r]);
}

// A group's folder name: "column=value" joined by "_", with every
// character that is not safe in a file name on any system replaced by "_".
std::string folder_of(const std::vector<std::string>& by, const std::vector<std::string>& values) {
    // The values stand in the order of the by columns. For by = site, year and the values "A/B",
    // 2020 the result is "site=A_B_year=2020". Different values can give the same name ("A/B" and
    // "A B" do); build() looks for that and rejects it.
    std::string f;
    for (std::size_t i = 0; i < by.size(); ++i) {
        if (i) f += '_';
        for (char ch : by[i] + "=" + values[i]) {
            // std::isalnum is undefined for a negative char, which a byte above 127 may be.
            const unsigned char u = static_cast<unsigned char>(ch);
            f += std::isalnum(u) || ch == '-' || ch == '.' || ch == '=' || ch == '+' ? ch : '_';
        }
    }
    // A leading dot would hide the folder on Unix systems.
    if (!f.empty() && f[0] == '.') f[0] = '_';
    return f;
}

// Fits text into a field of N characters of the reports, keeping its start. With a list of
// warnings the cut is reported under the name given in `what`; with null it is silent, for names
// whose full form is kept elsewhere.
template <int N>
void cut_into(rt::Chars<N>& into, const std::string& text, std::vector<std::string>* warnings,
              const std::string& what) {
    constexpr std::size_t n = N;
    into = rt::Chars<N>(std::string_view(text).substr(0, std::min(text.size(), n)));
    if (text.size() > n && warnings)
        warnings->push_back(what + " is " + std::to_string(text.size()) + " characters, more than the " +
                            std::to_string(N) + " of the reports: they show " + quoted(text.substr(0, n)));
}

// The members below `program` start empty. columns() fills those from `measured` to `plant`, and
// the later methods read them without checking, so it has to run before any group is formed. The
// table and the spec are held by reference and must outlive the builder. build_study initialises
// the members by position, so their order matters there.
struct Builder {
    const ColumnTable& t;
    const StudySpec& spec;
    StudyProgram program;
    BuiltStudy out;

    // The measured columns in the order of first use: column 2.. of the data set.
    std::vector<std::string> measured;
    std::map<std::string, int> number_of_column;  // name -> data set column
    // Keyed by column name; holds the measured columns of the data set and not the time, so a
    // lookup by the time's name would throw.
    std::map<std::string, NumberColumn> values;
    TimeColumn time;
    // Null when the study names no plant column; id_of() then falls back on the row's number.
    const Column* plant = nullptr;

    std::string unit_of(const std::string& column) const {
        auto u = spec.units.find(column);
        return u == spec.units.end() ? std::string() : u->second;
    }

    std::string id_of(std::size_t r) const {
        // Rows are counted from 1 among the table's data rows, which is not the line number that
        // the messages give beside it.
        return plant ? cell_text(*plant, r) : "row " + std::to_string(r + 1);
    }

    // A column every cell of which is a number or a missing value, one at
    // least a number; nothing is said of one that is not.
    bool all_numbers(const Column& c) const {
        if (!c.number.empty()) return true;
        bool any = false;
        // Stops at the first cell that is no number. A column of nothing but missing values gives
        // false, as it shows no sign of being a measurement.
        for (const std::string& cell : c.text) {
            if (is_missing(spec, cell)) continue;
            if (!parse_number(cell, t.decimal_comma)) return false;
            any = true;
        }
        return any;
    }

    // Numbering is done twice at need: first in the order of use, to check names and the limit,
    // then over the whole table if that fits. The cells are parsed last, when the set of columns
    // is settled.
    void columns() {
        if (spec.time.empty()) throw StudyError(key_place(spec, nullptr, 0, "time") + ": no time column is named");
        const Column& tc = column_named(t, spec, nullptr, 0, "time", spec.time);
        if (!spec.plant.empty()) plant = &column_named(t, spec, nullptr, 0, "plant", spec.plant);
        // Called only for its error: group_rows() later dereferences these lookups without a test.
        for (const std::string& b : spec.by) column_named(t, spec, nullptr, 0, "by", b);
        std::vector<std::string> first_use_keys;
        for (std::size_t a = 0; a < spec.analyses.size(); ++a) {
            const AnalysisSpec& an = spec.analyses[a];
            for (const auto* list : {&an.y, &an.z}) {
                const std::string key = list == &an.y ? "y" : "z";
                if (list->empty() || list->size() > kMaxSummed)
                    throw StudyError(key_place(spec, &an, a, key) + ": " + std::to_string(list->size()) +
                                     " columns, a sum takes 1 to 3");
                for (const std::string& name : *list) {
                    column_named(t, spec, &an, a, key, name);
                    // The time may itself be summed into Y or Z; it is column 1 already and takes
                    // no measured place. A column used again keeps its first number.
                    if (name == spec.time || number_of_column.count(name)) continue;
                    measured.push_back(name);
                    first_use_keys.push_back("analysis " + std::to_string(a + 1) + " " + key + " " + quoted(name));
                    // The size is taken after the push, so the first measured column gets 2, next
                    // to the time in column 1.
                    number_of_column[name] = static_cast<int>(measured.size()) + 1;
                }
            }
        }
        // The limit is on the columns the analyses use; unused columns of the table cannot cause
        // this error.
        if (measured.size() > kMeasured) {
            std::string list;
            for (const std::string& k : first_use_keys) list += (list.empty() ? "" : ", ") + k;
            throw StudyError((spec.file.empty() ? std::string("the study") : "study file " + spec.file) +
                             ": the analyses use " +
                             std::to_string(measured.size()) + " measured columns, more than the " +
                             std::to_string(kMeasured) + " a data set holds beside its time: " + list +
                             "; run the analyses of the others in a second study");
        }
        // A table of at most 9 columns of numbers beside its time is the
        // data set whole, in the table's order, as a classic data set holds
        // every column of its file: the reports list them all, as they list
        // those of the classic files a table may have been made from.
        // Otherwise the data set holds the columns the analyses use, in the
        // order of their first use.
        std::vector<std::string> whole;
        // A used column is admitted without the test for numbers, so that a bad cell in it is
        // reported by numbers_of rather than the column being dropped without a word. Plant and by
        // columns are not set apart: one made of numbers counts here too.
        for (const Column& c : t.columns)
            if (c.name != spec.time && (number_of_column.count(c.name) || all_numbers(c))) whole.push_back(c.name);
        // Since `whole` contains every used column, the loop overwrites every number given above.
        // With a table of time, A, B, C, all of numbers, and one analysis of C, first use gives C
        // the number 2; here A, B, C become 2, 3, 4. The analyses look their numbers up only
        // later, so they see the final ones.
        if (whole.size() <= kMeasured) {
            measured = whole;
            for (std::size_t m = 0; m < measured.size(); ++m) number_of_column[measured[m]] = static_cast<int>(m) + 2;
        }
        // Set after the renumbering, and needed by sub_problem() when an analysis uses the time as
        // a value.
        number_of_column[spec.time] = 1;
        // Entry i, counted from 0, is the full name of data set column i + 1; the names in the
        // data set itself may be cut.
        out.columns.push_back(spec.time);
        out.columns.insert(out.columns.end(), measured.begin(), measured.end());
        time = times_of(t, spec, tc);
        // Only the chosen columns are parsed, so text in the other columns of the table is no
        // error.
        for (const std::string& name : measured) values[name] = numbers_of(t, spec, *t.find(name));
    }

    // The plants of each group, in the order of first appearance.
    std::vector<std::vector<std::size_t>> group_rows(std::vector<std::vector<std::string>>& keys) {
        // `keys` is filled in step with the result: keys[k] holds the by values of rows[k]. With
        // no by columns every row has the same empty key, which makes one group of the whole
        // table.
        std::vector<std::vector<std::size_t>> rows;
        std::map<std::vector<std::string>, std::size_t> index;
        for (std::size_t r = 0; r < t.rows(); ++r) {
            std::vector<std::string> key;
            for (const std::string& b : spec.by) key.push_back(cell_text(*t.find(b), r));
            // The candidate index is the number of groups so far. For a key already known emplace
            // changes nothing and `at` points to its first group, which is what keeps the groups
            // in order of appearance.
            auto [at, fresh] = index.emplace(key, rows.size());
            if (fresh) {
                rows.emplace_back();
                keys.push_back(key);
            }
            rows[at->second].push_back(r);
        }
        if (rows.empty()) rows.emplace_back();
        if (keys.empty()) keys.emplace_back();
        return rows;
    }

    void knots_of(const AnalysisSpec& an, std::size_t a, const char* key, const KnotSpec& k, int& count,
                  KnotValues& into) {
        // Checked before anything is stored, because the table of knot values has just
        // kMaxKnotRecords places.
        if (k.knots.size() > static_cast<std::size_t>(kMaxKnotRecords))
            throw StudyError(key_place(spec, &an, a, key) + ": " + std::to_string(k.knots.size()) +
                             " knots, a spline takes at most 5");
        count = static_cast<int>(k.knots.size());
        into.count = count;
        for (int i = 1; i <= count; ++i) {
            const std::optional<double>& v = k.knots[static_cast<std::size_t>(i - 1)];
            // An estimated knot is written 0: a knot set at exactly 0 could
            // not be told from one.
            if (v && *v == 0)
                throw StudyError(key_place(spec, &an, a, key) + ": knot " + std::to_string(i) +
                                 " is set at 0, which the spline reads as a knot to estimate; set it a little "
                                 "off 0, or write \"estimate\"");
            into.value(i) = v ? *v : 0;
        }
    }

    // Every factor must be finite, but only the time divisor must also differ from 0, as the times
    // are divided by it.
    void factor(const AnalysisSpec& an, std::size_t a, const char* key, double v, bool nonzero) {
        if (!std::isfinite(v) || (nonzero && v == 0))
            throw StudyError(key_place(spec, &an, a, key) + ": it is " + number_text(v) + ", " +
                             (std::isfinite(v) ? "and must not be 0" : "not a finite number"));
    }

    std::string joined_unit(const std::vector<std::string>& cols) const {
        // Distinct units in order of use. Two columns in g give "g"; g and mg give "g+mg"; g and a
        // column without a unit give "g+?". When no column has a unit, the one distinct entry is
        // the empty text and the result is empty.
        std::vector<std::string> seen;
        for (const std::string& c : cols) {
            const std::string u = unit_of(c);
            if (std::find(seen.begin(), seen.end(), u) == seen.end()) seen.push_back(u);
        }
        if (seen.size() == 1) return seen[0];
        std::string j;
        for (const std::string& u : seen) j += (j.empty() ? "" : "+") + (u.empty() ? std::string("?") : u);
        return j;
    }

    // The sub-problem of analysis `a`, for the plants of the group.
    BuiltSubProblem sub_problem(const BuiltGroup& g, std::size_t a) {
        // Needs the group's rows and data set already filled: the names are taken from the data
        // set and plants_of() reads its times.
        const AnalysisSpec& an = spec.analyses[a];
        BuiltSubProblem b;
        SubProblem& sp = b.sub.sp;
        cut_into(sp.STITLE, an.title, &b.warnings, key_place(spec, &an, a, "title") + ": the title");
        b.title = an.title;
        sp.NY = static_cast<int>(an.y.size());
        sp.NZ = static_cast<int>(an.z.size());
        // The lookup cannot miss, because columns() has numbered every column that an analysis
        // names.
        for (int j = 1; j <= sp.NY; ++j) sp.IY(j) = number_of_column.at(an.y[static_cast<std::size_t>(j - 1)]);
        for (int j = 1; j <= sp.NZ; ++j) sp.IZ(j) = number_of_column.at(an.z[static_cast<std::size_t>(j - 1)]);
        // A name given by the user comes first, then the name of a single column, and for a sum
        // without a name plain "Y"; Z follows the same rule.
        b.y_name = !an.y_name.empty() ? an.y_name : sp.NY == 1 ? an.y[0] : "Y";
        b.z_name = !an.z_name.empty() ? an.z_name : sp.NZ == 1 ? an.z[0] : "Z";
        // The reports' 8 columns; the tables carry the full names.
        if (sp.NY > 1 || !an.y_name.empty())
            cut_into(sp.YNAME, b.y_name, nullptr, "");
        else
            sp.YNAME = g.ds.VNAME(sp.IY(1));
        if (sp.NZ > 1 || !an.z_name.empty())
            cut_into(sp.ZNAME, b.z_name, nullptr, "");
        else
            sp.ZNAME = g.ds.VNAME(sp.IZ(1));
        // Y/Z is named from the full names when they are longer than the
        // reports' (whose ratio name is made of their parts, "TOTA/EAF");
        // names that fit keep the reports' name of it, as the classic files
        // of the same study give it.
        if (b.y_name != trimmed(sp.YNAME) || b.z_name != trimmed(sp.ZNAME)) b.ratio_name = b.y_name + "/" + b.z_name;
        b.y_unit = joined_unit(an.y);
        b.z_unit = joined_unit(an.z);
        // These checks come before plants_of(), which divides by the time divisor.
        factor(an, a, "time_divisor", an.time_divisor, true);
        factor(an, a, "y_scale", an.y_scale, false);
        factor(an, a, "z_scale", an.z_scale, false);
        factor(an, a, "rate_scale", an.rate_scale, false);
        sp.TDIV = an.time_divisor;
        sp.YMULT = an.y_scale;
        sp.ZMULT = an.z_scale;
        sp.RMULT = an.rate_scale;
        // Only the settings of the program being built for are checked and stored; the other
        // program's keys in the same analysis raise no error here.
        if (program == StudyProgram::Tavo30) {
            knots_of(an, a, "y_knots", an.y_knots, b.sub.knots.KNOTY, b.sub.knots.Y);
            knots_of(an, a, "z_knots", an.z_knots, b.sub.knots.KNOTZ, b.sub.knots.Z);
        } else {
            JoineryRecord& j = b.sub.joinery;
            if (an.span < 2)
                throw StudyError(key_place(spec, &an, a, "span") + ": it is " + std::to_string(an.span) +
                                 ", and a span holds at least 2 harvests");
            if (an.boundaries.size() > static_cast<std::size_t>(kMaxInteriorBoundaries))
                throw StudyError(key_place(spec, &an, a, "boundaries") + ": " +
                                 std::to_string(an.boundaries.size()) + " boundaries, at most 8 are taken");
            j.ISMOOTH = an.span;
            j.NBOUND = static_cast<int>(an.boundaries.size());
            // IBOUND(1) is not an interior boundary and is left alone. Boundaries 3 and 5 give
            // NBOUND = 2, IBOUND(2) = 3 and IBOUND(3) = 5. That they rise and fit the harvests is
            // checked in plants_of(), where the times are known.
            for (int k = 2; k <= j.NBOUND + 1; ++k) j.IBOUND(k) = an.boundaries[static_cast<std::size_t>(k - 2)];
        }
        plants_of(g, a, b);
        return b;
    }

    // The plants of the group that analysis `a` takes: those with a value in
    // every column it uses.
    void plants_of(const BuiltGroup& g, std::size_t a, BuiltSubProblem& b) {
        const AnalysisSpec& an = spec.analyses[a];
        // Each column once, so that a warning does not name it twice. The time is left out because
        // `values` has no entry for it, and every row of the group is known to have one.
        std::vector<std::string> used;
        for (const auto* list : {&an.y, &an.z})
            for (const std::string& c : *list)
                if (c != spec.time && std::find(used.begin(), used.end(), c) == used.end()) used.push_back(c);
        std::string left;
        int count = 0;
        for (std::size_t i = 0; i < g.rows.size(); ++i) {
            const std::size_t r = g.rows[i];
            std::string without;
            for (const std::string& c : used)
                if (!values.at(c).value[r]) without += (without.empty() ? "" : ", ") + c;
            if (without.empty()) {
                // `plants` counts from 1 within the group's data set, `table_rows` from 1 within
                // the whole table. These lists, and plant_ids when there is a plant column, grow
                // together, so one index serves them all.
                b.plants.push_back(static_cast<int>(i) + 1);
                b.table_rows.push_back(static_cast<int>(r) + 1);
                b.table_lines.push_back(t.line[r]);
                if (plant) b.plant_ids.push_back(cell_text(*plant, r));
                continue;
            }
            ++count;
            left += (left.empty() ? "" : "; ") + std::string("line ") + std::to_string(t.line[r]) + " (" + id_of(r) +
                    ", time " + cell_text(*t.find(spec.time), r) + ") has none in " + without;
        }
        if (count > 0)
            b.warnings.push_back(table_name(t) + ": analysis " + std::to_string(a + 1) + " (" +
                                 quoted(an.title) + ") leaves out " +
                                 (count == 1 ? std::string("1 plant") : std::to_string(count) + " plants") +
                                 " with a missing value: " + left);
        // An empty analysis is an error for the whole study, not a warning, even when the other
        // groups have plants for it.
        if (b.plants.empty())
            throw StudyError(table_name(t) + ": analysis " + std::to_string(a + 1) + " (" + quoted(an.title) +
                             ")" + (g.folder.empty() ? "" : " in group " + g.folder) +
                             " has no plant with a value in every column it uses");
        // A time that TDIV takes beyond the largest double has no place on
        // the time axis.
        for (std::size_t i = 0; i < b.plants.size(); ++i) {
            const double t_i = g.ds.DATA(b.plants[i], 1);
            if (std::isfinite(rt::r8(rt::anint(rt::ext(t_i) / an.time_divisor)))) continue;
            throw StudyError(table_name(t) + ", line " + std::to_string(b.table_lines[i]) + ", column " + spec.time +
                             ": the time " + number_text(t_i) + " divided by time_divisor = " +
                             number_text(an.time_divisor) + " (analysis " + std::to_string(a + 1) +
                             ") is not a finite number");
        }
        // The harvests of this sub-problem, for the boundaries of its joinery.
        if (program == StudyProgram::Rgr && !an.boundaries.empty()) {
            // A harvest is a distinct rounded time, counted over the plants this analysis keeps,
            // so the same boundaries may pass in one group and fail in another. Times 0, 0, 7, 7,
            // 14 with a divisor of 7 become 0, 0, 1, 1, 2: three harvests.
            std::vector<double> X;
            for (int p : b.plants)
                X.push_back(rt::r8(rt::anint(rt::ext(g.ds.DATA(p, 1)) / an.time_divisor)));
            // std::unique drops only equal neighbours, so the count is right only after sorting.
            std::sort(X.begin(), X.end());
            const int NHARV = static_cast<int>(std::unique(X.begin(), X.end()) - X.begin());
            int previous = 0;
            for (int m : an.boundaries) {
                // `previous` starts at 0, so the first boundary is at least 1. With three
                // harvests, 1 and 2 pass, while 2 and 1, a repeated 2, or a 3 are rejected.
                if (m <= previous || m >= NHARV)
                    throw StudyError(key_place(spec, &an, a, "boundaries") + ": " + std::to_string(m) +
                                     " is not between " + std::to_string(previous) + " and the " +
                                     std::to_string(NHARV) + " harvests" +
                                     (g.folder.empty() ? "" : " of group " + g.folder) +
                                     ": each boundary is the last harvest of a segment, rising, below the last");
                previous = m;
            }
        }
    }

    BuiltGroup group(const std::vector<std::string>& key, const std::vector<std::size_t>& rows) {
        BuiltGroup g;
        g.by_values = key;
        g.folder = spec.by.empty() ? std::string() : folder_of(spec.by, key);
        const std::string in_group = g.folder.empty() ? "" : " of group " + g.folder;
        std::string untimed;
        int count = 0;
        for (std::size_t r : rows) {
            // Plants without a time are dropped before the data set is formed, so entry i of
            // g.rows is plant i + 1 of the data set, which plants_of() relies on.
            if (time.value[r]) {
                g.rows.push_back(r);
                continue;
            }
            ++count;
            untimed += (untimed.empty() ? "" : ", ") + std::string("line ") + std::to_string(t.line[r]) + " (" +
                       id_of(r) + ")";
        }
        if (count > 0)
            g.warnings.push_back(table_name(t) + ": " +
                                 (count == 1 ? std::string("1 plant") : std::to_string(count) + " plants") +
                                 in_group + " with no time (" + spec.time + ") " + (count == 1 ? "is" : "are") +
                                 " left out of every analysis: " + untimed);
        if (g.rows.empty())
            throw StudyError(table_name(t) + ": no plant" + in_group + " has a time (" + spec.time + ")");
        DataSet& ds = g.ds;
        cut_into(ds.TITLE, out.data_title, &g.warnings,
                 spec.data_title.empty() ? table_name(t) + ": the data set's title (the table's file name)"
                                         : key_place(spec, nullptr, 0, "data_title") + ": the title");
        // The full count, even beyond what the data set stores: the comparison with kMaxPlants
        // here and at run time depends on it.
        ds.NPLANT = static_cast<int>(g.rows.size());
        cut_into(ds.VNAME(1), spec.time, nullptr, "");
        for (std::size_t m = 0; m < measured.size(); ++m)
            cut_into(ds.VNAME(static_cast<int>(m) + 2), measured[m], nullptr, "");
        ds.XNAME = ds.VNAME(1);
        double origin = 0;
        // The origin belongs to the group: unless the study sets one, the times of each group
        // start from its own first day. For times given as numbers the origin stays 0 and a
        // time_origin key is not read.
        if (time.dates) {
            if (spec.time_origin) {
                const auto o = parse_date_days(*spec.time_origin);
                if (!o)
                    throw StudyError(key_place(spec, nullptr, 0, "time_origin") + ": " + quoted(*spec.time_origin) +
                                     " is not a date (YYYY-MM-DD)");
                origin = *o;
                g.time_origin = *spec.time_origin;
            } else {
                origin = std::numeric_limits<double>::infinity();
                // Rounded down to a whole day, so parts of a day survive the subtraction: a first
                // time of 18000.5 gives the origin 18000 and the time 0.5. The group has at least
                // one timed row by now, so the result is finite.
                for (std::size_t r : g.rows) origin = std::min(origin, std::floor(*time.value[r]));
                g.time_origin = date_of(static_cast<long>(origin));
            }
        }
        if (ds.NPLANT > kMaxPlants)
            g.warnings.push_back(table_name(t) + ": " + (g.folder.empty() ? "the study" : "group " + g.folder) +
                                 " holds " + std::to_string(ds.NPLANT) + " plants, more than the " +
                                 std::to_string(kMaxPlants) + " the tables hold: every analysis" + in_group +
                                 " is declined with a message in the reports");
        // Bounded by what the data set stores, not by NPLANT, which may be larger.
        for (int i = 1; i <= ds.stored(); ++i) {
            const std::size_t r = g.rows[static_cast<std::size_t>(i - 1)];
            ds.DATA(i, 1) = time.dates ? *time.value[r] - origin : *time.value[r];
            for (std::size_t m = 0; m < measured.size(); ++m) {
                const auto& v = values.at(measured[m]).value[r];
                // NaN keeps the plant in the data set for the analyses that do not use this
                // column; plants_of() leaves it out of those that do.
                ds.DATA(i, static_cast<int>(m) + 2) = v ? *v : std::numeric_limits<double>::quiet_NaN();
            }
        }
        // Must follow the filling of DATA, which plants_of() reads. A group over the limit gets
        // sub-problems with a title and the declined mark only, so the settings of its analyses
        // are not checked.
        if (ds.NPLANT <= kMaxPlants)
            for (std::size_t a = 0; a < spec.analyses.size(); ++a) g.subs.push_back(sub_problem(g, a));
        else
            for (std::size_t a = 0; a < spec.analyses.size(); ++a) {
                BuiltSubProblem b;
                cut_into(b.sub.sp.STITLE, spec.analyses[a].title, nullptr, "");
                b.title = spec.analyses[a].title;
                b.sub.declined = true;
                g.subs.push_back(std::move(b));
            }
        return g;
    }

    void build() {
        out.time_name = spec.time;
        out.title = spec.title;
        out.table = table_name(t);
        out.lines = t.line;
        out.time_unit = unit_of(spec.time);
        if (!spec.data_title.empty())
            out.data_title = spec.data_title;
        else {
            // Keeps what follows the last slash: "data/trial.csv" gives "trial.csv", and a name
            // without a slash is kept whole.
            const std::string& f = t.file;
            out.data_title = f.substr(f.find_last_of('/') == std::string::npos ? 0 : f.find_last_of('/') + 1);
        }
        // Held here for now, because the groups whose lists will carry them do not exist yet.
        std::vector<std::string> warnings;
        cut_into(out.problem.PTITLE, spec.title, &warnings, key_place(spec, nullptr, 0, "title") + ": the title");
        out.problem.NSUB = static_cast<int>(spec.analyses.size());
        // Comes before the test of time.dates and the grouping, as both depend on what it finds.
        columns();
        // Dates are read as days since the origin: that is the time's unit
        // unless [units] names another.
        if (time.dates && out.time_unit.empty()) out.time_unit = "d";
        std::vector<std::vector<std::string>> keys;
        const auto rows = group_rows(keys);
        std::map<std::string, std::size_t> folders;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            out.groups.push_back(group(keys[k], rows[k]));
            const std::string& f = out.groups.back().folder;
            // On a clash emplace leaves the earlier entry, so placed.first->second is the index of
            // the group that took the folder first, and the error can show the values of both.
            const auto placed = folders.emplace(f, k);
            if (!placed.second && !spec.by.empty()) {
                auto joined = [](const std::vector<std::string>& values) {
                    std::string v;
                    for (const auto& s : values) v += (v.empty() ? "" : ", ") + s;
                    return v;
                };
                throw StudyError(key_place(spec, nullptr, 0, "by") + ": the groups " +
                                 quoted(joined(keys[placed.first->second])) + " and " + quoted(joined(keys[k])) +
                                 " would share the folder " + f + ": make their values differ in letters or digits");
            }
        }
        // The study's own warnings go with the first group's data set.
        auto& first = out.groups.front().warnings;
        // Put in front, so they are read before the group's own. group_rows() returns at least one
        // group, so there is a first.
        first.insert(first.begin(), warnings.begin(), warnings.end());
    }
};

}  // namespace

// Only a StudyError becomes the result's error text; other exceptions, such as one for lack of
// memory, pass through to the caller.
BuiltStudy build_study(const ColumnTable& table, const StudySpec& spec, StudyProgram program) {
    Builder b{table, spec, program, {}, {}, {}, {}, {}, nullptr};
    try {
        b.build();
    } catch (const StudyError& e) {
        // A fresh value, so that a caller never receives the groups finished before the error.
        BuiltStudy failed;
        failed.error = e.what();
        return failed;
    }
    // The result is a member of a local object, which is not moved from implicitly; without
    // std::move the whole study would be copied.
    return std::move(b.out);
}

// `plants` holds numbers counted from 1, as BuiltSubProblem::plants does. The chosen plants are
// renumbered in the order given: for 2 and 5, row 1 of the result is plant 2 and row 2 is plant 5.
DataSet subset(const DataSet& ds, const std::vector<int>& plants) {
    DataSet s;
    s.TITLE = ds.TITLE;
    s.VNAME = ds.VNAME;
    s.XNAME = ds.XNAME;
    // A data set over the limit is returned whole, whatever `plants` says, so that its NPLANT
    // still leads the run to decline its sub-problems.
    if (ds.NPLANT > kMaxPlants) {
        s = ds;
        return s;
    }
    s.NPLANT = static_cast<int>(plants.size());
    for (int i = 1; i <= s.NPLANT; ++i)
        for (int j = 1; j <= 10; ++j) s.DATA(i, j) = ds.DATA(plants[static_cast<std::size_t>(i - 1)], j);
    return s;
}

}  // namespace growth
