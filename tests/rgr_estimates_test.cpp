// The joinery record of the problem file, and the ratio estimates of
// (1/Z)(dY/dX).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/units.h"
#include "rgr/joinery_record.h"
#include "rgr/rates.h"
#include "tests/support/run_program.h"

namespace {

using namespace rgr;
using namespace testing_support;

constexpr rt::Format kF105{"(F10.5)"};
std::string f105(double v) { return rt::format_records(kF105, {v})[0]; }

using Estimates = RatioEstimates;

// One harvest with n plants behind each mean, the rate of ln Y and its
// standard error given.
Estimates estimate(double rate, double rate_se, double rmean, double rse, int n) {
    JoineryRates Y;
    HarvestMeans YM, RM;
    Y.RATE(1) = rate;
    Y.SERATE(1) = rate_se;
    YM.NHARV = RM.NHARV = 1;
    YM.HDF(1) = n;
    RM.HMEAN(1) = rmean;
    RM.HSE(1) = rse;
    RM.HDF(1) = n;
    return ratio_estimates(Y, YM, RM);
}

TEST(RatioEstimates, WorkedExample) {
    Estimates e = estimate(0.05, 0.02, 2.0, 0.05, 5);
    EXPECT_DOUBLE_EQ(e.EST(1), 0.1);
    EXPECT_EQ(e.DFEST(1), 8);
    // The variance of the product of the rate and the mean ratio:
    // 2^2 0.02^2 + 0.05^2 0.05^2 + 0.02^2 0.05^2 = 0.00160725.
    EXPECT_NEAR(e.SEEST(1), std::sqrt(0.00160725), 1e-17);
    EXPECT_EQ(f105(e.SEEST(1)), "   0.04009");
}

TEST(RatioEstimates, TheStandardErrorScalesWithTheEstimate) {
    // A multiplier of Y scales the mean ratio and its standard error, a
    // time divisor the rate and its standard error: the estimate and its
    // error scale alike.  The degrees of freedom are 2n - 2 for n plants.
    for (int n : {2, 3, 10}) {
        const Estimates e = estimate(0.2, 0.03, 1.6, 0.04, n);
        const Estimates y10 = estimate(0.2, 0.03, 16, 0.4, n);
        const Estimates t7 = estimate(0.2 * 7, 0.03 * 7, 1.6, 0.04, n);
        EXPECT_EQ(e.DFEST(1), 2 * n - 2) << n;
        EXPECT_DOUBLE_EQ(e.EST(1), 0.2 * 1.6) << n;
        EXPECT_NEAR(y10.SEEST(1), 10 * e.SEEST(1), 1e-15 * e.SEEST(1)) << n;
        EXPECT_NEAR(t7.SEEST(1), 7 * e.SEEST(1), 1e-15 * e.SEEST(1)) << n;
    }
}

TEST(RatioEstimates, NoStandardErrorWithoutOneOfTheRate) {
    testing::internal::CaptureStderr();
    Estimates e = estimate(0.05, std::nan(""), 2.0, 0.05, 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(e.DFEST(1), 0);
    EXPECT_TRUE(std::isnan(e.SEEST(1)));
}

// The joinery record read from a problem file fort2 that holds the record
// and then the title of the next sub-problem.
class JoineryRecord : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        fs::current_path(tmp_.path());
        IBOUND.fill(-7);
    }
    void TearDown() override { fs::current_path(old_); }

    // Reads the record; the text of the error report, or "" after a good one.
    std::string read(const std::string& record, int nharv) {
        write_file("fort2", record + "\r\nNEXT TITLE\r\n");
        io_.open_input(growth::kProblemUnit, {}, "problem file");
        NHARV = nharv;
        try {
            read_and_check();
        } catch (const rt::RunError& e) {
            return e.what();
        }
        return "";
    }
    // The record read as the front end reads it, then checked against
    // NHARV as the sub-problem does once the harvests are counted.
    void read_and_check() {
        growth::JoineryRecord j;
        j.IBOUND = IBOUND;
        read_joinery_record(io_, j);
        ISMOOTH = j.ISMOOTH;
        NBOUND = j.NBOUND;
        IBOUND = segments_of(io_, j, NHARV).IBOUND;
    }
    std::string next_record() {
        growth::Title t;
        io_.read(growth::kProblemUnit, kTitle, {t}, "title");
        return std::string(t.view().substr(0, 10));
    }

