// Whatever the input, both programs end with their reports or with a clear
// error and a non-zero status, never with a crash or a silent loss.  Each row
// of the table is one defect of the input, run end to end against the real
// program, with the message fragment and the exit status it must give.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "tests/support/run_program.h"
#include "tests/support/text.h"

namespace {

using namespace testing_support;

std::string row(double t, double a, double b) {
    char buf[128];
    // The buffer's 128 bytes leave room for the 100 characters and the NUL; a value that needs
    // more than ten columns would widen its field and shift those after it.
    std::snprintf(buf, sizeof buf, "%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f", t, a, b,
                  a + b, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0);
    return buf;
}

// Nine plants at three harvests, and the rows of n plants for larger sets.
std::string data_set(int declared, int rows) {
    // Three header records come first, so plant p is record p + 3. The declared count is written
    // as given and may differ from the rows that follow, which is how the truncated and oversized
    // cases are made.
    std::string s = lines({"TRIAL", std::to_string(declared),
                           "DAYS      LEAFWT    ROOTWT    TOTAL     A         B         C         D         E         F"});
    // The times cycle through 7, 14, 21, 28, 35 and 42, and the weights grow with i from values
    // above 0: plant 7 (i = 6) has time 7 again, with weights 0.7 and 0.4.
    for (int i = 0; i < rows; ++i) s += row(7.0 * (1 + i % 6), 0.1 * (i + 1), 0.05 * (i + 2)) + "\r\n";
    return s;
}
// Twelve plants in records 4 to 15, two at each of six times. The expected messages below quote
// its records, columns and values, so a change here changes them as well.
const std::string kData = data_set(12, 12);

// Eight records: title, how many variables Y and Z sum, their numbers, the four factors TDIV,
// YMULT, ZMULT and RMULT, and the knot counts. Y is variable 2 (LEAFWT) and Z variable 3 (ROOTWT).
// With counts above 0 the caller must append the knot positions, one to a record.
std::string tavo30_sub(const std::string& title, const std::string& knots = "0 0") {
    return lines({title, "1 1", "2 3", "      1.0000", "      1.0000", "      1.0000", "      1.0000", knots});
}
// The same seven records as for TAVO30, then the smoothing factor and the number of boundaries in
// place of the knot counts; the boundaries themselves follow on that record.
std::string rgr_sub(const std::string& title, const std::string& joinery = "2 0") {
    return lines({title, "1 1", "2 3", "      1.0000", "      1.0000", "      1.0000", "      1.0000", joinery});
}

// One defective input and the outcome it must give. The last two members have defaults, so table
// rows that need no set-up or later check leave them out.
struct Row {
    const char* name;
    const char* program;
    std::map<std::string, std::string> files;
    // Pairs of variable and target that redirect a file by its name, in upper or lower case
    // (FORT1, fort2, out).
    std::vector<std::pair<std::string, std::string>> env;
    int status;
    std::string fragment;  // in standard error, or in SUMMARY when it starts with "SUMMARY:"
    // Runs after the files are written and before the program, for what file contents cannot
    // express, such as a folder named fort1.
    std::function<void(const fs::path&)> prepare = {};
    std::function<void(const fs::path&)> check = {};  // after the run
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Row; it
// prints the name in place of the bytes of the object.
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

// Built by a function because several inputs are edits of kData, made with find and replace: the
// replacements keep the ten-column width, so just the chosen field changes.
std::vector<Row> rows() {
    // A record may hold 1 MiB, its line end not counted.
    constexpr std::size_t kLongest = 1 << 20;
    // Exactly 1048576 digits, the longest record still accepted; the cases use it as it is, with
    // one more digit, and with its first digit replaced by P as a title.
    const std::string bigcount(kLongest, '7');
    std::string binary;
    // The multiplier is odd, so each run of 256 steps passes through all 256 byte values, NUL and
    // line ends included, and the noise is the same in each test run.
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919 + 13) % 256);
    std::string nul_field = kData;
    // The first match is plant 1's LEAFWT. The length 10 is given to the string constructor
    // because without it the text would stop at the first NUL, after six characters, and the
    // record would shrink.
    nul_field.replace(nul_field.find("   0.10000"), 10, std::string("   0.1\0\0\0\0", 10));
    std::string letters = kData;
    // The first 0.20000 in the data is plant 1's TOTAL, 0.1 + 0.1, in columns 31-40 of record 4,
    // as the message names it. Letters O stand where zeros were.
    letters.replace(letters.find("   0.20000"), 10, "   0.2OOOO");
    // Members are given in order: name, program, files, redirections, status, fragment, then the
    // optional actions. A status of 0 marks input that is tolerated, where the fragment is the
    // normal closing line or text from SUMMARY; 1 marks an error. Record numbers follow from the
    // inputs: data_set(12, 7) has 3 + 7 records, hence the end of file after record 10. In two of
    // the knot-count cases a second sub-problem must still be reached, which shows that exactly
    // the intended records were consumed.
    return {
        {"missing data set", "TAVO30", {{"fort2", lines({"P", "0"})}}, {}, 1,
         "cannot open data set fort1 for reading: No such file or directory"},
        {"empty data set", "TAVO30", {{"fort1", ""}, {"fort2", lines({"P", "0"})}}, {}, 1,
         "data set fort1, end of file after record 0 while reading TITLE"},
        {"truncated data set", "RGR", {{"fort1", data_set(12, 7)}, {"fort2", lines({"P", "0"})}}, {}, 1,
         "data set fort1, end of file after record 10 while reading the data rows"},
        {"data set cut inside a row", "TAVO30",
         {{"fort1", kData.substr(0, kData.size() - 40)}, {"fort2", lines({"P", "0"})}}, {}, 0,
         "Execution terminated : 0"},  // a short record reads as if padded with blanks
        {"a time not finite over TDIV", "RGR",
         {{"fort1", [] {
               std::string d = kData;
               // The second match is the time of plant 7, since times repeat after six plants.
               // 1E308 over the TDIV of 0.0001 overflows a double, although each of the two is
               // finite.
               return d.replace(d.find("   7.00000", d.find("   7.00000") + 1), 10, "  1.0E+308");
           }()},
          {"fort2", lines({"P", "1", "S", "1 1", "2 3", "      0.0001", "      1.0000", "      1.0000", "      1.0000",
                           "2 0"})}},
         {}, 1,
         "RGR: data set fort1, record 10: in sub-problem 1, the time of plant 7, 1e+308, divided by TDIV = 1e-04 is "
         "not a finite number"},
        {"missing problem file", "RGR", {{"fort1", kData}}, {}, 1,
         "cannot open problem file fort2 for reading: No such file or directory"},
        {"empty problem file", "TAVO30", {{"fort1", kData}, {"fort2", ""}}, {}, 0, "Execution terminated : 0"},
        {"problem file ends inside a sub-problem", "TAVO30",
         {{"fort1", kData}, {"fort2", lines({"P", "1", "S", "1 1", "2 3", "      1.0000"})}}, {}, 1,
         "problem file fort2, end of file after record 6 while reading YMULT"},
        {"a folder where the data set should be", "TAVO30", {{"fort2", lines({"P", "0"})}}, {}, 1,
         "cannot open data set fort1 for reading: Is a directory",
         [](const fs::path& d) { fs::create_directory(d / "fort1"); }},
        {"a folder where SUMMARY should be", "RGR", {{"fort1", kData}, {"fort2", lines({"P", "0"})}}, {}, 1,
         "cannot create report SUMMARY: Is a directory",
         [](const fs::path& d) { fs::create_directory(d / "SUMMARY"); }},
        {"letters in a numeric field", "TAVO30", {{"fort1", letters}, {"fort2", lines({"P", "0"})}}, {}, 1,
         "data set fort1, record 4, columns 31-40 (the data rows, 10 values per plant): expected a number in "
         "F10.5, found \"   0.2OOOO\""},
        {"NUL bytes in a numeric field", "RGR", {{"fort1", nul_field}, {"fort2", lines({"P", "0"})}}, {}, 1,
         "found \"   0.1\\x00\\x00\\x00\\x00\""},
        {"binary noise for a data set", "TAVO30", {{"fort1", binary}, {"fort2", lines({"P", "0"})}}, {}, 1,
         "data set fort1, record"},
        {"a record of the longest length", "TAVO30", {{"fort1", kData}, {"fort2", lines({"P", bigcount})}}, {}, 1,
         "problem file fort2, record 2, value 1 of NSUB, the number of sub-problems: expected a whole number, "
         "found \"777777777777777777777777777777777777777777777777777777777777...\" (1048576 characters)"},
        {"a record one character too long", "RGR", {{"fort1", kData}, {"fort2", lines({"P", bigcount + "7"})}}, {},
         1, "problem file fort2, record 2: longer than 1048576 characters, the most a record may hold"},
        {"a record too long with LF line ends", "TAVO30",
         {{"fort1", kData}, {"fort2", "P\n1\nS\n" + std::string(3 * kLongest, ' ') + "\n"}}, {}, 1,
         "problem file fort2, record 4: longer than 1048576 characters"},
        {"an over-long last record without a line end", "TAVO30",
         {{"fort1", "TRIAL\r\n" + std::string(kLongest + 1, '1')}, {"fort2", lines({"P", "0"})}}, {}, 1,
         "data set fort1, record 2: longer than 1048576 characters"},
        {"a problem file that cannot be read", "TAVO30", {{"fort1", kData}}, {{"FORT2", "/proc/self/mem"}}, 1,
         "cannot read problem file fort2 (redirected to /proc/self/mem), record 1: Input/output error"},
        {"a data set that cannot be read", "RGR", {{"fort2", lines({"P", "0"})}}, {{"FORT1", "/proc/self/mem"}}, 1,
         "cannot read data set fort1 (redirected to /proc/self/mem), record 1: Input/output error"},
        {"a title of the longest length", "RGR",
         {{"fort1", kData}, {"fort2", lines({"P" + bigcount.substr(1), "1"}) + rgr_sub("S")}}, {}, 0,
         "SUMMARY:PROBLEM -- P77777777777777777777777777777777777777777777777777777777777\r\n"},
        {"NSUB near 2^31, the file ending early", "TAVO30",
         {{"fort1", kData}, {"fort2", lines({"P", "2147483647"}) + tavo30_sub("ONE")}}, {}, 1,
         "problem file fort2, end of file after record 10 while reading STITLE"},
        {"NPLANT near 2^31, the file ending early", "RGR",
         {{"fort1", data_set(2147483647, 30)}, {"fort2", lines({"P", "0"})}}, {}, 1,
         "data set fort1, end of file after record 33 while reading the data rows"},
        {"NPLANT near 2^31 with 200 rows", "TAVO30",
         {{"fort1", data_set(2147483647, 200)}, {"fort2", lines({"P", "2", "ONE", "TWO"})}}, {}, 0,
         "SUMMARY:RUN  2 TERMINATED"},
        {"NPLANT of 0", "RGR", {{"fort1", data_set(0, 0)}, {"fort2", lines({"P", "0"})}}, {}, 1,
         "NPLANT, the number of plants, must be at least 1, found 0"},
        {"negative knot counts", "TAVO30",
         {{"fort1", kData}, {"fort2", lines({"P", "2"}) + tavo30_sub("FIRST", "-3 -1") + tavo30_sub("SECOND")}},
         {}, 0, "SUMMARY:SUB-PROBLEM #  2 -- SECOND"},
        {"a knot count far above 5", "TAVO30",
         {{"fort1", kData},
          {"fort2", lines({"P", "2"}) + tavo30_sub("FIRST", "1000000 0") + lines({"0", "0", "0", "0", "0"}) +
                        tavo30_sub("SECOND")}},
         {}, 0, "SUMMARY:SUB-PROBLEM #  2 -- SECOND"},
        {"a knot count of 2^31 - 1", "TAVO30",
         {{"fort1", kData}, {"fort2", lines({"P", "1"}) + tavo30_sub("FIRST", "2147483647 2147483647") +
                                          lines({"0", "0", "0", "0", "0", "0", "0", "0", "0", "0"})}},
         {}, 0, "Execution terminated : 0"},
        {"a joinery record with too many boundaries", "RGR",
         {{"fort1", kData}, {"fort2", lines({"P", "1"}) + rgr_sub("S", "2 9 1 2 3 4 5 6 7 8 9")}}, {}, 1,
         "NBOUND"},
        {"a smoothing factor of 0", "RGR", {{"fort1", kData}, {"fort2", lines({"P", "1"}) + rgr_sub("S", "0 0")}},
         {}, 1, "ISMOOTH"},
        {"an environment variable that points nowhere", "TAVO30", {{"fort2", lines({"P", "0"})}},
         {{"FORT1", "/no/such/folder/plants"}}, 1,
         "cannot open data set fort1 (redirected to /no/such/folder/plants) for reading: No such file or directory"},
        {"an empty environment variable", "RGR", {{"fort1", kData}}, {{"fort2", "   "}}, 1,
         "cannot open problem file fort2"},
        {"SUMMARY that cannot be written", "TAVO30", {{"fort1", kData}, {"fort2", lines({"P", "0"})}},
         {{"SUMMARY", "/dev/full"}}, 1, "cannot write report SUMMARY (redirected to /dev/full): No space left"},
        {"OUT that cannot be written", "RGR", {{"fort1", kData}, {"fort2", lines({"P", "1"}) + rgr_sub("S")}},
         {{"out", "/dev/full"}}, 1, "cannot write report OUT (redirected to /dev/full): No space left"},
        // An output redirected onto an input or another output would destroy
        // it; the problem file must come through intact.
        {"SUMMARY redirected onto the problem file", "TAVO30",
         {{"fort1", kData}, {"fort2", lines({"P", "1"}) + tavo30_sub("S")}}, {{"SUMMARY", "fort2"}}, 1,
         "report SUMMARY (redirected to fort2) is the same file as problem file fort2, which this run reads: "
         "refusing to overwrite it",
         {}, [](const fs::path& d) { EXPECT_EQ(read_file(d / "fort2"), lines({"P", "1"}) + tavo30_sub("S")); }},
        {"a plot file redirected onto the data set", "RGR",
         {{"fort1", kData}, {"fort2", lines({"P", "1"}) + rgr_sub("S")}}, {{"FORT15", "./fort1"}}, 1,
         "file fort15 (redirected to ./fort1) is the same file as data set fort1, which this run reads",
         {}, [](const fs::path& d) { EXPECT_EQ(read_file(d / "fort1"), kData); }},
        {"both reports redirected onto one file", "TAVO30", {{"fort1", kData}, {"fort2", lines({"P", "0"})}},
         {{"SUMMARY", "reports"}, {"OUT", "reports"}}, 1,
         "report OUT (redirected to reports) is the same file as report SUMMARY (redirected to reports), which "
         "this run writes too"},
        {"a plot file that cannot be written", "TAVO30",
         {{"fort1", kData}, {"fort2", lines({"P", "1"}) + tavo30_sub("S")}}, {{"FORT4", "/dev/full"}}, 1,
         "cannot write file fort4 (redirected to /dev/full): No space left"},
    };
}

