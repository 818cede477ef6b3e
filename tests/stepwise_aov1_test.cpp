// AOV1: the pure error against a direct two-pass computation (the scatter of
// each harvest about its own mean), over layouts of harvests that exercise
// the walk: several plants, single plants, a harvest closed by the end of
// the data, all at one time, all distinct.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tavo30/stepwise/aov1.h"

namespace {

using growth::PlantTable;

struct Layout {
    const char* name;
    std::vector<double> times;
};

void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

struct Direct {
    double sst = 0, sspe = 0;
    int ndfpe = 0;
};

Direct direct(const std::vector<double>& t, const std::vector<double>& y) {
    Direct r;
    long double mean = 0;
    for (double v : y) mean += v;
    mean /= y.size();
    for (double v : y) r.sst += static_cast<double>((v - mean) * (v - mean));
    for (std::size_t b = 0; b < t.size();) {
        std::size_t e = b;
        while (e < t.size() && t[e] == t[b]) ++e;
        long double m = 0;
        for (std::size_t i = b; i < e; ++i) m += y[i];
        m /= (e - b);
        for (std::size_t i = b; i < e; ++i) r.sspe += static_cast<double>((y[i] - m) * (y[i] - m));
        r.ndfpe += static_cast<int>(e - b) - 1;
        b = e;
    }
    return r;
}

class Aov1 : public ::testing::TestWithParam<Layout> {};

TEST_P(Aov1, PureErrorIsTheScatterWithinEachHarvest) {
    const auto& t = GetParam().times;
    const int N = static_cast<int>(t.size());
    PlantTable TIME, TRNY;
    std::vector<double> y;
    for (int i = 1; i <= N; ++i) {
        TIME(i) = t[i - 1];
        // Values with a large mean, where a one-pass sum of squares loses
        // digits, and a spread unrelated to the harvests.
        TRNY(i) = 5.0 + 0.01 * ((i * 37) % 11) - 0.003 * i;
        y.push_back(TRNY(i));
    }
    double SSB = -1, SSPE = -1, SST = -1;
    int NDFB = -1, NDFPE = -1, NDFT = -1;
    tavo30::AOV1(N, TRNY, TIME, SSB, SSPE, SST, NDFB, NDFPE, NDFT);
    Direct d = direct(t, y);
    EXPECT_NEAR(SSPE, d.sspe, 1e-11);
    EXPECT_NEAR(SST, d.sst, 1e-11);
    EXPECT_NEAR(SSB, d.sst - d.sspe, 1e-11);
    EXPECT_EQ(NDFPE, d.ndfpe);
    EXPECT_EQ(NDFT, N - 1);
    EXPECT_EQ(NDFB, N - 1 - d.ndfpe);
}

INSTANTIATE_TEST_SUITE_P(
    Harvests, Aov1,
    ::testing::Values(Layout{"several_plants_each", {1, 1, 1, 2, 2, 3, 3, 3, 3, 4, 4}},
                      Layout{"single_plants_between", {1, 2, 2, 2, 3, 4, 4, 5}},
                      Layout{"closed_by_the_end", {1, 1, 2, 2, 3, 3, 3}},
                      Layout{"single_last_point", {1, 1, 2, 2, 3}},
                      Layout{"all_at_one_time", {7, 7, 7, 7, 7, 7}},
                      Layout{"all_distinct", {1, 2, 3, 4, 5, 6, 8}}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(Aov1Edges, AllDistinctTimesLeaveNoPureErrorAtAll) {
    PlantTable TIME, TRNY;
    for (int i = 1; i <= 9; ++i) TIME(i) = i, TRNY(i) = std::log(1.7 * i);
    double SSB, SSPE = -1, SST;
    int NDFB, NDFPE = -1, NDFT;
    tavo30::AOV1(9, TRNY, TIME, SSB, SSPE, SST, NDFB, NDFPE, NDFT);
    EXPECT_EQ(SSPE, 0.0);  // exactly: single plants add nothing
    EXPECT_EQ(NDFPE, 0);
    EXPECT_EQ(SSB, SST);
    EXPECT_EQ(NDFB, 8);
}

TEST(Aov1Edges, EqualTimesThatAreNotAdjacentFormTwoGroups) {
    PlantTable TIME, TRNY;
    const double t[] = {1, 1, 2, 1, 1};
    const double y[] = {1.0, 2.0, 5.0, 3.0, 5.0};
    for (int i = 1; i <= 5; ++i) TIME(i) = t[i - 1], TRNY(i) = y[i - 1];
    double SSB, SSPE, SST;
    int NDFB, NDFPE, NDFT;
    tavo30::AOV1(5, TRNY, TIME, SSB, SSPE, SST, NDFB, NDFPE, NDFT);
    EXPECT_DOUBLE_EQ(SSPE, 0.5 + 2.0);  // {1,2} and {3,5}, not {1,2,3,5}
    EXPECT_EQ(NDFPE, 2);
}

TEST(Aov1Edges, OnePointIsOneHarvestWithNoDegreesOfFreedom) {
    PlantTable TIME, TRNY;
    TIME(1) = 3;
    TRNY(1) = 0.25;
    double SSB, SSPE = -1, SST;
    int NDFB = -1, NDFPE = -1, NDFT = -1;
    tavo30::AOV1(1, TRNY, TIME, SSB, SSPE, SST, NDFB, NDFPE, NDFT);
    EXPECT_EQ(SSPE, 0.0);
    EXPECT_EQ(SST, 0.0);
    EXPECT_EQ(NDFPE, 0);
    EXPECT_EQ(NDFB, 0);
    EXPECT_EQ(NDFT, 0);
}

}  // namespace
