// JOINERY: spans over the whole harvest range, their use within segments,
// and the degrees of freedom summed over the spans used.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "rgr/joinery.h"

namespace {

using namespace rgr;

constexpr rt::Format kF105{"(F10.5)"};
std::string f105(double v) { return rt::format_records(kF105, {v})[0]; }

struct Harvests {
    std::vector<double> time, mean, se;
    std::vector<int> df;
};

using Rates = JoineryRates;

// Runs JOINERY with the interior boundaries given.
Rates joinery(const Harvests& h, int s, const std::vector<int>& interior = {}) {
    HarvestMeans m;
    m.NHARV = static_cast<int>(h.time.size());
    for (int i = 1; i <= m.NHARV; ++i) {
        m.HTIME(i) = h.time[i - 1];
        m.HMEAN(i) = h.mean[i - 1];
        m.HSE(i) = h.se[i - 1];
        m.HDF(i) = h.df[i - 1];
    }
    Segments g;
    g.ISMOOTH = s;
    g.NBOUND = static_cast<int>(interior.size());
    g.IBOUND(1) = 0;
    for (int k = 0; k < g.NBOUND; ++k) g.IBOUND(k + 2) = interior[k];
    g.IBOUND(g.NBOUND + 2) = m.NHARV;
    return JOINERY(m, g);
}

// m harvests of n plants each, at uneven times, with means on a curve.
Harvests curve(int m, int n = 5) {
    Harvests h;
    for (int i = 1; i <= m; ++i) {
        h.time.push_back(7.0 * i + (i % 3));
        h.mean.push_back(std::log(1.0 + 0.3 * i * i));
        h.se.push_back(0.05 + 0.01 * i);
        h.df.push_back(n);
    }
    return h;
}

double slope(const Harvests& h, int j, int i) {
    return (h.mean[i - 1] - h.mean[j - 1]) / (h.time[i - 1] - h.time[j - 1]);
}

TEST(Joinery, WorkedExampleOfOneTwoHarvestSegment) {
    Harvests h{{10, 20}, {1.0, 1.5}, {0.1, 0.2}, {5, 5}};
    Rates r = joinery(h, 2);
    for (int i : {1, 2}) {
        EXPECT_DOUBLE_EQ(r.RATE(i), 0.05) << i;
        EXPECT_EQ(r.DFRATE(i), 8) << i;
        // The sample variances 4 * 0.1^2 and 4 * 0.2^2 pool to 0.1; the rate
        // (m2 - m1) / 10 has the variance 0.1 (1/5 + 1/5) / 10^2 = 0.0004.
        EXPECT_NEAR(r.SERATE(i), 0.02, 1e-16) << i;
        EXPECT_EQ(f105(r.SERATE(i)), "   0.02000") << i;
    }
}

TEST(Joinery, DegreesOfFreedomAreSummedOverTheSpansUsed) {
    struct Case {
        int s, m;
        std::vector<int> dfrate;
    };
    // 5 plants a harvest: 8 degrees of freedom a span.
    const Case cases[] = {
        {2, 5, {8, 16, 16, 16, 8}},
        {3, 6, {8, 16, 24, 24, 16, 8}},
        {3, 4, {8, 16, 16, 8}},
        {4, 4, {8, 8, 8, 8}},  // s equal to the segment: one span for all
    };
    for (const Case& c : cases) {
        Rates r = joinery(curve(c.m), c.s);
        for (int i = 1; i <= c.m; ++i) EXPECT_EQ(r.DFRATE(i), c.dfrate[i - 1]) << "s " << c.s << ", harvest " << i;
    }
}

TEST(Joinery, RateIsTheMeanSlopeOfTheSpansHoldingTheHarvest) {
    Harvests h = curve(6);
    Rates two = joinery(h, 2);
    EXPECT_DOUBLE_EQ(two.RATE(1), slope(h, 1, 2));
    for (int i = 2; i <= 5; ++i) EXPECT_DOUBLE_EQ(two.RATE(i), (slope(h, i - 1, i) + slope(h, i, i + 1)) / 2) << i;
    EXPECT_DOUBLE_EQ(two.RATE(6), slope(h, 5, 6));

    // s = 3: only the end harvests of a span enter its slope
    Rates three = joinery(h, 3);
    EXPECT_DOUBLE_EQ(three.RATE(1), slope(h, 1, 3));
    EXPECT_DOUBLE_EQ(three.RATE(2), (slope(h, 1, 3) + slope(h, 2, 4)) / 2);
    EXPECT_DOUBLE_EQ(three.RATE(3), (slope(h, 1, 3) + slope(h, 2, 4) + slope(h, 3, 5)) / 3);

    // s equal to the segment: every harvest has the one span's slope and error
    Rates all = joinery(h, 6);
    for (int i = 2; i <= 6; ++i) {
        EXPECT_EQ(all.RATE(i), all.RATE(1));
        EXPECT_EQ(all.SERATE(i), all.SERATE(1));
    }
}

// The rate of an inner harvest i with s = 2 is ((m_i - m_{i-1}) / d1 +
// (m_{i+1} - m_i) / d2) / 2, so its variance is PV (a^2/n_{i-1} + b^2/n_i +
// c^2/n_{i+1}) with a = 1/(2 d1), b = (1/d1 - 1/d2) / 2, c = 1/(2 d2) and PV
// the sample variances pooled over the three harvests.
TEST(Joinery, StandardErrorIsThatOfTheRateAsACombinationOfHarvestMeans) {
    Harvests h = curve(5, 4);
    h.df = {4, 3, 6, 2, 5};
    Rates r = joinery(h, 2);
    int df3 = (3 + 6 - 2) + (6 + 2 - 2);
    EXPECT_EQ(r.DFRATE(3), df3);
    auto var = [&](int k) { return (h.df[k - 1] - 1) * h.se[k - 1] * h.se[k - 1]; };  // sample variance
    const long double pv = ((3 - 1) * var(2) + (6 - 1) * var(3) + (2 - 1) * var(4)) / ((3 - 1) + (6 - 1) + (2 - 1.0L));
    const long double d1 = h.time[2] - h.time[1], d2 = h.time[3] - h.time[2];
    const long double a = 1 / (2 * d1), b = (1 / d1 - 1 / d2) / 2, c = 1 / (2 * d2);
    const long double v = pv * (a * a / 3 + b * b / 6 + c * c / 2);
    EXPECT_NEAR(r.SERATE(3), static_cast<double>(std::sqrt(v)), 1e-15);

    // Stretching the time axis (a time divisor) scales the rates and their
    // errors alike.
    Harvests stretched = h;
    for (double& t : stretched.time) t *= 10;
    Rates s = joinery(stretched, 2);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_NEAR(s.RATE(i), r.RATE(i) / 10, 1e-15) << i;
        EXPECT_NEAR(s.SERATE(i), r.SERATE(i) / 10, 1e-15 * r.SERATE(i)) << i;
    }
}