class BadInput : public ::testing::TestWithParam<Row> {};

// Writes the row's files into a fresh folder, runs the program there and checks status, message
// and, for an error, that no normal ending was printed. The checks are expectations rather than
// assertions, so one failure does not hide the others.
TEST_P(BadInput, EndsWithItsReportsOrAClearError) {
    const Row& r = GetParam();
    TempDir tmp("bad");
    fs::path work = tmp.path() / "run";
    fs::create_directory(work);
    for (const auto& [name, content] : r.files) write_file(work / name, content);
    if (r.prepare) r.prepare(work);
    RunResult res = run_in(program(r.program), work, r.env);
    EXPECT_EQ(res.status, r.status) << res.err;
    // The prefix selects where to look; rfind from position 0 tests for it at the start alone, and
    // substr(8) drops its eight characters, leaving the text to find in the report.
    if (r.fragment.rfind("SUMMARY:", 0) == 0) {
        std::string summary = read_file(work / "SUMMARY");
        EXPECT_NE(summary.find(r.fragment.substr(8)), std::string::npos) << summary;
    } else {
        EXPECT_NE(res.err.find(r.fragment), std::string::npos) << "standard error:\n" << res.err.substr(0, 2000);
    }
    // A failing run must not print the closing line of a normal one as well, or a caller reading
    // standard error would take it for a success.
    if (r.status != 0) {
        EXPECT_EQ(res.err.find("Execution terminated"), std::string::npos) << "an error is not a normal end";
    }
    // Last, while the temporary folder is still in scope: two redirection rows read their input
    // back to see that it is unchanged.
    if (r.check) r.check(work);
}

