// An analysis that fitted nothing says so in its report and, beside that,
// in one line on the standard error stream naming the sub-problem, the
// analysis, the variable and why.  Each row of the table is a study that
// leaves analyses unfitted, run end to end by the real program three ways:
// alone (status 0, the lines in order), with --strict (status 3, the last
// line counting them) and as a STUDY of a run with -j (the per-study line
// counting them instead of "ok").
#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/support/text.h"

namespace {

using namespace testing_support;

// `n` plants, at `harvests` times a week apart, two of them a harvest while
// the plants last.
std::string data_set(int n, int harvests) {
    std::string s = lines({"TRIAL", std::to_string(n),
                           "DAYS      LEAFWT    ROOTWT    TOTAL     A         B         C         D         E         F"});
    for (int i = 0; i < n; ++i) {
        char buf[128];
        const double a = 0.1 * (i + 1), b = 0.05 * (i + 2);
        std::snprintf(buf, sizeof buf, "%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f",
                      7.0 * (1 + i % harvests), a, b, a + b, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0);
        s += std::string(buf) + "\r\n";
    }
    return s;
}

// One sub-problem: Y is column 2 (LEAFWT), Z column 3 (ROOTWT); `tail` is
// what the program reads after the four factors.
std::string problem(const std::string& tail) {
    return lines({"P", "1", "S", "1 1", "2 3", "      1.0000", "      1.0000", "      1.0000", "      1.0000"}) + tail;
}

struct Case {
    const char* name;
    const char* program;
    std::string fort1, fort2;
    std::vector<std::string> not_fitted;  // each after "PROGRAM: warning: sub-problem 1, "
    std::string also = {};  // what else the counts hold: ", 1 warning"
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::string kDerived = "the derived quantities of LEAFWT and ROOTWT: not computed: LEAFWT was not fitted";

std::vector<Case> cases() {
    return {
        {"every analysis fitted", "TAVO30", data_set(12, 6), problem(lines({"0 0"})), {}},
        {"three harvests", "TAVO30", data_set(9, 3), problem(lines({"0 0"})),
         {"the stepwise cubic of LEAFWT: not fitted: only 3 distinct times, at least 4 are needed",
          "the stepwise cubic of ROOTWT: not fitted: only 3 distinct times, at least 4 are needed", kDerived,
          "the stepwise cubic of LEAF/OOT: not fitted: only 3 distinct times, at least 4 are needed"}},
        {"four plants", "TAVO30", data_set(4, 4), problem(lines({"0 0"})),
         {"the stepwise cubic of LEAFWT: not fitted: only 4 plants, at least 5 are needed",
          "the stepwise cubic of ROOTWT: not fitted: only 4 plants, at least 5 are needed", kDerived,
          "the stepwise cubic of LEAF/OOT: not fitted: only 4 plants, at least 5 are needed"}},
        {"a knot beyond the last time", "TAVO30", data_set(12, 6), problem(lines({"1 0", "100"})),
         {"the spline of LEAFWT: not fitted: a knot lies at or beyond the first or the last time", kDerived}},
        {"more than 200 plants", "TAVO30", data_set(201, 6), lines({"P", "1", "S"}),
         {"every analysis: not fitted: the data set holds 201 plants, at most 200 can be analysed"}, ", 1 warning"},
        {"a joinery segment without a span", "RGR", data_set(12, 6), problem(lines({"3 1 2"})),
         {"the joinery rates of LEAFWT and ROOTWT in segment 1: not fitted: its 2 harvests (1-2) hold no span of "
          "ISMOOTH = 3 harvests"},
         ", 6 math errors"},
    };
}

class NotFitted : public ::testing::TestWithParam<Case> {};

TEST_P(NotFitted, IsAWarningLineThatStrictAndStudiesCount) {
    const Case& c = GetParam();
    TempDir tmp("not_fitted");
    const fs::path study = tmp.path() / "trial";
    fs::create_directory(study);
    write_file(study / "fort1", c.fort1);
    write_file(study / "fort2", c.fort2);
    const std::string own = std::string(c.program) + ": warning: sub-problem 1, ";
    const long n = static_cast<long>(c.not_fitted.size());
    const std::string tally =
        std::to_string(n) + (n == 1 ? " analysis not fitted" : " analyses not fitted") + c.also;

    RunResult plain = run_in(program(c.program), study);
    EXPECT_EQ(plain.status, 0) << plain.err;
    std::vector<std::string> warned;
    for (const std::string& l : testing_support::lines(plain.err))
        if (l.find(": warning: ") != std::string::npos) warned.push_back(l);
    std::vector<std::string> expected;
    for (const std::string& l : c.not_fitted) expected.push_back(own + l);
    // More than 200 plants is also a warning of the data set, before these.
    if (!warned.empty() && warned.front().find("NPLANT is") != std::string::npos) warned.erase(warned.begin());
    EXPECT_EQ(warned, expected) << plain.err;

    RunResult strict = run_in(program(c.program), study, {}, {"--strict"});
    EXPECT_EQ(strict.status, n ? 3 : 0) << strict.err;
    if (n) {
        EXPECT_EQ(testing_support::lines(strict.err).back(),
                  std::string(c.program) + ": the run finished with " + tally + ", which --strict makes an error")
            << strict.err;
    }

    RunResult studies = run_in(program(c.program), tmp.path(), {}, {"-j", "2", "trial"});
    EXPECT_EQ(studies.status, 0) << studies.err;
    const std::string first = testing_support::lines(studies.err).front();
    if (n == 0)
        EXPECT_EQ(first, "trial: ok") << studies.err;
    else
        EXPECT_EQ(first, "trial: finished with warnings (" + tally + ")") << studies.err;
    EXPECT_EQ(testing_support::lines(studies.err).back(), n ? "1 study: 0 ok, 1 with warnings, 0 failed" : "1 study: 1 ok, 0 failed");
}

INSTANTIATE_TEST_SUITE_P(Table, NotFitted, ::testing::ValuesIn(cases()),
                         [](const auto& info) {
                             std::string s = info.param.name;
                             for (char& ch : s)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return s;
                         });

}  // namespace