TEST(Joinery, SinglePlantHarvestsPoolNothingButStillWeighTheirMeans) {
    // Harvests 1 and 3 of one plant: their standard errors are not numbers
    // and they add nothing to the pooled variance, but their means carry it.
    Harvests h{{0, 10, 20}, {1.0, 1.6, 2.0}, {std::nan(""), 0.2, std::nan("")}, {1, 5, 1}};
    Rates r = joinery(h, 2);
    const long double pv = 4 * 0.2L * 0.2L;  // harvest 2 alone
    // Harvest 2: ((m2 - m1) / 10 + (m3 - m2) / 10) / 2 = (m3 - m1) / 20.
    EXPECT_NEAR(r.SERATE(2), static_cast<double>(std::sqrt(pv * (1.0L / 400 + 1.0L / 400))), 1e-16);
    // Harvest 1 uses one span alone, (m2 - m1) / 10.
    EXPECT_NEAR(r.SERATE(1), static_cast<double>(std::sqrt(pv * (1.0L / 100 + 1.0L / 500))), 1e-16);

    // No harvest of two plants anywhere: nothing to pool, no standard error.
    testing::internal::CaptureStderr();
    Rates none = joinery(Harvests{{0, 10}, {1.0, 1.6}, {std::nan(""), std::nan("")}, {1, 1}}, 2);
    const std::string reports = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::isnan(none.SERATE(1)));
    EXPECT_DOUBLE_EQ(none.RATE(1), 0.06);
    EXPECT_NE(reports.find("math error: sqrt("), std::string::npos);
}

