// STEPWISE against an ordinary least-squares fit of the chosen degree, the
// choice of degree as a table of probabilities, the three modes and what each
// writes, and data too small for the cubic.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/text.h"
#include "common/units.h"
#include "tavo30/program.h"
#include "tavo30/stepwise/stepwise.h"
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

// ---------------------------------------------------------------------------
// Least squares in the power basis, solved independently: normal equations
// in extended precision with partial pivoting (the times are small whole
// numbers, so they are well conditioned enough at degree 3).

struct Ols {
    int d;
    std::vector<long double> coef;             // degree 0..d
    std::vector<std::vector<long double>> C;   // (X'X)^-1
    long double rss = 0;
    long double at(long double x) const {
        long double v = 0;
        for (int k = d; k >= 0; --k) v = v * x + coef[k];
        return v;
    }
    long double slope(long double x) const {
        long double v = 0;
        for (int k = d; k >= 1; --k) v = v * x + k * coef[k];
        return v;
    }
    // g' C g for the row g of powers (value) or of their derivatives (slope).
    long double quad(const std::vector<long double>& g) const {
        long double s = 0;
        for (int a = 0; a <= d; ++a)
            for (int b = 0; b <= d; ++b) s += g[a] * C[a][b] * g[b];
        return s;
    }
};

Ols ols(const std::vector<double>& x, const std::vector<double>& y, int d) {
    const int m = d + 1;
    std::vector<std::vector<long double>> A(m, std::vector<long double>(2 * m, 0));
    std::vector<long double> rhs(m, 0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        for (int a = 0; a < m; ++a) {
            rhs[a] += std::pow(static_cast<long double>(x[i]), a) * y[i];
            for (int b = 0; b < m; ++b) A[a][b] += std::pow(static_cast<long double>(x[i]), a + b);
        }
    }
    for (int a = 0; a < m; ++a) A[a][m + a] = 1;
    for (int c = 0; c < m; ++c) {  // Gauss-Jordan on [X'X | I]
        int p = c;
        for (int r = c + 1; r < m; ++r)
            if (std::fabs(A[r][c]) > std::fabs(A[p][c])) p = r;
        std::swap(A[c], A[p]);
        long double piv = A[c][c];
        for (auto& v : A[c]) v /= piv;
        for (int r = 0; r < m; ++r) {
            if (r == c) continue;
            long double f = A[r][c];
            for (int k = 0; k < 2 * m; ++k) A[r][k] -= f * A[c][k];
        }
    }
    Ols o;
    o.d = d;
    o.C.assign(m, std::vector<long double>(m));
    o.coef.assign(m, 0);
    for (int a = 0; a < m; ++a)
        for (int b = 0; b < m; ++b) {
            o.C[a][b] = A[a][m + b];
            o.coef[a] += A[a][m + b] * rhs[b];
        }
    for (std::size_t i = 0; i < x.size(); ++i) {
        long double r = y[i] - o.at(x[i]);
        o.rss += r * r;
    }
    return o;
}

// ---------------------------------------------------------------------------
// Running STEPWISE with its reports in a folder of their own.

struct Outcome {
    bool fitted = false;
    double RESMS, RGRMN, RGRSS;
    int NDF, MAXDEG;
    PlantTable YFIT, RGRFIT, RGRVAR;
    std::string summary, out, plot;
    bool plot_written = false;
};

constexpr double kUnset = -12345.0;

