// STEPWISE against an ordinary least-squares fit of the chosen degree, the
// choice of degree as a table of probabilities, the three modes and what each
// writes, and data too small for the cubic.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/text.h"
#include "common/units.h"
#include "tavo30/layouts.h"
#include "tavo30/plots.h"
#include "tavo30/reports.h"
#include "tavo30/stepwise/stepwise.h"
#include "tests/support/least_squares.h"
#include "tests/support/run_program.h"

namespace {

using growth::PlantTable;
using testing_support::read_file;
using testing_support::TempDir;
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// The choice of degree

struct Choice {
    const char* name;
    float p1, p2, p3;  // PROB(1..3): the rows of degrees 0, 1 and 2
    int degree;
};

void PrintTo(const Choice& c, std::ostream* os) { *os << c.name; }

class ChoiceOfDegree : public ::testing::TestWithParam<Choice> {};

TEST_P(ChoiceOfDegree, KeepsTheTermsOfDegrees1ToD) {
    const auto& c = GetParam();
    rt::Table<float, 3> PROB;
    PROB(1) = c.p1;
    PROB(2) = c.p2;
    PROB(3) = c.p3;
    int IN1 = -1, IN2 = -1, IN3 = -1;
    tavo30::choose_degree(PROB, IN1, IN2, IN3);
    EXPECT_EQ(IN1 + IN2 + IN3, c.degree);
    // The included terms are always those of degrees 1 to d.
    EXPECT_EQ(IN1, c.degree >= 1 ? 1 : 0);
    EXPECT_EQ(IN2, c.degree >= 2 ? 1 : 0);
    EXPECT_EQ(IN3, c.degree >= 3 ? 1 : 0);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kJustBelow = std::nextafter(0.95f, 0.0f);

INSTANTIATE_TEST_SUITE_P(
    Rules, ChoiceOfDegree,
    ::testing::Values(
        Choice{"all_significant", 1.0f, 0.999f, 0.99f, 3},
        Choice{"exactly_095_keeps_its_term", 0.95f, 0.95f, 0.95f, 3},
        Choice{"just_below_095_drops_it", 1.0f, 1.0f, kJustBelow, 2},
        Choice{"cubic_out_quadratic_in", 0.1f, 0.96f, 0.5f, 2},
        Choice{"cubic_out_quadratic_in_whatever_prob1", 0.99f, 0.96f, 0.5f, 2},
        Choice{"linear_only", 0.99f, 0.5f, 0.3f, 1},
        Choice{"nothing_although_the_cubic_alone_is_significant", 0.9f, 0.2f, 0.99f, 0},
        Choice{"nothing", 0.1f, 0.1f, 0.1f, 0},
        // A test without a result keeps its term.
        Choice{"nan_everywhere", kNaN, kNaN, kNaN, 3},
        Choice{"nan_cubic_row", 0.1f, 0.1f, kNaN, 0},
        Choice{"nan_linear_row", 0.1f, kNaN, 0.1f, 2},
        Choice{"nan_constant_row", kNaN, 0.1f, 0.1f, 1}),
    [](const auto& i) { return std::string(i.param.name); });

using testing_support::Ols;
using testing_support::ols;

// ---------------------------------------------------------------------------
// STEPWISE on its own, and with its reports written in a folder of their own.

struct Points {
    PlantTable TIME, TRNY;
    int N = 0;
    int NHARV = 0;
    Points(const std::vector<double>& t, const std::vector<double>& y) : N(static_cast<int>(t.size())) {
        for (int i = 1; i <= N; ++i) TIME(i) = t[i - 1], TRNY(i) = y[i - 1];
        NHARV = N > 0 ? 1 : 0;
        for (int i = 2; i <= N; ++i) NHARV += TIME(i) != TIME(i - 1);
    }
    tavo30::AnalysedCurve curve(bool ratrun, double rmult = 1.0) const {
        return {TIME, TRNY, N, growth::Name("DAYS"), growth::Name("DRYWT"), NHARV, rmult, ratrun};
    }
};

tavo30::StepwiseResult stepwise(const std::vector<double>& t, const std::vector<double>& y, bool inspl,
                                bool ratrun) {
    return tavo30::STEPWISE(Points(t, y).curve(ratrun), inspl);
}

struct Reports {
    std::string summary, out, plot;
    bool plot_written = false;
};

// The reports of the analysis: the goodness-of-fit table alone in the
// degree-only mode, as SPLINE writes it, else the whole stepwise report.
Reports reports(const std::vector<double>& t, const std::vector<double>& y, bool inspl, bool ratrun,
                double rmult = 1.0) {
    TempDir dir("stepwise");
    {
        rt::Units io("TAVO30");
        io.open_output(tavo30::kSummary, (dir.path() / "SUMMARY").string());
        io.open_output(tavo30::kOut, (dir.path() / "OUT").string());
        // The plot file is connected by its first write, as in the program;
        // its default name is redirected into the folder.
        setenv("FORT4", (dir.path() / "fort4").c_str(), 1);
        const Points p(t, y);
        const tavo30::AnalysedCurve curve = p.curve(ratrun, rmult);
        const tavo30::StepwiseResult r = tavo30::STEPWISE(curve, inspl);
        rt::UnitSink summary(io, tavo30::kSummary), out(io, tavo30::kOut), plot(io, tavo30::kPlot);
        if (inspl) {
            tavo30::write_goodness_of_fit({summary, out}, curve, r);
        } else {
            tavo30::write_stepwise({summary, out}, curve, r);
            tavo30::plot_stepwise(plot, curve, r);
            tavo30::write_stepwise_fit({summary, out}, curve, r);
        }
        io.close(tavo30::kSummary);
        io.close(tavo30::kOut);
        io.close(tavo30::kPlot);
        unsetenv("FORT4");
    }
    Reports r;
    r.summary = read_file(dir.path() / "SUMMARY");
    r.out = read_file(dir.path() / "OUT");
    r.plot_written = fs::exists(dir.path() / "fort4");
    if (r.plot_written) r.plot = read_file(dir.path() / "fort4");
    return r;
}

using testing_support::count;
using testing_support::lines;

// ---------------------------------------------------------------------------
// Designed data: a polynomial of known degree at eight harvests of three
// plants, plus scatter within the harvests and a small lack of fit between
// them, both far below the terms of the polynomial.

struct Design {
    const char* name;
    double c0, c1, c2, c3;
    int degree;  // the degree the F tests must choose
};

void PrintTo(const Design& d, std::ostream* os) { *os << d.name; }

void make_data(const Design& d, std::vector<double>& t, std::vector<double>& y) {
    const double within[3] = {0.031, -0.012, -0.019};
    for (int h = 1; h <= 8; ++h) {
        const double lof = 0.004 * (((h * 5) % 7) - 3);
        for (int p = 0; p < 3; ++p) {
            double x = h;
            t.push_back(x);
            y.push_back(d.c0 + x * (d.c1 + x * (d.c2 + x * d.c3)) + lof + within[(p + h) % 3]);
        }
    }
}

class AgainstLeastSquares : public ::testing::TestWithParam<Design> {};

TEST_P(AgainstLeastSquares, FittedValuesRatesAndEquationAreThoseOfThePolynomialOfTheChosenDegree) {
    const Design& D = GetParam();
    std::vector<double> t, y;
    make_data(D, t, y);
    const int N = static_cast<int>(t.size());
    const tavo30::StepwiseResult r = stepwise(t, y, false, false);
    ASSERT_TRUE(r.fitted);
    ASSERT_TRUE(r.full);
    ASSERT_EQ(r.MAXDEG, D.degree);
    EXPECT_EQ(r.NDF, N - 1 - D.degree);
    const tavo30::CurveFit& fit = *r.fit;
    EXPECT_EQ(fit.NDF, r.NDF);
    EXPECT_EQ(fit.N, N);

    const Ols o = ols(t, y, D.degree);
    // The residual sum of squares carries the 32-bit sum SYY: each of its N
    // partial sums may be off by half a unit of 2^-23 of itself.  That bounds
    // the error of RESMS, and of every variance through it.
    long double syy = 0;
    for (double v : y) syy += v * v;
    const long double s2 = o.rss / (N - 1 - D.degree);
    const double rel = static_cast<double>(N * syy * 0x1p-24L / o.rss) + 1e-7;
    EXPECT_NEAR(fit.RESMS, static_cast<double>(s2), rel * static_cast<double>(s2));

    long double mean = 0;
    for (int i = 1; i <= N; ++i) {
        const tavo30::FittedPlant& p = fit.plants(i);
        const long double x = t[i - 1];
        EXPECT_EQ(p.time, t[i - 1]);
        EXPECT_EQ(p.TRNY, y[i - 1]);
        EXPECT_NEAR(p.fit, static_cast<double>(o.at(x)), 1e-10) << "plant " << i;
        EXPECT_EQ(p.residual, static_cast<float>(p.TRNY - p.fit)) << "a 32-bit residual, plant " << i;
        EXPECT_EQ(p.raw, std::exp(p.TRNY)) << "plant " << i;
        EXPECT_NEAR(p.rgr, static_cast<double>(o.slope(x)), 1e-10) << "plant " << i;
        std::vector<long double> g(D.degree + 1, 0), v(D.degree + 1, 0);
        for (int k = 0; k <= D.degree; ++k) {
            v[k] = std::pow(x, k);
            if (k >= 1) g[k] = k * std::pow(x, k - 1);
        }
        const double var = static_cast<double>(s2 * o.quad(g));
        EXPECT_NEAR(p.rgr_var, var, rel * var) << "plant " << i;
        // The fitted value's standard error and 95% limits.
        const double se = std::sqrt(static_cast<double>(s2 * o.quad(v)));
        EXPECT_NEAR(p.se, se, rel * se) << "plant " << i;
        EXPECT_NEAR(p.upper - p.fit, fit.T95 * p.se, 1e-12);
        EXPECT_NEAR(p.fit - p.lower, fit.T95 * p.se, 1e-12);
        EXPECT_EQ(p.continues, i % 3 != 1) << "three plants a harvest";
        mean += p.rgr;
    }
    // The published 95% points of t for 23 down to 20 degrees of freedom.
    const double published[4] = {2.069, 2.074, 2.080, 2.086};
    EXPECT_NEAR(fit.T95, published[D.degree], 0.0011);
    mean /= N;
    long double ss = 0;
    for (int i = 1; i <= N; ++i) ss += (fit.plants(i).rgr - mean) * (fit.plants(i).rgr - mean);
    EXPECT_NEAR(fit.RGRMN, static_cast<double>(mean), 1e-12);
    EXPECT_NEAR(fit.RGRSS, static_cast<double>(ss), 1e-12);

    // The residual split into pure error, the scatter of the plants about
    // their harvest means, and lack of fit, the rest.
    long double sspe = 0;
    for (int h = 0; h < 8; ++h) {
        const long double m = (static_cast<long double>(y[3 * h]) + y[3 * h + 1] + y[3 * h + 2]) / 3;
        for (int p = 0; p < 3; ++p) sspe += (y[3 * h + p] - m) * (y[3 * h + p] - m);
    }
    EXPECT_EQ(r.NDFPE, N - 8);
    EXPECT_EQ(r.NDFLOF, 8 - 1 - D.degree);
    EXPECT_NEAR(r.SSPE, static_cast<double>(sspe), 1e-12 + 1e-9 * static_cast<double>(sspe));
    EXPECT_NEAR(r.SSLOF, static_cast<double>(o.rss - sspe), rel * static_cast<double>(o.rss));

    // One growth rate per harvest, from its first plant.
    ASSERT_TRUE(fit.has_rates);
    ASSERT_EQ(fit.nrates, 8);
    for (int h = 1; h <= 8; ++h) {
        const tavo30::HarvestRate& rate = fit.rates(h);
        const tavo30::FittedPlant& p = fit.plants(3 * h - 2);
        EXPECT_EQ(rate.time, h);
        EXPECT_EQ(rate.rate, p.rgr);
        EXPECT_EQ(rate.se, std::sqrt(p.rgr_var));
        EXPECT_NEAR(rate.upper - rate.rate, fit.T95 * rate.se, 1e-12);
    }

    // The equation: one term per degree 0..d, each coefficient and standard
    // error the least-squares value held in 32 bits (the standard error also
    // within the S2 accuracy).
    for (int k = 0; k <= D.degree; ++k) {
        const tavo30::EquationTerm& e = r.equation(k + 1);
        EXPECT_EQ(e.degree, k);
        const double c = static_cast<double>(o.coef[k]);
        const double se = std::sqrt(static_cast<double>(s2 * o.C[k][k]));
        EXPECT_NEAR(e.PCOEF, c, 1e-6 * std::fabs(c) + 1e-9) << "degree " << k;
        EXPECT_NEAR(e.SE, se, (1e-6 + rel) * se) << "degree " << k;
        EXPECT_EQ(e.t, static_cast<float>(static_cast<double>(e.PCOEF) / e.SE)) << "degree " << k;
    }
}

// The goodness-of-fit rows: the row of degree d holds the drop in residual
// sum of squares from the polynomial of degree d to the cubic.
TEST_P(AgainstLeastSquares, GoodnessOfFitRowsAreDropsInResidualSumOfSquares) {
    const Design& D = GetParam();
    std::vector<double> t, y;
    make_data(D, t, y);
    const tavo30::StepwiseResult r = stepwise(t, y, false, false);
    const long double rss3 = ols(t, y, 3).rss;
    long double syy = 0;
    for (double v : y) syy += v * v;
    const double syy_bound = static_cast<double>(t.size() * syy * 0x1p-24L);
    for (int deg = 0; deg <= 2; ++deg) {
        const tavo30::FitTest& row = r.gof.rows(deg + 1);
        EXPECT_EQ(row.degree, deg);
        EXPECT_EQ(row.DF, 3 - deg);
        const long double want = ols(t, y, deg).rss - rss3;
        EXPECT_NEAR(row.SS, static_cast<double>(want), 1e-9 + 1e-9 * static_cast<double>(want)) << deg;
        EXPECT_EQ(row.MS, row.SS / row.DF);
        EXPECT_NEAR(row.F, row.MS / r.gof.S2C, 1e-9 * row.F);
        EXPECT_EQ(row.tail, static_cast<float>(1.0 - row.PROB));
    }
    // RSS3 takes TSS from the 32-bit SYY.
    EXPECT_NEAR(r.gof.RSS3, static_cast<double>(rss3), syy_bound);
    EXPECT_EQ(r.gof.DF3, static_cast<int>(t.size()) - 4);
}

INSTANTIATE_TEST_SUITE_P(Degrees, AgainstLeastSquares,
                         ::testing::Values(Design{"constant", 1.3, 0, 0, 0, 0},
                                           Design{"linear", 0.2, 0.3, 0, 0, 1},
                                           Design{"quadratic", -1.0, 0.8, -0.05, 0, 2},
                                           Design{"cubic", 0.5, 0.2, -0.08, 0.006, 3}),
                         [](const auto& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// Modes

class Modes : public ::testing::Test {
protected:
    void SetUp() override { make_data(Design{"quadratic", -1.0, 0.8, -0.05, 0, 2}, t, y); }
    std::vector<double> t, y;
};

TEST_F(Modes, DegreeOnlyGivesTheTableAndTheDegreeAndNothingElse) {
    const tavo30::StepwiseResult full = stepwise(t, y, false, false);
    const tavo30::StepwiseResult r = stepwise(t, y, true, false);
    ASSERT_TRUE(r.fitted);
    EXPECT_FALSE(r.full);
    EXPECT_EQ(r.MAXDEG, 2);
    EXPECT_EQ(r.NDF, full.NDF);
    EXPECT_FALSE(r.fit.has_value()) << "no tables";
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(r.gof.rows(k).SS, full.gof.rows(k).SS);
    // Both reports hold the heading and the four rows, as the full analysis
    // begins; nothing goes to the plot file.
    const Reports one = reports(t, y, true, false), all = reports(t, y, false, false);
    const std::string table_end = "RESID.";
    auto cut = [&](const std::string& s) { return s.substr(0, s.find('\n', s.find(table_end)) + 1); };
    EXPECT_EQ(one.out, cut(all.out));
    EXPECT_EQ(one.summary, cut(all.summary));
    EXPECT_EQ(count(one.out, "TAIL PROB."), 1);
    EXPECT_FALSE(one.plot_written);
}

// The result that a report prints is at times a copy of another (the sound
// pass's in place of the classic one): a copy, or an assignment over a result
// of either mode, carries the fitted values exactly when its source has them.
TEST_F(Modes, CopiesCarryTheFittedValuesExactlyWhenTheSourceHasThem) {
    const tavo30::StepwiseResult full = stepwise(t, y, false, false);
    const tavo30::StepwiseResult degree = stepwise(t, y, true, false);
    ASSERT_TRUE(full.fit.has_value());
    ASSERT_FALSE(degree.fit.has_value());
    auto expect_like = [&](const tavo30::StepwiseResult& r, const tavo30::StepwiseResult& source, const char* how) {
        ASSERT_EQ(r.fit.has_value(), source.fit.has_value()) << how;
        EXPECT_EQ(r.MAXDEG, source.MAXDEG) << how;
        if (!source.fit) return;
        EXPECT_EQ(r.fit->N, source.fit->N) << how;
        for (int i = 1; i <= source.fit->N; ++i) EXPECT_EQ(r.fit->plants(i).fit, source.fit->plants(i).fit) << how;
        EXPECT_EQ(r.fit->RGRMN, source.fit->RGRMN) << how;
    };
    for (const tavo30::StepwiseResult* source : {&full, &degree}) {
        const tavo30::StepwiseResult copy = *source;
        expect_like(copy, *source, "copied");
        for (const tavo30::StepwiseResult* before : {&full, &degree}) {
            tavo30::StepwiseResult r = *before;
            r = *source;
            expect_like(r, *source, "assigned");
        }
    }
}

TEST_F(Modes, RatioRunStopsAfterTheFittedValuesAndKeepsTheRatioAsRawValue) {
    const tavo30::StepwiseResult full = stepwise(t, y, false, false);
    const tavo30::StepwiseResult r = stepwise(t, y, false, true);
    ASSERT_TRUE(r.fitted);
    EXPECT_EQ(r.MAXDEG, 2);
    EXPECT_EQ(r.NDF, full.NDF);
    ASSERT_EQ(r.fit->N, 24);
    for (int i = 1; i <= 24; ++i) {
        EXPECT_EQ(r.fit->plants(i).fit, full.fit->plants(i).fit);
        EXPECT_EQ(r.fit->plants(i).raw, y[i - 1]) << "the analysed value itself";
    }
    EXPECT_FALSE(r.fit->has_rates);
    EXPECT_EQ(r.fit->nrates, 0);
    EXPECT_EQ(r.fit->RGRMN, 0.0);
    EXPECT_EQ(r.fit->RGRSS, 0.0);
    EXPECT_EQ(r.fit->RESMS, 0.0) << "not set in the ratio run";

    const Reports rep = reports(t, y, false, true), all = reports(t, y, false, false);
    EXPECT_EQ(count(rep.out, "RELATIVE GROWTH RATES"), 0);
    EXPECT_EQ(count(all.out, "RELATIVE GROWTH RATES"), 1);
    // The plot file: the fitted block alone, its header and one line a plant.
    auto pl = lines(rep.plot);
    ASSERT_EQ(pl.size(), 25u);
    EXPECT_EQ(pl[0], " DAYS    LN  DRYWT            24");
    // RAW is the analysed value itself: the first full line shows y twice.
    char raw[64];
    std::snprintf(raw, sizeof raw, "|%8.4f | %8.4f", y[0], y[0]);
    EXPECT_NE(rep.out.find(raw), std::string::npos) << raw;
}

TEST_F(Modes, FullAnalysisWritesOneGrowthRateLinePerHarvestScaledByRmult) {
    const Reports one = reports(t, y, false, false, 1.0);
    const Reports neg = reports(t, y, false, false, -10.0);
    auto pl = lines(neg.plot);
    ASSERT_EQ(pl.size(), 1u + 24u + 1u + 8u);
    EXPECT_EQ(pl[25], " DAYS    RGR DRYWT             8");
    // A negative multiplier reverses the printed limits, which were ordered
    // before the scaling: the lower column ends above the upper.
    for (int h = 0; h < 8; ++h) {
        std::istringstream a(pl[26 + h]), b(lines(one.plot)[26 + h]);
        double x1, r1, lo1, up1, x2, r2, lo2, up2;
        b >> x1 >> r1 >> lo1 >> up1;
        a >> x2 >> r2 >> lo2 >> up2;
        EXPECT_EQ(x1, x2);
        EXPECT_NEAR(r2, -10 * r1, 1e-4);
        EXPECT_NEAR(lo2, -10 * lo1, 1e-4);
        EXPECT_NEAR(up2, -10 * up1, 1e-4);
        EXPECT_GT(lo2, up2);
    }
}

// ---------------------------------------------------------------------------
// Data that cannot carry a cubic

struct Small {
    const char* name;
    std::vector<double> times;
    int count;
    const char* why;
};

void PrintTo(const Small& s, std::ostream* os) { *os << s.name; }

class TooSmall : public ::testing::TestWithParam<Small> {};

TEST_P(TooSmall, SaysWhyInBothReportsAndFitsNothing) {
    const auto& s = GetParam();
    std::vector<double> y;
    for (std::size_t i = 0; i < s.times.size(); ++i) y.push_back(0.1 * s.times[i] + 0.01 * (i % 2));
    for (bool ratrun : {false, true}) {
        for (bool inspl : {false, true}) {
            const tavo30::StepwiseResult r = stepwise(s.times, y, inspl, ratrun);
            EXPECT_FALSE(r.fitted);
            EXPECT_FALSE(r.full);
            EXPECT_EQ(r.short_count, s.count);
            EXPECT_FALSE(r.fit.has_value());
        }
        const Reports rep = reports(s.times, y, false, ratrun);
        EXPECT_FALSE(rep.plot_written);
        for (const std::string* text : {&rep.out, &rep.summary}) {
            const std::string message = std::string("*** DRYWT    VS. DAYS     CANNOT BE FITTED BY THE STEPWISE "
                                                    "CUBIC: ONLY") + s.why;
            EXPECT_NE(text->find(message), std::string::npos) << *text;
            EXPECT_NE(text->find("*** THE ANALYSIS OF DRYWT    IS SKIPPED"), std::string::npos);
            EXPECT_EQ(text->find("GOODNESS-OF-FIT"), std::string::npos);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Data, TooSmall,
    ::testing::Values(Small{"four_plants", {1, 2, 3, 4}, 4, "   4 PLANTS, AT LEAST 5 ARE NEEDED"},
                      Small{"no_plant", {}, 0, "   0 PLANTS, AT LEAST 5 ARE NEEDED"},
                      Small{"three_times", {1, 1, 2, 2, 3, 3, 3}, 3, "   3 DISTINCT TIMES, AT LEAST 4 ARE NEEDED"},
                      Small{"one_time", {5, 5, 5, 5, 5, 5}, 1, "   1 DISTINCT TIMES, AT LEAST 4 ARE NEEDED"},
                      // Times out of order are counted all the same.
                      Small{"three_times_unordered", {3, 1, 2, 1, 3, 2}, 3,
                            "   3 DISTINCT TIMES, AT LEAST 4 ARE NEEDED"}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(JustEnough, FivePlantsAtFourTimesAreFitted) {
    std::vector<double> t{1, 2, 3, 4, 4}, y{0.1, 0.25, 0.28, 0.41, 0.45};
    const tavo30::StepwiseResult r = stepwise(t, y, false, false);
    EXPECT_TRUE(r.fitted);
    EXPECT_EQ(r.NDF, 4 - r.MAXDEG);
    // And in any order.
    EXPECT_TRUE(stepwise({4, 2, 1, 4, 3}, y, false, false).fitted);
}

}  // namespace
