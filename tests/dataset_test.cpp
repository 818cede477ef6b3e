// The growth variables of a plant whose scaled sum is 0 or less: the same
// not-a-number as the logarithm always gave, bit for bit, without the math
// error report that the sub-problem's one warning replaces; and the order
// of the plants by time.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "common/dataset.h"
#include "common/mathfn.h"

namespace {

TEST(Transform, ASumOfZeroOrLessGetsTheLogarithmsNotANumberWithoutItsReport) {
    growth::DataSet ds;
    ds.NPLANT = 3;
    const double y[] = {0.0, -0.5, -0.0};
    for (int i = 1; i <= 3; ++i) {
        ds.DATA(i, 1) = 7.0 * i;
        ds.DATA(i, 2) = y[i - 1];
        ds.DATA(i, 3) = 0.25;
    }
    growth::SubProblem sp;
    sp.NY = sp.NZ = 1;
    sp.IY(1) = 2;
    sp.IZ(1) = 3;
    sp.TDIV = sp.YMULT = sp.ZMULT = sp.RMULT = 1.0;
    for (int i = 1; i <= 3; ++i) {
        testing::internal::CaptureStderr();
        const double old = rt::r8(rt::ln(y[i - 1]));  // what the logarithm gave, with its report
        EXPECT_NE(testing::internal::GetCapturedStderr(), "");
        testing::internal::CaptureStderr();
        growth::Plant p = growth::transform(ds, sp, i);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "plant " << i;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(p.LNY), std::bit_cast<std::uint64_t>(old)) << "plant " << i;
        EXPECT_EQ(p.LNZ, rt::r8(rt::ln(0.25L)));
    }
}

}  // namespace

namespace {

// The exchange sort as written, for every input: the order within a harvest
// shows in the reports, and the shortcut for times already in order must
// give the same.
TEST(ExchangeSort, GivesTheOrderOfThePlainExchangeSort) {
    std::mt19937 rng(20261223);
    const double kinds[] = {1, 2, 3, -0.0, 0.0, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity()};
    for (int trial = 0; trial < 3000; ++trial) {
        const int n = 1 + static_cast<int>(rng() % 40);
        growth::PlantTables t;
        for (int i = 1; i <= n; ++i) {
            t.X(i) = trial % 3 == 0 ? kinds[rng() % 7] : static_cast<double>(rng() % 6);
            t.PLANT(i) = i;
        }
        if (trial % 3 == 1) std::sort(&t.X(1), &t.X(1) + n);  // in order, ties and all
        std::vector<std::pair<double, int>> plain;
        for (int i = 1; i <= n; ++i) plain.emplace_back(t.X(i), i);
        for (int i = 0; i < n - 1; ++i)
            for (int j = i + 1; j < n; ++j)
                if (plain[j].first < plain[i].first) std::swap(plain[i], plain[j]);
        growth::exchange_sort(n, t);
        for (int i = 1; i <= n; ++i) {
            ASSERT_EQ(t.PLANT(i), plain[i - 1].second) << "trial " << trial << ", place " << i;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(t.X(i)), std::bit_cast<std::uint64_t>(plain[i - 1].first));
        }
    }
}

}  // namespace