Outcome run_stepwise(const std::vector<double>& t, const std::vector<double>& y, bool inspl, bool ratrun,
                 double rmult = 1.0) {
    TempDir dir("stepwise");
    Outcome r;
    r.RESMS = r.RGRMN = r.RGRSS = kUnset;
    r.NDF = r.MAXDEG = -99;
    r.YFIT.fill(kUnset);
    r.RGRFIT.fill(kUnset);
    r.RGRVAR.fill(kUnset);
    {
        rt::Units io("TAVO30");
        io.open_output(tavo30::kSummary, (dir.path() / "SUMMARY").string());
        io.open_output(tavo30::kOut, (dir.path() / "OUT").string());
        // The plot file is connected by its first write, as in the program;
        // its default name is redirected into the folder.
        setenv("FORT4", (dir.path() / "fort4").c_str(), 1);
        tavo30::CURVES c;
        c.INSPL = inspl;
        c.RATRUN = ratrun;
        c.RMULT = rmult;
        c.MAXDEG = -99;
        const int N = static_cast<int>(t.size());
        PlantTable TIME, TRNY;
        for (int i = 1; i <= N; ++i) TIME(i) = t[i - 1], TRNY(i) = y[i - 1];
        c.NHARV = 1;
        for (int i = 2; i <= N; ++i) c.NHARV += TIME(i) != TIME(i - 1);
        r.fitted = tavo30::STEPWISE(io, c, TIME, TRNY, N, growth::Name("DAYS"), growth::Name("DRYWT"), r.RESMS,
                                    r.YFIT, r.NDF, r.RGRFIT, r.RGRMN, r.RGRSS, r.RGRVAR);
        r.MAXDEG = c.MAXDEG;
        io.close(tavo30::kSummary);
        io.close(tavo30::kOut);
        io.close(tavo30::kPlot);
        unsetenv("FORT4");
    }
    r.summary = read_file(dir.path() / "SUMMARY");
    r.out = read_file(dir.path() / "OUT");
    r.plot_written = fs::exists(dir.path() / "fort4");
    if (r.plot_written) r.plot = read_file(dir.path() / "fort4");
    return r;
}

using testing_support::count;
using testing_support::lines;

// The equation rows of OUT: degree, coefficient, standard error.
struct Row {
    int k;
    double coef, se;
    std::string coef_text, se_text;
};

std::vector<Row> equation(const std::string& out) {
    std::vector<Row> rows;
    auto ls = lines(out);
    for (std::size_t i = 0; i < ls.size(); ++i) {
        if (ls[i].find("FINAL ESTIMATING EQUATION") == std::string::npos) continue;
        static const std::regex row(R"(^   \d {13}[ -]\d\.\d{4}E[+-]\d\d {11}[ -]\d\.\d{4}E[+-]\d\d.*)");
        for (std::size_t j = i + 3; j < ls.size() && std::regex_match(ls[j], row); ++j) {
            Row r;
            r.k = std::stoi(ls[j].substr(3, 1));
            r.coef_text = ls[j].substr(17, 11);
            r.se_text = ls[j].substr(39, 11);
            r.coef = std::stod(r.coef_text);
            r.se = std::stod(r.se_text);
            rows.push_back(r);
        }
    }
    return rows;
}

// Half a unit in the last of the four digits of an E11.4 field.
double half_unit(const std::string& field) {
    int e = std::stoi(field.substr(field.find('E') + 1));
    return 0.5e-4 * std::pow(10.0, e);
}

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
    Outcome r = run_stepwise(t, y, false, false);
    ASSERT_TRUE(r.fitted);
    ASSERT_EQ(r.MAXDEG, D.degree);
    EXPECT_EQ(r.NDF, N - 1 - D.degree);

    const Ols o = ols(t, y, D.degree);
    // The residual sum of squares carries the 32-bit sum SYY: each of its N
    // partial sums may be off by half a unit of 2^-23 of itself.  That bounds
    // the error of RESMS, and of every variance through it.
    long double syy = 0;
    for (double v : y) syy += v * v;
    const long double s2 = o.rss / (N - 1 - D.degree);
    const double rel = static_cast<double>(N * syy * 0x1p-24L / o.rss) + 1e-7;
    EXPECT_NEAR(r.RESMS, static_cast<double>(s2), rel * static_cast<double>(s2));

    long double mean = 0;
    for (int i = 1; i <= N; ++i) {
        const long double x = t[i - 1];
        EXPECT_NEAR(r.YFIT(i), static_cast<double>(o.at(x)), 1e-10) << "plant " << i;
        EXPECT_NEAR(r.RGRFIT(i), static_cast<double>(o.slope(x)), 1e-10) << "plant " << i;
        std::vector<long double> g(D.degree + 1, 0);
        for (int k = 1; k <= D.degree; ++k) g[k] = k * std::pow(x, k - 1);
        const double var = static_cast<double>(s2 * o.quad(g));
        EXPECT_NEAR(r.RGRVAR(i), var, rel * var) << "plant " << i;
        mean += r.RGRFIT(i);
    }
    mean /= N;
    long double ss = 0;
    for (int i = 1; i <= N; ++i) ss += (r.RGRFIT(i) - mean) * (r.RGRFIT(i) - mean);
    EXPECT_NEAR(r.RGRMN, static_cast<double>(mean), 1e-12);
    EXPECT_NEAR(r.RGRSS, static_cast<double>(ss), 1e-12);

    // The printed equation: one row per degree 0..d, each coefficient and
    // standard error within half a unit of its last digit of the least-
    // squares value (the standard error also within the S2 accuracy).
    auto rows = equation(r.out);
    ASSERT_EQ(static_cast<int>(rows.size()), D.degree + 1);
    for (const Row& row : rows) {
        const double c = static_cast<double>(o.coef[row.k]);
        const double se = std::sqrt(static_cast<double>(s2 * o.C[row.k][row.k]));
        EXPECT_NEAR(row.coef, c, half_unit(row.coef_text) * 1.0001) << "degree " << row.k << ": " << row.coef_text;
        EXPECT_NEAR(row.se, se, half_unit(row.se_text) * 1.0001 + rel * se) << "degree " << row.k;
    }
}

