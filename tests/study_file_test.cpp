// The study file: what the reader makes of good files (keys, defaults,
// places), the exact message of each bad one, and the writer's text read back
// to the same spec.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/run_error.h"
#include "common/study_file.h"
#include "tests/support/run_program.h"

namespace {

using growth::StudySpec;
using namespace testing_support;

// The fixed file name and program give messages the opening "TAVO30: study file study.toml", which
// the expected texts below rely on. A refused text throws rt::RunError, so a test that calls this
// directly on a bad text fails by the uncaught exception.
StudySpec parse(const std::string& text) { return growth::parse_study_file(text, "study.toml", "TAVO30"); }

// The message a bad study file gives, or "" when it reads.
std::string error_of(const std::string& text) {
    // Only rt::RunError is turned into text. An exception of another type passes through and fails
    // the test, so it can't be mistaken for a file that reads.
    try {
        parse(text);
    } catch (const rt::RunError& e) {
        return e.what();
    }
    // Reached only when parse does not throw. A case that expects a message then fails by
    // comparing it with the empty string.
    return "";
}

// Everything of a spec but its places.
void expect_same(const StudySpec& a, const StudySpec& b, const std::string& context) {
    // The context is printed with each failure below; the callers pass the written TOML, so a
    // mismatch shows the text that caused it.
    SCOPED_TRACE(context);
    // The file name is left out as well as the places: parse sets it to study.toml, while the
    // specs built in this file's code leave it unset.
    EXPECT_EQ(a.title, b.title);
    EXPECT_EQ(a.data, b.data);
    EXPECT_EQ(a.data_title, b.data_title);
    EXPECT_EQ(a.time, b.time);
    EXPECT_EQ(a.plant, b.plant);
    EXPECT_EQ(a.by, b.by);
    EXPECT_EQ(a.missing, b.missing);
    EXPECT_EQ(a.time_origin, b.time_origin);
    EXPECT_EQ(a.units, b.units);
    EXPECT_EQ(a.stepwise, b.stepwise);
    // The loop indexes both lists by the length of the first, so unequal lengths must stop here.
    // ASSERT_EQ returns from this helper only; the calling test goes on.
    ASSERT_EQ(a.analyses.size(), b.analyses.size());
    for (std::size_t i = 0; i < a.analyses.size(); ++i) {
        const growth::AnalysisSpec &x = a.analyses[i], &y = b.analyses[i];
        SCOPED_TRACE("analysis " + std::to_string(i + 1));
        EXPECT_EQ(x.title, y.title);
        EXPECT_EQ(x.y, y.y);
        EXPECT_EQ(x.z, y.z);
        EXPECT_EQ(x.y_name, y.y_name);
        EXPECT_EQ(x.z_name, y.z_name);
        // Bit for bit: a scale that reads back one unit in the last place off
        // changes the reports' last digits.
        for (auto [p, q] : {std::pair{x.y_scale, y.y_scale}, {x.z_scale, y.z_scale},
                            {x.time_divisor, y.time_divisor}, {x.rate_scale, y.rate_scale}})
            EXPECT_EQ(std::bit_cast<std::uint64_t>(p), std::bit_cast<std::uint64_t>(q)) << p << " " << q;
        // Knots are compared by value, not by bits: an estimated knot (nullopt) equals only
        // another estimated one, and 0.0 would equal -0.0.
        EXPECT_EQ(x.y_knots.knots, y.y_knots.knots);
        EXPECT_EQ(x.z_knots.knots, y.z_knots.knots);
        EXPECT_EQ(x.span, y.span);
        EXPECT_EQ(x.boundaries, y.boundaries);
    }
}

TEST(StudyFile, ReadsEveryKeyWithItsPlace) {
    const StudySpec s = parse(
        "title = \"Wheat cultivars, nitrogen trial 2024\"\n"
        "data = \"growth_2024.csv\"          # relative to this file\n"
        "time = \"day\"\n"
        "plant = \"plant_id\"\n"
        "by = \"cultivar\"\n"
        "time_origin = 2024-05-03\n"
        "stepwise = \"sound\"\n"
        "\n"
        "[units]\n"
        "day = \"d\"\n"
        "\"leaf area\" = \"cm2\"\n"
        "\n"
        "[[analysis]]\n"
        "title = \"Total dry weight and leaf area\"\n"
        "y = [\"leaf_dw_g\", \"stem_dw_g\", \"root_dw_g\"]\n"
        "y_name = \"TOTALDW\"\n"
        "z = \"leaf area\"\n"
        "z_scale = 0.0001\n"
        "time_divisor = 7\n"
        "y_knots = 3\n"
        "z_knots = [14.0, \"estimate\", 28]\n"
        "span = 3\n"
        "boundaries = [4, 6]\n"
        "\n"
        "[[analysis]]\n"
        "y = \"stem_dw_g\"\n"
        "z = \"root_dw_g\"\n");
    EXPECT_EQ(s.file, "study.toml");
    EXPECT_EQ(s.title, "Wheat cultivars, nitrogen trial 2024");
    EXPECT_EQ(s.data, "growth_2024.csv");
    EXPECT_EQ(s.data_title, "");
    EXPECT_EQ(s.time, "day");
    EXPECT_EQ(s.plant, "plant_id");
    // A single name in quotes is stored as a list of one, so users of the spec meet one form
    // whether the file gave a string or a list.
    EXPECT_EQ(s.by, std::vector<std::string>{"cultivar"});
    // The file has no missing key, so this is the default: an empty cell and NA.
    EXPECT_EQ(s.missing, (std::vector<std::string>{"", "NA"}));
    // The file gives a TOML date without quotes; the spec holds it as text.
    EXPECT_EQ(s.time_origin, "2024-05-03");
    EXPECT_EQ(s.stepwise, "sound");
    EXPECT_EQ(s.units, (std::map<std::string, std::string>{{"day", "d"}, {"leaf area", "cm2"}}));
    ASSERT_EQ(s.analyses.size(), 2u);
    const growth::AnalysisSpec& a = s.analyses[0];
    EXPECT_EQ(a.y, (std::vector<std::string>{"leaf_dw_g", "stem_dw_g", "root_dw_g"}));
    EXPECT_EQ(a.y_name, "TOTALDW");
    EXPECT_EQ(a.z, std::vector<std::string>{"leaf area"});
    EXPECT_EQ(a.z_name, "");
    EXPECT_EQ(a.y_scale, 1.0);
    EXPECT_EQ(a.z_scale, 0.0001);
    EXPECT_EQ(a.time_divisor, 7.0);
    EXPECT_EQ(a.rate_scale, 1.0);
    // A count becomes that many estimated knots: y_knots = 3 gives three empty optionals, the same
    // value as a list of three "estimate" entries.
    EXPECT_EQ(a.y_knots.knots, (std::vector<std::optional<double>>(3, std::nullopt)));
    // In a list, "estimate" becomes an empty optional and the integer 28 is accepted as the time
    // 28.0. An integer is a count only when it stands alone, outside a list.
    EXPECT_EQ(a.z_knots.knots, (std::vector<std::optional<double>>{14.0, std::nullopt, 28.0}));
    EXPECT_EQ(a.span, 3);
    EXPECT_EQ(a.boundaries, (std::vector<int>{4, 6}));
    // The second takes every default: stepwise fits, one segment of spans of 2.
    const growth::AnalysisSpec& b = s.analyses[1];
    EXPECT_TRUE(b.y_knots.knots.empty() && b.z_knots.knots.empty());
    EXPECT_EQ(b.span, 2);
    EXPECT_TRUE(b.boundaries.empty());
    EXPECT_EQ(b.title, "");

    // Formats a place as line:column. The lookup uses map::at, so a key with no recorded place
    // throws and fails the test rather than giving a made-up 0:0.
    auto at = [](const std::map<std::string, growth::KeyPlace>& places, const std::string& key) {
        auto p = places.at(key);
        return std::to_string(p.line) + ":" + std::to_string(p.column);
    };
    EXPECT_EQ(at(s.places, "time"), "3:1");
    // Units share the study's map of places under "units." and the column name. The name is stored
    // without the quotes it needs in the file for its blank.
    EXPECT_EQ(at(s.places, "units.leaf area"), "11:1");
    // The empty key holds the place of the [[analysis]] header itself, which is what a message
    // about a missing y or z can point to.
    EXPECT_EQ(at(a.places, ""), "13:1");
    EXPECT_EQ(at(a.places, "z"), "17:1");
    EXPECT_EQ(at(a.places, "boundaries"), "23:1");
    EXPECT_EQ(at(b.places, ""), "25:1");
    // A key left to its default has no entry, although b.span is 2. The places therefore tell a
    // value given in the file from a default.
    EXPECT_EQ(b.places.count("span"), 0u);
}

TEST(StudyFile, TakesADateAndTimeAsTheOriginAndOtherForms) {
    // The leading line end closes the line under test. The analysis has to come last, because in
    // TOML a key written after the [[analysis]] header would belong to that analysis.
    const std::string rest = "\n[[analysis]]\ny = \"a\"\nz = \"b\"\n";
    EXPECT_EQ(parse("time = \"d\"\ntime_origin = 2024-05-03T08:30:00" + rest).time_origin, "2024-05-03T08:30:00");
    // A blank between date and time is stored as T, and the fraction of a second keeps its digits,
    // so both TOML spellings give one form of text.
    EXPECT_EQ(parse("time = \"d\"\ntime_origin = 2024-05-03 08:30:15.25" + rest).time_origin, "2024-05-03T08:30:15.25");
    // A date in quotes is a TOML string, not a TOML date, and gives the same text as the bare
    // date.
    EXPECT_EQ(parse("time = \"d\"\ntime_origin = \"2024-05-03\"" + rest).time_origin, "2024-05-03");
    // A byte-order mark, CR LF line ends, inline tables for the analyses and
    // an integer scale read as well.
    const StudySpec s = parse("\xEF\xBB\xBFtime = \"d\"\r\nanalysis = [{y = \"a\", z = \"b\", y_scale = 1000}]\r\n");
    ASSERT_EQ(s.analyses.size(), 1u);
    EXPECT_EQ(s.analyses[0].y_scale, 1000.0);
    // An empty list is kept as given: the default of "" and NA applies only when the key is
    // absent, so here no text counts as missing.
    EXPECT_EQ(parse("time = \"d\"\nby = []\nmissing = []" + rest).missing, std::vector<std::string>{});
    // The data may come from the command line; a long title is kept whole
    // here and cut where it is printed.
    const std::string title(75, 'T');
    // The titles are 75 and 76 characters long, and y_name is 75; none may be shortened by the
    // reader.
    const StudySpec t = parse("time = \"d\"\ntitle = \"" + title + "\"\n[[analysis]]\ntitle = \"" + title +
                              "A\"\ny = \"a\"\nz = \"b\"\ny_name = \"" + title + "\"\n");
    EXPECT_EQ(t.data, "");
    EXPECT_EQ(t.places.count("data"), 0u);
    EXPECT_EQ(t.title, title);
    EXPECT_EQ(t.analyses[0].title, title + "A");
    EXPECT_EQ(t.analyses[0].y_name, title);
    // Letters beyond ASCII in every kind of string and in comments.
    const StudySpec u = parse("# \xC3\xA9t\xC3\xA9\ntime = \"\xC3\xA9\" # \xE2\x80\x83\ntitle = '''a\t\xC3\xA9'''\n"
                              "data = \"\"\"\\\"\xC3\xA9\"\"\"\"\n[units]\n'\xC3\xA9' = \"\\\"\xC3\xA9\"" + rest);
    EXPECT_EQ(u.time, "\xC3\xA9");
    EXPECT_EQ(u.title, "a\t\xC3\xA9");
    // The data string opens with three quotes and closes with four. The first of the four belongs
    // to the text and the last three end it, so the value has a quote on both sides of the letter.
    EXPECT_EQ(u.data, "\"\xC3\xA9\"");
    EXPECT_EQ(u.units.at("\xC3\xA9"), "\"\xC3\xA9");
}

TEST(StudyFile, RefusesEachBadFileWithItsMessage) {
    // Messages with a place or a key continue after this comma. The case with no [[analysis]] at
    // all spells out its own opening, because there a colon follows the file name.
    const std::string p = "TAVO30: study file study.toml, ";
    const std::string an = "\n[[analysis]]\ny = \"a\"\nz = \"b\"\n";  // a good analysis, from line 2
    // The common end of the messages about knots, used for y_knots and z_knots alike; the cases
    // differ only in what was found.
    const std::string knots = "give a count of 0 to 5 estimated knots, or a list of up to 5 knots, each a time or "
                              "\"estimate\"; 0 fits the stepwise polynomial";
    const std::string bounds = "give the last harvest of every segment but the last, at most 8 rising whole numbers "
                               "from 1, e.g. boundaries = [4, 8]; [] for one segment";
    struct Case {
        std::string text, message;
    };
    // Messages are compared whole, so a change of wording in the reader must be made here too. The
    // syntax cases also hold toml++'s own words and would change with them. Among the values,
    // y_knots = 2.0 is refused because a count must be a TOML integer, and span = 3000000000 is
    // valid TOML but above 2147483647, the most a 32-bit int holds, so it gets the message "too
    // large" and not a wrapped value.
    const std::vector<Case> cases = {
        // Syntax, with the place toml++ gives.
        {"time = \"d\nx = 1\n", p + "line 1, column 10: not valid TOML: Error while parsing string: unescaped "
                                    "control characters other than TAB (U+0009) are explicitly prohibited; mend "
                                    "the file there"},
        {"time = \"d\"\ntime = \"e\"" + an, p + "line 2, column 8: not valid TOML: Error while parsing key-value "
                                                "pair: cannot redefine existing string 'time'; mend the file there"},
        // A letter beyond ASCII outside a string, where toml++ asks whether
        // it is a blank (an answer its tables lack for most such letters).
        {"time = \"d\"\n\xC3\xA9 = 1" + an,
         p + "line 2, column 1: not valid TOML: Error while parsing root table: expected keys, tables, whitespace or "
             "comments, saw '\xC3\xA9'; mend the file there"},
        {"time = \"d\" # \xC3\xA9\"\nx = '\xC3\xA9' \xEF\xBB\x9F" + an,
         p + "line 2, column 9: not valid TOML: Error while parsing key-value pair: expected a comment or whitespace, "
             "saw '\xEF\xBB\x9F'; mend the file there"},
        {"time = \"\"\"\xC3\xA9\"\"\"\" \xC3\xA9" + an,
         p + "line 1, column 17: not valid TOML: Error while parsing key-value pair: expected a comment or whitespace, "
             "saw '\xC3\xA9'; mend the file there"},
        {"time = \"d\"\nx = [1,\xE3\x80\x81 2]" + an,
         p + "line 2, column 8: not valid TOML: Error while parsing value: could not determine value type; mend the "
             "file there"},
        // Keys not known, with the nearest known one.
        {"time = \"d\"\ntitel = \"x\"" + an,
         p + "line 2, column 1, key titel: not a key of a study file; did you mean title?"},
        {"time = \"d\"\n[[analyses]]\ny = \"a\"\nz = \"b\"\n",
         p + "line 2, column 3, key analyses: not a key of a study file; did you mean analysis?"},
        {"time = \"d\"\nwhatever = 1" + an,
         p + "line 2, column 1, key whatever: not a key of a study file; the keys are title, data, data_title, "
             "time, time_origin, plant, by, missing, stepwise, units, analysis"},
        {"time = \"d\"" + an + "spn = 3\n",
         p + "line 5, column 1, key spn of [[analysis]] 1: not a key of an analysis; did you mean span?"},
        {"time = \"d\"\nspan = 3" + an,
         p + "line 2, column 1, key span: a key of an analysis, found before the first [[analysis]] header; write "
             "it under the [[analysis]] it belongs to"},
        {"time = \"d\"" + an + "by = \"x\"\n",
         p + "line 5, column 1, key by of [[analysis]] 1: a key of the whole study, found under an [[analysis]] "
             "header; write it before the first [[analysis]]"},
        // Required keys.
        {"data = \"a.csv\"" + an,
         p + "key time: missing; name the column that holds each plant's time, e.g. time = \"day\""},
        {"time = \"d\"\n", "TAVO30: study file study.toml: no [[analysis]]: add one, with y and z naming its "
                           "columns, e.g.\n[[analysis]]\ny = \"dry_weight\"\nz = \"leaf_area\""},
        {"time = \"d\"\n[[analysis]]\ny = \"a\"\n",
         p + "line 2, column 1, key z of [[analysis]] 1: missing; name the column (or a list of up to 3 to sum) of "
             "Z, e.g. z = \"leaf_area\""},
        {"time = \"d\"" + an + "[[analysis]]\nz = \"b\"\n",
         p + "line 5, column 1, key y of [[analysis]] 2: missing; name the column (or a list of up to 3 to sum) of "
             "Y, e.g. y = \"dry_weight\""},
        // Wrong types.
        {"time = 3" + an, p + "line 1, column 1, key time: found an integer (3); give the time column, e.g. time = "
                              "\"day\""},
        {"time = \"\"" + an, p + "line 1, column 1, key time: found an empty name; give the time column, e.g. time = "
                                 "\"day\""},
        {"time = \"d\"\ntitle = [\"a\"]" + an, p + "line 2, column 1, key title: found a list of 1 item; give a title "
                                                   "in quotes, e.g. title = \"Nitrogen trial 2024\""},
        {"time = \"d\"\ntitle = \"two\\nlines\"" + an,
         p + "line 2, column 1, key title: found \"two\\x0Alines\", which holds a line end or another control "
             "character; a title is one line of text"},
        {"time = \"d\"\nby = [\"a\", 2]" + an,
         p + "line 2, column 1, key by: item 2 is an integer (2); give a column, or a list of columns, e.g. by = "
             "[\"cultivar\"]"},
        {"time = \"d\"\nby = [\"a\", \"a\"]" + an,
         p + "line 2, column 1, key by: found the column \"a\" twice; name each column once"},
        {"time = \"d\"\nmissing = \"NA\"" + an,
         p + "line 2, column 1, key missing: found a string (\"NA\"); give a list of the texts that stand for a "
             "missing value, e.g. missing = [\"\", \"NA\"]"},
        {"time = \"d\"\nstepwise = \"fast\"" + an,
         p + "line 2, column 1, key stepwise: found \"fast\"; give \"classic\" or \"sound\""},
        {"time = \"d\"\ntime_origin = 08:30:00" + an,
         p + "line 2, column 1, key time_origin: found a time of day (08:30:00); give the date the table's dates "
             "count from, e.g. time_origin = 2024-05-03"},
        {"time = \"d\"\ntime_origin = 2024-05-03T08:30:00Z" + an,
         p + "line 2, column 1, key time_origin: found a date and time with a time zone; give the local date (and "
             "time) the table's dates count from, e.g. time_origin = 2024-05-03"},
        {"time = \"d\"\nunits = \"g\"" + an,
         p + "line 2, column 1, key units: found a string (\"g\"); give a table of each column's unit, e.g.\n"
             "[units]\nday = \"d\""},
        {"time = \"d\"\n[units]\nday = 1" + an,
         p + "line 3, column 1, key day of [units]: found an integer (1); give the column's unit in quotes, e.g. "
             "day = \"g\""},
        {"time = \"d\"\n[analysis]\ny = \"a\"\nz = \"b\"\n",
         p + "line 2, column 2, key analysis: found a table; write each analysis as a table under its own "
             "[[analysis]] header (in double brackets)"},
        {"time = \"d\"" + an + "y_scale = \"1\"\n",
         p + "line 5, column 1, key y_scale of [[analysis]] 1: found a string (\"1\"); give a number above 0 (it "
             "multiplies the sum of the y columns; 1 by default)"},
        {"time = \"d\"" + an + "time_divisor = 0\n",
         p + "line 5, column 1, key time_divisor of [[analysis]] 1: found 0; give a number above 0 (it divides the "
             "times; 1 by default)"},
        {"time = \"d\"" + an + "rate_scale = -0.5\n",
         p + "line 5, column 1, key rate_scale of [[analysis]] 1: found -0.5; give a number above 0 (it multiplies "
             "the growth rates; 1 by default)"},
        {"time = \"d\"" + an + "z_scale = inf\n",
         p + "line 5, column 1, key z_scale of [[analysis]] 1: found inf; give a number above 0 (it multiplies the "
             "sum of the z columns; 1 by default)"},
        {"time = \"d\"" + an + "z_scale = nan\n",
         p + "line 5, column 1, key z_scale of [[analysis]] 1: found nan; give a number above 0 (it multiplies the "
             "sum of the z columns; 1 by default)"},
        // Counts out of range.
        {"time = \"d\"\n[[analysis]]\ny = [\"a\", \"b\", \"c\", \"d\"]\nz = \"b\"\n",
         p + "line 3, column 1, key y of [[analysis]] 1: found 4 columns; at most 3 are summed: give a column, or a "
             "list of 1 to 3 columns to sum, e.g. y = [\"leaf_dw\", \"stem_dw\"]"},
        {"time = \"d\"\n[[analysis]]\ny = \"a\"\nz = []\n",
         p + "line 4, column 1, key z of [[analysis]] 1: found an empty list; give a column, or a list of 1 to 3 "
             "columns to sum, e.g. z = \"leaf_area\""},
        {"time = \"d\"\n[[analysis]]\ny = [\"a\", \"\"]\nz = \"b\"\n",
         p + "line 3, column 1, key y of [[analysis]] 1: item 2 is an empty name; give a column, or a list of 1 to 3 "
             "columns to sum, e.g. y = [\"leaf_dw\", \"stem_dw\"]"},
        {"time = \"d\"" + an + "y_knots = 6\n", p + "line 5, column 1, key y_knots of [[analysis]] 1: found 6; " + knots},
        {"time = \"d\"" + an + "y_knots = -1\n", p + "line 5, column 1, key y_knots of [[analysis]] 1: found -1; " + knots},
        {"time = \"d\"" + an + "y_knots = 2.0\n",
         p + "line 5, column 1, key y_knots of [[analysis]] 1: found a number (2); " + knots},
        {"time = \"d\"" + an + "z_knots = [1, 2, 3, 4, 5, 6]\n",
         p + "line 5, column 1, key z_knots of [[analysis]] 1: found 6 knots; " + knots},
        {"time = \"d\"" + an + "z_knots = [14, \"estimated\"]\n",
         p + "line 5, column 1, key z_knots of [[analysis]] 1: item 2 is a string (\"estimated\"); each knot is a "
             "time (a number) or \"estimate\""},
        {"time = \"d\"" + an + "span = 1\n",
         p + "line 5, column 1, key span of [[analysis]] 1: found 1; a span is a whole number of harvests, 2 or more "
             "(2 by default)"},
        {"time = \"d\"" + an + "span = 3000000000\n",
         p + "line 5, column 1, key span of [[analysis]] 1: found 3000000000, too large; a span is a whole number of "
             "harvests, 2 or more (2 by default)"},
        {"time = \"d\"" + an + "span = \"3\"\n",
         p + "line 5, column 1, key span of [[analysis]] 1: found a string (\"3\"); a span is a whole number of "
             "harvests, 2 or more (2 by default)"},
        {"time = \"d\"" + an + "boundaries = [4, 4]\n",
         p + "line 5, column 1, key boundaries of [[analysis]] 1: item 2 (4) is not above item 1 (4); " + bounds},
        {"time = \"d\"" + an + "boundaries = [0]\n",
         p + "line 5, column 1, key boundaries of [[analysis]] 1: item 1 is 0; " + bounds},
        {"time = \"d\"" + an + "boundaries = [1, 2, 3, 4, 5, 6, 7, 8, 9]\n",
         p + "line 5, column 1, key boundaries of [[analysis]] 1: found 9 boundaries; " + bounds},
        {"time = \"d\"" + an + "boundaries = 4\n",
         p + "line 5, column 1, key boundaries of [[analysis]] 1: found an integer (4); " + bounds},
    };
    // EXPECT_EQ lets the remaining cases run after a mismatch, and the text printed with it tells
    // which case failed.
    for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.message) << c.text;
}