    static constexpr rt::Format kTitle{"(A60)"};
    TempDir tmp_{"joinery-record"};
    fs::path old_;
    rt::Units io_{"RGR"};
    int NHARV = 0, ISMOOTH = 0, NBOUND = 0;
    BoundTable IBOUND;
};

TEST_F(JoineryRecord, ValuesMayStandOnOneLineOrContinueOverSeveral) {
    struct Case {
        const char* record;
        int nharv, s;
        std::vector<int> bounds;  // IBOUND(1) .. IBOUND(NBOUND+2)
    };
    const Case cases[] = {
        {"2 0", 5, 2, {0, 5}},
        {"3 2 4 8", 10, 3, {0, 4, 8, 10}},
        {"2 8\r\n1 2 3\r\n4 5 6\r\n7 8", 9, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"3\r\n2\r\n4\r\n8", 9, 3, {0, 4, 8, 9}},
        {"4,2,3,6 / the rest is a comment", 7, 4, {0, 3, 6, 7}},
        {"2 1 3 99 99", 6, 2, {0, 3, 6}},  // the rest of the last line is skipped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        ASSERT_EQ(read(c.record, c.nharv), "");
        EXPECT_EQ(ISMOOTH, c.s);
        ASSERT_EQ(NBOUND + 2, static_cast<int>(c.bounds.size()));
        for (int k = 1; k <= NBOUND + 2; ++k) EXPECT_EQ(IBOUND(k), c.bounds[k - 1]) << k;
        // the next sub-problem starts at the record after the joinery record
        EXPECT_EQ(next_record(), "NEXT TITLE");
    }
}

TEST_F(JoineryRecord, RecordsThatWouldLeaveTheTablesAreRejected) {
    struct Case {
        const char* record;
        int nharv;
        const char* report;  // part of the error report
    };
    const Case cases[] = {
        {"1 0", 5,
         "record 1: ISMOOTH, the smoothing factor (the number of harvests in a span), must be at least 2, found 1"},
        {"0 0", 5, "must be at least 2, found 0"},
        {"-3 0", 5, "must be at least 2, found -3"},
        {"2 9 1 2 3 4 5 6 7 8 9", 20,
         "NBOUND, the number of interior segment boundaries, must be 0 to 8, found 9"},
        {"2 -1", 5, "must be 0 to 8, found -1"},
        {"2 1 0", 5, "boundary 1 (the last harvest of segment 1) must be above 0 and below 5, found 0"},
        {"2 1 5", 5, "rise strictly from 0 to NHARV = 5: boundary 1 (the last harvest of segment 1) must be above 0 "
                     "and below 5, found 5"},
        {"2 1 12", 5, "found 12"},
        {"2 2\r\n3 3", 5, "record 2: the segment boundaries must rise strictly from 0 to NHARV = 5: boundary 2 (the "
                          "last harvest of segment 2) must be above boundary 1 = 3 and below 5, found 3"},
        {"2 3 1 4 2", 6,
         "boundary 3 (the last harvest of segment 3) must be above boundary 2 = 4 and below 6, found 2"},
        {"2 X", 5, "value 2 of ISMOOTH, NBOUND"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        std::string report = read(c.record, c.nharv);
        EXPECT_NE(report.find("RGR: problem file fort2, record"), std::string::npos) << report;
        EXPECT_NE(report.find(c.report), std::string::npos) << report;
    }
}

TEST_F(JoineryRecord, TooManyBoundariesAreRejectedBeforeAnyIsStored) {
    EXPECT_NE(read("2 12 1 2 3 4 5 6 7 8 9 10 11 12", 20).find("found 12"), std::string::npos);
    for (int k = 1; k <= kMaxBounds; ++k) EXPECT_EQ(IBOUND(k), -7) << k;
}

TEST_F(JoineryRecord, EndOfFileInTheRecordEndsTheRun) {
    write_file("fort2", "2 3 1\r\n2\r\n");
    io_.open_input(growth::kProblemUnit, {}, "problem file");
    NHARV = 6;
    try {
        read_and_check();
        FAIL() << "no error";
    } catch (const rt::RunError& e) {
        EXPECT_NE(std::string(e.what()).find("end of file after record 2"), std::string::npos) << e.what();
    }
}

}  // namespace
