// --write-study on the real programs: the examples' data.csv and study.toml
// as they are checked in, every value of the table equal as a double to the
// classic data set, each analysis of the study file saying its classic
// sub-problem, and what a study file cannot say refused, nothing written.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/convert_study.h"
#include "common/study.h"
#include "common/study_file.h"
#include "common/units.h"
#include "rgr/joinery_record.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// The checked-in inputs and expected outputs are read from the source tree that the build names in
// GROWTH_SOURCE_DIR. The tests that run a program copy or write its input into a temporary folder
// first, so a run does not write into the tree.
const fs::path kExamples = fs::path(GROWTH_SOURCE_DIR) / "examples";

// study is a folder under examples. program is the name handed to program(), the prefix of the
// program's messages, and the key that picks the subfolder.
struct Example {
    std::string study, program;  // "maize", "TAVO30"
    // The lower-case name serves twice: as the subfolder holding fort2 and study.toml, and as the
    // command in the "run it with" line the program prints. A program other than TAVO30 falls to
    // "rgr", so a third one would need its own branch.
    std::string folder() const { return program == "TAVO30" ? "tavo30" : "rgr"; }
};

// Each study is paired with both programs, because a study has one fort1 and one data.csv but a
// fort2 and a study.toml for each program.
const std::vector<Example> kAll = {{"maize", "TAVO30"}, {"maize", "RGR"},     {"radish", "TAVO30"},
                                   {"radish", "RGR"},   {"sunflower", "TAVO30"}, {"sunflower", "RGR"}};

// Empty pieces are kept, so n separators give n + 1 pieces: "a,,b" gives "a", "", "b", and an
// empty line gives one empty piece. Quotes mean nothing here, so a comma inside a quoted cell
// would split it and show up as a wrong cell count.
std::vector<std::string> split(const std::string& line, char by) {
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == by) out.emplace_back();
        else out.back() += c;
    }
    return out;
}

// A newline at the end leaves one empty last piece, which is dropped: "a\nb\n" gives two lines.
// Only one is dropped, so a further blank line at the end of a table still counts and fails the
// row count.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines = split(text, '\n');
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// A folder that does not exist gives an empty list instead of an exception, which lets the refusal
// test ask about an output folder that was never made. Subfolders are listed along with files.
std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> names;
    if (fs::exists(dir))
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // directory_iterator promises no order, and the callers compare with lists written in
    // alphabetical order.
    std::sort(names.begin(), names.end());
    return names;
}

// The classic data set as the programs read it.
growth::DataSet classic_data(const fs::path& fort1) {
    rt::Units io("T");
    // The path goes to the unit first, because read_data_set is handed only io and finds its file
    // through kDataUnit.
    io.place_file(growth::kDataUnit, fort1.string());
    growth::DataSet ds;
    growth::read_data_set(io, ds);
    return ds;
}

// Both outputs are compared as text with the checked-in files, so a change in spacing, comments or
// number format fails here even if the values stay the same. Such a change to the writer needs the
// examples written anew.
TEST(WriteStudy, GivesEachExamplesCheckedInTableAndStudyFile) {
    for (const Example& e : kAll) {
        SCOPED_TRACE(e.study + " " + e.program);
        TempDir dir("write-study");
        fs::copy_file(kExamples / e.study / "fort1", dir.path() / "fort1");
        fs::copy_file(kExamples / e.study / e.folder() / "fort2", dir.path() / "fort2");
        const RunResult r = run_in(program(e.program), dir.path(), {}, {"--write-study", "new"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        // These counts come from the examples' own inputs and must follow them: 24 plants for
        // radish and 40 for the other two; three analyses for sunflower under TAVO30 and two
        // elsewhere.
        const int plants = e.study == "radish" ? 24 : 40;
        const int analyses = e.study == "sunflower" && e.program == "TAVO30" ? 3 : 2;
        EXPECT_EQ(r.out, e.program + ": wrote new/data.csv (" + std::to_string(plants) + " plants) and new/study.toml (" +
                             std::to_string(analyses) + " analyses); run it with: " + e.folder() +
                             " --problem new/study.toml\n");
        EXPECT_EQ(files_in(dir.path() / "new"), (std::vector<std::string>{"data.csv", "study.toml"}));
        // The folder "new" is the only addition: --write-study converts and stops, leaving no
        // reports beside the inputs.
        EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"fort1", "fort2", "new"}));
        // Both programs are held to the same data.csv of a study, so TAVO30 and RGR must write
        // identical tables from one fort1.
        EXPECT_EQ(read_file(dir.path() / "new/data.csv"), read_file(kExamples / e.study / "data.csv"));
        // The example's study file names its table one folder up.
        std::string toml = read_file(dir.path() / "new/study.toml");
        // The newlines at both ends pin the match to a whole line, so neither a comment nor
        // another key that mentions the table can be replaced by mistake.
        const std::string here = "\ndata = \"data.csv\"\n";
        // This has to stop the test, since replace() throws when it is given npos as its position.
        ASSERT_NE(toml.find(here), std::string::npos);
        toml.replace(toml.find(here), here.size(), "\ndata = \"../data.csv\"\n");
        EXPECT_EQ(toml, read_file(kExamples / e.study / e.folder() / "study.toml"));
    }
}