// Test names may hold letters, digits and underscores and must be unique, so two rows whose names
// differ just in punctuation would clash.
INSTANTIATE_TEST_SUITE_P(Table, BadInput, ::testing::ValuesIn(rows()), [](const auto& info) {
    std::string n = info.param.name;
    for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
});

// A run that ends with an error part-way keeps every report line written
// before it: its reports are those of the same run without the bad
// sub-problem, up to where that sub-problem starts.
TEST(NothingLost, ReportsBeforeAnErrorAreKept) {
    // Two runs per program differ in one field of the problem file; the good run supplies the text
    // that the broken one must have kept.
    for (const char* prog : {"TAVO30", "RGR"}) {
        bool tavo = std::string(prog) == "TAVO30";
        auto sub = [&](const std::string& t) { return tavo ? tavo30_sub(t) : rgr_sub(t); };
        TempDir tmp("lost");
        fs::path good = tmp.path() / "good", bad = tmp.path() / "bad";
        fs::create_directory(good);
        fs::create_directory(bad);
        write_file(good / "fort1", kData);
        write_file(bad / "fort1", kData);
        write_file(good / "fort2", lines({"P", "2"}) + sub("FIRST") + sub("SECOND"));
        std::string broken = sub("SECOND");
        // The first factor found is TDIV. Two decimal points make it unreadable, while the field
        // stays twelve columns wide, so the error comes from this record and not from a shifted
        // one.
        broken.replace(broken.find("      1.0000"), 12, "     1.0.000");  // TDIV of the second
        write_file(bad / "fort2", lines({"P", "2"}) + sub("FIRST") + broken);
        // Assertions here, since comparing reports means nothing unless the good run ended
        // normally and the broken one failed.
        ASSERT_EQ(run_in(program(prog), good, {}).status, 0) << prog;
        RunResult r = run_in(program(prog), bad, {});
        ASSERT_EQ(r.status, 1) << prog;
        for (const char* report : {"SUMMARY", "OUT"}) {
            std::string g = read_file(good / report), b = read_file(bad / report);
            // The header of sub-problem 2 marks where the runs may begin to differ; without it in
            // the good report there is no place to cut.
            auto cut = g.find("SUB-PROBLEM #  2");
            ASSERT_NE(cut, std::string::npos);
            // Up to the second sub-problem everything is the same.
            EXPECT_EQ(b.substr(0, cut), g.substr(0, cut)) << prog << " " << report;
            // More than 60 characters past the cut must be there, well beyond the 16 of the
            // marker, so the broken run's report has to reach into sub-problem 2.
            EXPECT_GT(b.size(), cut + 60) << prog << " " << report << ": the header of sub-problem 2 was lost";
        }
        // The plot files of the first sub-problem are complete too.
        for (const char* plot : {"fort4", "fort11", "fort13", "fort14", "fort15"}) {
            // The good run decides which plot files to expect, as the list serves both programs.
            if (!fs::exists(good / plot)) continue;
            std::string g = read_file(good / plot), b = read_file(bad / plot);
            // The broken run's file must be a beginning of the good run's, which goes on with the
            // second sub-problem; a longer or different file fails, since substr then returns
            // something else.
            EXPECT_EQ(g.substr(0, b.size()), b) << prog << " " << plot;
            // An empty text is a beginning of anything, so the check above needs this one beside
            // it.
            EXPECT_FALSE(b.empty()) << prog << " " << plot;
        }
    }
}

