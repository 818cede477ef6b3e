// Student t critical values, and the limits built from them.
#include <gtest/gtest.h>

#include <cmath>

#include "common/tvalue.h"
#include "tavo30/lclucl.h"
#include "tests/support/run_program.h"

namespace {

using namespace testing_support;

struct Values {
    double t95, t99, t999;
};

Values t_of(rt::Units& io, int ndf) {
    Values v{};
    rt::TVALUE(io, ndf, v.t95, v.t99, v.t999);
    return v;
}

class TValue : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        fs::current_path(tmp_.path());
        io_.open_output(6, "SUMMARY");
    }
    void TearDown() override {
        io_.stop(0);
        fs::current_path(old_);
    }
    TempDir tmp_{"tvalue"};
    fs::path old_;
    rt::Units io_{"T"};
};

TEST_F(TValue, TableValuesAreThe32BitNumbersWidened) {
    EXPECT_EQ(t_of(io_, 1).t95, 12.706000328063965);
    EXPECT_EQ(t_of(io_, 20).t95, static_cast<double>(2.086f));
    EXPECT_EQ(t_of(io_, 201).t95, 1.9600000381469727);
    EXPECT_EQ(t_of(io_, 6).t99, static_cast<double>(3.707f));
    EXPECT_EQ(t_of(io_, 3).t999, static_cast<double>(12.924f));
}

TEST_F(TValue, RulesMeetAtTheirBoundaries) {
    struct Case {
        int ndf;
        double t95, t999;
    };
    for (Case c : {Case{21, 2.0801, 3.8226}, Case{120, 1.9800, 3.3731}, Case{121, 1.9799, 3.3726},
                   Case{200, 1.9720, 3.3400}}) {
        Values v = t_of(io_, c.ndf);
        EXPECT_NEAR(v.t95, c.t95, 5e-5) << c.ndf;
        EXPECT_NEAR(v.t999, c.t999, 1e-3) << c.ndf;
    }
}

TEST_F(TValue, OnePercentPointsStayWithinTheirBound) {
    // Published two-sided 1% points of Student's t.
    struct Point {
        int ndf;
        double t99;
    };
    for (Point p : {Point{21, 2.831}, Point{22, 2.819}, Point{25, 2.787}, Point{30, 2.750}, Point{35, 2.724},
                    Point{40, 2.704}, Point{50, 2.678}, Point{60, 2.660}, Point{80, 2.639}, Point{100, 2.626},
                    Point{120, 2.617}}) {
        EXPECT_NEAR(t_of(io_, p.ndf).t99, p.t99, 0.003) << p.ndf;
    }
    // And the values fall steadily from the table's last entry to the linear rule.
    double last = t_of(io_, 20).t99;
    for (int d = 21; d <= 121; ++d) {
        double t = t_of(io_, d).t99;
        EXPECT_LT(t, last) << d;
        last = t;
    }
}

TEST_F(TValue, NoDegreesOfFreedomWritesTheMessageAndStillGivesValues) {
    Values v = t_of(io_, 0);
    EXPECT_EQ(v.t95, static_cast<double>(2.3151076f));
    EXPECT_EQ(v.t999, static_cast<double>(4.917854f));
    Values neg = t_of(io_, -3);
    EXPECT_NEAR(neg.t95, 2.3151076 + 3 * 0.018915886 + 9 * 0.00047918783, 1e-3);  // the polynomial at -3
    io_.stop(0);
    EXPECT_EQ(read_file("SUMMARY"),
              "\r\n\r\n\r\nERROR IN DEGREES OF FREEDOM FOR TVALUE\r\n\r\n\r\nERROR IN DEGREES OF FREEDOM FOR TVALUE\r\n");
}

TEST(LCLUCL, LimitsAreTheEstimateLessAndPlusTTimesTheError) {
    struct Case {
        double centre, t, var, lower, upper, se;
    };
    for (Case c : {Case{10, 2.086, 4, 5.828, 14.172, 2}, Case{3, 2.0, 0, 3, 3, 0}, Case{1, -2, 1, -1, 3, 1}}) {
        double lo, up, se;
        tavo30::LCLUCL(c.centre, c.t, c.var, lo, up, se);
        EXPECT_DOUBLE_EQ(se, c.se);
        EXPECT_DOUBLE_EQ(lo, c.lower);
        EXPECT_DOUBLE_EQ(up, c.upper);
    }
    double lo, up, se;
    tavo30::LCLUCL(1, 2, -1, lo, up, se);
    EXPECT_TRUE(std::isnan(se) && std::isnan(lo) && std::isnan(up));
}

}  // namespace
