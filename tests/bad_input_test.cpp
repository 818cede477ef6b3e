// Whatever the input, both programs end with their reports or with a clear
// error and a non-zero status, never with a crash or a silent loss.  Each row
// of the table is one defect of the input, run end to end against the real
// program, with the message fragment and the exit status it must give.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "tests/support/run_program.h"

namespace {

using namespace testing_support;

std::string lines(std::initializer_list<std::string> ls) {
    std::string s;
    for (const auto& l : ls) s += l + "\r\n";
    return s;
}

std::string row(double t, double a, double b) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f", t, a, b,
                  a + b, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0);
    return buf;
}

// Nine plants at three harvests, and the rows of n plants for larger sets.
std::string data_set(int declared, int rows) {
    std::string s = lines({"TRIAL", std::to_string(declared),
                           "DAYS      LEAFWT    ROOTWT    TOTAL     A         B         C         D         E         F"});
    for (int i = 0; i < rows; ++i) s += row(7.0 * (1 + i % 6), 0.1 * (i + 1), 0.05 * (i + 2)) + "\r\n";
    return s;
}
const std::string kData = data_set(12, 12);

std::string tavo30_sub(const std::string& title, const std::string& knots = "0 0") {
    return lines({title, "1 1", "2 3", "      1.0000", "      1.0000", "      1.0000", "      1.0000", knots});
}
std::string rgr_sub(const std::string& title, const std::string& joinery = "2 0") {
    return lines({title, "1 1", "2 3", "      1.0000", "      1.0000", "      1.0000", "      1.0000", joinery});
}

struct Row {
    const char* name;
    const char* program;
    std::map<std::string, std::string> files;
    std::vector<std::pair<std::string, std::string>> env;
    int status;
    std::string fragment;  // in standard error, or in SUMMARY when it starts with "SUMMARY:"
    std::function<void(const fs::path&)> prepare = {};
    std::function<void(const fs::path&)> check = {};  // after the run
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

std::vector<Row> rows() {
    // A record may hold 1 MiB, its line end not counted.
    constexpr std::size_t kLongest = 1 << 20;
    const std::string bigcount(kLongest, '7');
    std::string binary;
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919 + 13) % 256);
    std::string nul_field = kData;
    nul_field.replace(nul_field.find("   0.10000"), 10, std::string("   0.1\0\0\0\0", 10));
    std::string letters = kData;
    letters.replace(letters.find("   0.20000"), 10, "   0.2OOOO");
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

TEST_P(BadInput, EndsWithItsReportsOrAClearError) {
    const Row& r = GetParam();
    TempDir tmp("bad");
    fs::path work = tmp.path() / "run";
    fs::create_directory(work);
    for (const auto& [name, content] : r.files) write_file(work / name, content);
    if (r.prepare) r.prepare(work);
    RunResult res = run_in(program(r.program), work, r.env);
    EXPECT_EQ(res.status, r.status) << res.err;
    if (r.fragment.rfind("SUMMARY:", 0) == 0) {
        std::string summary = read_file(work / "SUMMARY");
        EXPECT_NE(summary.find(r.fragment.substr(8)), std::string::npos) << summary;
    } else {
        EXPECT_NE(res.err.find(r.fragment), std::string::npos) << "standard error:\n" << res.err.substr(0, 2000);
    }
    if (r.status != 0) {
        EXPECT_EQ(res.err.find("Execution terminated"), std::string::npos) << "an error is not a normal end";
    }
    if (r.check) r.check(work);
}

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
        broken.replace(broken.find("      1.0000"), 12, "     1.0.000");  // TDIV of the second
        write_file(bad / "fort2", lines({"P", "2"}) + sub("FIRST") + broken);
        ASSERT_EQ(run_in(program(prog), good, {}).status, 0) << prog;
        RunResult r = run_in(program(prog), bad, {});
        ASSERT_EQ(r.status, 1) << prog;
        for (const char* report : {"SUMMARY", "OUT"}) {
            std::string g = read_file(good / report), b = read_file(bad / report);
            auto cut = g.find("SUB-PROBLEM #  2");
            ASSERT_NE(cut, std::string::npos);
            // Up to the second sub-problem everything is the same.
            EXPECT_EQ(b.substr(0, cut), g.substr(0, cut)) << prog << " " << report;
            EXPECT_GT(b.size(), cut + 60) << prog << " " << report << ": the header of sub-problem 2 was lost";
        }
        // The plot files of the first sub-problem are complete too.
        for (const char* plot : {"fort4", "fort11", "fort13", "fort14", "fort15"}) {
            if (!fs::exists(good / plot)) continue;
            std::string g = read_file(good / plot), b = read_file(bad / plot);
            EXPECT_EQ(g.substr(0, b.size()), b) << prog << " " << plot;
            EXPECT_FALSE(b.empty()) << prog << " " << plot;
        }
    }
}

}  // namespace
