// FISHER against the cumulative F distribution computed another way: the
// regularized incomplete beta function I_x(N1/2, N2/2) at
// x = N1 F / (N1 F + N2), evaluated here by its continued fraction in
// extended precision (accurate to far below the 5e-8 that FISHER promises).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <limits>
#include <numbers>

#include "tavo30/stepwise/fisher.h"
#include "tests/support/f_distribution.h"

namespace {

using tavo30::FBLOCK;
using tavo30::FISHER;

using testing_support::f_cdf;
using testing_support::incomplete_beta;

double fisher(double F, int n1, int n2) {
    FBLOCK fb;
    fb.FRATIO = F;
    FISHER(fb, n1, n2);
    EXPECT_TRUE(fb.FRATIO == F || (std::isnan(F) && std::isnan(fb.FRATIO))) << "FISHER must not change the ratio";
    return fb.FPROB;
}

TEST(FisherReference, TheIncompleteBetaOfTheTestIsItselfRight) {
    // Closed forms: I_x(1/2, 1/2) = (2/pi) asin(sqrt x), I_x(1, b) = 1 - (1-x)^b.
    for (long double x : {0.001L, 0.2L, 0.5L, 0.77L, 0.999L}) {
        EXPECT_NEAR(incomplete_beta(0.5L, 0.5L, x), 2 / std::numbers::pi_v<long double> * std::asin(std::sqrt(x)),
                    1e-16L);
        EXPECT_NEAR(incomplete_beta(1, 7.5L, x), 1 - std::pow(1 - x, 7.5L), 1e-16L);
    }
}

// Every pair of degrees of freedom of the promise, at points spread over the
// whole distribution (the beta argument from 0.001 to 0.999), and at the
// ratios near the 95% point where the choice of degree is made.
TEST(Fisher, AgreesWithTheIncompleteBetaWithin5e8ForN1To40AndN2To200) {
    double worst = 0;
    int worst_n1 = 0, worst_n2 = 0;
    for (int n1 = 1; n1 <= 40; ++n1) {
        for (int n2 = 1; n2 <= 200; ++n2) {
            for (double x : {0.001, 0.02, 0.1, 0.3, 0.5, 0.7, 0.9, 0.98, 0.999}) {
                double F = x / (1 - x) * n2 / n1;
                double err = std::fabs(fisher(F, n1, n2) - static_cast<double>(f_cdf(n1, n2, F)));
                if (err > worst) worst = err, worst_n1 = n1, worst_n2 = n2;
            }
        }
    }
    EXPECT_LE(worst, 5e-8) << "at N1 = " << worst_n1 << ", N2 = " << worst_n2;
    RecordProperty("largest_difference", std::to_string(worst));
}

TEST(Fisher, StaysAccurateForTheLargestDenominatorTheStepwiseFitPasses) {
    for (int n1 : {1, 2, 3}) {
        for (int n2 : {150, 195, 196}) {
            for (double F : {0.01, 0.5, 1.0, 2.6, 3.9, 10.0, 50.0}) {
                EXPECT_NEAR(fisher(F, n1, n2), static_cast<double>(f_cdf(n1, n2, F)), 5e-8)
                    << "N1 = " << n1 << ", N2 = " << n2 << ", F = " << F;
            }
        }
    }
}

TEST(Fisher, ClosedFormsOfTheEdgeCases) {
    // N1 = 2: 1 - Q^(N2/2), with Q = N2 / (N2 + 2F).
    for (int n2 : {1, 2, 5, 26, 196}) {
        for (double F : {0.3, 1.0, 4.0}) {
            double Q = n2 / (n2 + 2 * F);
            EXPECT_NEAR(fisher(F, 2, n2), 1 - std::pow(Q, n2 / 2.0), 1e-12) << "N2 = " << n2 << ", F = " << F;
        }
    }
    // N1 = N2 = 1: (2/pi) atan(sqrt F), the 2/pi being the 32-bit constant.
    for (double F : {0.1, 1.0, 161.4}) {
        EXPECT_NEAR(fisher(F, 1, 1), 2 / std::numbers::pi * std::atan(std::sqrt(F)), 5e-8);
        EXPECT_DOUBLE_EQ(fisher(F, 1, 1), static_cast<double>(0.636619772f * std::atan(std::sqrt(F))));
    }
}

TEST(Fisher, RatioOneWithEqualDegreesIsAHalf) {
    for (int n : {1, 2, 3, 4, 7, 10, 26}) EXPECT_NEAR(fisher(1.0, n, n), 0.5, 5e-8) << "N = " << n;
    // The 32-bit 2/pi shows for odd degrees of freedom.
    EXPECT_EQ(static_cast<float>(fisher(1.0, 1, 1)), 0.49999998f);
    EXPECT_EQ(static_cast<float>(fisher(1.0, 3, 3)), 0.49999998f);
    EXPECT_EQ(fisher(1.0, 2, 2), 0.5);
}

// Where the series has no value: the origin, infinity, impossible ratios and
// degrees of freedom.
TEST(Fisher, RatiosAndDegreesWithoutASeries) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int n1 : {1, 2, 3}) {
        for (int n2 : {1, 2, 3, 26}) {
            EXPECT_EQ(fisher(0.0, n1, n2), 0.0) << n1 << "," << n2;
            EXPECT_EQ(fisher(inf, n1, n2), 1.0) << n1 << "," << n2;
            EXPECT_TRUE(std::isnan(fisher(-0.5, n1, n2))) << n1 << "," << n2;
            EXPECT_TRUE(std::isnan(fisher(nan, n1, n2))) << n1 << "," << n2;
        }
        EXPECT_TRUE(std::isnan(fisher(1.0, n1, 0)));
        EXPECT_TRUE(std::isnan(fisher(1.0, n1, -3)));
    }
    EXPECT_TRUE(std::isnan(fisher(1.0, 0, 5)));
}

}  // namespace