// ---------------------------------------------------------------------------
// Mistakes that can be read: each row is a data set or problem file with one
// of the usual typing mistakes, run end to end.  The run warns of it on the
// standard error stream, naming the file, the record and the columns; the
// lines given must appear there in order, and they must be all the warnings
// the run writes.  Where the mistake does not change what is read, a run on
// the input without it writes the same reports and plot files, byte for
// byte, and no warning.

// The lines of a file of CR LF records, and back.
std::vector<std::string> records(const std::string& text) {
    std::vector<std::string> v;
    // Goes from one line end to just past it, so each record, the last included, must end in CR
    // LF. Blank records are kept as empty strings, and joined(records(text)) gives the text back.
    for (std::size_t b = 0; b < text.size();) {
        std::size_t e = text.find("\r\n", b);
        v.push_back(text.substr(b, e - b));
        b = e + 2;
    }
    return v;
}
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& l : v) s += l + "\r\n";
    return s;
}
// The text with record n (from 1) replaced, or with a record inserted
// before it.
std::string replaced(const std::string& text, int n, const std::string& record) {
    auto v = records(text);
    // at() throws when there is no record n, so a wrong number in a table row stops the tests
    // rather than editing nothing.
    v.at(static_cast<std::size_t>(n - 1)) = record;
    return joined(v);
}
std::string inserted(const std::string& text, int n, const std::string& record) {
    auto v = records(text);
    // What was record n becomes n + 1: a blank inserted at 7 moves the last plant of kData from
    // record 15 to 16. The end is a valid place too, n being one past the last record.
    v.insert(v.begin() + (n - 1), record);
    return joined(v);
}
// The text with field j (1 to 10, 10 columns each) of record n replaced.
std::string with_field(const std::string& text, int n, int j, const std::string& field) {
    auto v = records(text);
    // Field 3 starts at offset 20, columns 21-30. The new text should be ten characters unless a
    // shift of the later fields is wanted, and the record must reach as far as the field.
    v.at(static_cast<std::size_t>(n - 1)).replace(static_cast<std::size_t>(10 * (j - 1)), 10, field);
    return joined(v);
}

// One mistake in otherwise readable input, with what the run must say about it and, where there is
// one, an input that must give identical reports.
struct Mistake {
    const char* name;
    const char* program;
    std::string fort1, fort2;
    // Each entry needs to be just part of its line. Entries holding ": warning: " are also
    // counted, so the list must be complete unless it has a "...".
    std::vector<std::string> warned;  // the lines of standard error, in order ("..." where a line is cut)
    // Both are given or neither: the test looks at same_as_fort1 alone to decide whether to
    // compare.
    std::string same_as_fort1 = {}, same_as_fort2 = {};  // input without the mistake; empty: not compared
    // Rows that end in an error set 1 and list the error's lines after the warnings, if there are
    // any.
    int status = 0;
    // Text to find in SUMMARY, for rows whose effect on the analysis is worth pinning down: a
    // plant count over 200, or times that merge into one harvest.
    std::string in_summary = {};
};

void PrintTo(const Mistake& m, std::ostream* os) { *os << m.name; }

// Warnings begin with the program's name and this marker; errors have the name alone, which lets
// the test count warnings by ": warning: ".
const std::string kWarn = "TAVO30: warning: ";
const std::string kRgrWarn = "RGR: warning: ";
// The item name that follows the columns in messages about plant rows. It ends in a colon and a
// blank; the row with 1E400 in the data set cuts those two characters off and puts the colon
// before its own text.
const std::string kRows = " (the data rows, 10 values per plant): ";

// The sub-problem begins at record 3, which puts TDIV at record 6, RMULT at 9, the knot counts at
// 10 and a first knot position at 11 when no name record is present.
std::string tavo30_problem(const std::string& sub) { return lines({"P", "1"}) + sub; }

