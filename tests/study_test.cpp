// The study value: what reading the problem file met is held with the
// records and given out when the run reaches the point where the records
// used to be read, so that the standard error stream keeps its order.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/study.h"
#include "common/units.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

constexpr rt::Format kFactor{"(F12.4)"};

// A problem file in a folder of its own, connected as unit 2.
class Held : public ::testing::Test {
protected:
    void open(const std::string& problem) {
        write_file(dir_.path() / "fort2", problem);
        io_.open_input(growth::kProblemUnit, (dir_.path() / "fort2").string(), "problem file");
    }
    // How the error reports on the problem file begin.
    std::string on_file() const { return "TAVO30: problem file " + (dir_.path() / "fort2").string() + ", "; }
    TempDir dir_{"study"};
    rt::Units io_{"TAVO30"};
    growth::Study study_;
};

TEST_F(Held, WarningsWaitForTheirPointAndAFailureEndsTheRunThere) {
    open("      7\r\n      2.5\r\nX\r\n");
    growth::HeldReads first, second, third;
    double a = 0, b = 0;
    int n = 0;
    ASSERT_TRUE(growth::hold(io_, study_, first, [&] { io_.read(growth::kProblemUnit, kFactor, {a}, "A"); }));
    ASSERT_TRUE(growth::hold(io_, study_, second, [&] { io_.read(growth::kProblemUnit, kFactor, {b}, "B"); }));
    EXPECT_FALSE(growth::hold(io_, study_, third, [&] { io_.read_list(growth::kProblemUnit, {n}, "N"); }));
    EXPECT_EQ(a, 7e-4);
    EXPECT_EQ(b, 2.5);
    // Nothing is written or counted while reading.
    EXPECT_EQ(io_.warnings(), 0);
    ASSERT_EQ(first.warnings.size(), 1u);
    const std::string held_line = "TAVO30: warning: problem file " + (dir_.path() / "fort2").string() +
                                  ", record 1, columns 1-12 (A): ";
    EXPECT_EQ(first.warnings[0].rfind(held_line, 0), 0u) << first.warnings[0];
    EXPECT_TRUE(second.warnings.empty());
    EXPECT_FALSE(first.failed || second.failed);
    EXPECT_TRUE(third.failed);
    EXPECT_EQ(study_.failure, on_file() + "record 3, value 1 of N: expected a whole number, found \"X\"");

    // Reaching them gives the warnings, counted, and then the failure.
    growth::reach(io_, study_, first);
    EXPECT_EQ(io_.warnings(), 1);
    growth::reach(io_, study_, second);
    try {
        growth::reach(io_, study_, third);
        FAIL() << "no error";
    } catch (const rt::RunError& e) {
        EXPECT_EQ(std::string(e.what()), study_.failure);
    }
    // A warning after reading is written at once again.
    io_.warn(growth::kProblemUnit, "later");
    EXPECT_EQ(io_.warnings(), 2);
}

// Whole runs: the lines of standard error in the order the runs give them.
std::vector<std::string> err_lines(const std::string& program, const std::string& fixture_name) {
    TempDir dir("study-run");
    for (const char* f : {"fort1", "fort2"}) fs::copy_file(fixture(fixture_name) / f, dir.path() / f);
    std::vector<std::string> lines;
    const RunResult r = run_in(testing_support::program(program), dir.path());
    std::string err = r.err;
    for (std::size_t b = 0, e; b < err.size(); b = e + 1) {
        e = err.find('\n', b);
        if (e == std::string::npos) e = err.size();
        lines.push_back(err.substr(b, e - b));
    }
    return lines;
}

std::size_t first_with(const std::vector<std::string>& lines, const std::string& text) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos) return i;
    return lines.size();
}

TEST(StudyRuns, AWarningOfTheRecordsComesBeforeTheMathErrorsOfTheAnalysesAndTheReadingFailureAfterThem) {
    // RGR reads the whole sub-problem before its harvest means, which give
    // math errors; the joinery record that fails comes after the means.
    const auto lines = err_lines("RGR", "rgr/joinery_fails_after_a_warning");
    const std::size_t warning = first_with(lines, "RGR: warning: problem file fort2, record 15");
    const std::size_t math = first_with(lines, "math error: ");
    const std::size_t failure = first_with(lines, "RGR: problem file fort2, record 21");
    ASSERT_LT(failure, lines.size());
    EXPECT_LT(warning, math);
    EXPECT_LT(math, failure);
    EXPECT_EQ(first_with(lines, "math error: "), 1u);
    EXPECT_EQ(failure, lines.size() - 1) << "the last line";
}

TEST(StudyRuns, AKnotRecordThatFailsEndsTheRunAfterTheGoodnessOfFitTableOfItsCurve) {
    const auto lines = err_lines("TAVO30", "tavo30/knot_record_fails_after_fit");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("TAVO30: warning: problem file fort2, record 22, columns 1-12 (ZMULT", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "TAVO30: problem file fort2, record 26, value 1 of a knot position: expected a number, found \"EARLY\"");
}

TEST(StudyRuns, AJoineryRecordIsReadOnceSoAProblemFileOnAPipeGivesTheSameReports) {
    // The boundaries follow NBOUND in the same list: the record is read on
    // from where NBOUND ends instead of being read again from its start,
    // which a pipe cannot do.
    const fs::path fixture = fs::path(GROWTH_FIXTURES) / "rgr/joinery_records";
    TempDir from_file("joinery-file"), from_pipe("joinery-pipe");
    for (const TempDir* d : {&from_file, &from_pipe}) fs::copy_file(fixture / "fort1", d->path() / "fort1");
    fs::copy_file(fixture / "fort2", from_file.path() / "fort2");
    const RunResult file_run = run_in(program("RGR"), from_file.path());

    const fs::path fifo = from_pipe.path() / "problem.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    RunOptions through_pipe;
    through_pipe.env = {{"FORT2", fifo.string()}};
    Running pipe_run(program("RGR"), from_pipe.path(), through_pipe);
    write_file(fifo, read_file(fixture / "fort2"));  // opens the FIFO once the run does
    const RunResult r = pipe_run.wait();
    fs::remove(fifo);

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, file_run.err);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(from_file.path())) names.push_back(e.path().filename().string());
    ASSERT_GT(names.size(), 4u);
    for (const std::string& n : names) {
        if (n == "fort2") continue;
        EXPECT_EQ(read_file(from_pipe.path() / n), read_file(from_file.path() / n)) << n;
    }
}

}  // namespace
