// The tidy tables: their text (quoting, UTF-8, exact numbers, missing
// values), the curves between the harvests against fits computed another
// way, the lack-of-fit test against the F distribution computed another
// way, and a table folder that cannot be written.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/csv.h"
#include "tavo30/curve_tables.h"
#include "tavo30/tidy.h"
#include "tests/support/dense_spline.h"
#include "tests/support/f_distribution.h"
#include "tests/support/least_squares.h"
#include "tests/support/run_program.h"
#include "tests/support/text.h"

namespace {

using namespace testing_support;

// ---------------------------------------------------------------------------
// The text of a table

TEST(CsvText, FieldsAreQuotedWhereNeededAndAlwaysValidUtf8) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"DAYS", "DAYS"},
        {"GROWTH, SPRING", "\"GROWTH, SPRING\""},
        {"SAY \"HI\"", "\"SAY \"\"HI\"\"\""},
        {"TWO\nLINES", "\"TWO\nLINES\""},
        {"", ""},
        {"caf\xC3\xA9", "caf\xC3\xA9"},                    // UTF-8 stays
        {"caf\xE9", "caf\xEF\xBF\xBD"},                    // a Latin-1 byte does not
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},          // nor an overlong form
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // nor a surrogate
        {"\xF0\x9F\x8C\xB1 ok", "\xF0\x9F\x8C\xB1 ok"},
        {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"A, \"B\" \xE9!", "\"A, \"\"B\"\" \xEF\xBF\xBD!\""},  // quoted, and cleaned
    };
    for (const Case& c : cases) {
        std::string out;
        rt::csv_field(out, c.in);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(CsvText, NumbersAreExactAndMissingValuesAreNA) {
    auto text = [](auto v) {
        std::string s;
        rt::csv_number(s, v);
        return s;
    };
    EXPECT_EQ(text(0.1), "0.1");
    EXPECT_EQ(text(-0.0), "-0");
    EXPECT_EQ(text(1e-300), "1e-300");
    EXPECT_EQ(text(std::numeric_limits<double>::quiet_NaN()), "NA");
    EXPECT_EQ(text(std::numeric_limits<double>::infinity()), "Inf");
    EXPECT_EQ(text(-std::numeric_limits<double>::infinity()), "-Inf");
    EXPECT_EQ(text(0.1f), "0.1") << "a 32-bit value in its own shortest form";
    EXPECT_EQ(text(static_cast<double>(0.1f)), "0.10000000149011612");
    // Every double reads back to itself.
    for (double v : {1.0 / 3, 2.0 / 7e12, 6.02214076e23, -1.4551915228366852e-11}) {
        double back = 0;
        const std::string s = text(v);
        std::from_chars(s.data(), s.data() + s.size(), back);
        EXPECT_EQ(back, v) << s;
    }
}

TEST(CsvText, ATableHasItsHeaderAndRowsOfEveryColumn) {
    rt::CsvTable t{"name", "value", "ok"};
    t.text("PLANT 1  ").number(2.5).boolean(true).end_row();
    t.text("X").na().boolean(false).end_row();
    EXPECT_EQ(t.take(), "name,value,ok\nPLANT 1,2.5,TRUE\nX,NA,FALSE\n");
    EXPECT_EQ(t.take(), "");
    // A text as the row before's, then another, an empty one and the first
    // again: each row's own, in each column.
    for (std::string_view v : {"A, B", "A, B", "X", "", "A, B", "value"}) t.text(v).text(v).na().end_row();
    EXPECT_EQ(t.take(), "\"A, B\",\"A, B\",NA\n\"A, B\",\"A, B\",NA\nX,X,NA\n,,NA\n\"A, B\",\"A, B\",NA\nvalue,value,NA\n");
    t.text("short");
    EXPECT_THROW(t.end_row(), std::logic_error);
}

// A row type as the tables declare theirs: a nested part and fields of
// every kind, one list giving the header and the row.
struct Part {
    std::string_view name;
    int count = 0;
    template <class F>
    void fields(F&& f) const {
        f("name", name);
        f("count", count);
    }
};
struct Row {
    Part part;
    rt::CsvNumber value;
    rt::CsvCount harvest;
    rt::CsvFlag limited;
    std::optional<std::string> knots;
    template <class F>
    void fields(F&& f) const {
        part.fields(f);
        f("value", value);
        f("harvest", harvest);
        f("limited", limited);
        f("knots", knots);
    }
};

TEST(CsvText, ARowTypeGivesTheHeaderAndEachRowInTheSameOrder) {
    rt::CsvRows<Row> t;
    std::string expected = "name,count,value,harvest,limited,knots\n";
    auto add = [&](const Row& row, const std::string& line) {
        t.add(row);
        expected += line + "\n";
    };
    add({}, ",0,NA,NA,NA,NA");  // a field given no value is NA
    Row r;
    r.part = {"PLANT 1  ", 3};
    r.value = 0.1;
    r.harvest = 2;
    r.limited = true;
    r.knots = "3 4.5";
    add(r, "PLANT 1,3,0.1,2,TRUE,3 4.5");
    r.part = {"X", -1};
    r.value = 0.1f;  // 32 bits in their own shortest form
    r.harvest = 0;
    r.limited = false;
    r.knots = "";
    add(r, "X,-1,0.1,0,FALSE,");
    r.part = {"A, B", 0};
    r.value = static_cast<double>(0.1f);
    r.harvest = {};
    r.limited = {};
    r.knots = {};
    add(r, "\"A, B\",0,0.10000000149011612,NA,NA,NA");
    EXPECT_EQ(t.take(), expected);
}

// ---------------------------------------------------------------------------
// Whole tables of a small study

// Both programs on one small study (a stepwise Y, a spline Z with a set and
// an estimated knot, the derived quantities and the ratio; harvest means,
// joinery with two segments, a single-plant harvest), every table compared
// whole with what the programs wrote before the tables were printed from
// named row fields: a column moved, dropped or filled from the wrong value
// shows here.
TEST(WholeTables, EveryTableOfASmallStudyIsAsBefore) {
    const fs::path study = fixture("tables/small");
    struct Case {
        const char* program;
        const char* problem;
        std::vector<std::string> tables;
    };
    const Case cases[] = {
        {"TAVO30", "tavo30.fort2", {"tavo30-results.csv", "tavo30-fits.csv", "tavo30-terms.csv", "tavo30-curves.csv"}},
        {"RGR", "rgr.fort2", {"rgr-results.csv", "rgr-fits.csv"}},
    };
    for (const Case& c : cases) {
        TempDir dir("whole-tables");
        fs::copy_file(study / "fort1", dir.path() / "fort1");
        fs::copy_file(study / c.problem, dir.path() / "fort2");
        const RunResult run = run_in(program(c.program), dir.path(), {}, {"--csv", "tables"});
        ASSERT_EQ(run.status, 0) << c.program << ": " << run.err;
        int written = 0;
        for (const auto& e : fs::directory_iterator(dir.path() / "tables")) {
            (void)e;
            ++written;
        }
        EXPECT_EQ(written, static_cast<int>(c.tables.size())) << c.program;
        for (const std::string& t : c.tables)
            EXPECT_TRUE(read_file(dir.path() / "tables" / t) == read_file(study / "expected" / t))
                << c.program << ": " << t << " differs";
    }
}

// ---------------------------------------------------------------------------
// The curves table between the harvests

// The rows of a CSV text as maps from column to field (no quoted commas in
// what these tests read).
std::vector<std::map<std::string, std::string>> parse(const std::string& csv_text) {
    std::vector<std::map<std::string, std::string>> rows;
    std::vector<std::string> header;
    for (const std::string& line : lines(csv_text)) {
        std::vector<std::string> f;
        std::string field;
        bool quoted = false;
        for (char c : line) {
            if (c == '"') {
                quoted = !quoted;
            } else if (c == ',' && !quoted) {
                f.push_back(field);
                field.clear();
            } else {
                field += c;
            }
        }
        f.push_back(field);
        if (header.empty()) {
            header = f;
            continue;
        }
        std::map<std::string, std::string> row;
        for (std::size_t k = 0; k < header.size(); ++k) row[header[k]] = f[k];
        rows.push_back(row);
    }
    return rows;
}

double number(const std::string& s) { return s == "NA" ? std::nan("") : std::stod(s); }

// One curve analysis on the tables' own terms.
struct Study {
    tavo30::CURVES c;
    growth::SubProblem sp;
    int N = 0;
    Study(const std::vector<double>& t, const std::vector<double>& y) : N(static_cast<int>(t.size())) {
        for (int i = 1; i <= N; ++i) c.X(i) = t[i - 1], c.LNY(i) = y[i - 1], c.PLANT(i) = i;
        c.NHARV = growth::count_harvests(N, c.X);
        sp.TDIV = sp.YMULT = sp.ZMULT = sp.RMULT = 1;
    }
    tavo30::AnalysedCurve curve() const { return {c.X, c.LNY, N, growth::Name("DAYS"), growth::Name("DRYWT"), c.NHARV, 1.0, false}; }
};

const growth::TidySource kSource = [] {
    growth::TidySource s;
    s.problem = "PROBLEM";
    s.subproblem = 1;
    s.title = "SUB";
    s.time_variable = "DAYS";
    s.data_set = "DATA";
    return s;
}();

// The grid: 200 times or more from the first to the last, every harvest
// time among them with its number, and nothing else marked a harvest.
void expect_grid(const std::vector<std::map<std::string, std::string>>& rows, const std::vector<double>& t) {
    ASSERT_GE(rows.size(), 200u);
    EXPECT_EQ(number(rows.front().at("time")), t.front());
    EXPECT_EQ(number(rows.back().at("time")), t.back());
    std::vector<double> harvests;
    for (double x : t)
        if (harvests.empty() || x != harvests.back()) harvests.push_back(x);
    std::size_t h = 0;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (k > 0) {
            EXPECT_LT(number(rows[k - 1].at("time")), number(rows[k].at("time")));
        }
        if (rows[k].at("harvest") == "NA") continue;
        ASSERT_LT(h, harvests.size());
        EXPECT_EQ(number(rows[k].at("time")), harvests[h]);
        EXPECT_EQ(rows[k].at("harvest"), std::to_string(++h));
    }
    EXPECT_EQ(h, harvests.size());
}

