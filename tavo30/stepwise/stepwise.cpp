#include "tavo30/stepwise/stepwise.h"

#include <cmath>

#include "common/arith.h"
#include "common/mathfn.h"
#include "common/table.h"
#include "common/tvalue.h"
#include "tavo30/curve_tables.h"
#include "tavo30/lclucl.h"
#include "tavo30/stepwise/aov1.h"
#include "tavo30/stepwise/fisher.h"
#include "tavo30/stepwise/sound.h"
#include "tavo30/tables.h"

namespace tavo30 {
namespace {

using growth::PlantTable;
using rt::ext;

// The threshold is a 32-bit constant: 0.949999988 when widened, and the
// comparisons are made with it in 32 bits.
constexpr float kSignificant = 0.95f;

// The number of distinct values among TIME(1..N).  Times in order, as the
// main program always hands them, are counted in one pass; others (and
// not-a-number, which equals nothing) by comparing each with those before it.
int distinct_times(const PlantTable& TIME, int N) {
    bool ordered = true;
    for (int i = 2; i <= N && ordered; ++i) ordered = TIME(i - 1) <= TIME(i);
    int count = 0;
    if (ordered) {
        for (int i = 1; i <= N; ++i) count += i == 1 || TIME(i) != TIME(i - 1);
        return count;
    }
    for (int i = 1; i <= N; ++i) {
        bool seen = false;
        for (int j = 1; j < i && !seen; ++j) seen = TIME(j) == TIME(i);
        if (!seen) ++count;
    }
    return count;
}

}  // namespace

StepwisePolynomial::Terms StepwisePolynomial::terms(ext x) const {
    return {rt::r8(x + A), rt::r8(x * x + B1 * x + B0), rt::r8(x * x * x + G2 * (x * x) + G1 * x + G0)};
}

double StepwisePolynomial::value(const Terms& p) const {
    return rt::r8(ext(YBAR) + ext(IN1) * b1 * p.P1 + ext(IN2) * b2 * p.P2 + ext(IN3) * b3 * p.P3);
}

double StepwisePolynomial::value_factor(const Terms& p) const {
    return rt::r8(ext(1) / N + ext(IN1) * (ext(p.P1) * p.P1) / SP1 + ext(IN2) * (ext(p.P2) * p.P2) / SP2 +
                  ext(IN3) * (ext(p.P3) * p.P3) / SP3);
}

namespace {
// The derivatives of P2 and P3 (that of P1 is 1).
struct Slopes {
    double D2, D3;
};
Slopes slopes(const StepwisePolynomial& s, double x) {
    return {rt::r8(ext(2) * x + s.B1), rt::r8(ext(3) * x * x + ext(2) * s.G2 * x + s.G1)};
}
}  // namespace

double StepwisePolynomial::slope(double x) const {
    const Slopes d = slopes(*this, x);
    return rt::r8(ext(IN3) * b3 * d.D3 + ext(IN2) * b2 * d.D2 + ext(IN1) * b1);
}

double StepwisePolynomial::slope_factor(double x) const {
    const Slopes d = slopes(*this, x);
    return rt::r8(ext(IN1) / SP1 + ext(IN2) * (ext(d.D2) * d.D2) / SP2 + ext(IN3) * (ext(d.D3) * d.D3) / SP3);
}

void choose_degree(const rt::Table<float, 3>& PROB, int& IN1, int& IN2, int& IN3) {
    // `<` is false for not-a-number, so a test without a result keeps its term.
    auto below = [&](int r) { return PROB(r) < kSignificant; };
    IN1 = IN2 = IN3 = 1;
    if (below(3)) IN3 = 0;
    if (below(3) && below(2)) IN2 = 0;
    if (below(2) && below(1)) IN1 = IN2 = IN3 = 0;
}

namespace {

using PolynomialTable = rt::Table<StepwisePolynomial::Terms, growth::kMaxPlants>;

// With four points the cubic has no residual, and with fewer than four
// distinct times P3 vanishes at every point (SP3 = 0): every ratio that
// follows would divide by zero.  Says which in R, and false, for such data.
bool can_carry_cubic(const PlantTable& TIME, int N, StepwiseResult& R) {
    if (N < 5) {
        R.short_count = N;
        R.short_what = " PLANTS, AT LEAST 5 ARE NEEDED";
        return false;
    }
    if (int times = distinct_times(TIME, N); times < 4) {
        R.short_count = times;
        R.short_what = " DISTINCT TIMES, AT LEAST 4 ARE NEEDED";
        return false;
    }
    return true;
}

// The moment sums of the times up to the fifth power, and those of the
// values.  SYY is a 32-bit variable: every partial sum is rounded to 32
// bits, which shows in TSS and in the F ratios of data with a large mean and
// a small spread.
struct Moments {
    double M1 = 0, M2 = 0, M3 = 0, M4 = 0, M5 = 0, SY = 0;
    float SYY = 0;
};
Moments moment_sums(const PlantTable& TIME, const PlantTable& TRNY, int N) {
    Moments m;
    for (int i = 1; i <= N; ++i) {
        const double x = TIME(i), y = TRNY(i);
        const double x2 = rt::r8(ext(x) * x);
        const double x3 = rt::r8(ext(x) * x2);
        const double x4 = rt::r8(ext(x2) * x2);
        const double x5 = rt::r8(ext(x) * x4);
        m.M1 = rt::r8(ext(m.M1) + x);
        m.M2 = rt::r8(ext(m.M2) + x2);
        m.M3 = rt::r8(ext(m.M3) + x3);
        m.M4 = rt::r8(ext(m.M4) + x4);
        m.M5 = rt::r8(ext(m.M5) + x5);
        m.SY = rt::r8(ext(m.SY) + y);
        m.SYY = rt::r4(ext(m.SYY) + ext(y) * y);
    }
    return m;
}

// The constants of the orthogonal polynomials, in this order, each stored.
void orthogonal_polynomials(StepwisePolynomial& s, const Moments& m, int N) {
    s.N = N;
    s.YBAR = rt::r8(ext(m.SY) / N);
    s.A = rt::r8(-(ext(m.M1) / N));
    s.B1 = rt::r8(-(ext(s.A) * m.M2 + m.M3) / (ext(s.A) * m.M1 + m.M2));
    s.B0 = rt::r8(-(ext(s.B1) * m.M1 + m.M2) / N);
    s.G2 = rt::r8(-(ext(s.B0) * m.M3 + ext(s.B1) * m.M4 + m.M5) / (ext(s.B0) * m.M2 + ext(s.B1) * m.M3 + m.M4));
    s.G1 = rt::r8(-(ext(s.G2) * (ext(s.A) * m.M2 + m.M3) + ext(s.A) * m.M3 + m.M4) / (ext(s.A) * m.M1 + m.M2));
    s.G0 = rt::r8(-(ext(s.G1) * m.M1 + ext(s.G2) * m.M2 + m.M3) / N);
}

// The polynomials at the points, their sums of squares, the orthogonal
// regression coefficients and the sum of squares of each term.
void regression(StepwisePolynomial& s, const PlantTable& TIME, const PlantTable& TRNY, int N, PolynomialTable& P,
                rt::Table<double, 3>& SS) {
    s.SP1 = s.SP2 = s.SP3 = 0;
    for (int i = 1; i <= N; ++i) {
        P(i) = s.terms(TIME(i));
        s.SP1 = rt::r8(ext(s.SP1) + ext(P(i).P1) * P(i).P1);
        s.SP2 = rt::r8(ext(s.SP2) + ext(P(i).P2) * P(i).P2);
        s.SP3 = rt::r8(ext(s.SP3) + ext(P(i).P3) * P(i).P3);
    }
    double SYP1 = 0, SYP2 = 0, SYP3 = 0;
    for (int i = 1; i <= N; ++i) {
        const ext y = TRNY(i);
        SYP1 = rt::r8(SYP1 + y * P(i).P1);
        SYP2 = rt::r8(SYP2 + y * P(i).P2);
        SYP3 = rt::r8(SYP3 + y * P(i).P3);
    }
    s.b1 = rt::r8(ext(SYP1) / s.SP1);
    s.b2 = rt::r8(ext(SYP2) / s.SP2);
    s.b3 = rt::r8(ext(SYP3) / s.SP3);
    SS(1) = rt::r8(ext(s.b1) * s.b1 * s.SP1);
    SS(2) = rt::r8(ext(s.b2) * s.b2 * s.SP2);
    SS(3) = rt::r8(ext(s.b3) * s.b3 * s.SP3);
}

// Goodness of fit: the row of degree d tests the terms of degrees d+1 to 3
// together against the residual of the cubic.  Gives the probabilities of
// the three rows.
rt::Table<float, 3> goodness_of_fit(GoodnessOfFit& g, double TSS, const rt::Table<double, 3>& SS, int N) {
    g.RSS3 = rt::r8(ext(TSS) - SS(1) - SS(2) - SS(3));
    g.DF3 = N - 4;
    g.S2C = rt::r4(ext(g.RSS3) / (N - 4));
    double SSR = rt::r8(ext(SS(1)) + SS(2) + SS(3));
    rt::Table<float, 3> PROB;
    FBLOCK fb;
    for (int r = 1; r <= 3; ++r) {
        const int n1 = 4 - r, n2 = N - 4;
        fb.FRATIO = rt::r8(ext(SSR) / (ext(n1) * g.S2C));
        FISHER(fb, n1, n2);
        PROB(r) = rt::r4(fb.FPROB);
        g.rows(r) = {r - 1, SSR, n1, rt::r8(ext(SSR) / n1), fb.FRATIO, PROB(r), rt::r4(ext(1) - PROB(r))};
        SSR = rt::r8(ext(SSR) - SS(r));
    }
    return PROB;
}

// The chosen polynomial's residual takes back the sums of squares of the
// dropped terms, and their degrees of freedom.  Gives the regression sum of
// squares of the kept terms.
double chosen_residual(StepwiseResult& R, const rt::Table<double, 3>& SS, int N) {
    const StepwisePolynomial& s = R.poly;
    rt::Table<int, 3> IN;
    IN(1) = s.IN1;
    IN(2) = s.IN2;
    IN(3) = s.IN3;
    R.RSS = R.gof.RSS3;
    double SSREG = 0;
    R.NDF = N - 4;
    for (int k = 1; k <= 3; ++k) {
        if (IN(k) == 1) {
            SSREG = rt::r8(ext(SSREG) + SS(k));
        } else {
            R.RSS = rt::r8(ext(R.RSS) + SS(k));
            ++R.NDF;
        }
    }
    R.poly.S2 = rt::r4(ext(R.RSS) / R.NDF);
    R.MAXDEG = N - 1 - R.NDF;
    return SSREG;
}

// The equation in powers of time.  The orthogonal coefficients are
// independent, so each variance is S2 times a sum of squared constants over
// the SP of its polynomial.
void estimating_equation(StepwiseResult& R) {
    const StepwisePolynomial& s = R.poly;
    rt::Table<float, 4> PCOEF;  // element k+1 holds degree k
    rt::Table<double, 4> V;
    PCOEF(1) = rt::r4(ext(s.YBAR) + ext(s.IN1) * s.b1 * s.A + ext(s.IN2) * s.b2 * s.B0 + ext(s.IN3) * s.b3 * s.G0);
    PCOEF(2) = rt::r4(ext(s.b1) + ext(s.IN2) * s.b2 * s.B1 + ext(s.IN3) * s.b3 * s.G1);
    PCOEF(3) = rt::r4(ext(s.b2) + ext(s.IN3) * s.b3 * s.G2);
    PCOEF(4) = rt::r4(ext(s.b3));
    V(1) = rt::r8(ext(1) / s.N + ext(s.IN1) * (ext(s.A) * s.A) / s.SP1 + ext(s.IN2) * (ext(s.B0) * s.B0) / s.SP2 +
                  ext(s.IN3) * (ext(s.G0) * s.G0) / s.SP3);
    V(2) = rt::r8(ext(1) / s.SP1 + ext(s.IN2) * (ext(s.B1) * s.B1) / s.SP2 + ext(s.IN3) * (ext(s.G1) * s.G1) / s.SP3);
    V(3) = rt::r8(ext(1) / s.SP2 + ext(s.IN3) * (ext(s.G2) * s.G2) / s.SP3);
    V(4) = rt::r8(ext(1) / s.SP3);
    for (int k = 0; k <= R.MAXDEG; ++k) {
        EquationTerm& e = R.equation(k + 1);
        e.degree = k;
        e.PCOEF = PCOEF(k + 1);
        e.SE = rt::r4(rt::sqrt(ext(s.S2) * V(k + 1)));
        // An exact fit has a zero standard error: the t value is then an
        // infinity (or not a number for a zero coefficient), printed as such.
        e.t = rt::r4(ext(e.PCOEF) / e.SE);
    }
}

}  // namespace

void fitted_values(StepwiseResult& R, const AnalysedCurve& curve, rt::FunctionRef<double(int)> value,
                   rt::FunctionRef<double(int)> variance) {
    const PlantTable& TIME = curve.TIME;
    const PlantTable& TRNY = curve.TRNY;
    CurveFit& fit = *R.fit;
    fit.N = curve.N;
    fit.NDF = R.NDF;
    fit.T95 = rt::t_values(R.NDF).T95;
    double LOW = 0, UPP = 0, SEF = 0;
    fit.has_finite_value = false;
    for (int i = 1; i <= curve.N; ++i) {
        FittedPlant& p = fit.plants(i);
        p.time = TIME(i);
        p.TRNY = TRNY(i);
        p.fit = value(i);
        fit.has_finite_value = fit.has_finite_value || std::isfinite(p.fit);
        // In the ratio run the values are not logarithms.
        p.raw = curve.RATRUN ? TRNY(i) : rt::r8(rt::exp(TRNY(i)));
        p.residual = rt::r4(ext(TRNY(i)) - p.fit);
        p.continues = i > 1 && TIME(i) == TIME(i - 1);
        if (!p.continues) LCLUCL(p.fit, fit.T95, variance(i), LOW, UPP, SEF);
        p.se = SEF;
        p.lower = LOW;
        p.upper = UPP;
    }
}

namespace {

// Relative growth rates: the derivative of the fitted polynomial, one line
// per harvest.
void growth_rates(StepwiseResult& R, const PlantTable& TIME, int N) {
    const StepwisePolynomial& s = R.poly;
    CurveFit& fit = *R.fit;
    fit.has_rates = true;
    for (int i = 1; i <= N; ++i) {
        FittedPlant& p = fit.plants(i);
        const double x = TIME(i);
        p.rgr = s.slope(x);
        fit.RGRMN = rt::r8(ext(fit.RGRMN) + p.rgr);
        p.rgr_var = rt::r8(ext(s.slope_factor(x)) * s.S2);
        if (i == 1 || TIME(i) > TIME(i - 1)) add_rate(fit, x, p.rgr, p.rgr_var);
    }
    fit.RGRMN = rt::r8(ext(fit.RGRMN) / N);
    for (int i = 1; i <= N; ++i) {
        const ext dev = ext(fit.plants(i).rgr) - fit.RGRMN;
        fit.RGRSS = rt::r8(fit.RGRSS + dev * dev);
    }
    fit.RESMS = s.S2;
}

}  // namespace

StepwiseResult STEPWISE(const AnalysedCurve& curve, bool INSPL) {
    const PlantTable& TIME = curve.TIME;
    const PlantTable& TRNY = curve.TRNY;
    const int N = curve.N;
    StepwiseResult R;
    if (!can_carry_cubic(TIME, N, R)) return R;
    R.fitted = true;

    const Moments m = moment_sums(TIME, TRNY, N);
    StepwisePolynomial& s = R.poly;
    orthogonal_polynomials(s, m, N);
    const double CT = rt::r8(ext(s.YBAR) * m.SY);
    PolynomialTable P;
    rt::Table<double, 3> SS;
    regression(s, TIME, TRNY, N, P, SS);

    const double TSS = rt::r8(ext(m.SYY) - CT);
    const rt::Table<float, 3> PROB = goodness_of_fit(R.gof, TSS, SS, N);
    choose_degree(PROB, s.IN1, s.IN2, s.IN3);
    const double SSREG = chosen_residual(R, SS, N);
    if (INSPL) return R;
    R.full = true;
    R.fit.emplace();

    // Pure error and lack of fit.
    double SSB, SST;
    int NDFB, NDFT;
    AOV1(N, TRNY, TIME, SSB, R.SSPE, SST, NDFB, R.NDFPE, NDFT);
    R.SSLOF = rt::r8(ext(TSS) - (ext(SSREG) + R.SSPE));
    R.NDFLOF = (N - 1) - (R.MAXDEG + R.NDFPE);

    estimating_equation(R);
    {
        const StepwisePolynomial& s = R.poly;
        fitted_values(
            R, curve, [&](int i) { return s.value(P(i)); },
            [&](int i) { return rt::r8(ext(s.value_factor(P(i))) * s.S2); });
    }
    if (curve.RATRUN) return R;
    growth_rates(R, TIME, N);
    return R;
}

CurveTables stepwise_tables(const AnalysedCurve& curve, const StepwiseResult& r, const SoundPolynomial* sound) {
    CurveTables t;
    if (!r.fitted) return t;
    const StepwisePolynomial& s = r.poly;
    t.residual = {r.RSS, r.NDF, s.S2, r.SSPE, r.NDFPE, r.SSLOF, r.NDFLOF};
    test_lack_of_fit(t.residual);
    t.harvest_plants = harvest_plants(*r.fit);
    const double T95 = r.fit->T95;
    if (sound) {
        const SoundPolynomial& q = *sound;
        t.grid = curve_on_grid(curve, [&](CurvePoint& c) {
            c.value = limited(rt::r8(q.value(c.time)), T95, rt::r8(q.value_factor(c.time) * q.S2));
            if (!curve.RATRUN)
                c.slope = limited(rt::r8(q.slope(c.time)), T95, rt::r8(q.slope_factor(c.time) * q.S2));
        });
        return t;
    }
    t.grid = curve_on_grid(curve, [&](CurvePoint& c) {
        const StepwisePolynomial::Terms p = s.terms(c.time);
        c.value = limited(s.value(p), T95, rt::r8(ext(s.value_factor(p)) * s.S2));
        if (!curve.RATRUN) c.slope = limited(s.slope(c.time), T95, rt::r8(ext(s.slope_factor(c.time)) * s.S2));
    });
    return t;
}

}  // namespace tavo30