// The goodness-of-fit rows: the row of degree d holds the drop in residual
// sum of squares from the polynomial of degree d to the cubic.
TEST_P(AgainstLeastSquares, GoodnessOfFitRowsAreDropsInResidualSumOfSquares) {
    const Design& D = GetParam();
    std::vector<double> t, y;
    make_data(D, t, y);
    Outcome r = run_stepwise(t, y, false, false);
    auto ls = lines(r.out);
    std::size_t at = 0;
    while (at < ls.size() && ls[at].find("  DEG    SUM OF SQUARES") == std::string::npos) ++at;
    ASSERT_LT(at + 5, ls.size());
    const long double rss3 = ols(t, y, 3).rss;
    long double syy = 0;
    for (double v : y) syy += v * v;
    const double syy_bound = static_cast<double>(t.size() * syy * 0x1p-24L);
    for (int deg = 0; deg <= 2; ++deg) {
        const std::string& row = ls[at + 2 + deg];
        EXPECT_EQ(std::stoi(row.substr(2, 3)), deg);
        const double ss = std::stod(row.substr(9, 10));
        const long double want = ols(t, y, deg).rss - rss3;
        EXPECT_NEAR(ss, static_cast<double>(want), 0.5e-5 + 1e-6) << row;
        EXPECT_EQ(std::stoi(row.substr(29, 2)), 3 - deg);
    }
    const std::string& resid = ls[at + 5];
    ASSERT_EQ(resid.substr(0, 7), " RESID.");
    // RSS3 takes TSS from the 32-bit SYY.
    EXPECT_NEAR(std::stod(resid.substr(9, 10)), static_cast<double>(rss3), 0.5e-5 + syy_bound) << resid;
    EXPECT_EQ(std::stoi(resid.substr(29, 3)), static_cast<int>(t.size()) - 4);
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

TEST_F(Modes, DegreeOnlyWritesTheTableAndTheDegreeAndNothingElse) {
    Outcome full = run_stepwise(t, y, false, false);
    Outcome r = run_stepwise(t, y, true, false);
    ASSERT_TRUE(r.fitted);
    EXPECT_EQ(r.MAXDEG, 2);
    EXPECT_EQ(r.NDF, full.NDF);
    EXPECT_EQ(r.RGRMN, 0.0);
    EXPECT_EQ(r.RGRSS, 0.0);
    EXPECT_EQ(r.RESMS, kUnset);
    for (int i = 1; i <= 200; ++i) {
        EXPECT_EQ(r.YFIT(i), kUnset);
        EXPECT_EQ(r.RGRFIT(i), kUnset);
        EXPECT_EQ(r.RGRVAR(i), kUnset);
    }
    // Both reports hold the heading and the four rows, as the full analysis
    // begins; nothing goes to the plot file.
    const std::string table_end = "RESID.";
    auto cut = [&](const std::string& s) { return s.substr(0, s.find('\n', s.find(table_end)) + 1); };
    EXPECT_EQ(r.out, cut(full.out));
    EXPECT_EQ(r.summary, cut(full.summary));
    EXPECT_EQ(count(r.out, "TAIL PROB."), 1);
    EXPECT_FALSE(r.plot_written);
}

TEST_F(Modes, RatioRunStopsAfterTheFittedValuesAndKeepsTheRatioAsRawValue) {
    Outcome full = run_stepwise(t, y, false, false);
    Outcome r = run_stepwise(t, y, false, true);
    ASSERT_TRUE(r.fitted);
    EXPECT_EQ(r.MAXDEG, 2);
    EXPECT_EQ(r.NDF, full.NDF);
    for (int i = 1; i <= 24; ++i) EXPECT_EQ(r.YFIT(i), full.YFIT(i));
    EXPECT_EQ(r.YFIT(25), kUnset);
    EXPECT_EQ(r.RGRMN, 0.0);
    EXPECT_EQ(r.RGRSS, 0.0);
    EXPECT_EQ(r.RESMS, kUnset);
    EXPECT_EQ(r.RGRFIT(1), kUnset);
    EXPECT_EQ(r.RGRVAR(1), kUnset);
    EXPECT_EQ(count(r.out, "RELATIVE GROWTH RATES"), 0);
    EXPECT_EQ(count(full.out, "RELATIVE GROWTH RATES"), 1);
    // The plot file: the fitted block alone, its header and one line a plant.
    auto pl = lines(r.plot);
    ASSERT_EQ(pl.size(), 25u);
    EXPECT_EQ(pl[0], " DAYS    LN  DRYWT            24");
    // RAW is the analysed value itself: the first full line shows y twice.
    char raw[64];
    std::snprintf(raw, sizeof raw, "|%8.4f | %8.4f", y[0], y[0]);
    EXPECT_NE(r.out.find(raw), std::string::npos) << raw;
}

TEST_F(Modes, FullAnalysisWritesOneGrowthRateLinePerHarvestScaledByRmult) {
    Outcome one = run_stepwise(t, y, false, false, 1.0);
    Outcome neg = run_stepwise(t, y, false, false, -10.0);
    // RMULT scales what is printed, not what is returned.
    for (int i = 1; i <= 24; ++i) {
        EXPECT_EQ(one.RGRFIT(i), neg.RGRFIT(i));
        EXPECT_EQ(one.RGRVAR(i), neg.RGRVAR(i));
    }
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
    const char* why;
};

void PrintTo(const Small& s, std::ostream* os) { *os << s.name; }

class TooSmall : public ::testing::TestWithParam<Small> {};

TEST_P(TooSmall, WritesTheMessageToBothReportsAndNoArgument) {
    const auto& s = GetParam();
    std::vector<double> y;
    for (std::size_t i = 0; i < s.times.size(); ++i) y.push_back(0.1 * s.times[i] + 0.01 * (i % 2));
    for (bool ratrun : {false, true}) {
        Outcome r = run_stepwise(s.times, y, false, ratrun);
        EXPECT_FALSE(r.fitted);
        EXPECT_EQ(r.NDF, -99);
        EXPECT_EQ(r.MAXDEG, -99);
        EXPECT_EQ(r.RESMS, kUnset);
        EXPECT_EQ(r.RGRMN, kUnset);
        EXPECT_EQ(r.RGRSS, kUnset);
        EXPECT_EQ(r.YFIT(1), kUnset);
        EXPECT_EQ(r.RGRFIT(1), kUnset);
        EXPECT_EQ(r.RGRVAR(1), kUnset);
        EXPECT_FALSE(r.plot_written);
        for (const std::string* rep : {&r.out, &r.summary}) {
            EXPECT_NE(rep->find("*** DRYWT    VS. DAYS     CANNOT BE FITTED BY THE STEPWISE CUBIC: ONLY"),
                      std::string::npos)
                << *rep;
            EXPECT_NE(rep->find(s.why), std::string::npos) << *rep;
            EXPECT_NE(rep->find("*** THE ANALYSIS OF DRYWT    IS SKIPPED"), std::string::npos);
            EXPECT_EQ(rep->find("GOODNESS-OF-FIT"), std::string::npos);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Data, TooSmall,
    ::testing::Values(Small{"four_plants", {1, 2, 3, 4}, "   4 PLANTS, AT LEAST 5 ARE NEEDED"},
                      Small{"no_plant", {}, "   0 PLANTS, AT LEAST 5 ARE NEEDED"},
                      Small{"three_times", {1, 1, 2, 2, 3, 3, 3}, "   3 DISTINCT TIMES, AT LEAST 4 ARE NEEDED"},
                      Small{"one_time", {5, 5, 5, 5, 5, 5}, "   1 DISTINCT TIMES, AT LEAST 4 ARE NEEDED"}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(JustEnough, FivePlantsAtFourTimesAreFitted) {
    std::vector<double> t{1, 2, 3, 4, 4}, y{0.1, 0.25, 0.28, 0.41, 0.45};
    Outcome r = run_stepwise(t, y, false, false);
    EXPECT_TRUE(r.fitted);
    EXPECT_EQ(r.NDF, 4 - r.MAXDEG);
    EXPECT_EQ(count(r.out, "CANNOT BE FITTED"), 0);
}

}  // namespace
