// SP3FIT, SP3VAR and MRKNOT held against a dense weighted least-squares fit
// computed another way (tests/support/dense_spline.h).
//
// Tolerances.  The routines round every stored value to double and solve by
// rotations, which are backward stable: on these small, well-conditioned
// fits their results differ from the long double reference by a few units
// of 1e-15 (relative).  Coefficients, values and derivatives are checked to
// 1e-13 of their magnitude (the largest coefficient, or the sum of
// |c_j B_j^(k)(x)|), the residual sum of squares and the variances, which
// pass through one more division and a sum of squares, to 1e-12 relative.
// That leaves a margin of about a hundred over rounding, while a wrong
// formula, index or sign shows at 1e-4 or worse.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tavo30/spline/mrknot.h"
#include "tavo30/spline/sp3fit.h"
#include "tavo30/spline/sp3var.h"
#include "tests/support/dense_spline.h"

namespace {

using tavo30::BandTable;
using tavo30::SplineFit;
using tavo30::CoefTable;
using tavo30::KnotTable;
using tavo30::PlantTable;
using testing_support::Basis;
using testing_support::cholesky_solve;
using testing_support::LD;
using testing_support::Mat;
using testing_support::Vec;

constexpr double kSentinel = -777.25;

// ---------------------------------------------------------------------------
// Data and fits.

struct Data {
    std::string name;
    std::vector<double> x, y, w;
    std::vector<double> knots;  // interior knots
    int N() const { return int(x.size()); }
    int NINTV() const { return int(knots.size()) + 1; }
};

void PrintTo(const Data& d, std::ostream* os) {
    *os << d.name << " (" << d.x.size() << " points, " << d.knots.size() << " interior knots)";
}

// A growth curve of ln weight with a fixed pseudo-random scatter (the raw
// minstd output is the same on every platform).
std::vector<double> growth_values(const std::vector<double>& x, double scatter, unsigned seed) {
    std::minstd_rand rng(seed);
    std::vector<double> y;
    for (double xi : x) {
        double u = double(rng() - rng.min()) / double(rng.max() - rng.min()) - 0.5;
        y.push_back(3 * std::tanh((xi - 25) / 15) + 0.02 * xi + scatter * u);
    }
    return y;
}

Data make(std::string name, std::vector<double> x, std::vector<double> knots, double scatter = 0.1,
          std::vector<double> w = {}) {
    Data d{std::move(name), x, growth_values(x, scatter, 12345), w, std::move(knots)};
    if (d.w.empty()) d.w.assign(x.size(), 1.0);
    return d;
}

struct Fit {
    int N = 0, NINTV = 0;
    PlantTable XD, YD, WD;
    SplineFit fit = [] {
        SplineFit f;
        f.SSRES = kSentinel;
        return f;
    }();
    int IFAIL = -1;
};

Fit prepare(const Data& d) {
    Fit f;
    f.N = d.N();
    f.NINTV = d.NINTV();
    for (int i = 1; i <= f.N; ++i) f.XD(i) = d.x[i - 1], f.YD(i) = d.y[i - 1], f.WD(i) = d.w[i - 1];
    f.fit.KNOT.fill(kSentinel);
    for (size_t k = 0; k < d.knots.size(); ++k) f.fit.KNOT(int(k) + 5) = d.knots[k];
    f.fit.COEF.fill(kSentinel);
    f.fit.RBAND.fill(kSentinel);
    return f;
}

void run(Fit& f) { tavo30::SP3FIT(f.N, f.NINTV, f.XD, f.YD, f.WD, f.fit, f.IFAIL); }

Fit fitted(const Data& d) {
    Fit f = prepare(d);
    run(f);
    return f;
}

// The dense solution of the same problem.
struct Reference : testing_support::DenseSpline {
    explicit Reference(const Data& d) : DenseSpline(d.x, d.y, d.w, d.knots) {}
};

LD max_abs(const Vec& v) {
    LD m = 0;
    for (LD x : v) m = std::max(m, std::fabs(x));
    return m;
}

// Distinct abscissae, the midpoints between them and the interior knots.
std::vector<double> evaluation_points(const Data& d) {
    std::vector<double> u;
    for (double x : d.x)
        if (u.empty() || x != u.back()) u.push_back(x);
    std::vector<double> pts;
    for (size_t i = 0; i < u.size(); ++i) {
        pts.push_back(u[i]);
        if (i + 1 < u.size()) pts.push_back((u[i] + u[i + 1]) / 2);
    }
    pts.insert(pts.end(), d.knots.begin(), d.knots.end());
    return pts;
}

struct Eval {
    double SV = kSentinel, SD1 = kSentinel, SD2 = kSentinel;
    double VSV = kSentinel, VSD1 = kSentinel, VSD2 = kSentinel;
    int IFAIL = -1;
    double operator[](int k) const { return k == 0 ? SV : k == 1 ? SD1 : SD2; }
    double var(int k) const { return k == 0 ? VSV : k == 1 ? VSD1 : VSD2; }
    bool untouched() const {
        return SV == kSentinel && SD1 == kSentinel && SD2 == kSentinel && VSV == kSentinel &&
               VSD1 == kSentinel && VSD2 == kSentinel;
    }
};

Eval evaluate(const Fit& f, double xv) {
    Eval e;
    tavo30::SP3VAR(f.N, f.NINTV, f.fit, xv, e.SV, e.SD1, e.SD2, e.VSV, e.VSD1, e.VSD2, e.IFAIL);
    return e;
}

std::vector<double> seq(double from, double step, int n, int repeat = 1) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i)
        for (int r = 0; r < repeat; ++r) v.push_back(from + i * step);
    return v;
}