TEST(Curves, TheStepwiseCurveIsTheLeastSquaresPolynomialAtEveryTime) {
    // A quadratic at eight harvests of three plants, with scatter.
    std::vector<double> t, y;
    const double within[3] = {0.031, -0.012, -0.019};
    for (int h = 1; h <= 8; ++h)
        for (int p = 0; p < 3; ++p) t.push_back(h), y.push_back(-1.0 + 0.8 * h - 0.05 * h * h + within[(p + h) % 3]);
    const Study s(t, y);
    const tavo30::AnalysedCurve curve = s.curve();
    const tavo30::StepwiseResult r = tavo30::STEPWISE(curve, false);
    ASSERT_EQ(r.MAXDEG, 2);
    tavo30::TidyTables tables;
    tavo30::tidy_stepwise(tables, {kSource, s.sp, s.c, curve, "Y"}, r, tavo30::stepwise_tables(curve, r));
    const auto rows = parse(tables.curves.take());
    expect_grid(rows, t);

    const Ols o = ols(t, y, 2);
    const long double s2 = o.rss / (s.N - 3);
    // The residual sum of squares carries the 32-bit sum of squares SYY
    // (see stepwise_test), which bounds the error of every variance.
    long double syy = 0;
    for (double v : y) syy += v * v;
    const double rel = static_cast<double>(s.N * syy * 0x1p-24L / o.rss) + 1e-7;
    for (const auto& row : rows) {
        const long double x = number(row.at("time"));
        EXPECT_NEAR(number(row.at("fitted")), static_cast<double>(o.at(x)), 1e-10) << "at " << row.at("time");
        EXPECT_NEAR(number(row.at("rgr")), static_cast<double>(o.slope(x)), 1e-10) << "at " << row.at("time");
        const std::vector<long double> v{1, x, x * x}, g{0, 1, 2 * x};
        const double se = std::sqrt(static_cast<double>(s2 * o.quad(v)));
        const double rse = std::sqrt(static_cast<double>(s2 * o.quad(g)));
        EXPECT_NEAR(number(row.at("fitted_se")), se, rel * se);
        EXPECT_NEAR(number(row.at("rgr_se")), rse, rel * rse);
        EXPECT_NEAR(number(row.at("fitted_upper95")) - number(row.at("fitted")), r.fit->T95 * number(row.at("fitted_se")),
                    1e-12);
    }
}