std::vector<Mistake> mistakes() {
    const std::string one_t = tavo30_problem(tavo30_sub("S")), one_r = lines({"P", "1"}) + rgr_sub("S");
    std::string whole_days = kData;
    // Repeats data_set's times without decimal points: record 4 is plant 1, so n - 4 takes the
    // place of i. Ten columns are kept, and "         7" is read with five implied decimals as
    // 0.00007.
    for (int n = 4; n <= 15; ++n) {
        char t[16];
        std::snprintf(t, sizeof t, "%10d", 7 * (1 + (n - 4) % 6));
        whole_days = with_field(whole_days, n, 1, t);
    }
    std::string wide = records(kData)[4];
    // Twelve characters replace ten, so the later fields of plant 2 move right by two: columns
    // 21-30 now hold "01   0.150", read as 10.15, and "00" is left over in columns 101-102.
    wide.replace(10, 10, "  0.20000001");  // two columns too many
    // TDIV, YMULT, ZMULT and RMULT in turn, each negative or zero, so that each has its own
    // warning; the zero YMULT and negative ZMULT also push all twelve plants' Y and Z to 0 or
    // below.
    const std::string factors = lines({"P", "1", "S", "1 1", "2 3", "     -7.0000", "      0.0000", "     -1.0000",
                                       "      0.0000", "2 0"});
    // Y takes one variable and Z two: of the numbers 2 2 3 the first is Y's and the rest are Z's.
    // A sum needs a name, so a name record stands between the numbers and the factors.
    const std::string sum_of_two = lines({"S", "1 2", "2 2 3", "LEAF+RT", "      1.0000", "      1.0000",
                                          "      1.0000", "      1.0000", "0 0"});
    // Y sums variables 2, 3 and 3, and Z is variable 2. Counting variable 3 twice must not double
    // the warning: each blank field is reported once.
    const std::string twice_into_y = lines({"S", "3 1", "2 3 3 2", "LEAF+2RT", "      1.0000", "      1.0000",
                                            "      1.0000", "      1.0000", "0 0"});
    std::string every_row_blank = kData, every_row_zero = kData;
    // The same field, ROOTWT, is blank in one copy and zero in the other; the reports of the two
    // must agree, as a blank is read as 0.
    for (int n = 4; n <= 15; ++n) {
        every_row_blank = with_field(every_row_blank, n, 3, std::string(10, ' '));
        every_row_zero = with_field(every_row_zero, n, 3, "   0.00000");
    }
    // Y sums two variables but no name follows, so each record after the numbers is read one item
    // early: the first factor as YNAME, and the record after the four factors, which the rows add,
    // as RMULT.
    const std::string no_name = lines({"P", "2", "FIRST", "2 1", "2 3 3", "      1.0000", "      1.0000",
                                       "      1.0000", "      1.0000"});
    // Members in order: name, program, data set, problem file, expected lines, the equivalent
    // input, status, SUMMARY text. A row with an empty list expects no warning. Up to five fields
    // with the same kind of mistake are shown and the rest are counted: the wide value spoils
    // eight fields, giving five lines and "3 more". The equivalent input is either the corrected
    // file or the text as the program keeps it, such as a title cut at column 60. Rows that leave
    // it empty skip that comparison.
    return {
        {"a value two columns too wide", "TAVO30", replaced(kData, 5, wide), one_t,
         {kWarn + "data set fort1, record 5, columns 21-30" + kRows +
              "found \"01   0.150\", a number with blanks between its digits, which are ignored: read as 10.15",
          kWarn + "data set fort1, record 5, columns 31-40" + kRows +
              "found \"00   0.350\", a number with blanks between its digits, which are ignored: read as 0.35",
          kWarn + "data set fort1, record 5, columns 41-50" + kRows +
              "found \"00   1.000\", a number with blanks between its digits, which are ignored: read as 1",
          kWarn + "data set fort1, record 5, columns 51-60" + kRows +
              "found \"00   2.000\", a number with blanks between its digits, which are ignored: read as 2",
          kWarn + "data set fort1, record 5, columns 61-70" + kRows +
              "found \"00   3.000\", a number with blanks between its digits, which are ignored: read as 3",
          kWarn + "data set fort1, record 5, columns 101-102" + kRows +
              "found \"00\" beyond column 100, where the layout ends: not read (a value wider than its field "
              "shifts every field after it)",
          kWarn + "data set fort1, record 5" + kRows +
              "3 more like the 5 above (a number with blanks between its digits, which are ignored), not shown one "
              "by one"}},
        {"a note after the last value of a row", "RGR", replaced(kData, 6, records(kData)[5] + "  # weighed twice"),
         one_r,
         {kRgrWarn + "data set fort1, record 6, columns 103-117" + kRows +
          "found \"# weighed twice\" beyond column 100, where the layout ends: not read (a value wider than its "
          "field shifts every field after it)"},
         kData, one_r},
        {"blanks between the digits of a value", "TAVO30", with_field(kData, 7, 2, "   0.4 000"), one_t,
         {kWarn + "data set fort1, record 7, columns 11-20" + kRows +
          "found \"   0.4 000\", a number with blanks between its digits, which are ignored: read as 0.4"},
         kData, one_t},
        {"a time without its decimal point", "RGR", with_field(kData, 4, 1, "    700000"), one_r,
         {kRgrWarn + "data set fort1, record 4, columns 1-10" + kRows +
          "found \"    700000\", a number without a decimal point, so its last 5 digits are decimals: read as 7"},
         kData, one_r},
        {"every time a whole number without a decimal point", "TAVO30", whole_days, one_t,
         {kWarn + "data set fort1, record 4, columns 1-10" + kRows +
              "found \"         7\", a number without a decimal point, so its last 5 digits are decimals: read as "
              "7e-05",
          "...", kWarn + "data set fort1, record 8, columns 1-10" + kRows + "found \"        35\"",
          kWarn + "data set fort1, records 9-15" + kRows +
              "7 more like the 5 above (a number without a decimal point, so its last 5 digits are decimals), not "
              "shown one by one"},
         {}, {}, 0, "NO. OF SEPERATE HARVESTS --    1"},
        {"a blank line inside the data set", "RGR", inserted(kData, 7, ""), one_r,
         {kRgrWarn + "data set fort1, record 7" + kRows + "the record is blank: each of its values is read as 0",
          kRgrWarn + "data set fort1, record 16: 1 record after the 12 plant rows that NPLANT (record 2) declares "
                     "is not read; NPLANT may be too small",
          kRgrWarn + "data set fort1, record 7: in sub-problem 1, Y (LEAFWT) is 0 or less for 1 plant: plant 4 "
                     "(time 0, Y = 0); ln Y is not a number there, nor is what is computed from it",
          kRgrWarn + "data set fort1, record 7: in sub-problem 1, Z (ROOTWT) is 0 or less for 1 plant: plant 4 "
                     "(time 0, Z = 0); ln Z is not a number there, nor is what is computed from it"}},
        {"a blank line after the last plant, counted in NPLANT", "TAVO30", replaced(kData + "\r\n", 2, "13"), one_t,
         {kWarn + "data set fort1, record 16" + kRows + "the record is blank: each of its values is read as 0",
          kWarn + "data set fort1, record 16: in sub-problem 1, Y (LEAFWT) is 0 or less for 1 plant: plant 13 "
                  "(time 0, Y = 0)",
          kWarn + "data set fort1, record 16: in sub-problem 1, Z (ROOTWT) is 0 or less for 1 plant: plant 13",
          // One plant's ln Y not a number leaves no fitted value a number.
          "...", kWarn + "sub-problem 1, the stepwise cubic of LEAFWT: not fitted: no fitted value is a finite number",
          kWarn + "sub-problem 1, the stepwise cubic of ROOTWT: not fitted: no fitted value is a finite number",
          kWarn + "sub-problem 1, the stepwise cubic of LEAF/OOT: not fitted: no fitted value is a finite number"}},
        {"a blank line after the last plant, not counted", "RGR", kData + "\r\n  \r\n", one_r, {}, kData, one_r},
        {"a plant count one too small", "TAVO30", replaced(kData, 2, "11"), one_t,
         {kWarn + "data set fort1, record 15: 1 record after the 11 plant rows that NPLANT (record 2) declares is "
                  "not read; NPLANT may be too small"},
         data_set(11, 11), one_t},
        // A text longer than its columns is cut, and the warning says what
        // was kept; the reports are those of the text as kept.
        {"a title longer than its 60 columns", "TAVO30", replaced(kData, 1, "TRIAL" + std::string(55, ' ') + "EXTRA WORDS"),
         one_t,
         {kWarn + "data set fort1, record 1, columns 61-71 (TITLE): found \"EXTRA WORDS\" after column 60, where the "
                  "text ends: not read, the text kept is \"TRIAL\""},
         kData, one_t},
        {"a name longer than its 8 columns", "RGR",
         replaced(kData, 3, "DAYSOFAGE LEAFWT    ROOTWT    TOTAL     A         B         C         D         E         F"),
         one_r,
         {kRgrWarn + "data set fort1, record 3, columns 9-9 (the 10 variable names): found \"E\" after column 8, where "
                     "the text ends: not read, the text kept is \"DAYSOFAG\""},
         replaced(kData, 3, "DAYSOFAG  LEAFWT    ROOTWT    TOTAL     A         B         C         D         E         F"),
         one_r},
        {"a sub-problem title longer than its 60 columns", "TAVO30", kData,
         tavo30_problem(tavo30_sub(std::string(60, 'S') + "TAIL")),
         {kWarn + "problem file fort2, record 3, columns 61-64 (STITLE, the sub-problem title): found \"TAIL\" after "
                  "column 60, where the text ends: not read, the text kept is \"" + std::string(60, 'S') + "\""},
         kData, tavo30_problem(tavo30_sub(std::string(60, 'S')))},
        {"more than 200 plants", "RGR", data_set(201, 201), lines({"P", "1", "S"}),
         {kRgrWarn + "data set fort1, record 2: NPLANT is 201, more than the 200 plants the tables hold: only the "
                     "first 200 rows are read, and every sub-problem is declined with a message in the reports",
          kRgrWarn + "sub-problem 1, every analysis: not fitted: the data set holds 201 plants, at most 200 can be "
                     "analysed"},
         {}, {}, 0, "RUN  1 TERMINATED"},
        {"factors of 0 or less", "RGR", kData, factors,
         {kRgrWarn + "problem file fort2, record 6, columns 1-12 (TDIV, the time divisor): it is -7, negative: the "
                     "times change sign, and the harvests are taken in reverse order",
          kRgrWarn + "problem file fort2, record 7, columns 1-12 (YMULT, the multiplier of Y): it is 0, not above "
                     "0: no Y is above 0, and ln Y is not a number",
          kRgrWarn + "problem file fort2, record 8, columns 1-12 (ZMULT, the multiplier of Z): it is -1, not above "
                     "0: no Z is above 0, and ln Z is not a number",
          kRgrWarn + "problem file fort2, record 9, columns 1-12 (RMULT, the multiplier of the growth rates): it is "
                     "0, not above 0: every growth rate is printed as 0",
          kRgrWarn + "data set fort1, records 4-15: in sub-problem 1, Y (LEAFWT) is 0 or less for 12 plants: plant 1 "
                     "(time 7, Y = 0), plant 2 (time 14, Y = 0), plant 3 (time 21, Y = 0), plant 4 (time 28, Y = 0), "
                     "plant 5 (time 35, Y = 0), plant 6 (time 42, Y = 0), plant 7 (time 7, Y = 0), plant 8 (time 14, "
                     "Y = 0) and 4 more; ln Y is not a number there, nor is what is computed from it",
          kRgrWarn + "data set fort1, records 4-15: in sub-problem 1, Z (ROOTWT) is 0 or less for 12 plants: plant 1 "
                     "(time 7, Z = -0.1),"}},
        {"a scaled sum of 0 or less", "TAVO30",
         with_field(with_field(kData, 6, 2, "   0.00000"), 12, 2, "  -0.10000"), one_t,
         {kWarn + "data set fort1, records 6-12: in sub-problem 1, Y (LEAFWT) is 0 or less for 2 plants: plant 3 "
                  "(time 21, Y = 0), plant 9 (time 21, Y = -0.1); ln Y is not a number there, nor is what is "
                  "computed from it",
          "...", kWarn + "sub-problem 1, the stepwise cubic of LEAFWT: not fitted: no fitted value is a finite number"}},
        // A blank field that a sum takes is read as 0, and each variable
        // that sums one is warned of with the plants and their records;
        // blank fields that no sum takes are not.  The reports are those of
        // the fields written as 0.
        {"a blank field in a variable that Z sums", "TAVO30", with_field(kData, 6, 3, std::string(10, ' ')),
         tavo30_problem(sum_of_two),
         {kWarn + "data set fort1, record 6: in sub-problem 1, Z (LEAF+RT) sums fields that are blank, each read as "
                  "0: variable 3 (ROOTWT, columns 21-30) for 1 plant: plant 3 (record 6, time 21); write the value "
                  "there, or 0 where 0 is meant"},
         with_field(kData, 6, 3, "   0.00000"), tavo30_problem(sum_of_two)},
        {"a short row, two of whose blank fields Z sums", "RGR", replaced(kData, 8, records(kData)[7].substr(0, 20)),
         lines({"P", "1", "S", "1 3", "2 2 3 4", "LEAF+RT", "      1.0000", "      1.0000", "      1.0000",
                "      1.0000", "2 0"}),
         {kRgrWarn + "data set fort1, record 8: in sub-problem 1, Z (LEAF+RT) sums fields that are blank, each read "
                     "as 0: variable 3 (ROOTWT, columns 21-30) for 1 plant: plant 5 (record 8, time 35); variable 4 "
                     "(TOTAL, columns 31-40) for 1 plant: plant 5 (record 8, time 35); write the value there, or 0 "
                     "where 0 is meant"},
         with_field(with_field(kData, 8, 3, "   0.00000"), 8, 4, "   0.00000"),
         lines({"P", "1", "S", "1 3", "2 2 3 4", "LEAF+RT", "      1.0000", "      1.0000", "      1.0000",
                "      1.0000", "2 0"})},
        {"a variable blank in every row, summed twice into Y", "TAVO30", every_row_blank,
         tavo30_problem(twice_into_y),
         {kWarn + "data set fort1, records 4-15: in sub-problem 1, Y (LEAF+2RT) sums fields that are blank, each "
                  "read as 0: variable 3 (ROOTWT, columns 21-30) for 12 plants: plant 1 (record 4, time 7), plant 2 "
                  "(record 5, time 14), plant 3 (record 6, time 21), plant 4 (record 7, time 28), plant 5 (record 8, "
                  "time 35), plant 6 (record 9, time 42), plant 7 (record 10, time 7), plant 8 (record 11, time 14) "
                  "and 4 more; write the value there, or 0 where 0 is meant"},
         every_row_zero, tavo30_problem(twice_into_y)},
        {"a value too small for a double", "RGR", with_field(kData, 8, 6, "  1.0E-400"), one_r,
         {kRgrWarn + "data set fort1, record 8, columns 51-60" + kRows +
          "found \"  1.0E-400\", a number too small in magnitude for a double (below 2.2251E-308): read as 0"},
         with_field(kData, 8, 6, "   0.00000"), one_r},
        {"a knot position too small for a double", "TAVO30", kData,
         tavo30_problem(tavo30_sub("S", "1 0") + lines({"1E-400"})),
         {kWarn + "problem file fort2, record 11, value 1 of a knot position: found \"1E-400\", a number too small in "
                  "magnitude for a double (below 2.2251E-308): read as 0"},
         kData, tavo30_problem(tavo30_sub("S", "1 0") + lines({"0"}))},
        {"a sub-problem count below 0", "TAVO30", kData, lines({"P", "-2"}) + tavo30_sub("S"),
         {kWarn + "problem file fort2, record 2 (NSUB, the number of sub-problems): it is -2, below 0: no "
                  "sub-problem is run"}},
        {"knot counts below 0", "TAVO30", kData, tavo30_problem(tavo30_sub("S", "-1 -3")),
         {kWarn + "problem file fort2, record 10 (KNOTY, KNOTZ, the knot counts of Y and Z): KNOTY is -1, below 0: "
                  "read as 0, a stepwise fit",
          kWarn + "problem file fort2, record 10 (KNOTY, KNOTZ, the knot counts of Y and Z): KNOTZ is -3, below 0: "
                  "read as 0, a stepwise fit"},
         kData, one_t},
        {"a value too large for a double", "TAVO30", with_field(kData, 5, 3, "     1E400"), one_t,
         {"TAVO30: data set fort1, record 5, columns 21-30" + kRows.substr(0, kRows.size() - 2) +
          ": expected a number in F10.5 within the range of a double (below 1.8E+308), found \"     1E400\""},
         {}, {}, 1},
        {"a knot position too large for a double", "TAVO30", kData,
         tavo30_problem(tavo30_sub("S", "1 0") + lines({"-1E400"})),
         {"TAVO30: problem file fort2, record 11, value 1 of a knot position: expected a number within the range of "
          "a double (below 1.8E+308), found \"-1E400\""},
         {}, {}, 1},
        {"a missing name record when NY is 2", "TAVO30", kData, no_name + lines({"0 0"}) + tavo30_sub("SECOND"),
         {kWarn + "problem file fort2, record 10, columns 1-12 (RMULT, the multiplier of the growth rates): found "
                  "\"0 0         \", a number with blanks between its digits, which are ignored: read as 0",
          kWarn + "problem file fort2, record 10, columns 1-12 (RMULT, the multiplier of the growth rates): it is 0, "
                  "not above 0: every growth rate is printed as 0",
          "TAVO30: problem file fort2, record 11, value 1 of KNOTY, KNOTZ, the knot counts of Y and Z: expected a "
          "whole number, found \"SECOND\"",
          "TAVO30: this may come from record 6, read as YNAME, the name of Y, which holds only numbers (\"      "
          "1.\"): if the name record is missing, this record and every one after it were read for the item before "
          "their own"},
         {}, {}, 1},
        {"a missing name record when NY is 2, in RGR", "RGR", kData, no_name + lines({"2 0"}) + rgr_sub("SECOND"),
         {kRgrWarn + "problem file fort2, record 10, columns 1-12 (RMULT, the multiplier of the growth rates): found "
                     "\"2 0         \", a number with blanks between its digits, which are ignored, and without a decimal "
                     "point, so its last 4 digits are decimals: read as 0.002",
          "RGR: problem file fort2, record 11, value 1 of ISMOOTH, NBOUND, the smoothing factor and the number of "
          "boundaries: expected a whole number, found \"SECOND\"",
          "RGR: this may come from record 6, read as YNAME"},
         {}, {}, 1},
        {"a missing factor record", "TAVO30", kData,
         lines({"P", "1", "S", "1 1", "2 3", "      1.0000", "      1.0000", "      1.0000", "0 0"}),
         {kWarn + "problem file fort2, record 9, columns 1-12 (RMULT, the multiplier of the growth rates): found "
                  "\"0 0         \"",
          kWarn + "problem file fort2, record 9, columns 1-12 (RMULT, the multiplier of the growth rates): it is 0",
          "TAVO30: problem file fort2, end of file after record 9 while reading KNOTY, KNOTZ, the knot counts of Y "
          "and Z",
          "TAVO30: this may come from record 9, read as RMULT, the multiplier of the growth rates, which holds blanks "
          "between digits, as a list of values would: if a record before it is missing, this record and every one "
          "after it were read for the item before their own"},
         {}, {}, 1},
    };
}