// Read as a user's script would: every value converted once, correctly
// rounded, equal bit for bit to what the classic reader made of its field.
TEST(WriteStudy, ExamplesTablesHoldEveryValueOfTheDataSet) {
    for (const char* study : {"maize", "radish", "sunflower"}) {
        SCOPED_TRACE(study);
        const growth::DataSet ds = classic_data(kExamples / study / "fort1");
        const std::vector<std::string> lines = lines_of(read_file(kExamples / study / "data.csv"));
        // One header line and one line for each plant, so 40 plants need 41 lines. The loops below
        // index by these counts, hence ASSERT and not EXPECT.
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(ds.NPLANT) + 1);
        const std::vector<std::string> header = split(lines[0], ',');
        ASSERT_EQ(header.size(), 10u);
        // The classic arrays count from 1 and the vectors from 0, so VNAME(j) stands against
        // header[j - 1]. The name is trimmed because the classic field is padded with blanks.
        for (int j = 1; j <= 10; ++j) EXPECT_EQ(header[j - 1], growth::trimmed(ds.VNAME(j))) << j;
        for (int i = 1; i <= ds.NPLANT; ++i) {
            // Row i needs no shift, since the header takes index 0.
            const std::vector<std::string> cells = split(lines[static_cast<std::size_t>(i)], ',');
            ASSERT_EQ(cells.size(), 10u) << "row " << i;
            for (int j = 1; j <= 10; ++j) {
                const std::string& c = cells[static_cast<std::size_t>(j - 1)];
                // from_chars leaves v alone when it finds no number; the check after it ends the
                // test before this -1 could be compared.
                double v = -1;
                auto [end, ec] = std::from_chars(c.data(), c.data() + c.size(), v);
                // The number must fill the whole cell. Without the test on end, a cell such as
                // "1.5x" would pass as 1.5.
                ASSERT_TRUE(ec == std::errc() && end == c.data() + c.size()) << c;
                // Comparing the bits is stricter than ==, which would take -0.0 for 0.0.
                EXPECT_EQ(std::bit_cast<std::uint64_t>(v), std::bit_cast<std::uint64_t>(ds.DATA(i, j)))
                    << "row " << i << " column " << j << ": " << c;
            }
        }
    }
}