TEST(Curves, TheSplineCurveIsTheDenseFitOfItsKnotsAtEveryTime) {
    std::vector<double> t, y;
    for (int h = 0; h <= 10; ++h)
        for (int p = 0; p < 2; ++p) {
            t.push_back(4.0 * h);
            y.push_back(-2.0 + 0.15 * t.back() - 0.0012 * t.back() * t.back() + 0.03 * std::sin(1.3 * h + 2.1 * p));
        }
    const Study s(t, y);
    const tavo30::AnalysedCurve curve = s.curve();
    tavo30::KnotRecords knots;
    knots.count = 2;
    const tavo30::SplineResult r = tavo30::SPLINE(curve, tavo30::STEPWISE(curve, true), 2, knots);
    ASSERT_EQ(r.stage, tavo30::SplineStage::Fitted);
    tavo30::TidyTables tables;
    tavo30::tidy_spline(tables, {kSource, s.sp, s.c, curve, "Y"}, r, tavo30::spline_tables(curve, r));
    const auto rows = parse(tables.curves.take());
    expect_grid(rows, t);

    const DenseSpline ref(t, y, std::vector<double>(t.size(), 1.0), {r.migrated(1), r.migrated(2)});
    for (const auto& row : rows) {
        const long double x = number(row.at("time"));
        EXPECT_NEAR(number(row.at("fitted")), static_cast<double>(ref.value(x, 0)),
                    1e-13 * static_cast<double>(ref.magnitude(x, 0)));
        EXPECT_NEAR(number(row.at("rgr")), static_cast<double>(ref.value(x, 1)),
                    1e-13 * static_cast<double>(ref.magnitude(x, 1)));
        const double v0 = static_cast<double>(ref.variance(x, 0)), v1 = static_cast<double>(ref.variance(x, 1));
        EXPECT_NEAR(std::pow(number(row.at("fitted_se")), 2), v0, 1e-12 * v0) << "at " << row.at("time");
        EXPECT_NEAR(std::pow(number(row.at("rgr_se")), 2), v1, 1e-12 * v1) << "at " << row.at("time");
    }
}