// The lines of standard error that hold one of the fragments, in order; a
// fragment "..." lets lines pass until the next fragment.
std::string check_in_order(const std::string& err, const std::vector<std::string>& fragments) {
    std::vector<std::string> got;
    for (std::size_t b = 0; b < err.size();) {
        std::size_t e = err.find('\n', b);
        if (e == std::string::npos) e = err.size();
        std::string l = err.substr(b, e - b);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (!l.empty()) got.push_back(l);
        b = e + 1;
    }
    // Index of the first line not yet matched. Lines are matched one to one, so an unexpected line
    // between two expected ones is an error unless "..." allows it. Lines after the last fragment
    // are not looked at here; the caller counts the warnings instead, when it can.
    std::size_t at = 0;
    bool skipping = false;
    for (const auto& f : fragments) {
        if (f == "...") {
            skipping = true;
            continue;
        }
        while (skipping && at < got.size() && got[at].find(f) == std::string::npos) ++at;
        if (at >= got.size() || got[at].find(f) == std::string::npos)
            return "missing in its place: " + f + (at < got.size() ? "\n  found instead: " + got[at] : "");
        ++at;
        // The freedom to skip ends at the first match, so the next fragment must again be on the
        // very next line.
        skipping = false;
    }
    return {};
}

class ReadableMistake : public ::testing::TestWithParam<Mistake> {};