TEST(Joinery, SpansAcrossABoundaryAreNotUsed) {
    // Two segments of 4 and 3 harvests: each gives the rates it would give
    // on its own, whatever the other holds.
    Harvests h = curve(7);
    h.mean[4] += 5;  // a jump at the start of segment 2
    Rates both = joinery(h, 2, {4});
    Harvests first{{h.time.begin(), h.time.begin() + 4}, {h.mean.begin(), h.mean.begin() + 4},
                   {h.se.begin(), h.se.begin() + 4}, {h.df.begin(), h.df.begin() + 4}};
    Harvests second{{h.time.begin() + 4, h.time.end()}, {h.mean.begin() + 4, h.mean.end()},
                    {h.se.begin() + 4, h.se.end()}, {h.df.begin() + 4, h.df.end()}};
    Rates alone1 = joinery(first, 2), alone2 = joinery(second, 2);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(both.RATE(i), alone1.RATE(i)) << i;
        EXPECT_EQ(both.SERATE(i), alone1.SERATE(i)) << i;
        EXPECT_EQ(both.DFRATE(i), alone1.DFRATE(i)) << i;
    }
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(both.RATE(4 + i), alone2.RATE(i)) << 4 + i;
        EXPECT_EQ(both.SERATE(4 + i), alone2.SERATE(i)) << 4 + i;
        EXPECT_EQ(both.DFRATE(4 + i), alone2.DFRATE(i)) << 4 + i;
    }
    // the ends of the segments use one span each
    EXPECT_EQ(both.DFRATE(4), 8);
    EXPECT_EQ(both.DFRATE(5), 8);
}

TEST(Joinery, SegmentShorterThanTheSmoothingFactorHasNoSpan) {
    // s = 3 over segments of 3, 2 and 1 harvests.
    Rates r = joinery(curve(6), 3, {3, 5});
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(r.DFRATE(i), 8) << i;
    for (int i = 4; i <= 6; ++i) {
        EXPECT_EQ(r.DFRATE(i), 0) << i;
        EXPECT_TRUE(std::isnan(r.SERATE(i))) << i;
    }
    // no span and a count of 0: 0/0
    EXPECT_TRUE(std::isnan(r.RATE(4)));
    EXPECT_TRUE(std::isnan(r.RATE(5)));
    // a count below 0: a rate of zero
    EXPECT_EQ(r.RATE(6), 0);
}

TEST(Joinery, SmoothingFactorBeyondEveryHarvestLeavesNoSpan) {
    // With 6 harvests, s = 7 leaves a count of 0 at every harvest (a rate
    // that is not a number); a larger s a count below 0 (a rate of zero),
    // up to the largest factor the record can hold.
    for (int s : {7, 8, 1000, INT_MAX}) {
        Rates r = joinery(curve(6), s);
        for (int i = 1; i <= 6; ++i) {
            if (s == 7)
                EXPECT_TRUE(std::isnan(r.RATE(i))) << s << " " << i;
            else
                EXPECT_EQ(r.RATE(i), 0) << s << " " << i;
            EXPECT_EQ(r.DFRATE(i), 0) << s << " " << i;
            EXPECT_TRUE(std::isnan(r.SERATE(i))) << s << " " << i;
        }
    }
}

}  // namespace
