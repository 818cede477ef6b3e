// The growth variables of a plant whose scaled sum is 0 or less: the same
// not-a-number as the logarithm always gave, bit for bit, without the math
// error report that the sub-problem's one warning replaces.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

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
