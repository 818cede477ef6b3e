// Student t critical values, and the limits built from them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/tvalue.h"
#include "common/units.h"
#include "tavo30/lclucl.h"
#include "tests/support/run_program.h"

namespace {

using namespace testing_support;

struct Values {
    double t95, t99, t999;
};

// Anything TVALUE writes goes through a sink on unit 6 into the SUMMARY the fixture opened. The
// values start at zero, so one left unset shows as 0 and not as stray memory.
Values t_of(rt::Units& io, int ndf) {
    Values v{};
    rt::UnitSink unit6(io, 6);
    rt::TVALUE(unit6, ndf, v.t95, v.t99, v.t999);
    return v;
}

// Gives a test a running Units whose unit 6 is SUMMARY in a temporary folder. The folder has to be
// current before the unit is opened, since the name is relative, and the run is stopped before the
// old folder comes back. A test may stop the run earlier itself to read SUMMARY, so TearDown's
// stop can be the second.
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

// The points of Student's t, computed here by a method of its own: the
// two-sided tail P(|T| > t) = I_x(nu/2, 1/2) with x = nu/(nu + t^2), the
// regularized incomplete beta function by its continued fraction in long
// double, inverted by bisection.  The normal points, the limit for many
// degrees of freedom, by bisection on erfc.
long double beta_fraction(long double a, long double b, long double x) {
    const long double tiny = 1e-4000L;
    auto guard = [tiny](long double v) { return std::fabs(v) < tiny ? tiny : v; };
    // Lentz's method: c and d carry the ratios of successive numerators and denominators, and h is
    // the product so far. The guard puts a tiny number in place of a zero, so that no step divides
    // by zero.
    long double c = 1, d = 1 / guard(1 - (a + b) * x / (a + 1)), h = d;
    for (int m = 1; m <= 10000; ++m) {
        const long double m2 = 2.0L * m;
        long double num = m * (b - m) * x / ((a + m2 - 1) * (a + m2));
        d = 1 / guard(1 + num * d);
        c = guard(1 + num / c);
        h *= d * c;
        num = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1));
        d = 1 / guard(1 + num * d);
        c = guard(1 + num / c);
        h *= d * c;
        if (std::fabs(d * c - 1) < 1e-19L) break;
    }
    return h;
}

long double incomplete_beta(long double a, long double b, long double x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    const long double front =
        std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x));
    // The fraction converges quickly below this bound; above it the symmetry I_x(a, b) = 1 -
    // I_(1-x)(b, a) is used. With 2 degrees of freedom and t = 1, x = 0.667 exceeds (1 + 1) / 3.5
    // = 0.571, so the second form is taken.
    if (x < (a + 1) / (a + b + 2)) return front * beta_fraction(a, b, x) / a;
    return 1 - front * beta_fraction(b, a, 1 - x) / b;
}