// Each [[analysis]] of an example's study file against the sub-problem the
// classic reader reads from its fort2: the same columns, names, factors,
// knots and joinery.
TEST(WriteStudy, ExamplesStudyFilesSayEachClassicSubProblem) {
    for (const Example& e : kAll) {
        SCOPED_TRACE(e.study + " " + e.program);
        const growth::StudySpec spec =
            growth::read_study_file((kExamples / e.study / e.folder() / "study.toml").string(), e.program);
        // One Units object serves the whole example: the data, the problem's own records and then
        // the sub-problems are read in that order, each call going on from where the one before
        // left the problem file.
        rt::Units io(e.program);
        io.place_file(growth::kDataUnit, (kExamples / e.study / "fort1").string());
        io.place_file(growth::kProblemUnit, (kExamples / e.study / e.folder() / "fort2").string());
        growth::Study study;
        growth::read_data_and_connect(io, study);
        growth::read_problem_records(io, study);
        const growth::DataSet& ds = study.ds;
        EXPECT_EQ(spec.title, growth::trimmed(study.problem.PTITLE));
        EXPECT_EQ(spec.data_title, growth::trimmed(ds.TITLE));
        // The path is written relative to the folder of study.toml, which lies one level below the
        // table.
        EXPECT_EQ(spec.data, "../data.csv");
        EXPECT_EQ(spec.time, growth::trimmed(ds.VNAME(1)));
        ASSERT_EQ(spec.analyses.size(), static_cast<std::size_t>(study.problem.NSUB));
        for (int k = 1; k <= study.problem.NSUB; ++k) {
            SCOPED_TRACE("sub-problem " + std::to_string(k));
            // Each call reads the next sub-problem into study.sub, so k has to rise with the calls
            // and none may be skipped. The function passed in reads the records that differ
            // between the programs: knots for TAVO30, joinery for RGR.
            ASSERT_TRUE(growth::read_next_sub_problem(
                io, study, e.program == "TAVO30" ? growth::read_knots_of_sub_problem : rgr::read_joinery_of_sub_problem));
            const growth::StudySubProblem& sub = study.sub;
            const growth::SubProblem& sp = sub.sp;
            const growth::AnalysisSpec& a = spec.analyses[static_cast<std::size_t>(k - 1)];
            EXPECT_EQ(a.title, growth::trimmed(sp.STITLE));
            ASSERT_EQ(a.y.size(), static_cast<std::size_t>(sp.NY));
            ASSERT_EQ(a.z.size(), static_cast<std::size_t>(sp.NZ));
            // The classic record gives column numbers and the study file gives names, so IY(j) is
            // looked up in VNAME before comparing. This works because the examples' names pass
            // into the table unchanged, as the table test checks.
            for (int j = 1; j <= sp.NY; ++j) EXPECT_EQ(a.y[static_cast<std::size_t>(j - 1)], growth::trimmed(ds.VNAME(sp.IY(j))));
            for (int j = 1; j <= sp.NZ; ++j) EXPECT_EQ(a.z[static_cast<std::size_t>(j - 1)], growth::trimmed(ds.VNAME(sp.IZ(j))));
            // A sum's name is given; a single column's is the column's own.
            EXPECT_EQ(growth::Name(a.y_name.empty() ? a.y[0] : a.y_name), sp.YNAME);
            EXPECT_EQ(growth::Name(a.z_name.empty() ? a.z[0] : a.z_name), sp.ZNAME);
            // True of the examples, not a rule of the writer: a single column also gets a y_name
            // when its name had to change for the table, as LEAF;A does in
            // KeepsTheNamesTheReportsShow.
            EXPECT_EQ(a.y_name.empty(), sp.NY == 1);
            for (auto [mine, theirs] : {std::pair{a.time_divisor, sp.TDIV}, {a.y_scale, sp.YMULT},
                                        {a.z_scale, sp.ZMULT}, {a.rate_scale, sp.RMULT}})
                EXPECT_EQ(std::bit_cast<std::uint64_t>(mine), std::bit_cast<std::uint64_t>(theirs));
            if (e.program == "TAVO30") {
                for (auto [spec_knots, count, values] : {std::tuple{&a.y_knots, sub.knots.KNOTY, &sub.knots.Y},
                                                         std::tuple{&a.z_knots, sub.knots.KNOTZ, &sub.knots.Z}}) {
                    // A negative knot count means a stepwise fit, the same as 0, so it is matched
                    // with an empty list.
                    ASSERT_EQ(spec_knots->knots.size(), static_cast<std::size_t>(std::max(count, 0)));
                    for (int i = 1; i <= values->count; ++i) {
                        const auto& knot = spec_knots->knots[static_cast<std::size_t>(i - 1)];
                        // A knot without a value is one to be estimated, which the classic record
                        // writes as 0. The classic 0, 1.5, 40 thus equals the list "estimate",
                        // 1.5, 40.0.
                        EXPECT_EQ(knot.value_or(0.0), values->value(i)) << "knot " << i;
                    }
                }
            } else {
                EXPECT_EQ(a.span, sub.joinery.ISMOOTH);
                ASSERT_EQ(a.boundaries.size(), static_cast<std::size_t>(sub.joinery.NBOUND));
                // The study file's boundaries begin at IBOUND(2): boundaries[0] is compared with
                // slot 2, boundaries[1] with slot 3. Slot 1 is not a boundary the file states.
                for (int b = 1; b <= sub.joinery.NBOUND; ++b)
                    EXPECT_EQ(a.boundaries[static_cast<std::size_t>(b - 1)], sub.joinery.IBOUND(b + 1));
            }
        }
    }
}