// Up to three runs: the mistaken input as it is, the same under --strict, and the equivalent clean
// input where the row gives one. Each has its own folder, so the files they leave can be compared
// by name.
TEST_P(ReadableMistake, IsWarnedOfWithFileRecordAndColumns) {
    const Mistake& m = GetParam();
    TempDir tmp("warn");
    fs::path work = tmp.path() / "run", clean = tmp.path() / "clean";
    fs::create_directory(work);
    write_file(work / "fort1", m.fort1);
    write_file(work / "fort2", m.fort2);
    RunResult r = run_in(program(m.program), work);
    EXPECT_EQ(r.status, m.status) << r.err;
    EXPECT_EQ(check_in_order(r.err, m.warned), "") << "standard error:\n" << r.err;
    int expected_warnings = 0;
    // Adds 1 for each fragment that is a warning; "..." and error lines add 0.
    for (const auto& f : m.warned) expected_warnings += f.find(": warning: ") != std::string::npos;
    bool cut = std::find(m.warned.begin(), m.warned.end(), "...") != m.warned.end();
    // A "..." stands for an unknown number of lines, so the total can be checked just for rows
    // without it.
    if (!cut) {
        EXPECT_EQ(count(r.err, ": warning: "), expected_warnings) << r.err;
    }
    // One report instead of a math error for each logarithm.
    EXPECT_EQ(r.err.find("math error: ln"), std::string::npos) << r.err;

    // Under --strict the same run, its reports written as they were, ends
    // with status 3 when it warned (an error keeps its own status).
    fs::path strict = tmp.path() / "strict";
    fs::create_directory(strict);
    write_file(strict / "fort1", m.fort1);
    write_file(strict / "fort2", m.fort2);
    RunResult st = run_in(program(m.program), strict, {}, {"--strict"});
    const bool warned = count(r.err, ": warning: ") > 0;
    // For a blank line in the data the plain run has status 0 and warned, so 3 is expected; for a
    // value of 1E400 it has 1, so 1 is expected whatever was warned.
    EXPECT_EQ(st.status, m.status != 0 ? m.status : warned ? 3 : 0) << st.err;
    if (m.status == 0 && warned) {
        EXPECT_NE(st.err.find("which --strict makes an error"), std::string::npos) << st.err;
        EXPECT_EQ(st.err.find("Execution terminated"), std::string::npos) << st.err;
    }
    for (const char* f : {"SUMMARY", "OUT", "fort4", "fort11", "fort13", "fort14", "fort15"}) {
        // A file must be in both folders or in neither: --strict may neither add nor withhold
        // output, on failed runs as well.
        ASSERT_EQ(fs::exists(work / f), fs::exists(strict / f)) << f;
        if (fs::exists(work / f)) {
            EXPECT_TRUE(read_file(work / f) == read_file(strict / f)) << f << " under --strict";
        }
    }
    if (!m.in_summary.empty()) {
        EXPECT_NE(read_file(work / "SUMMARY").find(m.in_summary), std::string::npos) << m.in_summary;
    }
    // Rows without an equivalent input end here, judged by the checks so far.
    if (m.same_as_fort1.empty()) return;
    fs::create_directory(clean);
    write_file(clean / "fort1", m.same_as_fort1);
    write_file(clean / "fort2", m.same_as_fort2);
    RunResult c = run_in(program(m.program), clean);
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.err.find("warning"), std::string::npos) << c.err;
    int compared = 0;
    for (const char* f : {"SUMMARY", "OUT", "fort4", "fort11", "fort13", "fort14", "fort15"}) {
        // Checked before the skip, so that a plot file written by just one of the runs is a
        // failure.
        ASSERT_EQ(fs::exists(work / f), fs::exists(clean / f)) << f;
        if (!fs::exists(clean / f)) continue;
        EXPECT_TRUE(read_file(work / f) == read_file(clean / f)) << f << " differs from the run without the mistake";
        ++compared;
    }
    // Guards against a loop that found next to nothing to compare: at least three files, such as
    // both reports and a plot file, must have been there.
    EXPECT_GE(compared, 3);
}