// The point where a falling tail probability comes down to alpha.
template <class Tail>
long double where_tail_is(Tail tail, long double alpha) {
    // The tail has to come down to alpha somewhere, or the doubling never ends. For one degree of
    // freedom at 0.05, hi goes 1, 2, 4, 8, 16, and 12.706 is then found between 0 and 16.
    long double lo = 0, hi = 1;
    while (tail(hi) > alpha) hi *= 2;
    for (int i = 0; i < 200; ++i) {
        const long double mid = (lo + hi) / 2;
        (tail(mid) > alpha ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

long double t_point(int ndf, long double alpha) {
    const long double nu = ndf;
    return where_tail_is([nu](long double t) { return incomplete_beta(nu / 2, 0.5L, nu / (nu + t * t)); }, alpha);
}

long double normal_point(long double alpha) {
    return where_tail_is([](long double z) { return std::erfc(z / std::sqrt(2.0L)); }, alpha);
}

// The three levels, in the order TVALUE gives them.
constexpr long double kAlpha[3] = {0.05L, 0.01L, 0.001L};
constexpr const char* kLevel[3] = {"T95", "T99", "T999"};

std::array<double, 3> levels(const Values& v) { return {v.t95, v.t99, v.t999}; }

// A decimal to three places, held as the nearest 32-bit number and widened.
double three_places_as_float(long double exact) {
    // The decimal is rounded first and the float taken from its digits: 12.7062 becomes 12.706 and
    // then the float nearest to that. Narrowing the exact value directly would keep the further
    // digits, and the exact comparisons would fail.
    char text[64];
    std::snprintf(text, sizeof text, "%.3Lf", exact);
    return std::strtof(text, nullptr);
}

TEST(StudentPoints, AgreeWithTheirClosedFormsForOneAndTwoDegreesOfFreedom) {
    const long double pi = 3.141592653589793238462643383279502884L;
    for (long double alpha : kAlpha) {
        const long double p = 1 - alpha;
        EXPECT_NEAR(t_point(1, alpha), std::tan(pi * p / 2), 1e-12L * std::tan(pi * p / 2)) << alpha;
        EXPECT_NEAR(t_point(2, alpha), p * std::sqrt(2 / (1 - p * p)), 1e-14L) << alpha;
    }
    EXPECT_NEAR(normal_point(0.05L), 1.959963984540054L, 1e-14L);
}

TEST_F(TValue, TableIsThePointsToThreePlacesAs32BitNumbers) {
    for (int ndf = 1; ndf <= 20; ++ndf) {
        const auto got = levels(t_of(io_, ndf));
        for (int k = 0; k < 3; ++k) {
            const long double exact = t_point(ndf, kAlpha[k]);
            // The published table the program keeps has one slip, which
            // the reports print and so keep: 31.598 for 31.5991.
            const double want = ndf == 2 && k == 2 ? static_cast<double>(31.598f) : three_places_as_float(exact);
            EXPECT_EQ(got[k], want) << kLevel[k] << " for " << ndf << " degrees of freedom, exact "
                                    << static_cast<double>(exact);
        }
    }
}

TEST_F(TValue, RulesStayWithinTheirAccuracyOfTheExactPoints) {
    struct Rule {
        int first, last;
        double bound[3];  // T95, T99, T999
    };
    for (Rule r : {Rule{21, 120, {0.0012, 0.0007, 0.0069}}, Rule{121, 200, {0.0012, 0.0021, 0.0042}}}) {
        for (int ndf = r.first; ndf <= r.last; ++ndf) {
            const auto got = levels(t_of(io_, ndf));
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(got[k], static_cast<double>(t_point(ndf, kAlpha[k])), r.bound[k])
                    << kLevel[k] << " for " << ndf << " degrees of freedom";
        }
    }
}

TEST_F(TValue, BeyondTwoHundredAreTheNormalPointsToThreePlaces) {
    for (int ndf : {201, 1000, 1 << 30}) {
        const auto got = levels(t_of(io_, ndf));
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(got[k], three_places_as_float(normal_point(kAlpha[k]))) << kLevel[k] << " for " << ndf;
    }
}

TEST_F(TValue, NoPointRisesAsTheDegreesOfFreedomGrow) {
    std::array<double, 3> last = levels(t_of(io_, 1));
    for (int ndf = 2; ndf <= 300; ++ndf) {
        const auto got = levels(t_of(io_, ndf));
        // Equality is allowed because the values stay constant beyond 200. The walk to 300 crosses
        // the joins after 20, 120 and 200, where two neighbouring rules that disagree could make a
        // point rise.
        for (int k = 0; k < 3; ++k) EXPECT_LE(got[k], last[k]) << kLevel[k] << " at " << ndf;
        last = got;
    }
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

TEST_F(TValue, NoDegreesOfFreedomWritesTheMessageAndStillGivesValues) {
    // Zero leaves the constant term of the polynomial, 2.3151076 for T95. At -3 the linear term,
    // whose coefficient is negative, adds 0.0567 and the square adds 0.0043, giving 2.3762.
    Values v = t_of(io_, 0);
    EXPECT_EQ(v.t95, static_cast<double>(2.3151076f));
    EXPECT_EQ(v.t999, static_cast<double>(4.917854f));
    Values neg = t_of(io_, -3);
    EXPECT_NEAR(neg.t95, 2.3151076 + 3 * 0.018915886 + 9 * 0.00047918783, 1e-3);  // the polynomial at -3
    io_.stop(0);
    // Each call gives two empty records and the message. On unit 6 the line end goes ahead of a
    // record, so the last one here comes from the stop.
    EXPECT_EQ(read_file("SUMMARY"),
              "\r\n\r\n\r\nERROR IN DEGREES OF FREEDOM FOR TVALUE\r\n\r\n\r\nERROR IN DEGREES OF FREEDOM FOR TVALUE\r\n");
}

TEST(LCLUCL, LimitsAreTheEstimateLessAndPlusTTimesTheError) {
    struct Case {
        double centre, t, var, lower, upper, se;
    };
    // With t = 2.086 and variance 4 the error is 2, so the limits lie 4.172 either side of 10. A
    // negative t still gives -1 below and 3 above: the limits keep their order whatever its sign.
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