// ---------------------------------------------------------------------------
// Fits checked against the dense solution.

std::vector<Data> dense_cases() {
    std::vector<Data> c;
    // NINTV = 1: one cubic over the whole range.
    c.push_back(make("OneCubic", seq(0, 3, 12), {}));
    // Eight harvests of five plants: repeated abscissae.
    c.push_back(make("Harvests", seq(0, 7, 8, 5), {12, 25, 37}));
    // Five knots, uneven spacing and weights; the third knot is a data time.
    {
        std::vector<double> x, w;
        for (int i = 0; i < 60; ++i) {
            x.push_back(std::round(100 * std::pow(i / 59.0, 1.3) * 100) / 100);
            w.push_back(0.5 + 0.5 * (i % 4));
        }
        c.push_back(make("FiveKnotsWeighted", x, {15, 30, x[37], 60, 80}, 0.3, w));
    }
    // Two equal interior knots pass the checks; the fit loses one continuity.
    c.push_back(make("DoubleKnot", seq(0, 1, 40), {10, 20, 20, 30}));
    return c;
}

class DenseFit : public ::testing::TestWithParam<Data> {};

TEST_P(DenseFit, CoefficientsResidualsAndFactor) {
    const Data& d = GetParam();
    Fit f = fitted(d);
    ASSERT_EQ(f.IFAIL, 0);
    const int NCOEF = f.NINTV + 3;
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(f.fit.KNOT(k), d.x.front());
        EXPECT_EQ(f.fit.KNOT(NCOEF + k), d.x.back());
    }

    Reference ref(d);
    const LD cscale = max_abs(ref.coef);
    for (int j = 1; j <= NCOEF; ++j) EXPECT_NEAR(f.fit.COEF(j), ref.coef[j - 1], 1e-13 * cscale) << "COEF " << j;
    EXPECT_NEAR(f.fit.SSRES, ref.ss, 1e-12 * ref.ss);

    // R^T R = A^T A, with RBAND(i, k) = R(i, i+k-1) and nothing outside the band.
    Mat R(NCOEF, Vec(NCOEF, 0));
    for (int i = 1; i <= NCOEF; ++i)
        for (int k = 1; k <= 4; ++k)
            if (i + k - 1 <= NCOEF) R[i - 1][i + k - 2] = f.fit.RBAND(i, k);
            else EXPECT_EQ(f.fit.RBAND(i, k), 0) << "RBAND " << i << "," << k;
    LD gscale = 0;
    for (auto& r : ref.G) gscale = std::max(gscale, max_abs(r));
    for (int i = 0; i < NCOEF; ++i)
        for (int j = 0; j < NCOEF; ++j) {
            LD s = 0;
            for (int k = 0; k < NCOEF; ++k) s += R[k][i] * R[k][j];
            EXPECT_NEAR(double(s), double(ref.G[i][j]), 1e-13 * gscale) << "(R^T R)(" << i + 1 << "," << j + 1 << ")";
        }
}