// ---------------------------------------------------------------------------
// The lack-of-fit test of the example studies' fits table

TEST(FitsTable, TheLackOfFitTailProbabilityIsThatOfTheFDistribution) {
    int tested = 0;
    for (const char* study : {"sunflower", "radish", "maize"}) {
        TempDir dir(study);
        const fs::path ex = fs::path(GROWTH_SOURCE_DIR) / "examples" / study;
        fs::copy_file(ex / "fort1", dir.path() / "fort1");
        fs::copy_file(ex / "tavo30" / "fort2", dir.path() / "fort2");
        RunResult run = run_in(program("TAVO30"), dir.path(), {}, {"--csv", "tables"});
        ASSERT_EQ(run.status, 0) << run.err;
        for (const auto& row : parse(read_file(dir.path() / "tables" / "tavo30-fits.csv"))) {
            if (row.at("lack_of_fit_p") == "NA") continue;
            const int n1 = std::stoi(row.at("lack_of_fit_df")), n2 = std::stoi(row.at("pure_error_df"));
            const long double F = (number(row.at("lack_of_fit_ss")) / n1) / (number(row.at("pure_error_ss")) / n2);
            EXPECT_NEAR(number(row.at("lack_of_fit_f")), static_cast<double>(F), 1e-12 * static_cast<double>(F));
            // FISHER's series holds its 32-bit constants: within 5e-8.
            EXPECT_NEAR(number(row.at("lack_of_fit_p")), static_cast<double>(1 - f_cdf(n1, n2, F)), 5e-8)
                << study << " " << row.at("subproblem") << " " << row.at("variable") << " " << row.at("analysis");
            ++tested;
        }
    }
    EXPECT_GE(tested, 10);
}

