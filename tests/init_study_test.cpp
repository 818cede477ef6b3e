// The starter study: its guesses from a table's columns, read back as TOML,
// and --init run end to end on the real programs.
#include "common/init_study.h"

#include <gtest/gtest.h>

#include <toml++/toml.h>

#include <set>
#include <string_view>

#include "common/run_error.h"
#include "common/table_input.h"
#include "tests/support/errors.h"
#include "tests/support/run_program.h"

namespace {

using namespace testing_support;

// What a study file says of the guesses: time, plant (empty when it names
// none), the analysis' y and z, and the by of its comment.
struct Guess {
    // The cases below fill these by position, and all four are strings, so reordering them would
    // still compile while swapping the expected columns.
    std::string time, plant, y, z;
};

// Parses the text as TOML, so malformed text throws here, and picks out the four guesses. Only the
// first analysis block is read; without one, y and z stay empty.
Guess read_back(const std::string& text) {
    toml::table t = toml::parse(text);
    Guess g;
    // A missing time reads as "?", which matches no expected column, so a lost key fails the
    // comparison instead of passing as an empty name. The plant falls back to empty because a
    // study may rightly name none.
    g.time = t["time"].value_or(std::string("?"));
    g.plant = t["plant"].value_or(std::string());
    const toml::table* a = t["analysis"][0].as_table();
    if (a == nullptr) return g;
    g.y = (*a)["y"].value_or(std::string("?"));
    g.z = (*a)["z"].value_or(std::string("?"));
    return g;
}

// One table and the guesses expected from it. The name also becomes the test's name, so it must be
// unique and hold only letters, digits and underscores.
struct Case {
    const char* name;
    std::string table;
    Guess guess;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Guesses : public testing::TestWithParam<Case> {};

TEST_P(Guesses, ReadBackAsTomlWithEveryKeyABothProgramsKey) {
    const Case& c = GetParam();
    // The table is parsed under the same name that is passed on to the study, and the check of the
    // data key below expects that name back.
    const std::string text = growth::starter_study(growth::parse_table(c.table, "g.csv"), "g.csv", "tavo30");
    Guess g;
    // A parse failure ends the test here, with the generated text in the message, since the checks
    // below need a readable study.
    ASSERT_NO_THROW(g = read_back(text)) << text;
    EXPECT_EQ(g.time, c.guess.time);
    EXPECT_EQ(g.plant, c.guess.plant);
    EXPECT_EQ(g.y, c.guess.y);
    EXPECT_EQ(g.z, c.guess.z);
    // Every key the file sets is one the study file knows, with a value of
    // its type.
    toml::table t = toml::parse(text);
    // Only keys at the top level are checked against this set. A units table written live, not as
    // a comment, would fail here because "units" is not in it.
    for (auto&& [key, value] : t)
        EXPECT_TRUE((std::set<std::string_view>{"title", "data", "time", "plant", "missing", "analysis"}.count(
            key.str())))
            << key.str();
    const toml::table& a = *t["analysis"][0].as_table();
    // Each lookup gives an optional, so a missing key compares unequal to 1.0 and is reported by
    // name. The value 1.0 leaves sums, times and rates unscaled.
    for (const char* number : {"y_scale", "z_scale", "time_divisor", "rate_scale"})
        EXPECT_EQ(a[number].value<double>(), 1.0) << number;
    // Zero knots asks for the stepwise polynomial, so an untouched starter study sets no spline
    // knots.
    EXPECT_EQ(a["y_knots"].value<int>(), 0);
    EXPECT_EQ(a["z_knots"].value<int>(), 0);
    EXPECT_EQ(a["span"].value<int>(), 2);
    EXPECT_EQ(t["data"].value<std::string>(), "g.csv");
}

// Each case isolates one rule of the guessing. In the first, area_cm2 stands before leaf_dw yet
// becomes z for its name, leaving leaf_dw as y. In the second, dw is the only measured column and
// serves as both y and z. In the third no name suggests an area, so z is the second measured
// column, root. In the last, the fourth column's name holds a line break, which must not spoil the
// TOML even though no guess uses it.
INSTANTIATE_TEST_SUITE_P(
    Table, Guesses,
    testing::Values(
        Case{"NamedTimeIdAndAreaAsZ", "area_cm2,plant_id,cultivar,day,leaf_dw\n3.5,P1,A,7,0.5\n4.5,P2,A,14,0.7\n",
             {"day", "plant_id", "leaf_dw", "area_cm2"}},
        // The first column named like a time, of numbers or dates, over a
        // column of dates not so named.
        Case{"TimeByNameOverDates", "pot,sown,Days_after_sowing,dw\nA1,2024-05-01,7,0.5\n",
             {"Days_after_sowing", "pot", "dw", "dw"}},
        Case{"DatesWithoutATimeName", "plant,when,dw,root\nP1,2024-05-03T08:00,0.5,0.2\nP2,NA,0.6,0.3\n",
             {"when", "plant", "dw", "root"}},
        // A column named like a time but holding words is no time.
        Case{"FirstNumbersFailingThat", "time,x,y,z\nearly,1,2,3\nlate,4,5,6\n", {"x", "time", "y", "z"}},
        Case{"DecimalComma", "day;dw;la\n7;1,5;2,5\n14;;3,5\n", {"day", "", "dw", "la"}},
        Case{"NamesThatNeedQuoting", "\"Days after\",\"leaf \"\"A\"\"\",\"back\\slash\",\"line\nend\"\n1,2,3,4\n",
             {"Days after", "", "leaf \"A\"", "back\\slash"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Parsing and study writing both run inside the lambda, so an error from either step is what the
// caller compares.
std::string starter_error(const char* table) {
    return error_of([&] { growth::starter_study(growth::parse_table(table, "g.csv"), "g.csv", "rgr"); });
}

TEST(StarterStudy, TablesWithoutATimeOrAMeasureAreRefused) {
    EXPECT_EQ(starter_error("plant,note\nP1,tall\n"),
              "data set g.csv has no column of numbers or dates, for the plants' times: a study needs one, and at "
              "least one measured column of numbers");
    // Here day is numeric and is taken as the time, which leaves only the text column plant and so
    // nothing to measure.
    EXPECT_EQ(starter_error("plant,day\nP1,7\n"),
              "data set g.csv has no column of numbers besides \"day\", its time: a study needs at least one measured "
              "column of numbers");
}

// The whole file for a table of five columns, as --init writes it beside the
// table, and what the program says.
const char* const kStudy = R"(# A starter study of "growth.csv", written by rgr --init from the table's
# columns, with guesses at what they hold.  Check every key, change what the
# guesses got wrong, then run
#     rgr --problem study.toml
# (tavo30 fits splines, rgr relative growth rates; both read this one file,
# and each passes over the other's keys).
#
# The table's columns (3 rows):
#   "plant"     text      the plant (guessed)
#   "cultivar"  text      an id, or groups
#   "harvest"   dates     the time (guessed: its first column of dates)
#   "dw_g"      numbers   measured
#   "area_cm2"  numbers   measured
#   "stem_g"    numbers   measured
#   "note"      empty

title = "growth"                  # the title of the reports (60 characters)
data = "growth.csv"               # the table, from the folder of this file
# data_title = "growth.csv"       # the data set's title in the reports; by default the table's name
time = "harvest"                  # the column of each plant's time: numbers, or ISO dates
# time_origin = "2024-05-03"      # the date the times count from; by default the earliest
plant = "plant"                   # an id shown in the per-plant rows of the tables
# by = ["cultivar"]               # one run for each group of these columns' values
missing = ["", "NA"]              # cells that are missing values: their plant is left out
                                  # of each analysis that uses the column
# stepwise = "sound"              # tavo30: stepwise fits computed soundly, not as classic

# Each column's unit, shown in the tables and the pictures:
# [units]
# "harvest" = "d"
# "dw_g" = ""
# "area_cm2" = ""
# "stem_g" = ""

# An analysis: y and z are each a column, or a list of 1 to 3 columns summed
# (y = ["leaf_dw", "stem_dw"]).  Copy the block for another analysis.
[[analysis]]
title = "dw_g and area_cm2"       # the sub-problem's title (60 characters)
y = "dw_g"                        # guessed: the first measured column
z = "area_cm2"                    # guessed: named like an area
# y_name = "Y"                    # the names in the reports (8 characters); by default
# z_name = "Z"                    # the column's name
y_scale = 1.0                     # multiplies the sum of the y columns
z_scale = 1.0                     # multiplies the sum of the z columns
time_divisor = 1.0                # divides the times, which are then rounded to
                                  # whole numbers: 7 for weeks from days
rate_scale = 1.0                  # multiplies the growth rates
y_knots = 0                       # tavo30: 0 for a stepwise polynomial; 1 to 5 for
z_knots = 0                       # as many knots estimated, or a list of set times
                                  # and "estimate": [14.0, "estimate", 28.0]
span = 2                          # rgr: harvests in a span of the smoothing, 2 or more
# boundaries = [4]                # rgr: the last harvest of each segment but the last

# The other measured columns: "stem_g"
)";

// The lines end in CRLF, yet the expected study has plain line feeds and clean column names. The
// NA in area_cm2 must not stop that column counting as numbers, and note, with no value in any
// row, must be listed as empty.
const char* const kTable =
    "plant,cultivar,harvest,dw_g,area_cm2,stem_g,note\r\n"
    "P1,A,2024-05-03,0.5,11,0.1,\r\n"
    "P2,A,2024-05-10,0.9,25,0.2,\r\n"
    "P3,B,2024-05-10,1.1,NA,0.3,\r\n";

// The program runs one folder above the table. Its messages therefore give paths with trial/,
// while the data key inside the study is plain growth.csv, being relative to the study's own
// folder.
TEST(Init, WritesTheStudyBesideTheTableAndSaysWhatNext) {
    TempDir dir("init");
    fs::create_directory(dir.path() / "trial");
    write_file(dir.path() / "trial/growth.csv", kTable);
    RunResult r = run_in(program("RGR"), dir.path(), {}, {"--init", "trial/growth.csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "wrote trial/study.toml, a starter study of trial/growth.csv\n"
              "check its guesses, then run: rgr --problem trial/study.toml\n");
    // The file is compared whole, comments and spacing included, so any change to the starter text
    // must be made in kStudy too.
    EXPECT_EQ(read_file(dir.path() / "trial/study.toml"), kStudy);
    // The expected text is itself parsed, so that it cannot be updated into something that matches
    // the output but is not TOML.
    EXPECT_NO_THROW(toml::parse(kStudy));
    // Nothing else is written, beside the table or where the program ran.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    // The two entries are growth.csv and the new study.toml.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "trial"), fs::directory_iterator()), 2);
}

// The table is a good one, so the existing study is the only reason to refuse. Both programs run
// in the same folder, as neither may change it.
TEST(Init, NeverOverwritesAStudy) {
    TempDir dir("init");
    write_file(dir.path() / "growth.csv", kTable);
    write_file(dir.path() / "study.toml", "# mine\n");
    // The same string selects the program and is the prefix expected on its error message.
    for (const char* exe : {"TAVO30", "RGR"}) {
        RunResult r = run_in(program(exe), dir.path(), {}, {"--init", "growth.csv"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string(exe) + ": study.toml is there already: nothing written; edit it, or move it "
                                            "away for a new one\n");
        EXPECT_EQ(read_file(dir.path() / "study.toml"), "# mine\n");
    }
}

// Tables that cannot be used end with status 1, and a wrong command line with status 2.
TEST(Init, ABadTableOrCommandLineWritesNothing) {
    TempDir dir("init");
    write_file(dir.path() / "ragged.csv", "day,dw\n7\n");
    write_file(dir.path() / "words.csv", "plant,note\nP1,tall\n");
    // The checks label failures with args[1], so every case needs at least two arguments.
    struct Bad {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // Neither none.csv nor growth.xlsx is created. The spreadsheet is still refused for its kind
    // and not as a file that cannot be opened, so its name must be judged before any attempt to
    // open it.
    const Bad cases[] = {
        {{"--init", "none.csv"}, 1, "TAVO30: cannot open data set none.csv for reading: No such file or directory\n"},
        {{"--init", "ragged.csv"}, 1,
         "TAVO30: data set ragged.csv, line 2: has 1 field, but the header (line 1) names 2 columns: give each line "
         "one field for each column, an empty one for a value not measured\n"},
        {{"--init", "words.csv"}, 1,
         "TAVO30: data set words.csv has no column of numbers or dates, for the plants' times: a study needs one, "
         "and at least one measured column of numbers\n"},
        {{"--init", "growth.xlsx"}, 1,
         "TAVO30: data set growth.xlsx is a spreadsheet's own file, which is not read: open it in its spreadsheet "
         "and save the sheet as CSV UTF-8 (.csv), then give that file\n"},
    };
    // The cases share one folder, so a study.toml left by one of them would also fail the
    // existence check of those after it.
    for (const Bad& b : cases) {
        RunResult r = run_in(program("TAVO30"), dir.path(), {}, b.args);
        EXPECT_EQ(r.status, b.status) << b.args[1];
        EXPECT_EQ(r.err, b.err);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(dir.path() / "study.toml")) << b.args[1];
    }
    // A STUDY folder beside --init is a wrong command line.
    fs::create_directory(dir.path() / "s1");
    // This table is valid, so the refusal can only come from the extra argument.
    write_file(dir.path() / "s1/growth.csv", kTable);
    RunResult r = run_in(program("TAVO30"), dir.path(), {}, {"--init", "s1/growth.csv", "s1"});
    EXPECT_EQ(r.status, 2);
    // Only the first line of the error is compared, which leaves the program free to print more
    // after it. Without a line break, find gives npos and substr keeps the whole text.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
              "TAVO30: --init writes one study file beside its table and runs nothing: give it no STUDY");
    EXPECT_FALSE(fs::exists(dir.path() / "s1/study.toml"));
}

}  // namespace
