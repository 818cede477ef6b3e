// The sound stepwise fit against an independent least-squares fit (QR in
// extended precision) on the data that break the classic pass: times far
// from zero and tight scatter at a high level; its invariance under a shift
// of the times and a change of the units of Y; and the check of a classic fit
// against it, which must pass every fixture, example and ordinary study and
// fail on those data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include "tavo30/stepwise/sound.h"
#include "tavo30/stepwise/stepwise.h"
#include "tests/support/f_distribution.h"
#include "tests/support/qr_least_squares.h"
#include "tests/support/run_program.h"
#include "tests/support/study_curves.h"

namespace {

namespace fs = std::filesystem;
using testing_support::QrFit;
using testing_support::StudyCurve;

// A curve's points in the tables the analyses read.
struct Tables {
    growth::PlantTable TIME, TRNY;
    int N = 0, NHARV = 0;
    explicit Tables(const StudyCurve& c) : N(static_cast<int>(c.time.size())) {
        for (int i = 1; i <= N; ++i) {
            TIME(i) = c.time[i - 1];
            TRNY(i) = c.value[i - 1];
            NHARV += i == 1 || TIME(i) != TIME(i - 1);
        }
    }
    tavo30::AnalysedCurve curve(bool ratio) const {
        return {TIME, TRNY, N, growth::Name("DAYS"), growth::Name("Y"), NHARV, 1.0, ratio};
    }
};

// Both passes over one curve.
struct Both {
    tavo30::StepwiseResult classic;
    tavo30::SoundStepwise sound;
};
Both both(const StudyCurve& c, bool inspl = false) {
    const Tables t(c);
    return {tavo30::STEPWISE(t.curve(c.ratio), inspl), tavo30::sound_stepwise(t.curve(c.ratio), inspl)};
}

StudyCurve shifted(StudyCurve c, double dt, double dy) {
    for (double& x : c.time) x += dt;
    for (double& y : c.value) y += dy;
    return c;
}

// Sub-problem 1 of the sunflower example, Y (total dry weight) or Z (leaf
// area), as TAVO30 forms them.
const StudyCurve& sunflower(int which) {
    static const std::vector<StudyCurve> curves = [] {
        const fs::path ex = fs::path(GROWTH_SOURCE_DIR) / "examples" / "sunflower";
        return testing_support::study_curves("sunflower", ex / "fort1", ex / "tavo30" / "fort2");
    }();
    return curves.at(which);
}

// Clonal material weighed in mg: 8 harvests of 5 plants a week apart, ln
// weight from 7 to 12 on a curve of degree 2, scatter of the given sd drawn
// from a fixed seed.
StudyCurve tight(double sd) {
    std::mt19937 gen(24);
    auto normal = [&] {  // Box-Muller, so that the draws are the same on every library
        const double u1 = (gen() + 1.0) / 4294967296.0, u2 = gen() / 4294967296.0;
        return std::sqrt(-2 * std::log(u1)) * std::cos(2 * M_PI * u2);
    };
    StudyCurve c{"tight scatter", {}, {}, false};
    for (int h = 1; h <= 8; ++h)
        for (int p = 0; p < 5; ++p) {
            const double t = 7.0 * h, s = t - 7;
            c.time.push_back(t);
            c.value.push_back(7 + 0.15 * s - 0.001 * s * s + sd * normal());
        }
    return c;
}

// The independent fits of degrees 0..3 (origin at the first time, which
// the shifted studies subtract exactly) and the degree exact F tests choose
// under the stepwise rule.
struct Exact {
    std::vector<QrFit> fits;
    int degree = 0;
    const QrFit& chosen() const { return fits[degree]; }
};
Exact exact(const StudyCurve& c) {
    Exact e;
    for (int d = 0; d <= 3; ++d) e.fits.push_back(testing_support::qr_fit(c.time, c.value, d, c.time.front()));
    const int N = static_cast<int>(c.time.size());
    rt::Table<float, 3> PROB;
    for (int r = 1; r <= 3; ++r) {
        const long double F = (e.fits[r - 1].rss() - e.fits[3].rss()) / (4 - r) / (e.fits[3].rss() / (N - 4));
        PROB(r) = static_cast<float>(testing_support::f_cdf(4 - r, N - 4, F));
    }
    int IN1, IN2, IN3;
    tavo30::choose_degree(PROB, IN1, IN2, IN3);
    e.degree = IN1 + IN2 + IN3;
    return e;
}

// |a - b| within `rel` of the largest magnitude among the b's the caller
// compares: a rate that passes through zero is judged on the scale of the
// rates.
struct Close {
    double rel;
    long double scale;
    bool operator()(long double a, long double b) const { return std::fabs(a - b) <= rel * scale; }
};
long double largest(const std::vector<long double>& v) {
    long double m = 0;
    for (long double x : v) m = std::max(m, std::fabs(x));
    return m;
}

// The fitted values, rates, their standard errors and the residual SS of a
// result against the exact fit of degree `d`; fitted values and rates to
// `rel_values`, standard errors to `rel_spread` and the residual SS, whose
// square root they scale with, to twice that.
void expect_fit(const tavo30::StepwiseResult& r, const StudyCurve& c, const QrFit& o, double rel_values,
                double rel_spread, const std::string& what) {
    SCOPED_TRACE(what);
    const int N = static_cast<int>(c.time.size());
    const long double s2 = o.rss() / (N - 1 - o.degree());
    EXPECT_TRUE((Close{2 * rel_spread, o.rss()}(r.RSS, o.rss()))) << r.RSS << " vs " << o.rss();
    std::vector<long double> fit, rate, fse, rse;
    for (double x : c.time) {
        fit.push_back(o.at(x));
        rate.push_back(o.slope(x));
        fse.push_back(std::sqrt(o.value_factor(x) * s2));
        rse.push_back(std::sqrt(o.slope_factor(x) * s2));
    }
    const Close cf{rel_values, largest(fit)}, cr{rel_values, largest(rate)};
    const Close cfse{rel_spread, largest(fse)}, crse{rel_spread, largest(rse)};
    for (int i = 1; i <= N; ++i) {
        const tavo30::FittedPlant& p = r.fit->plants(i);
        EXPECT_TRUE(cf(p.fit, fit[i - 1])) << "fitted, plant " << i << ": " << p.fit << " vs " << fit[i - 1];
        EXPECT_TRUE(cfse(p.se, fse[i - 1])) << "fitted SE, plant " << i << ": " << p.se << " vs " << fse[i - 1];
        if (c.ratio) continue;
        EXPECT_TRUE(cr(p.rgr, rate[i - 1])) << "rate, plant " << i << ": " << p.rgr << " vs " << rate[i - 1];
        EXPECT_TRUE(crse(std::sqrt(p.rgr_var), rse[i - 1]))
            << "rate SE, plant " << i << ": " << std::sqrt(p.rgr_var) << " vs " << rse[i - 1];
    }
}

// ---------------------------------------------------------------------------
// The issue's cases.

struct Case {
    const char* name;
    int curve;        // sunflower sub-problem 1: 0 = Y, 1 = Z; -1: tight scatter
    double offset;    // added to every time
    double sd;        // the tight scatter's
    bool classic_ok;  // whether the check keeps the classic fit
    const char* cause;  // the start of the warning's cause, where it fires
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

StudyCurve data(const Case& k) { return shifted(k.curve >= 0 ? sunflower(k.curve) : tight(k.sd), k.offset, 0); }

const char* const kFar = "times lie far from zero (mean ";
const char* const kSum32 = "the residual SS is within the rounding of the classic 32-bit sum";

class IssueCases : public ::testing::TestWithParam<Case> {};

TEST_P(IssueCases, SoundFitIsTheExactLeastSquaresFitOfTheDegreeExactFTestsChoose) {
    const StudyCurve c = data(GetParam());
    const Exact e = exact(c);
    const Both b = both(c);
    {
        // Silent, where the classic pass reports its square roots of
        // negative numbers: it runs beside every classic fit.
        const Tables t(c);
        testing::internal::CaptureStderr();
        tavo30::sound_stepwise(t.curve(c.ratio), false);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    ASSERT_TRUE(b.sound.computed);
    const tavo30::StepwiseResult& s = b.sound.result;
    EXPECT_EQ(s.MAXDEG, e.degree);
    EXPECT_EQ(s.NDF, static_cast<int>(c.time.size()) - 1 - e.degree);
    for (int d = 0; d <= 3; ++d)
        EXPECT_TRUE((Close{1e-9, e.fits[d].rss()}(b.sound.RSS[d], e.fits[d].rss()))) << "degree " << d;
    EXPECT_TRUE((Close{1e-9, e.fits[3].rss()}(s.gof.RSS3, e.fits[3].rss())));
    expect_fit(s, c, e.chosen(), 1e-9, 1e-9, "sound");

    // The equation in powers of the time itself, to the 32 bits it is kept
    // in: the exact fit's coefficients of (x - origin)^j expanded
    // binomially, and their covariance carried through the same expansion.
    const QrFit& o = e.chosen();
    const int d = o.degree();
    const long double s2 = o.rss() / (static_cast<int>(c.time.size()) - 1 - d);
    auto weight = [&](int m, int j) {  // of the coefficient of t^j in that of x^m
        static constexpr int kBinomial[4][4] = {{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 1, 0}, {1, 3, 3, 1}};
        return j < m ? 0.0L : kBinomial[j][m] * std::pow(-o.origin, static_cast<long double>(j - m));
    };
    for (int m = 0; m <= d; ++m) {
        long double coef = 0, var = 0;
        for (int j = 0; j <= d; ++j) {
            coef += weight(m, j) * o.ols.coef[j];
            for (int k = 0; k <= d; ++k) var += weight(m, j) * o.ols.C[j][k] * weight(m, k) * s2;
        }
        EXPECT_NEAR(s.equation(m + 1).PCOEF, coef, 1e-6 * std::fabs(coef)) << "degree " << m;
        EXPECT_NEAR(s.equation(m + 1).SE, std::sqrt(var), 1e-6 * std::sqrt(var)) << "degree " << m;
    }
}

TEST_P(IssueCases, CheckKeepsTheClassicFitOnlyWhereItIsRightAndSaysWhyNot) {
    const Case& k = GetParam();
    const StudyCurve c = data(k);
    const Both b = both(c);
    const tavo30::Reliability v = tavo30::reliable(b.classic, b.sound);
    ASSERT_EQ(v.reliable, k.classic_ok) << v.cause;
    if (v.reliable) {
        // The classic 32-bit sum of squares: S.E.s to 1e-3, the rest exact.
        const Exact e = exact(c);
        EXPECT_EQ(b.classic.MAXDEG, e.degree);
        expect_fit(b.classic, c, e.chosen(), 1e-9, 1e-3, "classic");
        EXPECT_EQ(v.cause, "");
    } else {
        EXPECT_EQ(v.cause.rfind(k.cause, 0), 0u) << v.cause;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Issue24, IssueCases,
    ::testing::Values(Case{"sunflower_Y", 0, 0, 0, true, ""},
                      Case{"sunflower_Z", 1, 0, 0, true, ""},
                      Case{"sunflower_Y_offset_4000", 0, 4000, 0, true, ""},
                      // The chosen quadratic is still right here, but the
                      // cubic's residual, which the goodness-of-fit table
                      // prints and every F ratio divides by, is 5% off.
                      Case{"sunflower_Y_offset_8000", 0, 8000, 0, false, kFar},
                      Case{"sunflower_Y_offset_8500", 0, 8500, 0, false, kFar},
                      Case{"sunflower_Y_offset_22400", 0, 22400, 0, false, kFar},
                      Case{"sunflower_Z_offset_22400", 1, 22400, 0, false, kFar},
                      Case{"sunflower_Y_offset_2437000", 0, 2437000, 0, false, kFar},
                      Case{"tight_sd_0_003", -1, 0, 0.003, false, kSum32},
                      Case{"tight_sd_0_001", -1, 0, 0.001, false, kSum32},
                      Case{"tight_sd_0_001_offset_22400", -1, 22400, 0.001, false,
                           "times lie far from zero (mean 22432, spread 49); the residual SS is within the "
                           "rounding of the classic 32-bit sum"}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(SoundStepwise, WarningNamesTheTimesMeanAndSpread) {
    const Both b = both(shifted(sunflower(0), 22400, 0));
    EXPECT_EQ(tavo30::reliable(b.classic, b.sound).cause, "times lie far from zero (mean 22432, spread 49)");
}

// ---------------------------------------------------------------------------
// Invariance: a shift of the times and a change of the units of Y (a
// constant added to ln Y) leave the rates, the S.E.s and the degree as they
// were, to 1e-9 in the sound pass.  A classic fit that the check keeps has
// each S.E. within half the tolerance of the sound one (the square root of
// a residual SS within the tolerance), so two of them agree to the
// tolerance: Z's under YMULT 1e7 move by 1.2e-3.

struct Change {
    const char* name;
    int curve;  // as in Case
    double sd;
    double dt, dy;
};
void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

class Invariance : public ::testing::TestWithParam<Change> {};

void expect_same_rates(const tavo30::StepwiseResult& a, const tavo30::StepwiseResult& b, double rel,
                       double dy) {
    ASSERT_EQ(a.MAXDEG, b.MAXDEG);
    const int N = a.fit->N;
    std::vector<long double> fit, rate, fse, rse;
    for (int i = 1; i <= N; ++i) {
        fit.push_back(b.fit->plants(i).fit);
        rate.push_back(b.fit->plants(i).rgr);
        fse.push_back(b.fit->plants(i).se);
        rse.push_back(std::sqrt(b.fit->plants(i).rgr_var));
    }
    const Close cf{rel, largest(fit)}, cr{rel, largest(rate)}, cfse{rel, largest(fse)}, crse{rel, largest(rse)};
    for (int i = 1; i <= N; ++i) {
        const tavo30::FittedPlant &p = a.fit->plants(i), &q = b.fit->plants(i);
        EXPECT_TRUE(cf(p.fit - dy, q.fit)) << "fitted, plant " << i;
        EXPECT_TRUE(cr(p.rgr, q.rgr)) << "rate, plant " << i << ": " << p.rgr << " vs " << q.rgr;
        EXPECT_TRUE(cfse(p.se, q.se)) << "fitted SE, plant " << i << ": " << p.se << " vs " << q.se;
        EXPECT_TRUE(crse(std::sqrt(p.rgr_var), std::sqrt(q.rgr_var))) << "rate SE, plant " << i;
    }
}

TEST_P(Invariance, RatesSEsAndDegreeStayPut) {
    const Change& k = GetParam();
    const StudyCurve base = k.curve >= 0 ? sunflower(k.curve) : tight(k.sd);
    const Both before = both(base), after = both(shifted(base, k.dt, k.dy));
    {
        SCOPED_TRACE("sound");
        expect_same_rates(after.sound.result, before.sound.result, 1e-9, k.dy);
    }
    const bool kept = tavo30::reliable(after.classic, after.sound).reliable &&
                      tavo30::reliable(before.classic, before.sound).reliable;
    if (kept) {
        SCOPED_TRACE("classic");
        expect_same_rates(after.classic, before.classic, tavo30::kReliableTolerance, k.dy);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Issue24, Invariance,
    ::testing::Values(Change{"sunflower_Y_days_plus_8000", 0, 0, 8000, 0},
                      Change{"sunflower_Y_days_plus_22400", 0, 0, 22400, 0},
                      Change{"sunflower_Y_days_plus_2437000", 0, 0, 2437000, 0},
                      Change{"sunflower_Y_days_minus_1000", 0, 0, -1000, 0},
                      Change{"sunflower_Z_days_plus_22400", 1, 0, 22400, 0},
                      Change{"sunflower_Y_ymult_1e7", 0, 0, 0, 16.11809565095832},
                      Change{"sunflower_Z_ymult_1e7", 1, 0, 0, 16.11809565095832},
                      Change{"sunflower_Y_g_to_mg", 0, 0, 0, 6.907755278982137},
                      Change{"tight_sd_0_003_days_plus_22400", -1, 0.003, 22400, 0},
                      Change{"tight_sd_0_001_mg_to_g", -1, 0.001, 0, -6.907755278982137},
                      Change{"tight_sd_0_001_both", -1, 0.001, 45000, 6.907755278982137}),
    [](const auto& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// The sound pass in the classic pass' terms: the same refusals, the same
// fields.

TEST(SoundStepwise, RefusesWhatTheClassicPassRefusesInItsWords) {
    const std::vector<StudyCurve> cases = {
        {"four plants", {1, 2, 3, 4}, {0.1, 0.5, 0.7, 1.2}},
        {"three times", {1, 1, 2, 2, 3, 3}, {0.1, 0.2, 0.5, 0.6, 1.1, 1.0}},
    };
    for (const StudyCurve& c : cases) {
        const Both b = both(c);
        EXPECT_FALSE(b.classic.fitted) << c.name;
        EXPECT_FALSE(b.sound.result.fitted) << c.name;
        EXPECT_EQ(b.sound.result.short_count, b.classic.short_count) << c.name;
        EXPECT_EQ(b.sound.result.short_what, b.classic.short_what) << c.name;
        EXPECT_TRUE(tavo30::reliable(b.classic, b.sound).reliable) << c.name;
    }
}

TEST(SoundStepwise, ValuesThatAreNotNumbersLeaveTheClassicFitAlone) {
    StudyCurve c = sunflower(0);
    c.value[3] = std::nan("");
    const Both b = both(c);
    EXPECT_FALSE(b.sound.computed);
    EXPECT_TRUE(tavo30::reliable(b.classic, b.sound).reliable);
}

// An exact fit: the sums of squares within the rounding of the data are 0,
// a row with nothing to test drops its terms, and the check does not set
// rounding against rounding.
TEST(SoundStepwise, ExactLineAndConstantHaveTheirDegrees) {
    struct Exactly {
        const char* name;
        double a, b;
        int degree;
    };
    for (const Exactly& k : {Exactly{"line", 1.5, 0.25, 1}, Exactly{"constant", 2.0, 0, 0}}) {
        StudyCurve c{k.name, {}, {}, false};
        for (int t = 1; t <= 9; ++t) c.time.push_back(7.0 * t), c.value.push_back(k.a + k.b * t);
        const Both b = both(c);
        EXPECT_EQ(b.sound.result.MAXDEG, k.degree) << k.name;
        EXPECT_EQ(b.sound.RSS[3], 0) << k.name;
        EXPECT_TRUE(tavo30::reliable(b.classic, b.sound).reliable) << k.name;
    }
}

// Field by field, on the sunflower's curves (Y, Z and the ratio), the sound
// result is what the classic one reports, but for its 32-bit sum: that of
// the equation too.
TEST(SoundStepwise, ReportsTheClassicFieldsOfAnOrdinaryStudy) {
    ASSERT_TRUE(sunflower(2).ratio);
    for (int which : {0, 1, 2}) {
        const Both b = both(sunflower(which));
        const tavo30::StepwiseResult &c = b.classic, &s = b.sound.result;
        SCOPED_TRACE(sunflower(which).name);
        ASSERT_TRUE(s.full);
        EXPECT_EQ(s.MAXDEG, c.MAXDEG);
        EXPECT_EQ(s.NDF, c.NDF);
        EXPECT_EQ(s.NDFPE, c.NDFPE);
        EXPECT_EQ(s.NDFLOF, c.NDFLOF);
        EXPECT_NEAR(s.SSPE, c.SSPE, 1e-12 * c.SSPE);
        EXPECT_NEAR(s.SSLOF, c.SSLOF, 1e-3 * (c.SSLOF + c.SSPE));
        for (int r = 1; r <= 3; ++r) {
            EXPECT_EQ(s.gof.rows(r).degree, c.gof.rows(r).degree);
            EXPECT_EQ(s.gof.rows(r).DF, c.gof.rows(r).DF);
            EXPECT_NEAR(s.gof.rows(r).SS, c.gof.rows(r).SS, 1e-9 * c.gof.rows(r).SS + 1e-12);
            EXPECT_NEAR(s.gof.rows(r).F, c.gof.rows(r).F, 1e-3 * c.gof.rows(r).F);
        }
        for (int k = 1; k <= c.MAXDEG + 1; ++k) {
            EXPECT_EQ(s.equation(k).degree, c.equation(k).degree);
            EXPECT_NEAR(s.equation(k).PCOEF, c.equation(k).PCOEF, 1e-6 * std::fabs(c.equation(k).PCOEF));
            EXPECT_NEAR(s.equation(k).SE, c.equation(k).SE, 1e-3 * c.equation(k).SE);
        }
        EXPECT_EQ(s.fit->nrates, c.fit->nrates);
        EXPECT_EQ(s.fit->has_rates, c.fit->has_rates);
        EXPECT_EQ(s.fit->T95, c.fit->T95);
        EXPECT_NEAR(s.fit->RGRMN, c.fit->RGRMN, 1e-12);
        EXPECT_NEAR(s.fit->RGRSS, c.fit->RGRSS, 1e-10 * c.fit->RGRSS);
        EXPECT_NEAR(s.fit->RESMS, c.fit->RESMS, 1e-3 * c.fit->RESMS);
        for (int i = 1; i <= c.fit->N; ++i) {
            EXPECT_EQ(s.fit->plants(i).raw, c.fit->plants(i).raw);
            EXPECT_EQ(s.fit->plants(i).continues, c.fit->plants(i).continues);
            EXPECT_EQ(s.fit->plants(i).residual, c.fit->plants(i).residual) << "a 32-bit residual, plant " << i;
        }
        // Away from the points, the polynomial is the one at the points.
        for (int i = 1; i <= c.fit->N; ++i) {
            const double x = sunflower(which).time[i - 1];
            EXPECT_EQ(rt::r8(b.sound.poly.value(x)), s.fit->plants(i).fit);
            if (s.fit->has_rates) {
                EXPECT_EQ(rt::r8(b.sound.poly.slope(x)), s.fit->plants(i).rgr);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The check never fires on what users have run: every curve of every
// fixture and example, and thousands of ordinary generated studies.

void expect_reliable(const StudyCurve& c, double& worst) {
    for (bool inspl : {false, true}) {
        const Both b = both(c, inspl);
        const tavo30::Reliability v = tavo30::reliable(b.classic, b.sound);
        EXPECT_TRUE(v.reliable) << c.name << (inspl ? " (degree only)" : "") << ": " << v.cause;
        // The difference is the 32-bit sum's, within the bound the cause of
        // the warning rests on.
        if (b.sound.computed) {
            EXPECT_LE(std::fabs(b.classic.gof.RSS3 - b.sound.RSS[3]), b.sound.sum32_error + 64 * b.sound.rounding)
                << c.name;
        }
        if (b.sound.computed && b.sound.RSS[3] > 0)
            worst = std::max(worst, static_cast<double>(std::fabs(b.classic.gof.RSS3 - b.sound.RSS[3]) /
                                                        b.sound.RSS[3]));
    }
}

TEST(ReliableCheck, PassesEveryCurveOfEveryFixtureAndExample) {
    const fs::path src(GROWTH_SOURCE_DIR);
    int curves = 0;
    double worst = 0;
    auto study = [&](const std::string& name, const fs::path& fort1, const fs::path& fort2) {
        if (!fs::exists(fort1) || !fs::exists(fort2)) return;
        for (const StudyCurve& c : testing_support::study_curves(name, fort1, fort2)) {
            expect_reliable(c, worst);
            ++curves;
        }
    };
    for (const auto& f : fs::directory_iterator(src / "tests" / "fixtures" / "tavo30"))
        study(f.path().filename().string(), f.path() / "fort1", f.path() / "fort2");
    for (const auto& e : fs::directory_iterator(src / "examples"))
        study(e.path().filename().string(), e.path() / "fort1", e.path() / "tavo30" / "fort2");
    EXPECT_GE(curves, 60) << "the fixtures and examples should give this many fitted curves";
    RecordProperty("curves", curves);
    RecordProperty("worst_relative_rss3_difference", std::to_string(worst));
    std::cout << curves << " curves; the classic cubic's residual SS within " << worst << " of the sound one\n";
}

// Ordinary studies: 4 to 12 harvests of 1 to 8 plants between day 0 and
// 100, a logistic growth curve from 10 mg to 100 g with plant-to-plant
// scatter of 5-40% (in ln), weighed in g or in mg; and a ratio (leaf area
// per g, in the hundreds) that is not logged.
StudyCurve ordinary(std::mt19937& gen, bool mg, bool ratio) {
    std::uniform_real_distribution<double> U(0, 1);
    auto normal = [&] { return std::sqrt(-2 * std::log(1 - U(gen))) * std::cos(2 * M_PI * U(gen)); };
    StudyCurve c{std::string(mg ? "mg" : "g") + (ratio ? " ratio" : ""), {}, {}, ratio};
    const int H = 4 + static_cast<int>(U(gen) * 9);
    const double first = std::floor(U(gen) * 20), step = std::floor(3 + U(gen) * (80.0 / H - 3));
    const double sd = 0.05 + 0.35 * U(gen);
    const double lnmax = std::log(mg ? 1e5 : 100.0) - 3 * U(gen), lnmin = std::log(mg ? 10.0 : 0.01);
    const double mid = first + step * H * (0.3 + 0.6 * U(gen)), k = 0.05 + 0.2 * U(gen);
    for (int h = 0; h < H; ++h) {
        const double t = first + step * h;
        const int plants = 1 + static_cast<int>(U(gen) * 8);
        for (int p = 0; p < plants; ++p) {
            const double ln = lnmin + (lnmax - lnmin) / (1 + std::exp(-k * (t - mid))) + sd * normal();
            c.time.push_back(t);
            c.value.push_back(ratio ? 300 * std::exp(-0.01 * t) * (1 + sd * normal()) : ln);
        }
    }
    return c;
}

TEST(ReliableCheck, PassesThousandsOfOrdinaryStudies) {
    std::mt19937 gen(2024);
    int studies = 0;
    double worst = 0;
    for (int n = 0; n < 2000; ++n)
        for (bool mg : {false, true}) {
            const StudyCurve c = ordinary(gen, mg, n % 4 == 3);
            if (c.time.size() < 5) continue;
            expect_reliable(c, worst);
            ++studies;
        }
    EXPECT_GE(studies, 3500);
    RecordProperty("studies", studies);
    RecordProperty("worst_relative_rss3_difference", std::to_string(worst));
    std::cout << studies << " studies; the classic cubic's residual SS within " << worst << " of the sound one\n";
}

// Where a cubic fits the curve itself, the residual is the scatter alone,
// and small samples or tight scatter put it within the classic 32-bit
// rounding.  On such studies the check must be right both ways, judged by
// the exact fit rather than by the sound pass: a classic fit it keeps has the
// exact degree, its fitted values and rates to 1e-9 and its S.E.s within half
// the tolerance; one it rejects has a wrong degree or a residual SS (of the
// cubic or of its chosen degree) off by more than the tolerance.
StudyCurve polynomial(std::mt19937& gen, int H, int P, double sd, bool mg) {
    std::uniform_real_distribution<double> U(0, 1);
    auto normal = [&] { return std::sqrt(-2 * std::log(1 - U(gen))) * std::cos(2 * M_PI * U(gen)); };
    StudyCurve c{std::to_string(H) + " harvests of " + std::to_string(P) + ", sd " + std::to_string(sd) +
                     (mg ? " in mg" : " in g"),
                 {}, {}, false};
    const double base = std::log(mg ? 10.0 : 0.01) + 4 * U(gen), bend = 3 * U(gen);
    for (int h = 0; h < H; ++h)
        for (int p = 0; p < P; ++p) {
            const double t = std::floor(100.0 * h / (H - 1)), s = t / 100;
            c.time.push_back(t);
            c.value.push_back(base + 7 * s - bend * s * s + sd * normal());
        }
    return c;
}

TEST(ReliableCheck, KeepsOnlyClassicFitsThatAreRightAndRejectsOnlyWrongOnes) {
    std::mt19937 gen(18);
    int studies = 0, rejected = 0;
    for (int H : {5, 8, 20})
        for (int P : {1, 3, 10})
            for (double sd : {0.03, 0.1, 0.3})
                for (bool mg : {false, true})
                    for (int n = 0; n < 12; ++n) {
                        const StudyCurve c = polynomial(gen, H, P, sd, mg);
                        const Both b = both(c);
                        const Exact e = exact(c);
                        const tavo30::Reliability v = tavo30::reliable(b.classic, b.sound);
                        ++studies;
                        if (v.reliable) {
                            ASSERT_EQ(b.classic.MAXDEG, e.degree) << c.name;
                            expect_fit(b.classic, c, e.chosen(), 1e-9, tavo30::kReliableTolerance / 2, c.name);
                            continue;
                        }
                        ++rejected;
                        auto off = [](long double classic, long double exact) {
                            return !(std::fabs(classic - exact) <= 0.99 * tavo30::kReliableTolerance * exact);
                        };
                        const bool wrong = b.classic.MAXDEG != e.degree || off(b.classic.gof.RSS3, e.fits[3].rss()) ||
                                           off(b.classic.RSS, e.fits[b.classic.MAXDEG].rss());
                        EXPECT_TRUE(wrong) << c.name << ": " << v.cause;
                    }
    RecordProperty("studies", studies);
    RecordProperty("rejected", rejected);
    std::cout << rejected << " of " << studies << " classic fits rejected\n";
    EXPECT_GT(rejected, 0) << "the cases of small samples and tight scatter should include some the check rejects";
}


// ---------------------------------------------------------------------------
// The real executable: the check, its warning and --sound-stepwise, judged on
// what TAVO30 writes to its tables.

// What a run's tables say of one stepwise or spline curve.
struct TableCurve {
    StudyCurve points;  // the observed rows: the points as the analysis took them
    std::string analysis, computation, variable;
    int degree = -1;
    long double rss = 0;
    std::vector<long double> ftime, fit, fse;   // the fitted value of each harvest
    std::vector<long double> rtime, rate, rse;  // the growth rate of each harvest
};
struct StudyRun {
    testing_support::RunResult run;
    std::map<std::string, TableCurve> curves;  // by "sub-problem role", "1 Y"
    double ymult = 0;
};

StudyRun run_study(const std::string& fort1, const std::string& fort2, const std::vector<std::string>& more) {
    testing_support::TempDir dir("sound-e2e");
    testing_support::write_file(dir.path() / "fort1", fort1);
    testing_support::write_file(dir.path() / "fort2", fort2);
    std::vector<std::string> args{"--csv", "tables"};
    args.insert(args.end(), more.begin(), more.end());
    StudyRun r;
    r.run = testing_support::run_in(testing_support::program("TAVO30"), dir.path(), {}, args);
    auto rows = [&](const char* table, auto each) {
        std::istringstream in(testing_support::read_file(dir.path() / "tables" / table));
        std::string line;
        std::getline(in, line);
        std::map<std::string, int> col;
        const std::vector<std::string> head = testing_support::csv_fields(line);
        for (int k = 0; k < static_cast<int>(head.size()); ++k) col[head[k]] = k;
        while (std::getline(in, line)) {
            const std::vector<std::string> f = testing_support::csv_fields(line);
            auto at = [&](const char* name) { return f.at(col.at(name)); };
            if (at("analysis") == "derived") continue;
            each(r.curves[at("subproblem") + " " + at("role")], at);
        }
    };
    auto number = [](const std::string& v) { return v == "NA" ? std::nanl("") : std::stold(v); };
    rows("tavo30-fits.csv", [&](TableCurve& c, auto at) {
        c.analysis = at("analysis");
        c.variable = at("variable");
        c.computation = at("computation");
        c.degree = at("degree") == "NA" ? -1 : std::stoi(at("degree"));
        c.rss = number(at("rss"));
        c.points.ratio = at("role") == "ratio";
        r.ymult = std::stod(at("ymult"));
    });
    rows("tavo30-results.csv", [&](TableCurve& c, auto at) {
        const std::string q = at("quantity");
        if (q == "observed") {
            c.points.time.push_back(std::stod(at("time")));
            c.points.value.push_back(std::stod(at("estimate")));
        } else if (q == "fitted") {
            c.ftime.push_back(number(at("time")));
            c.fit.push_back(number(at("estimate")));
            c.fse.push_back(number(at("se")));
        } else if (q == "rgr") {
            c.rtime.push_back(number(at("time")));
            c.rate.push_back(number(at("estimate")));
            c.rse.push_back(number(at("se")));
        }
    });
    return r;
}

// A value in the 10 columns of a data-set field, with as many decimals as fit.
std::string field(double v) {
    char buf[32];
    const int whole = v >= 1 ? static_cast<int>(std::floor(std::log10(v))) + 1 : 1;
    std::snprintf(buf, sizeof buf, "%10.*f", std::max(0, 8 - whole), v);
    return buf;
}

// The sunflower data set with `offset` added to every day, and its problem
// file cut to the stepwise sub-problem and that of two and three estimated
// knots (the third sets a knot at day 28, which a shift would leave outside
// the times), with YMULT and ZMULT in both.
std::string sunflower_fort1(double offset) {
    std::istringstream in(testing_support::read_file(fs::path(GROWTH_SOURCE_DIR) / "examples/sunflower/fort1"));
    std::string out, line;
    for (int n = 0; std::getline(in, line); ++n) {
        if (n >= 3) line = field(std::stod(line.substr(0, 10)) + offset) + line.substr(10);
        out += line + "\n";
    }
    return out;
}
std::string sunflower_fort2(const char* ymult) {
    std::string f = testing_support::read_file(fs::path(GROWTH_SOURCE_DIR) / "examples/sunflower/tavo30/fort2");
    f.erase(std::remove(f.begin(), f.end(), '\r'), f.end());
    f = f.substr(0, f.find("SHOOT AND ROOT WEIGHT"));
    f.replace(f.find("\n3\n"), 3, "\n2\n");
    // The second and third factors of each sub-problem: YMULT and ZMULT.
    for (std::size_t at = 0; (at = f.find("      1.0000\n      1.0000\n", at)) != std::string::npos; at += 60) {
        f.replace(at + 13, 12, ymult);
        f.replace(at + 26, 12, ymult);
    }
    return f;
}

// Clonal material weighed in mg (tight(sd) for Y, ordinary scatter for Z).
std::string tight_fort1(double sd) {
    const StudyCurve y = tight(sd), z = tight(0.05);
    std::string f = "CLONAL MATERIAL, WEIGHTS IN MG\n" + std::to_string(y.time.size()) + "\n";
    f += "DAYS      SHOOTWT   ROOTWT    A         B         C         D         E         F         G\n";
    for (std::size_t i = 0; i < y.time.size(); ++i) {
        f += field(y.time[i]) + field(std::exp(y.value[i])) + field(std::exp(z.value[i]) / 3);
        for (int j = 0; j < 7; ++j) f += field(1);
        f += "\n";
    }
    return f;
}
const char* const kTightFort2 =
    "CLONAL MATERIAL\n1\nSHOOT AND ROOT WEIGHT, STEPWISE\n1 1\n2 3\n      1.0000\n      1.0000\n"
    "      1.0000\n      1.0000\n0,0\n";

struct EndToEnd {
    const char* name;
    double offset;  // added to every day of the sunflower study; tight scatter below
    double sd;      // 0: the sunflower study; else the tight-scatter study of this sd
    bool fires;     // the check rejects sub-problem 1's classic fit of Y
};
void PrintTo(const EndToEnd& c, std::ostream* os) { *os << c.name; }

StudyRun run_case(const EndToEnd& k, const std::vector<std::string>& args, const char* ymult = "      1.0000") {
    return k.sd > 0 ? run_study(tight_fort1(k.sd), kTightFort2, args)
                    : run_study(sunflower_fort1(k.offset), sunflower_fort2(ymult), args);
}

// A stepwise curve of the tables against the exact fit of its own points at
// the degree exact F tests choose.
void expect_exact(const TableCurve& c, double rel_values, double rel_se, const std::string& what) {
    SCOPED_TRACE(what);
    const Exact e = exact(c.points);
    const QrFit& o = e.chosen();
    EXPECT_EQ(c.degree, e.degree);
    EXPECT_TRUE((Close{2 * rel_se, o.rss()}(c.rss, o.rss()))) << c.rss << " vs " << o.rss();
    const long double s2 = o.rss() / (static_cast<int>(c.points.time.size()) - 1 - o.degree());
    auto compare = [&](const std::vector<long double>& at, const std::vector<long double>& got,
                       const std::vector<long double>& se, bool rate) {
        std::vector<long double> want, wse;
        for (long double x : at) {
            want.push_back(rate ? o.slope(x) : o.at(x));
            wse.push_back(std::sqrt((rate ? o.slope_factor(x) : o.value_factor(x)) * s2));
        }
        const Close cv{rel_values, largest(want)}, cs{rel_se, largest(wse)};
        for (std::size_t h = 0; h < at.size(); ++h) {
            EXPECT_TRUE(cv(got[h], want[h])) << (rate ? "rate" : "fitted") << " at " << at[h] << ": " << got[h]
                                             << " vs " << want[h];
            EXPECT_TRUE(cs(se[h], wse[h])) << (rate ? "rate" : "fitted") << " S.E. at " << at[h] << ": " << se[h]
                                           << " vs " << wse[h];
        }
    };
    ASSERT_FALSE(c.ftime.empty());
    compare(c.ftime, c.fit, c.fse, false);
    if (!c.points.ratio) {
        ASSERT_EQ(c.rtime.size(), c.ftime.size());
        compare(c.rtime, c.rate, c.rse, true);
    }
}

class EndToEndCases : public ::testing::TestWithParam<EndToEnd> {};

// Every stepwise fit of the run, Y, Z and the ratio: in the sound
// computation (--sound-stepwise) the exact least-squares fit to 1e-9, with
// the exact degree; by default the same where the check rejected the
// classic fit, with a warning that names it and counts for --strict, and
// where it kept it, values and rates to 1e-9 and S.E.s to 1e-3 (the classic
// 32-bit sum of y^2).
TEST_P(EndToEndCases, StepwiseFitsAreExactOrWithinTheClassicRounding) {
    const EndToEnd& k = GetParam();
    const StudyRun sound = run_case(k, {"--sound-stepwise"});
    const StudyRun plain = run_case(k, {});
    const StudyRun strict = run_case(k, {"--strict"});
    EXPECT_EQ(sound.run.status, 0) << sound.run.err;
    EXPECT_EQ(sound.run.err.find("warning"), std::string::npos) << sound.run.err;
    EXPECT_EQ(plain.run.status, 0) << plain.run.err;
    // The square roots of negative variances of a classic fit that the
    // check threw away are not reported: only what the reports print.
    EXPECT_EQ(plain.run.err.find("math error"), std::string::npos) << plain.run.err;
    EXPECT_EQ(sound.run.err.find("math error"), std::string::npos) << sound.run.err;
    EXPECT_EQ(strict.run.status, k.fires ? 3 : 0) << strict.run.err;
    ASSERT_EQ(sound.curves.count("1 Y"), 1u);
    EXPECT_EQ(plain.curves.at("1 Y").computation, k.fires ? "sound" : "classic");
    if (!k.fires) {
        EXPECT_EQ(plain.run.err, "\r\nExecution terminated : 0\r\n");
    }
    int warned = 0;
    for (const auto& [key, c] : sound.curves) {
        const TableCurve& p = plain.curves.at(key);
        // The spline's choice of degree: the sound pass's, in both runs
        // where the check rejects the classic one.
        if (c.analysis == "spline") {
            EXPECT_EQ(c.computation, "sound") << key;
            EXPECT_EQ(p.degree, -1) << key;
            if (p.computation == "sound") ++warned;
            continue;
        }
        EXPECT_EQ(c.computation, "sound") << key;
        expect_exact(c, 1e-9, 1e-9, key + " --sound-stepwise");
        if (p.computation == "sound") {
            ++warned;
            EXPECT_NE(plain.run.err.find("sub-problem " + key.substr(0, 1) + ", " + p.variable +
                                         ": the classic stepwise fit is unreliable: "),
                      std::string::npos)
                << key << "\n" << plain.run.err;
            expect_exact(p, 1e-9, 1e-9, key + " sound by the check");
        } else {
            EXPECT_EQ(p.computation, "classic") << key;
            expect_exact(p, 1e-9, 1e-3, key + " classic");
        }
    }
    // One warning for each fit the check rejected, and no other.
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = plain.run.err.find("TAVO30: warning: ", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, static_cast<std::size_t>(warned)) << plain.run.err;
}

INSTANTIATE_TEST_SUITE_P(Issue24, EndToEndCases,
                         ::testing::Values(EndToEnd{"sunflower", 0, 0, false},
                                           EndToEnd{"sunflower_offset_8000", 8000, 0, true},
                                           EndToEnd{"sunflower_offset_8500", 8500, 0, true},
                                           EndToEnd{"sunflower_offset_22400", 22400, 0, true},
                                           EndToEnd{"sunflower_offset_2437000", 2437000, 0, true},
                                           EndToEnd{"tight_sd_0_003", 0, 0.003, true},
                                           EndToEnd{"tight_sd_0_001", 0, 0.001, true}),
                         [](const auto& i) { return std::string(i.param.name); });

// Rates (to `rel`) and their S.E.s (to `rel_se`, else `rel`) of one run
// against another's, curve by curve, with the degree.
void expect_same_rates(const StudyRun& a, const StudyRun& b, double rel, const std::string& what,
                       double rel_se = 0) {
    if (rel_se == 0) rel_se = rel;
    for (const auto& [key, c] : a.curves) {
        SCOPED_TRACE(what + ", " + key);
        const TableCurve& d = b.curves.at(key);
        EXPECT_EQ(c.degree, d.degree);
        ASSERT_EQ(c.rate.size(), d.rate.size());
        const Close cr{rel, largest(d.rate)}, cs{rel_se, largest(d.rse)};
        for (std::size_t h = 0; h < c.rate.size(); ++h) {
            EXPECT_TRUE(cr(c.rate[h], d.rate[h])) << "rate " << h + 1 << ": " << c.rate[h] << " vs " << d.rate[h];
            EXPECT_TRUE(cs(c.rse[h], d.rse[h])) << "S.E. " << h + 1 << ": " << c.rse[h] << " vs " << d.rse[h];
        }
    }
}

// Shifting every time, or changing the unit of Y and Z (YMULT, ZMULT 1e7),
// changes no rate, S.E. or degree of the stepwise fits and the splines: in
// the sound computation to 1e-9.  Where the classic one is kept, its rates
// stay to 1e-9 but its S.E.s move with the 32-bit sum of y^2, which ln Z
// raised by 16 makes coarser: by 1.2e-3 on leaf area here.  The check lets
// a residual SS be 1e-2 off, an S.E. half that: the bound of the test.

TEST(EndToEndInvariance, ShiftOfTimesAndYmultLeaveRatesSEsAndDegreesAlone) {
    const EndToEnd base{"sunflower", 0, 0, false};
    const StudyRun sound0 = run_case(base, {"--sound-stepwise"});
    const StudyRun plain0 = run_case(base, {});
    for (const double offset : {8000.0, 22400.0, 2437000.0}) {
        const EndToEnd k{"shifted", offset, 0, true};
        expect_same_rates(run_case(k, {"--sound-stepwise"}), sound0, 1e-9, "sound, offset " + std::to_string(offset));
    }
    const StudyRun soundY = run_case(base, {"--sound-stepwise"}, "  1.0000E+07");
    const StudyRun plainY = run_case(base, {}, "  1.0000E+07");
    ASSERT_EQ(soundY.ymult, 1e7);
    expect_same_rates(soundY, sound0, 1e-9, "sound, YMULT 1e7");
    for (const auto& [key, c] : plainY.curves) EXPECT_EQ(c.computation, "classic") << key;
    expect_same_rates(plainY, plain0, 1e-9, "classic, YMULT 1e7", tavo30::kReliableTolerance / 2);
}

}  // namespace