// A data set in the classic layout: title, count, 10 names, and a row of
// 10 values for each plant in F10.5 fields.
std::string fort1(const std::string& title, const std::vector<std::string>& names,
                  const std::vector<std::vector<double>>& rows) {
    // The count is taken from the rows, so a call with 201 rows also declares 201 plants.
    std::string t = title + "\n" + std::to_string(rows.size()) + "\n";
    for (const std::string& n : names) {
        char b[16];
        // Eight characters of name and two blanks make a field of 10. A longer name is cut, a
        // shorter one padded, and an empty one becomes a blank field, which is how the tests make
        // a column without a name.
        std::snprintf(b, sizeof b, "%-8.8s  ", n.c_str());
        t += b;
    }
    t += "\n";
    for (const auto& row : rows) {
        for (double v : row) {
            char b[16];
            // The fields touch with no separator, so a value must fit in 10 characters: 1234.56789
            // fills its field exactly, while 12345.67890 would take 11 and push the rest of the
            // row out of place.
            std::snprintf(b, sizeof b, "%10.5f", v);
            t += b;
        }
        t += "\n";
    }
    return t;
}

// Plain, distinct names that need no change for a table, so a case built on them fails only for
// the fault it sets up.
const std::vector<std::string> kNames = {"DAY", "LEAF", "STEM", "ROOT", "AREA", "A6", "A7", "A8", "A9", "A10"};
const std::vector<std::vector<double>> kRows = {{7, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {14, 2, 3, 4, 5, 6, 7, 8, 9, 10}};

// The names kept as the reports show them, but for what a table cannot
// hold plainly; the names of Y and Z given wherever the reports would
// otherwise show others; a blank title kept blank; values in their
// shortest form.
TEST(WriteStudy, KeepsTheNamesTheReportsShow) {
    TempDir dir("write-study");
    // Columns 2, 3 and 9 all come down to LEAF_A and are numbered in order: LEAF_A, LEAF_A_2,
    // LEAF_A_3. Columns 4 and 10 are blank and take their positions, V4 and V10. The value 0.00001
    // is the smallest step F10.5 can hold, and comes out as 1e-05.
    write_file(dir.path() / "fort1",
               fort1("", {"  T IME", "LEAF;A", "LEAF_A", "", "2ND", "DRY WT", "R/S", "a,b", "LEAF_A", "   "},
                     {{7, 0.1, 2.5, 3, 4, 5, 6, 7, 8, 9}, {14.5, 0.00001, -2.5, 1234.56789, 0, 1, 1, 1, 1, 1}}));
    // The first sub-problem sums one column into Y (2) and two into Z (6 and 7), so a record with
    // the name of Z follows, here blank. Then come TDIV 7, YMULT 0.001, ZMULT 1 and RMULT 2.5, the
    // knot counts 3 and 0, and the three knots of Y. The second has single columns and no knots,
    // so it has neither name nor knot records.
    write_file(dir.path() / "fort2",
               "PROBLEM \"ONE\"\n2\nWEIGHT \\ AREA\n1 2\n2 6 7\n        \n      7.0000\n      0.0010\n      1.0000\n"
               "      2.5000\n3,0\n0\n1.5\n40\nS2\n1 1\n6 5\n      1.0000\n      1.0000\n      1.0000\n      1.0000\n"
               "0 0\n");
    const RunResult r = run_in(program("TAVO30"), dir.path(), {}, {"--write-study", "s"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir.path() / "s/data.csv"),
              "T IME,LEAF_A,LEAF_A_2,V4,2ND,DRY WT,R/S,a_b,LEAF_A_3,V10\n"
              "7,0.1,2.5,3,4,5,6,7,8,9\n"
              "14.5,1e-05,-2.5,1234.56789,0,1,1,1,1,1\n");
    // The comment lines that recur in each analysis are kept once here, so a change of their
    // wording is made in one place.
    const std::string analysis =
        "# Y and Z: the sum of 1 to 3 columns each, times its scale.\n";
    const std::string factors =
        "# The times are divided by time_divisor; the growth rates multiplied by rate_scale.\n";
    const std::string knots =
        "# TAVO30: the knots of each spline, a count of estimated knots or a list; 0 fits stepwise.\n";
    // y_name appears because the table's LEAF_A is no longer the LEAF;A of the reports. The blank
    // name of Z is written as one space, since an empty name counts as none given. The second
    // analysis needs neither, its columns having kept their names.
    EXPECT_EQ(read_file(dir.path() / "s/study.toml"),
              "# The study: its title, its table and the table's time column.\n"
              "title = \"PROBLEM \\\"ONE\\\"\"\n"
              "data = \"data.csv\"\n"
              "data_title = \" \"\n"
              "time = \"T IME\"\n"
              "\n"
              "# Cells that stand for a missing value, and how stepwise fits are computed.\n"
              "missing = [\"\", \"NA\"]\n"
              "stepwise = \"classic\"\n"
              "\n"
              "[[analysis]]\n"
              "title = \"WEIGHT \\\\ AREA\"\n" + analysis +
              "y = \"LEAF_A\"\n"
              "y_name = \"LEAF;A\"\n"
              "z = [\"DRY WT\", \"R/S\"]\n"
              "z_name = \" \"\n"
              "y_scale = 0.001\n"
              "z_scale = 1.0\n" + factors +
              "time_divisor = 7.0\n"
              "rate_scale = 2.5\n" + knots +
              "y_knots = [\"estimate\", 1.5, 40.0]\n"
              "z_knots = 0\n"
              "\n"
              "[[analysis]]\n"
              "title = \"S2\"\n" + analysis +
              "y = \"DRY WT\"\n"
              "z = \"2ND\"\n"
              "y_scale = 1.0\n"
              "z_scale = 1.0\n" + factors +
              "time_divisor = 1.0\n"
              "rate_scale = 1.0\n" + knots +
              "y_knots = 0\n"
              "z_knots = 0\n");
    // --sound-stepwise says so in the study file.
    const RunResult sound = run_in(program("TAVO30"), dir.path(), {}, {"--write-study", "t", "--sound-stepwise"});
    // The second run writes to "t" because "s" already holds both files and would be refused.
    EXPECT_EQ(sound.status, 0);
    std::string toml = read_file(dir.path() / "s/study.toml");
    // 20 is the length of the text being replaced, stepwise = "classic" with its quotes. The rest
    // of the file must be the same in both runs.
    toml.replace(toml.find("stepwise = \"classic\""), 20, "stepwise = \"sound\"");
    EXPECT_EQ(read_file(dir.path() / "t/study.toml"), toml);
}

// Names are made unique from left to right. The second "dup" becomes dup_2, so the real dup_2
// after it must move on to dup_2_2; likewise the empty seventh name takes V7 and the tenth, given
// as V7, becomes V7_2. Quotes, tabs and each byte that is not UTF-8 turn into an underscore, while
// a valid UTF-8 letter stays.
TEST(WriteStudy, ColumnNamesOfTheTenNames) {
    growth::DataSet ds;
    const char* names[10] = {"DAYS", "dup", "dup", "dup_2", " 9 LIVES", "a\"b\tc", "", "\xE9t\xE9",
                             "\xC3\xA9t\xC3\xA9", "V7"};
    for (int j = 1; j <= 10; ++j) ds.VNAME(j) = growth::Name(names[j - 1]);
    EXPECT_EQ(growth::column_names(ds), (std::vector<std::string>{"DAYS", "dup", "dup_2", "dup_2_2", "9 LIVES",
                                                                  "a_b_c", "V7", "_t_", "\xC3\xA9t\xC3\xA9", "V7_2"}));
}

// One input and the outcome expected of it. A fort2 of "-" means that no problem file is written
// at all, as distinct from "", an empty one. In err, the temporary folder's path stands as <dir>.
struct Refusal {
    std::string name, program, fort1, fort2;
    // 1 when the input is refused and nothing written; 3 when the files are written but --strict
    // counts a warning as an error.
    int status;
    std::string err;  // the whole standard error
};

// Nine records that both programs read alike: Y is column 2, Z column 5, and the four factors are
// 1. Each case adds the record that differs as the tenth: knot counts for TAVO30, such as "0 0",
// or span, boundary count and boundaries for RGR, such as "2 2 3 3".
const std::string kOneSub = "P\n1\nS\n1 1\n2 5\n      1.0000\n      1.0000\n      1.0000\n      1.0000\n";

TEST(WriteStudy, RefusesWhatAStudyFileCannotSayAndWritesNothing) {
    // One row more than the 200 plants a run can analyse, the smallest count that is refused.
    std::vector<std::vector<double>> many(201, kRows[0]);
    const std::string data = fort1("D", kNames, kRows);
    // Ends the refusals made by the conversion itself. Errors met while reading, such as the "X"
    // for a number or the absent fort2, keep the wording of a classic run and lack this ending.
    const std::string nothing = "; nothing was written\n";
    // Where the reader warns before the conversion refuses, both messages are expected, in that
    // order. The status is still 1, although the runs use --strict: a refusal outranks the
    // warnings.
    const std::vector<Refusal> cases = {
        {"more than 200 plants", "TAVO30", fort1("D", kNames, many), kOneSub + "0 0\n", 1,
         "TAVO30: warning: data set fort1, record 2: NPLANT is 201, more than the 200 plants the tables hold: only "
         "the first 200 rows are read, and every sub-problem is declined with a message in the reports\n"
         "TAVO30: data set fort1 holds 201 plants, more than the 200 a run can analyse: a run declines every "
         "sub-problem of it, which a study file cannot say" + nothing},
        {"no sub-problem", "RGR", data, "P\n0\n", 1,
         "RGR: problem file fort2 asks for 0 sub-problems: a study file has at least one [[analysis]]" + nothing},
        {"an empty problem file", "TAVO30", data, "", 1,
         "TAVO30: problem file fort2 ends before its title and sub-problem count: a run of it writes empty reports, "
         "which a study file (with at least one [[analysis]]) cannot say" + nothing},
        {"a time divisor below 0", "TAVO30", data,
         "P\n1\nS\n1 1\n2 5\n     -1.0000\n      1.0000\n      1.0000\n      1.0000\n0 0\n", 1,
         "TAVO30: warning: problem file fort2, record 6, columns 1-12 (TDIV, the time divisor): it is -1, negative: "
         "the times change sign, and the harvests are taken in reverse order\n"
         "TAVO30: problem file fort2, sub-problem 1: TDIV, the time divisor, is -1, and a study file's time_divisor "
         "is above 0" + nothing},
        {"a rate multiplier of 0", "RGR", data,
         "P\n1\nS\n1 1\n2 5\n      1.0000\n      1.0000\n      1.0000\n      0.0000\n2 0\n", 1,
         "RGR: warning: problem file fort2, record 9, columns 1-12 (RMULT, the multiplier of the growth rates): it "
         "is 0, not above 0: every growth rate is printed as 0\n"
         "RGR: problem file fort2, sub-problem 1: RMULT, the multiplier of the growth rates, is 0, and a study "
         "file's rate_scale is above 0" + nothing},
        {"more than 5 knots", "TAVO30", data, kOneSub + "6 0\n0\n0\n0\n0\n0\n", 1,
         "TAVO30: problem file fort2, sub-problem 1: KNOTY, the knot count of Y, is 6, above the 5 knots a study "
         "file's knot list holds" + nothing},
        {"boundaries that do not rise", "RGR", data, kOneSub + "2 2 3 3\n", 1,
         "RGR: problem file fort2, sub-problem 1: the segment boundaries 3 3 do not rise from 1, as a study file's "
         "boundaries do (and a run refuses them too)" + nothing},
        {"a title that is not UTF-8", "TAVO30", data, "P\xE9RIODE\n1\nS\n1 1\n2 5\n      1.0000\n      1.0000\n"
                                                      "      1.0000\n      1.0000\n0 0\n", 1,
         "TAVO30: problem file fort2, record 1 (PTITLE, the title of the problem): \"P\\xE9RIODE\" holds bytes that "
         "are not UTF-8 text, which a study file cannot hold: save the file as UTF-8 first" + nothing},
        {"a record the classic run cannot read", "RGR", data, "P\n1\nS\nX 1\n", 1,
         "RGR: problem file fort2, record 4, value 1 of NY, NZ, the numbers of variables summed into Y and Z: "
         "expected a whole number, found \"X\"\n"},
        {"no problem file", "RGR", data, "-", 1,
         "RGR: cannot open problem file fort2 for reading: No such file or directory\n"
         "RGR: the run looked for its data set at fort1 and its problem file at fort2, in the folder <dir>\n"
         "RGR: the user's guide, docs/guide.md, explains both files (sections 3 and 4); \"rgr --help\" shows the "
         "options\n"},
        // Written, but --strict makes the warning an error.
        {"a warning under --strict", "TAVO30", data,
         "P\n1\nS\n1 1\n2 5\n      1.0000\n      1.0000\n      1.0000\n      1.0000\n-1 0\n", 3,
         "TAVO30: warning: problem file fort2, record 10 (KNOTY, KNOTZ, the knot counts of Y and Z): KNOTY is -1, "
         "below 0: read as 0, a stepwise fit\n"
         "TAVO30: the files were written with 1 warning, which --strict makes an error\n"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("write-study");
        write_file(dir.path() / "fort1", c.fort1);
        if (c.fort2 != "-") write_file(dir.path() / "fort2", c.fort2);
        const RunResult r = run_in(program(c.program), dir.path(), {}, {"--write-study", "s", "--strict"});
        EXPECT_EQ(r.status, c.status);
        std::string err = r.err;
        // The temporary path differs from run to run, so it is replaced before the exact
        // comparison. Only the first occurrence is replaced, which is enough for a message that
        // names the folder once.
        if (auto at = err.find(dir.path().string()); at != std::string::npos)
            err.replace(at, dir.path().string().size(), "<dir>");
        EXPECT_EQ(err, c.err);
        if (c.status == 1) {
            EXPECT_EQ(r.out, "");
            // Either no folder or an empty one passes, as files_in gives an empty list for both.
            EXPECT_EQ(files_in(dir.path() / "s"), std::vector<std::string>{});
        } else {
            EXPECT_EQ(files_in(dir.path() / "s"), (std::vector<std::string>{"data.csv", "study.toml"}));
        }
    }
}

// Either file alone must block the run. The exact listing afterwards shows that the other file was
// not written first, so both names have to be checked before anything is written.
TEST(WriteStudy, NeverWritesOverAFile) {
    for (const char* there : {"data.csv", "study.toml"}) {
        SCOPED_TRACE(there);
        TempDir dir("write-study");
        write_file(dir.path() / "fort1", fort1("D", kNames, kRows));
        write_file(dir.path() / "fort2", kOneSub + "0 0\n");
        fs::create_directory(dir.path() / "s");
        write_file(dir.path() / "s" / there, "mine\n");
        const RunResult r = run_in(program("TAVO30"), dir.path(), {}, {"--write-study", "s"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "TAVO30: s/" + std::string(there) +
                             " is there already, and --write-study never overwrites a file: remove it or name another "
                             "folder; nothing was written\n");
        EXPECT_EQ(files_in(dir.path() / "s"), std::vector<std::string>{there});
        EXPECT_EQ(read_file(dir.path() / "s" / there), "mine\n");
    }
    // A folder that cannot be made: a file stands at its name.
    TempDir dir("write-study");
    write_file(dir.path() / "fort1", fort1("D", kNames, kRows));
    write_file(dir.path() / "fort2", kOneSub + "0 0\n");
    // A plain file takes the name the output folder needs, so creating the folder fails; the
    // message ends with the system's own text for that error, and the file must keep its content.
    write_file(dir.path() / "s", "mine\n");
    const RunResult r = run_in(program("TAVO30"), dir.path(), {}, {"--write-study", "s"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "TAVO30: cannot make the folder s for --write-study: Not a directory\n");
    EXPECT_EQ(read_file(dir.path() / "s"), "mine\n");
}

}  // namespace