TEST(StudyFile, ReadsAFileAndRefusesOneItCannotRead) {
    TempDir dir("study-file");
    const fs::path good = dir.path() / "study.toml";
    write_file(good, "time = \"d\"\n[[analysis]]\ny = \"a\"\nz = \"b\"\n");
    const StudySpec s = growth::read_study_file(good.string(), "RGR");
    // The spec keeps the path as it was passed, and messages name the file by it, so it is not
    // shortened to its last part.
    EXPECT_EQ(s.file, good.string());
    EXPECT_EQ(s.time, "d");

    // The counterpart of error_of for files on disk: the message of the RunError, or an empty
    // string when the file reads.
    auto error_reading = [](const std::string& path) {
        try {
            growth::read_study_file(path, "RGR");
        } catch (const rt::RunError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    // This path is never created, so opening it fails. The expected message ends with the system's
    // own text for a file that does not exist.
    const fs::path none = dir.path() / "none.toml";
    EXPECT_EQ(error_reading(none.string()),
              "RGR: cannot open study file " + none.string() + " for reading: No such file or directory");
    // A table named as the study file by mistake is refused before it is read.
    const fs::path big = dir.path() / "big.toml";
    // One byte over the limit, the smallest size that must be refused. The content is a single
    // long TOML comment, valid in itself, so the message about size can't be confused with a
    // syntax error.
    write_file(big, std::string(growth::kMaxStudyFileBytes + 1, '#'));
    EXPECT_EQ(error_reading(big.string()), "RGR: study file " + big.string() +
                                               " is larger than 1 MiB, too large for a study file: is it the table? "
                                               "name the table with data = ...");
    // Without a program the messages begin with the file.
    try {
        // The program argument is left out, and the message then has no name or colon in front of
        // "study file".
        growth::parse_study_file("time = 1\n", "s.toml");
        // Reached only if the bad text was accepted. Without it the test would pass with the check
        // in the handler never run.
        ADD_FAILURE();
    } catch (const rt::RunError& e) {
        EXPECT_EQ(std::string(e.what()), "study file s.toml, line 1, column 1, key time: found an integer (1); give "
                                         "the time column, e.g. time = \"day\"");
    }
}

TEST(StudyFile, KeyErrorsHaveOneFormWithOrWithoutAFileAndPlace) {
    StudySpec s;
    // A new StudySpec has no file name, as when a spec is built in code rather than read, so the
    // message begins with the key itself.
    EXPECT_EQ(growth::key_error(s, "y of [[analysis]] 2", {}, "no column \"x\""), "key y of [[analysis]] 2: no column \"x\"");
    s.file = "trial/study.toml";
    // analysis_key counts from 0 while messages count from 1: index 1 is written as [[analysis]]
    // 2. The place is given as line, then column.
    EXPECT_EQ(growth::key_error(s, growth::analysis_key(1, "y"), {14, 5}, "no column \"x\""),
              "study file trial/study.toml, line 14, column 5, key y of [[analysis]] 2: no column \"x\"");
    // With a file but an empty place, the line and column are left out rather than printed as
    // zeros.
    EXPECT_EQ(growth::key_error(s, "plant", {}, "w"), "study file trial/study.toml, key plant: w");
}

TEST(StudyFile, NearestNameIsOnlyGivenWhenNearEnough) {
    const std::vector<std::string> cols = {"day", "leaf_area_cm2", "leaf_dw_g", "stem_dw_g", "root_dw_g"};
    struct Case {
        std::string name, nearest;
    };
    // An empty expected name means no suggestion. "Day" finds "day" because case is not counted,
    // while "time" shares no letter in place with "day" and gets nothing, although "day" is the
    // shortest candidate.
    for (const Case& c : std::vector<Case>{{"Day", "day"},
                                           {"days", "day"},
                                           {"leaf_area", "leaf_area_cm2"},  // 4 edits in 13: a third
                                           {"leaf_dw", "leaf_dw_g"},
                                           {"stem_dw_kg", "stem_dw_g"},
                                           {"rootdw_g", "root_dw_g"},
                                           {"time", ""},
                                           {"x", ""},
                                           {"leaf", ""},  // the start of two, and short
                                           {"stem_dw_grams", "stem_dw_g"},
                                           {"", ""}})
        EXPECT_EQ(growth::nearest_name(c.name, cols), c.nearest) << c.name;
    // With no names to choose from the answer is empty, so a table without columns needs no check
    // before the call.
    EXPECT_EQ(growth::nearest_name("a", {}), "");
    // Three edits: k to s, e to i, and a g added at the end.
    EXPECT_EQ(growth::edit_distance("kitten", "sitting"), 3u);
    EXPECT_EQ(growth::edit_distance("", "abc"), 3u);
    EXPECT_EQ(growth::edit_distance("SPAN", "span"), 0u);
    // Two neighbouring letters exchanged count as one edit; by insertions, deletions and
    // replacements alone this would be 2.
    EXPECT_EQ(growth::edit_distance("titel", "title"), 1u);
    // This depends on the exchange counting as one edit: "title" is then 1 away and "time" 2 (t to
    // m, and the l dropped). Counted the plain way both would be 2, with "time" first in the list.
    EXPECT_EQ(growth::nearest_name("titel", {"time", "title"}), "title");
}

// A spec with every key given, in every form the writer has.
StudySpec full_spec() {
    StudySpec s;
    // Quotes, backslashes and a tab need escaping or a suitable kind of string in TOML, and the
    // letters beyond ASCII must come back byte for byte.
    s.title = "Wheat \"cultivars\", \\N\\ trial\t2024 \xC3\xA9t\xC3\xA9";
    s.data = "data/growth 2024.csv";
    // The blanks at the start are part of the title and must survive both writing and reading.
    s.data_title = "  MAIZE SEEDLINGS";
    s.time = "day";
    s.plant = "plant id";
    s.by = {"cultivar", "N level"};
    s.missing = {"", "NA", "-", "n/a"};
    s.time_origin = "2024-05-03";
    // These names test the quoting of keys. Without quotes a.b would be a key b inside a table a,
    // blanks and brackets would not be valid, and an empty key can't be written at all.
    s.units = {{"day", "d"}, {"leaf area (cm2)", "cm2"}, {"a.b", "g"}, {"", "empty"}};
    s.stepwise = "sound";
    growth::AnalysisSpec a;
    a.title = "Total dry weight";
    a.y = {"leaf", "stem", "root"};
    a.y_name = "TOTALDW";
    a.z = {"leaf area (cm2)"};
    a.z_name = "LA";
    a.y_scale = 0.001;
    a.z_scale = 1e-4;
    a.time_divisor = 24;
    // One third has no exact decimal form, so the writer must give enough digits for the reader to
    // reach the same double; expect_same compares the bits.
    a.rate_scale = 1.0 / 3.0;
    // Knots that are all estimated can be written as a count or as a list; both must read back to
    // these three empty optionals.
    a.y_knots.knots = {std::nullopt, std::nullopt, std::nullopt};
    // Set and estimated knots mixed need the list form, and their order matters. A knot is a time,
    // so unlike a scale it may be negative.
    a.z_knots.knots = {14.0, std::nullopt, -0.1, 1e300};
    a.span = 3;
    a.boundaries = {2, 4, 7};
    s.analyses.push_back(a);
    growth::AnalysisSpec b;
    // A column may be summed twice within y, whereas the same name twice in by is refused.
    b.y = {"stem", "stem"};
    b.z = {"root"};
    b.y_scale = 18446744073709551616.0;  // 2^64: digits with no point would not read as a TOML integer
    // The smallest positive double, a subnormal. If it were rounded to 0 on the way, the reader
    // would refuse it, as a scale must be above 0.
    b.z_scale = 5e-324;
    // The largest finite double; rounding its digits upwards would read back as infinity, which is
    // refused.
    b.time_divisor = 1.7976931348623157e308;
    // One set knot at time 0, which must stay a list: z_knots = [0.0] is a spline with a knot,
    // while z_knots = 0 is a count of none and means the stepwise polynomial.
    b.z_knots.knots = {0.0};
    s.analyses.push_back(b);
    return s;
}

TEST(StudyFile, WrittenTextReadsBackToTheSameSpec) {
    const StudySpec s = full_spec();
    // With no second argument the writer gives the keys of both programs, so nothing in the spec
    // may be lost.
    expect_same(parse(growth::write_study_file(s)), s, growth::write_study_file(s));
    // A program's own keys alone: the other's read back as their defaults.
    StudySpec t = s;
    // The expected spec after a TAVO30 text: the first analysis goes from span 3 and boundaries
    // {2, 4, 7} to span 2 and none, the values the reader fills in for absent keys.
    for (growth::AnalysisSpec& a : t.analyses) {
        a.span = 2;
        a.boundaries.clear();
    }
    const std::string tavo30 = growth::write_study_file(s, growth::StudyKeys::tavo30);
    // The search covers the whole text, strings included. It holds only while no title, name or
    // unit in full_spec contains "span"; the same goes for "knots" in the RGR text below.
    EXPECT_EQ(tavo30.find("span"), std::string::npos);
    expect_same(parse(tavo30), t, tavo30);
    // Start again from the full spec, since t has lost its spans and boundaries, which the RGR
    // text does keep.
    t = s;
    for (growth::AnalysisSpec& a : t.analyses) a.y_knots.knots.clear(), a.z_knots.knots.clear();
    const std::string rgr = growth::write_study_file(s, growth::StudyKeys::rgr);
    EXPECT_EQ(rgr.find("knots"), std::string::npos);
    expect_same(parse(rgr), t, rgr);
}

TEST(StudyFile, RandomSpecsReadBackToThemselves) {
    // A fixed seed makes a failing trial come back on the next run. The standard fixes this
    // generator's output, and taking a remainder in pick avoids the standard distributions, whose
    // results may differ between libraries.
    std::mt19937_64 rng(20261226);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // The twelve entries must match the pick(12) calls below: a thirteenth would not be drawn, and
    // with fewer an index could run past the end. None is empty, because the reader refuses empty
    // names for time, y and z.
    const std::vector<std::string> words = {"day", "leaf area", "x\"y", "a\\b", "\xC3\xA9t\xC3\xA9", "#", "=", "[x]",
                                            "n\tm", "plain_name", "1st", " pad "};
    auto number = [&]() {
        double v;
        do {
            // Any 64 random bits taken as a double, which reaches the whole range of exponents.
            // Infinities, not-a-numbers, zeros and negative values are drawn again, since the
            // reader accepts only scales above 0.
            v = std::bit_cast<double>(rng());
        } while (!std::isfinite(v) || v <= 0);
        // Besides raw bits: powers of two from 2^-1074, the smallest subnormal, to 2^925; short
        // decimals from 0.001 to 100; and whole numbers of widely varying size up to 2^64. In the
        // last, the shift can leave 0, and the 1 added keeps the result positive.
        switch (pick(4)) {
            case 0: return v;
            case 1: return std::ldexp(1.0, pick(2000) - 1074);
            case 2: return static_cast<double>(1 + pick(100000)) / 1000.0;
            default: return static_cast<double>((rng() | 1) >> pick(64)) + 1;
        }
    };
    for (int trial = 0; trial < 300; ++trial) {
        StudySpec s;
        s.title = words[static_cast<std::size_t>(pick(12))];
        s.time = words[static_cast<std::size_t>(pick(12))];
        if (pick(2)) s.plant = words[static_cast<std::size_t>(pick(12))];
        // The day runs from 1 to 9, so the fixed 0 before it gives a valid date with two digits.
        if (pick(2)) s.time_origin = "2024-05-0" + std::to_string(1 + pick(9));
        // The same column may be drawn twice; the later unit then replaces the earlier one, and
        // the map has fewer entries than draws.
        for (int k = pick(3); k > 0; --k) s.units[words[static_cast<std::size_t>(pick(12))]] = words[static_cast<std::size_t>(pick(12))];
        // From 1 to 4 analyses, because a study with none is refused.
        for (int n = 1 + pick(4); n > 0; --n) {
            growth::AnalysisSpec a;
            // From 1 to 3 columns, the range the reader accepts for a sum, with repeats allowed.
            for (int k = 1 + pick(3); k > 0; --k) a.y.push_back(words[static_cast<std::size_t>(pick(12))]);
            for (int k = 1 + pick(3); k > 0; --k) a.z.push_back(words[static_cast<std::size_t>(pick(12))]);
            a.y_scale = number();
            a.z_scale = number();
            a.time_divisor = number();
            a.rate_scale = number();
            // From 0 to 5 knots for Y and for Z, the reader's limits; about half are estimated,
            // and the set ones may have either sign.
            for (auto* k : {&a.y_knots, &a.z_knots})
                for (int m = pick(6); m > 0; --m)
                    k->knots.push_back(pick(2) ? std::optional<double>(pick(2) ? number() : -number()) : std::nullopt);
            a.span = 2 + pick(1000);
            // From 0 to 8 boundaries. Adding 1 to 5 to the one before keeps them rising and the
            // first at least 1: steps of 3, 1 and 5 give 3, 4, 9.
            for (int b = pick(9), at = 0; b > 0; --b) a.boundaries.push_back(at += 1 + pick(5));
            s.analyses.push_back(a);
        }
        const std::string text = growth::write_study_file(s);
        expect_same(parse(text), s, text);
        // Stop at the first trial that fails, so the log shows one written text and not hundreds.
        // The ASSERT inside expect_same can't end this loop, as it leaves only that helper.
        if (testing::Test::HasFailure()) break;
    }
}

}  // namespace