// A fit that gives no finite value at any plant ran, but counts as not
// fitted, stepwise or spline: here LEAFAREA is left blank for one plant of
// the sunflower study, so its ln Z is not a number and neither is any fitted
// value of Z or of the ratio Y/Z.  The fits that do not use it are fitted.
TEST(FitsTable, AFitWithoutAFiniteValueIsNotFitted) {
    TempDir dir("no-finite-value");
    const fs::path ex = fs::path(GROWTH_SOURCE_DIR) / "examples" / "sunflower";
    std::string data = read_file(ex / "fort1");
    std::size_t line12 = 0;
    for (int k = 1; k < 12; ++k) line12 = data.find('\n', line12) + 1;
    data.replace(line12 + 40, 10, std::string(10, ' '));  // LEAFAREA, columns 41-50
    write_file(dir.path() / "fort1", data);
    fs::copy_file(ex / "tavo30" / "fort2", dir.path() / "fort2");
    RunResult run = run_in(program("TAVO30"), dir.path(), {}, {"--csv", "tables"});
    ASSERT_EQ(run.status, 0) << run.err;
    struct Want {
        const char* subproblem;
        const char* role;
        const char* analysis;
        bool fitted;
    };
    const Want want[] = {
        {"1", "Y", "stepwise", true},  {"1", "Z", "stepwise", false}, {"1", "ratio", "stepwise", false},
        {"2", "Y", "spline", true},    {"2", "Z", "spline", false},   {"2", "ratio", "spline", false},
        {"3", "Y", "spline", true},    {"3", "Z", "spline", true},    {"3", "ratio", "spline", true},
    };
    const auto fits = parse(read_file(dir.path() / "tables" / "tavo30-fits.csv"));
    for (const Want& w : want) {
        SCOPED_TRACE(std::string(w.subproblem) + " " + w.role + " " + w.analysis);
        int found = 0;
        for (const auto& row : fits) {
            if (row.at("subproblem") != w.subproblem || row.at("role") != w.role || row.at("analysis") != w.analysis)
                continue;
            ++found;
            EXPECT_EQ(row.at("fitted"), w.fitted ? "TRUE" : "FALSE");
            EXPECT_EQ(row.at("note"), w.fitted ? "" : tavo30::kNoFiniteValue);
        }
        EXPECT_EQ(found, 1);
    }
}

// Writing the tables changes nothing else a run gives: the same reports and
// plot files, byte for byte, the same standard output and error and the
// same status, for studies whose derived quantities meet math errors at
// the harvests (an exact fit, a spline of few points, sums of 0 or less) and
// would meet more between them, where the tables alone look.
TEST(TablesAlone, ChangeNothingElseARunGives) {
    const fs::path fixtures = fixture("tavo30");
    const fs::path examples = fs::path(GROWTH_SOURCE_DIR) / "examples";
    const std::vector<std::pair<fs::path, fs::path>> studies = {
        {fixtures / "exactfit" / "fort1", fixtures / "exactfit" / "fort2"},
        {fixtures / "spline_small" / "fort1", fixtures / "spline_small" / "fort2"},
        {fixtures / "sums_not_above_zero" / "fort1", fixtures / "sums_not_above_zero" / "fort2"},
        {examples / "radish" / "fort1", examples / "radish" / "tavo30" / "fort2"},
    };
    for (const auto& [data, problem] : studies) {
        SCOPED_TRACE(problem.string());
        TempDir plain("plain"), tables("tables");
        for (const TempDir* d : {&plain, &tables}) {
            fs::copy_file(data, d->path() / "fort1");
            fs::copy_file(problem, d->path() / "fort2");
        }
        const RunResult without = run_in(program("TAVO30"), plain.path());
        const RunResult with = run_in(program("TAVO30"), tables.path(), {}, {"--csv", "csv"});
        EXPECT_EQ(with.status, without.status);
        EXPECT_EQ(with.out, without.out);
        EXPECT_EQ(with.err, without.err);
        ASSERT_TRUE(fs::is_directory(tables.path() / "csv"));
        fs::remove_all(tables.path() / "csv");
        int compared = 0;
        for (const auto& e : fs::directory_iterator(plain.path())) {
            const fs::path other = tables.path() / e.path().filename();
            ASSERT_TRUE(fs::exists(other)) << e.path().filename();
            EXPECT_TRUE(read_file(e.path()) == read_file(other)) << e.path().filename() << " differs";
            ++compared;
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(tables.path()), fs::directory_iterator()), compared);
        EXPECT_GE(compared, 5) << "fort1, fort2, SUMMARY, OUT and a plot file";
    }
}