TEST_P(DenseFit, ValuesDerivativesAndVariances) {
    const Data& d = GetParam();
    Fit f = fitted(d);
    ASSERT_EQ(f.IFAIL, 0);
    Reference ref(d);
    for (double xv : evaluation_points(d)) {
        Eval e = evaluate(f, xv);
        ASSERT_EQ(e.IFAIL, 0) << "x = " << xv;
        for (int k = 0; k <= 2; ++k) {
            LD mag = ref.magnitude(xv, k), want = ref.value(xv, k);
            LD vwant = ref.variance(xv, k);
            EXPECT_NEAR(e[k], want, 1e-13 * mag) << "order " << k << " at x = " << xv;
            EXPECT_NEAR(e.var(k), vwant, 1e-12 * vwant) << "variance of order " << k << " at x = " << xv;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DenseFit, ::testing::ValuesIn(dense_cases()),
                         [](const auto& info) { return info.param.name; });

// Evaluation at the ends of the data: the rows there are (w, 0, 0, 0) and
// (0, 0, 0, w), so the value is the first or last coefficient.
TEST(SplineEnds, ValueIsTheEndCoefficient) {
    for (const Data& d : {dense_cases()[0], dense_cases()[1]}) {
        Fit f = fitted(d);
        ASSERT_EQ(f.IFAIL, 0);
        const int NCOEF = f.NINTV + 3;
        EXPECT_DOUBLE_EQ(evaluate(f, d.x.front()).SV, f.fit.COEF(1)) << d.name;
        EXPECT_DOUBLE_EQ(evaluate(f, d.x.back()).SV, f.fit.COEF(NCOEF)) << d.name;
    }
}

TEST(SplineEnds, JustOutsideTheDataIsRefusedAndWritesNothing) {
    const Data d = dense_cases()[1];
    Fit f = fitted(d);
    ASSERT_EQ(f.IFAIL, 0);
    for (double xv : {std::nextafter(d.x.front(), -1e300), std::nextafter(d.x.back(), 1e300)}) {
        Eval e = evaluate(f, xv);
        EXPECT_EQ(e.IFAIL, 1) << xv;
        EXPECT_TRUE(e.untouched()) << xv;
    }
}

// ---------------------------------------------------------------------------
// Rejected input: the code of the first failed check; COEF, RBAND and SSRES
// as the caller had them; the end knots set from the first range check on.

struct Rejection {
    const char* name;
    Data data;
    void (*change)(Fit&);
    int code;
    bool end_knots_set;
};

void PrintTo(const Rejection& r, std::ostream* os) { *os << r.name; }

void no_change(Fit&) {}

std::vector<Rejection> rejections() {
    const std::vector<double> x = seq(0, 1, 41);
    std::vector<Rejection> c;
    c.push_back({"FewerPointsThanCoefficients", make("", seq(0, 1, 3), {}), no_change, 4, false});
    c.push_back({"NoInterval", make("", x, {}), [](Fit& f) { f.NINTV = 0; }, 4, false});
    // Beyond what the tables hold: refused before any index is formed.
    c.push_back({"SixInteriorKnots", make("", x, {5, 10, 15, 20, 25, 30}), no_change, 4, false});
    c.push_back({"MoreThan200Points", make("", seq(0, 1, 200), {50}), [](Fit& f) { f.N = 201; }, 4, false});
    c.push_back({"KnotAtLastTime", make("", x, {10, 40}), no_change, 1, true});
    c.push_back({"KnotAtFirstTime", make("", x, {0, 20}), no_change, 1, true});
    c.push_back({"KnotsOutOfOrder", make("", x, {10, 30, 20}), no_change, 1, true});
    c.push_back({"AllTimesEqual", make("", std::vector<double>(10, 5.0), {}), no_change, 1, true});
    c.push_back({"ZeroWeight", make("", x, {20}), [](Fit& f) { f.WD(7) = 0; }, 2, true});
    c.push_back({"TimesNotSorted", make("", x, {20}), [](Fit& f) { std::swap(f.XD(8), f.XD(9)); }, 3, true});
    c.push_back({"FewerDistinctTimesThanCoefficients", make("", seq(0, 10, 3, 10), {}), no_change, 4, true});
    // The order of the checks.
    c.push_back({"KnotsBeforeWeights", make("", x, {30, 20}), [](Fit& f) { f.WD(7) = -1; }, 1, true});
    c.push_back({"WeightsBeforeOrder", make("", x, {20}),
                 [](Fit& f) { f.WD(9) = 0, std::swap(f.XD(8), f.XD(9)); }, 2, true});
    c.push_back({"OrderBeforeDistinctCount", make("", seq(0, 10, 3, 10), {}),
                 [](Fit& f) { std::swap(f.XD(10), f.XD(11)); }, 3, true});
    // Second distinct time not below the second knot.
    {
        std::vector<double> xs{0};
        for (int i = 7; i <= 20; ++i) xs.push_back(i);
        c.push_back({"SecondTimeBeyondSecondKnot", make("", xs, {5, 6}), no_change, 5, true});
    }
    // Second-last distinct time not above the second-last knot.
    {
        std::vector<double> xs = seq(0, 1, 14);
        xs.push_back(20);
        c.push_back({"SecondLastTimeBelowSecondLastKnot", make("", xs, {15, 16}), no_change, 5, true});
    }
    // Five knots: B-spline 5 (knots 10..50) has no time of its own; only
    // the middle part of the test sees it.
    {
        std::vector<double> xs{0, 1, 2, 3, 4, 55, 56, 57, 58, 59, 60};
        c.push_back({"MiddleBSplineWithoutData", make("", xs, {10, 20, 30, 40, 50}), no_change, 5, true});
    }
    // B-spline 5 takes time 45, leaving only three times for the four
    // B-splines after it.
    {
        std::vector<double> xs{0, 1, 2, 3, 4, 45, 58, 59, 60};
        c.push_back({"MiddleBSplineTakesTooLateATime", make("", xs, {10, 20, 30, 40, 50}), no_change, 5, true});
    }
    return c;
}

class Rejected : public ::testing::TestWithParam<Rejection> {};

TEST_P(Rejected, CodeAndUntouchedResults) {
    const Rejection& r = GetParam();
    Fit f = prepare(r.data);
    r.change(f);
    run(f);
    EXPECT_EQ(f.IFAIL, r.code);
    EXPECT_EQ(f.fit.SSRES, kSentinel);
    for (int i = 1; i <= 9; ++i) {
        EXPECT_EQ(f.fit.COEF(i), kSentinel);
        for (int k = 1; k <= 4; ++k) EXPECT_EQ(f.fit.RBAND(i, k), kSentinel);
    }
    const double first = r.end_knots_set ? f.XD(1) : kSentinel;
    const double last = r.end_knots_set ? f.XD(f.N) : kSentinel;
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(f.fit.KNOT(k), first);
        if (f.NINTV >= 1 && f.NINTV <= 6) {
            EXPECT_EQ(f.fit.KNOT(f.NINTV + 3 + k), last);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, Rejected, ::testing::ValuesIn(rejections()),
                         [](const auto& info) { return std::string(info.param.name); });

// Points of the first interval with the least positive weight pass the
// checks but their rows round to zero, so B-spline 1 gets nothing: the back
// substitution stops at row 1 with the other coefficients final.  They are
// the fit of the remaining points on B-splines 2..6.
TEST(ZeroDiagonal, StopsTheBackSubstitutionAtThatRow) {
    Data d = make("", seq(0, 1, 31), {10, 20});
    for (size_t i = 0; i < d.x.size(); ++i)
        if (d.x[i] < 10) d.w[i] = std::numeric_limits<double>::denorm_min();
    Fit f = fitted(d);
    EXPECT_EQ(f.IFAIL, 6);

    Basis basis(0, 30, d.knots);
    Mat G(5, Vec(5, 0));
    Vec rhs(5, 0);
    for (size_t i = 0; i < d.x.size(); ++i) {
        if (d.x[i] < 10) continue;
        Vec a = basis.row(d.x[i], 0);
        for (int j = 0; j < 5; ++j) {
            rhs[j] += a[j + 1] * d.y[i];
            for (int k = 0; k < 5; ++k) G[j][k] += a[j + 1] * a[k + 1];
        }
    }
    Vec c = cholesky_solve(G, rhs);
    LD ss = 0;
    for (size_t i = 0; i < d.x.size(); ++i) {
        if (d.x[i] < 10) continue;
        Vec a = basis.row(d.x[i], 0);
        LD r = d.y[i];
        for (int j = 0; j < 5; ++j) r -= a[j + 1] * c[j];
        ss += r * r;
    }
    EXPECT_EQ(f.fit.COEF(1), 0);  // still the rotated right-hand side
    for (int j = 2; j <= 6; ++j) EXPECT_NEAR(f.fit.COEF(j), c[j - 2], 1e-13 * max_abs(c)) << j;
    EXPECT_NEAR(f.fit.SSRES, ss, 1e-12 * ss);
}

// ---------------------------------------------------------------------------
// A fit without residual degrees of freedom.

Data interpolating() { return make("", {0, 2, 5, 9, 13, 17, 20}, {4, 10, 15}); }

TEST(Interpolation, PassesThroughTheDataAndHasNoVariances) {
    const Data d = interpolating();
    Fit f = fitted(d);
    ASSERT_EQ(f.IFAIL, 0);
    Reference ref(d);
    LD ysq = 0;
    for (double y : d.y) ysq += y * y;
    EXPECT_LE(f.fit.SSRES, 1e-26 * ysq);
    for (int j = 1; j <= 7; ++j) EXPECT_NEAR(f.fit.COEF(j), ref.coef[j - 1], 1e-13 * max_abs(ref.coef)) << j;

    Eval e = evaluate(f, 9);
    EXPECT_EQ(e.IFAIL, 2);
    EXPECT_TRUE(e.untouched());
}

// ---------------------------------------------------------------------------
// The factor's diagonal.

// Negating rows of R keeps R^T R, so this is a factor of the same fit with
// negative diagonal elements, as the rotations are free to produce: the
// variances are unchanged (to the bit: each z(j) only changes sign).
TEST(FactorSigns, NegativeDiagonalGivesTheSameVariances) {
    const Data d = dense_cases()[2];
    Fit f = fitted(d);
    ASSERT_EQ(f.IFAIL, 0);
    Fit g = f;
    for (int i = 2; i <= 9; i += 2)
        for (int k = 1; k <= 4; ++k) g.fit.RBAND(i, k) = -g.fit.RBAND(i, k);
    Reference ref(d);
    for (double xv : evaluation_points(d)) {
        Eval want = evaluate(f, xv), got = evaluate(g, xv);
        ASSERT_EQ(got.IFAIL, 0) << xv;
        for (int k = 0; k <= 2; ++k) {
            EXPECT_EQ(got[k], want[k]);
            EXPECT_EQ(got.var(k), want.var(k));
            EXPECT_NEAR(got.var(k), ref.variance(xv, k), 1e-12 * ref.variance(xv, k));
        }
    }
}

// A zero diagonal in rows L..NCOEF stops the substitution of the value: SV
// has been stored, its variance and the derivatives have not.  Rows above
// interval L are not looked at.
TEST(FactorSigns, ZeroDiagonalOnlyFromIntervalOn) {
    const Data d = dense_cases()[1];  // knots 12, 25, 37 on 0..49
    Fit f = fitted(d);
    ASSERT_EQ(f.IFAIL, 0);
    const Eval normal = evaluate(f, 40);

    Fit last = f;
    last.fit.RBAND(7, 1) = 0;
    Eval e = evaluate(last, 40);
    EXPECT_EQ(e.IFAIL, 3);
    EXPECT_EQ(e.SV, normal.SV);
    EXPECT_EQ(e.VSV, kSentinel);
    EXPECT_EQ(e.SD1, kSentinel);
    EXPECT_EQ(e.VSD1, kSentinel);
    EXPECT_EQ(e.SD2, kSentinel);
    EXPECT_EQ(e.VSD2, kSentinel);

    Fit first = f;
    first.fit.RBAND(1, 1) = 0;  // x = 40 lies in interval 4: rows 4..7
    e = evaluate(first, 40);
    EXPECT_EQ(e.IFAIL, 0);
    for (int k = 0; k <= 2; ++k) {
        EXPECT_EQ(e[k], normal[k]);
        EXPECT_EQ(e.var(k), normal.var(k));
    }
}

// ---------------------------------------------------------------------------
// MRKNOT.

double propose(const Fit& f, int KI) {
    double TNEW = kSentinel;
    const int NKNOT = f.NINTV - 1;
    tavo30::MRKNOT(KI, TNEW, f.fit, NKNOT, f.N, f.NINTV);
    return TNEW;
}

// The proposal worked out from the slopes of the fitted spline, evaluated by
// the reference basis at the seven trial points T + (j-4) STEP/3.
LD expected_proposal(const Data& d, const Fit& f, int KI, LD STEP) {
    Basis basis(d.x.front(), d.x.back(), d.knots);
    const LD T = d.knots[KI - 1];
    LD slope[8];
    for (int j = 1; j <= 7; ++j) {
        Vec b = basis.row(T + (j - 4) * STEP / 3, 1);
        slope[j] = 0;
        for (int i = 0; i < basis.ncoef; ++i) slope[j] += f.fit.COEF(i + 1) * b[i];
    }
    int best = 0;
    LD big = 0, second = 0;
    for (int j = 1; j <= 6; ++j) {
        LD diff = std::fabs(slope[j] - slope[j + 1]);
        if (diff > big) second = big, big = diff, best = j;
        else second = std::max(second, diff);
    }
    // Otherwise rounding could decide the case.
    EXPECT_GT(big - second, 1e-8 * big) << "no clear largest slope change";
    return T + (2 * best - 7) * STEP / 6;
}

struct StepCase {
    const char* name;
    std::vector<double> knots;
    int KI;
    double STEP;  // half the smaller distance to the knot's neighbours
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class StepRule : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepRule, ProposesTheMidpointOfTheLargestSlopeChange) {
    const StepCase& c = GetParam();
    const Data d = make("", seq(0, 1, 61), c.knots, 0.4);
    Fit f = fitted(d);
    ASSERT_EQ(f.IFAIL, 0);
    const double TNEW = propose(f, c.KI);
    EXPECT_NEAR(TNEW, double(expected_proposal(d, f, c.KI, c.STEP)), 1e-12 * c.STEP);
    for (int k = 1; k <= f.NINTV + 7; ++k) EXPECT_EQ(f.fit.KNOT(k), fitted(d).fit.KNOT(k));  // KNOT unchanged
}

// On 0..60.  A single knot measures to both ends of the data, a middle knot
// to its two neighbours, the first and the last of several to their one
// neighbour and to the near end.
INSTANTIATE_TEST_SUITE_P(Cases, StepRule,
                         ::testing::Values(StepCase{"SingleKnotNearerTheStart", {20}, 1, 10},
                                           StepCase{"SingleKnotNearerTheEnd", {45}, 1, 7.5},
                                           StepCase{"FirstNearerItsNeighbour", {20, 26, 45}, 1, 3},
                                           StepCase{"FirstNearerTheStart", {12, 25, 45}, 1, 6},
                                           StepCase{"MiddleNearerThePrevious", {12, 25, 45}, 2, 6.5},
                                           StepCase{"MiddleNearerTheNext", {12, 25, 31}, 2, 3},
                                           StepCase{"LastNearerTheEnd", {12, 25, 45}, 3, 7.5},
                                           StepCase{"LastNearerItsNeighbour", {12, 25, 31}, 3, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// Data bent at one time (flat, then rising with slope 1), knots every 10 on
// 0..60, knot 2 at 20 with STEP 5: the fit bends most on the side of the
// bend, and the knot moves towards it, by STEP/6 when the bend is near the
// knot and 5 STEP/6 when it is near the end of the trial range.
TEST(KnownBend, KnotMovesTowardsTheBend) {
    struct {
        double bend, TNEW;
    } cases[] = {{15, 20 - 5 * 5 / 6.0}, {18, 20 - 5 / 6.0}, {22, 20 + 5 / 6.0}, {27, 20 + 5 * 5 / 6.0}};
    for (const auto& c : cases) {
        Data d = make("", seq(0, 1, 61), {10, 20, 30, 40, 50});
        for (size_t i = 0; i < d.x.size(); ++i) d.y[i] = std::max(0.0, d.x[i] - c.bend);
        Fit f = fitted(d);
        ASSERT_EQ(f.IFAIL, 0);
        const double TNEW = propose(f, 2);
        EXPECT_NEAR(TNEW, c.TNEW, 1e-12) << "bend at " << c.bend;
        EXPECT_NEAR(TNEW, double(expected_proposal(d, f, 2, 5)), 1e-12) << "bend at " << c.bend;
    }
}

// With no slope change at all the knot stays where it is, whatever an
// earlier call found.
TEST(NoSlopeChange, KnotStaysWhereItIs) {
    const Data bent = make("", seq(0, 1, 61), {20, 40});
    const Fit earlier = fitted(bent);

    // Equal neighbouring knots: STEP is zero, the trial points coincide.
    Fit twin = fitted(make("", seq(0, 1, 61), {20, 20, 40}));
    // Data all zero: every slope is exactly zero although STEP is not.
    Data zero = make("", seq(0, 1, 61), {20, 40});
    zero.y.assign(zero.y.size(), 0.0);
    Fit flat = fitted(zero);
    // No residual degrees of freedom: SP3VAR gives no slopes at all.
    Fit interp = fitted(interpolating());

    for (auto [fit, KI] : {std::pair{&twin, 1}, {&twin, 2}, {&flat, 1}, {&interp, 2}}) {
        ASSERT_EQ(fit->IFAIL, 0);
        ASSERT_NE(propose(earlier, 1), earlier.fit.KNOT(5));  // an earlier call that did move its knot
        EXPECT_EQ(propose(*fit, KI), fit->fit.KNOT(KI + 4)) << "knot " << KI;
    }
}

}  // namespace
