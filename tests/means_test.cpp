// MEANS: the walk over the harvests of the sorted plants, the mean, and the
// standard error whose root divides by n - 1 once more, with HDF = n.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/mathfn.h"
#include "rgr/means.h"
#include "tests/support/text.h"

namespace {

using namespace rgr;

constexpr rt::Format kF105{"(F10.5)"};
std::string f105(double v) { return rt::format_records(kF105, {v})[0]; }

using Harvests = HarvestMeans;

// The harvests of plants given in time order, counted as the main program
// counts them.
Harvests means_of(const std::vector<double>& time, const std::vector<double>& value) {
    PlantTable TIME, TRNY;
    const int n = static_cast<int>(time.size());
    for (int i = 1; i <= n; ++i) {
        TIME(i) = time[i - 1];
        TRNY(i) = value[i - 1];
    }
    return MEANS(TIME, TRNY, n, growth::count_harvests(n, TIME));
}

TEST(Means, WorkedExampleDividesByNMinusOneInsideTheRoot) {
    Harvests h = means_of({7, 7, 7}, {1, 2, 3});
    ASSERT_EQ(h.NHARV, 1);
    EXPECT_EQ(h.HTIME(1), 7);
    EXPECT_EQ(h.HMEAN(1), 2);
    // variance 1, HSE = sqrt(1 / 2), not sqrt(1 / 3) = 0.57735
    EXPECT_DOUBLE_EQ(h.HSE(1), std::sqrt(0.5));
    EXPECT_EQ(f105(h.HSE(1)), "   0.70711");
    // the number of plants, not n - 1
    EXPECT_EQ(h.HDF(1), 3);
    // so (HDF - 1) * HSE**2 gives back the sample variance
    EXPECT_DOUBLE_EQ((h.HDF(1) - 1) * h.HSE(1) * h.HSE(1), 1.0);
}

TEST(Means, HarvestsOfUnequalSize) {
    struct Expected {
        double time, mean, se;
        int df;
    };
    struct Case {
        const char* what;
        std::vector<double> time, value;
        std::vector<Expected> harvests;
    };
    const Case cases[] = {
        {"two equal values", {4, 4}, {2.5, 2.5}, {{4, 2.5, 0, 2}}},
        {"sizes 2 and 3",
         {1, 1, 2, 2, 2},
         {1, 3, 2, 4, 9},
         // ss 2, variance 2; ss 26, variance 13, HSE sqrt(13/2)
         {{1, 2, std::sqrt(2.0), 2}, {2, 5, std::sqrt(6.5), 3}}},
        {"times below and at zero",
         {-13, -13, 0, 0, 0, 0},
         {0.5, 1.5, -1, -2, -3, -4},
         // ss 0.5; mean -2.5, ss 5, variance 5/3, HSE sqrt(5/9)
         {{-13, 1, std::sqrt(0.5), 2}, {0, -2.5, std::sqrt(5.0 / 9), 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harvests h = means_of(c.time, c.value);
        ASSERT_EQ(h.NHARV, static_cast<int>(c.harvests.size()));
        for (int k = 1; k <= h.NHARV; ++k) {
            const Expected& e = c.harvests[k - 1];
            EXPECT_EQ(h.HTIME(k), e.time) << "harvest " << k;
            EXPECT_DOUBLE_EQ(h.HMEAN(k), e.mean) << "harvest " << k;
            EXPECT_DOUBLE_EQ(h.HSE(k), e.se) << "harvest " << k;
            EXPECT_EQ(h.HDF(k), e.df) << "harvest " << k;
        }
    }
}

TEST(Means, SinglePlantHarvestHasAStandardErrorThatIsNotANumber) {
    testing::internal::CaptureStderr();
    Harvests h = means_of({1, 2, 2, 3}, {0.25, 1, 2, 4});
    const std::string reports = testing::internal::GetCapturedStderr();
    ASSERT_EQ(h.NHARV, 3);
    for (int k : {1, 3}) {
        EXPECT_TRUE(std::isnan(h.HSE(k))) << k;
        EXPECT_EQ(h.HDF(k), 1) << k;
    }
    EXPECT_EQ(h.HMEAN(1), 0.25);
    EXPECT_EQ(h.HMEAN(3), 4);
    EXPECT_DOUBLE_EQ(h.HSE(2), std::sqrt(0.5));
    // the square root reports each one on the standard error stream
    EXPECT_EQ(testing_support::count(reports, "math error: sqrt("), 2) << reports;
}

TEST(Means, LastHarvestEndsAtTheLastPlantOfAFullTable) {
    // 200 plants, the table's size: the walk must stop at plant 200 without
    // looking at a time beyond it.
    std::vector<double> time, value;
    for (int i = 0; i < growth::kMaxPlants; ++i) {
        time.push_back(10.0 * (i / 50));
        value.push_back(i % 2);
    }
    Harvests h = means_of(time, value);
    ASSERT_EQ(h.NHARV, 4);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(h.HTIME(k), 10.0 * (k - 1));
        EXPECT_EQ(h.HDF(k), 50);
        EXPECT_EQ(h.HMEAN(k), 0.5);
    }
}

}  // namespace
