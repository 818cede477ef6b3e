// End-to-end runs of the built programs on the cases in tests/fixtures.
//
// A case is a folder tests/fixtures/<program>/<case> holding the input
// files of the run (fort1, fort2, or others), an optional file "env" of
// NAME=VALUE lines added to the environment, and expected/ with every file
// the run must write in its folder, compared byte for byte, and
//   status           the exit status,
//   stdout           the standard output, byte for byte,
//   stderr.contains  optional lines that must each occur in standard error.
// The run must write no file that expected/ does not hold.
//
// A program that is not built fails each of its cases, named, rather than
// leaving them out: a test that skips every case without a word would pass
// having run nothing.  For the same reason finding no cases at all fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

struct Case {
    std::string program;  // TAVO30 or RGR
    fs::path dir;
    std::string name;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.program << " in tests/fixtures/" << fs::relative(c.dir, fixture("")).string(); }

std::vector<Case> all_cases() {
    std::vector<Case> cases;
    for (auto [folder, exe] : {std::pair{"tavo30", "TAVO30"}, std::pair{"rgr", "RGR"}}) {
        fs::path root = fixture(folder);
        if (!fs::exists(root)) continue;
        for (const auto& e : fs::directory_iterator(root))
            if (e.is_directory() && fs::exists(e.path() / "expected"))
                cases.push_back({exe, e.path(), std::string(folder) + "_" + e.path().filename().string()});
    }
    std::sort(cases.begin(), cases.end(), [](const Case& a, const Case& b) { return a.name < b.name; });
    return cases;
}

std::string visible(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == '\r') out += "\\r";
        else if (c == '\f') out += "\\f";
        else if (c < 32 || c >= 127) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        } else out += static_cast<char>(c);
    }
    return out;
}

// Where two files part, line by line, with the line ends shown.
std::string first_difference(const std::string& want, const std::string& got) {
    std::size_t line = 1, start = 0, i = 0;
    for (; i < want.size() && i < got.size() && want[i] == got[i]; ++i)
        if (want[i] == '\n') ++line, start = i + 1;
    auto line_at = [](const std::string& s, std::size_t b) {
        std::size_t e = s.find('\n', b);
        return visible(s.substr(b, e == std::string::npos ? std::string::npos : e - b + 1));
    };
    std::ostringstream m;
    m << "first difference in line " << line << " (byte " << i << ")\n  expected: " << line_at(want, start)
      << "\n  actual:   " << line_at(got, start);
    return m.str();
}

class EndToEnd : public ::testing::TestWithParam<Case> {};

TEST_P(EndToEnd, WritesTheExpectedFiles) {
    const Case& c = GetParam();
    ASSERT_TRUE(fs::exists(program(c.program))) << "the program " << c.program << " is missing: "
                                                << program(c.program).string() << " (build it first)";
    TempDir tmp(c.name);
    fs::path work = tmp.path() / "run";
    fs::create_directory(work);
    std::set<std::string> inputs;
    std::vector<std::pair<std::string, std::string>> env;
    for (const auto& e : fs::directory_iterator(c.dir)) {
        std::string f = e.path().filename().string();
        if (e.is_directory()) continue;
        if (f == "env") {
            std::istringstream lines(read_file(e.path()));
            for (std::string l; std::getline(lines, l);) {
                auto eq = l.find('=');
                if (eq != std::string::npos) env.emplace_back(l.substr(0, eq), l.substr(eq + 1));
            }
            continue;
        }
        fs::copy_file(e.path(), work / f);
        inputs.insert(f);
    }
    RunResult r = run_in(program(c.program), work, env);

    fs::path exp = c.dir / "expected";
    EXPECT_EQ(r.status, std::stoi(read_file(exp / "status"))) << "standard error:\n" << r.err;
    std::string want_out = fs::exists(exp / "stdout") ? read_file(exp / "stdout") : "";
    EXPECT_TRUE(r.out == want_out) << "standard output: " << first_difference(want_out, r.out);
    if (fs::exists(exp / "stderr.contains")) {
        std::istringstream lines(read_file(exp / "stderr.contains"));
        for (std::string l; std::getline(lines, l);) {
            if (!l.empty()) {
                EXPECT_NE(r.err.find(l), std::string::npos) << "standard error lacks: " << l << "\n" << r.err;
            }
        }
    }
    std::set<std::string> expected_files;
    for (const auto& e : fs::directory_iterator(exp)) {
        std::string f = e.path().filename().string();
        if (f == "status" || f == "stdout" || f == "stderr.contains") continue;
        expected_files.insert(f);
        if (!fs::exists(work / f)) {
            ADD_FAILURE() << f << " was not written";
            continue;
        }
        std::string want = read_file(e.path()), got = read_file(work / f);
        EXPECT_TRUE(want == got) << f << ": " << first_difference(want, got);
    }
    for (const auto& e : fs::directory_iterator(work)) {
        std::string f = e.path().filename().string();
        if (!inputs.count(f) && !expected_files.count(f)) ADD_FAILURE() << "unexpected file written: " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EndToEnd, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             std::string n = i.param.name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// Both programs have cases, so that a fixture folder moved, renamed or
// emptied cannot turn the end-to-end test into one that runs nothing.
TEST(EndToEndCases, AreFoundForBothPrograms) {
    std::map<std::string, int> found;
    for (const Case& c : all_cases()) ++found[c.program];
    for (const char* exe : {"TAVO30", "RGR"})
        EXPECT_GT(found[exe], 0) << "no cases for " << exe << " under " << fixture("").string();
}

}  // namespace