// The prefix Table is used again here; the names stay apart because the suite name is part of each
// test's full name.
INSTANTIATE_TEST_SUITE_P(Table, ReadableMistake, ::testing::ValuesIn(mistakes()), [](const auto& info) {
    std::string n = info.param.name;
    for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
});

}  // namespace

namespace {

// Every file a run leaves in its folder, with its standard output and
// status.
std::map<std::string, std::string> whole_run(const std::string& prog, const std::string& fort1,
                                             const std::string& fort2) {
    TempDir tmp("line-ends");
    write_file(tmp.path() / "fort1", fort1);
    write_file(tmp.path() / "fort2", fort2);
    RunResult r = run_in(program(prog), tmp.path());
    // The parentheses keep these two keys apart from the names of files. Standard error is left
    // out, so warnings do not enter the comparison.
    std::map<std::string, std::string> m{{"(stdout)", r.out}, {"(status)", std::to_string(r.status)}};
    // Takes whatever is there rather than a fixed list, so a file that one run writes and another
    // does not makes the maps differ. The two inputs are skipped, as their line ends differ on
    // purpose.
    for (const auto& e : fs::directory_iterator(tmp.path()))
        if (e.path().filename() != "fort1" && e.path().filename() != "fort2")
            m[e.path().filename().string()] = read_file(e.path());
    return m;
}

// Replaces the CR LF line ends numbered 0, every, 2 * every and so on, and keeps the others. With
// "a\r\nb\r\nc\r\n", a lone CR and every = 2 the result is "a\rb\r\nc\r".
std::string ends_replaced(std::string s, const std::string& by, std::size_t every = 1) {
    std::string out;
    std::size_t n = 0;
    // Copies up to each CR LF found, so the text must end with one for its last line to be copied.
    for (std::size_t b = 0, e; (e = s.find("\r\n", b)) != std::string::npos; b = e + 2)
        out += s.substr(b, e - b) + (n++ % every == 0 ? by : "\r\n");
    return out;
}

}  // namespace

// Old spreadsheet exports end their lines with a lone CR.  Such a file reads
// as the same file with CR LF does, whichever input it is and whatever line
// ends the other has; so does one whose first line ends with a lone CR and
// some later ones with CR LF.
TEST(LineEnds, AFileWhoseFirstLineEndsWithALoneCrReadsAsWithCrLf) {
    const fs::path examples = fs::path(GROWTH_SOURCE_DIR) / "examples";
    struct Case {
        const char* what;
        std::function<std::string(const std::string&)> data, problem;
    };
    auto same = [](const std::string& s) { return s; };
    auto cr = [](const std::string& s) { return ends_replaced(s, "\r"); };
    // Starts with a lone CR and alternates, so a reader that settles on one kind of line end after
    // the first line would go wrong at the second.
    auto mixed = [](const std::string& s) { return ends_replaced(s, "\r", 2); };  // the first CR, the next CR LF...
    auto lf = [](const std::string& s) { return ends_replaced(s, "\n"); };
    const std::vector<Case> cases = {
        {"CR in both", cr, cr},
        {"CR in the data set", cr, same},
        {"CR in the problem file, LF in the data set", lf, cr},
        {"CR and CR LF in both", mixed, mixed},
    };
    for (const char* prog : {"TAVO30", "RGR"}) {
        for (const char* study : {"radish", "sunflower"}) {
            const std::string fort1 = read_file(examples / study / "fort1");
            const std::string fort2 = read_file(examples / study / (prog == std::string("RGR") ? "rgr" : "tavo30") / "fort2");
            // The first CR must belong to a CR LF, as ends_replaced looks for those pairs; a file
            // converted beforehand to lone CR would fail here.
            ASSERT_EQ(fort1.find('\r'), fort1.find("\r\n"));
            const auto want = whole_run(prog, fort1, fort2);
            // The reference must be a normal run; two equal failures would prove nothing.
            ASSERT_EQ(want.at("(status)"), "0");
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(prog) + " " + study + ": " + c.what);
                const std::string d = c.data(fort1), p = c.problem(fort2);
                // Makes sure that the case differs from the reference, without which equal output
                // would say nothing about line ends.
                ASSERT_NE(d + p, fort1 + fort2);
                EXPECT_TRUE(whole_run(prog, d, p) == want) << "not read as with CR LF";
            }
        }
    }
}