// ---------------------------------------------------------------------------
// Tables that cannot be written

// A table that cannot be written ends the run with its name; and no file of
// the run is put in place, tables and reports alike, so the folders never
// show an empty or cut table, nor reports without their tables, as if the
// set were whole: the earlier files stay.
TEST(TablesNotWritten, TheRunSaysWhichAndKeepsTheEarlierFiles) {
    struct Program {
        const char* name;
        const char* problem;  // the example's problem file
        std::vector<const char*> outputs;
        const char* first_table;
        const char* last_table;
    };
    const Program programs[] = {
        {"TAVO30", "tavo30", {"SUMMARY", "OUT", "fort4"}, "tavo30-results.csv", "tavo30-terms.csv"},
        {"RGR", "rgr", {"SUMMARY", "OUT", "fort11", "fort13", "fort14", "fort15"}, "rgr-results.csv",
         "rgr-fits.csv"},
    };
    const fs::path ex = fs::path(GROWTH_SOURCE_DIR) / "examples" / "sunflower";
    enum Fault { FolderUnderAFile, LastTableAFolder, LastTableOnAFullDevice };
    struct Case {
        const char* name;
        Fault fault;
        const char* says;  // after "cannot ... " and the folder
    };
    const Case cases[] = {
        {"a folder under a file", FolderUnderAFile, "cannot make the folder fort1/tables for the tidy tables"},
        {"a table that is a folder", LastTableAFolder, "cannot create table tables/"},
        {"a table on a full device", LastTableOnAFullDevice, "cannot write table tables/"},
    };
    for (const Program& p : programs) {
        TempDir plain("plain");
        fs::copy_file(ex / "fort1", plain.path() / "fort1");
        fs::copy_file(ex / p.problem / "fort2", plain.path() / "fort2");
        ASSERT_EQ(run_in(program(p.name), plain.path()).status, 0) << p.name;
        for (const Case& c : cases) {
            if (c.fault == LastTableOnAFullDevice && !fs::exists("/dev/full")) continue;
            const std::string what = std::string(p.name) + ", " + c.name;
            TempDir dir("unwritable");
            fs::copy_file(ex / "fort1", dir.path() / "fort1");
            fs::copy_file(ex / p.problem / "fort2", dir.path() / "fort2");
            const fs::path tables = dir.path() / "tables";
            fs::create_directories(tables);
            if (c.fault == LastTableAFolder) fs::create_directories(tables / p.last_table);
            if (c.fault == LastTableOnAFullDevice) fs::create_symlink("/dev/full", tables / p.last_table);
            for (const char* f : p.outputs) write_file(dir.path() / f, std::string("earlier ") + f + "\r\n");
            const std::string csv = c.fault == FolderUnderAFile ? "fort1/tables" : "tables";
            RunResult r = run_in(program(p.name), dir.path(), {}, {"--csv", csv});
            EXPECT_EQ(r.status, 1) << what;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << what << ":\n" << r.err;
            EXPECT_NE(r.err.find(std::string(p.name) + ": none of this run's files is put in place; the earlier "
                                 "ones are left as they were\n"),
                      std::string::npos)
                << what << ":\n" << r.err;
            for (const char* f : p.outputs)
                EXPECT_EQ(read_file(dir.path() / f), std::string("earlier ") + f + "\r\n") << what << ": " << f;
            EXPECT_FALSE(fs::exists(tables / p.first_table)) << what;
            for (const auto& e : fs::directory_iterator(tables))
                EXPECT_EQ(e.path().extension(), ".csv") << what << ": " << e.path();
        }
    }
}

}  // namespace
