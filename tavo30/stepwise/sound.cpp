#include "tavo30/stepwise/sound.h"

#include <cmath>
#include <cstdio>
#include <set>

#include "common/tvalue.h"
#include "tavo30/lclucl.h"
#include "tavo30/stepwise/fisher.h"
#include "tavo30/tables.h"

namespace tavo30 {
namespace {

using rt::ext;

// The values and first derivatives of q(0..3) at the scaled time u.
struct Basis {
    std::array<ext, 4> q{}, dq{};
};

Basis basis(const SoundPolynomial& s, ext u) {
    Basis b;
    b.q[0] = 1;
    b.q[1] = u - s.alpha[1];
    b.dq[1] = 1;
    for (int k = 1; k < 3; ++k) {
        b.q[k + 1] = (u - s.alpha[k + 1]) * b.q[k] - s.beta[k] * b.q[k - 1];
        b.dq[k + 1] = b.q[k] + (u - s.alpha[k + 1]) * b.dq[k] - s.beta[k] * b.dq[k - 1];
    }
    return b;
}

// The number of distinct values among TIME(1..N), all finite here.
int distinct_times(const PlantTable& TIME, int N) {
    std::set<double> seen;
    for (int i = 1; i <= N; ++i) seen.insert(TIME(i));
    return static_cast<int>(seen.size());
}

// The polynomial q(k) of the scaled time written in powers of the raw time
// x, for the equation: coefficient m of x^m in G[m][k].
using PowerTable = std::array<std::array<ext, 4>, 4>;
PowerTable in_powers_of_time(const SoundPolynomial& s) {
    // First in powers of u, by the recurrence on coefficient arrays.
    PowerTable U{};  // U[k][j]: coefficient of u^j in q(k)
    U[0][0] = 1;
    U[1][0] = -s.alpha[1];
    U[1][1] = 1;
    for (int k = 1; k < 3; ++k)
        for (int j = 0; j <= k + 1; ++j)
            U[k + 1][j] = (j > 0 ? U[k][j - 1] : 0) - s.alpha[k + 1] * U[k][j] - s.beta[k] * U[k - 1][j];
    // u^j = ((x - c) / h)^j = sum over m of C(j, m) x^m (-c)^(j-m) / h^j.
    static constexpr int kBinomial[4][4] = {{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 1, 0}, {1, 3, 3, 1}};
    PowerTable G{};
    for (int k = 0; k <= 3; ++k)
        for (int j = 0; j <= k; ++j) {
            const ext hj = std::pow(s.scale, static_cast<ext>(j));
            for (int m = 0; m <= j; ++m)
                G[m][k] += U[k][j] * kBinomial[j][m] * std::pow(-s.centre, static_cast<ext>(j - m)) / hj;
        }
    return G;
}

// A sum of squares that is no more than the rounding of the data is 0.
ext cleaned(ext ss, ext rounding) { return ss <= rounding ? 0 : ss; }

}  // namespace

ext SoundPolynomial::value(ext x) const {
    const Basis b = basis(*this, (x - centre) / scale);
    ext v = 0;
    for (int k = degree; k >= 0; --k) v += coef[k] * b.q[k];
    return v;
}

ext SoundPolynomial::value_factor(ext x) const {
    const Basis b = basis(*this, (x - centre) / scale);
    ext v = 0;
    for (int k = 0; k <= degree; ++k) v += b.q[k] * b.q[k] / norm[k];
    return v;
}

ext SoundPolynomial::slope(ext x) const {
    const Basis b = basis(*this, (x - centre) / scale);
    ext v = 0;
    for (int k = degree; k >= 1; --k) v += coef[k] * b.dq[k];
    return v / scale;
}

ext SoundPolynomial::slope_factor(ext x) const {
    const Basis b = basis(*this, (x - centre) / scale);
    ext v = 0;
    for (int k = 1; k <= degree; ++k) v += b.dq[k] * b.dq[k] / norm[k];
    return v / (scale * scale);
}

SoundStepwise sound_stepwise(const AnalysedCurve& curve, bool INSPL) {
    const PlantTable& TIME = curve.TIME;
    const PlantTable& TRNY = curve.TRNY;
    const int N = curve.N;
    SoundStepwise S;
    StepwiseResult& R = S.result;

    if (N < 5) {
        R.short_count = N;
        R.short_what = " PLANTS, AT LEAST 5 ARE NEEDED";
        return S;
    }
    for (int i = 1; i <= N; ++i)
        if (!std::isfinite(TIME(i)) || !std::isfinite(TRNY(i))) return S;
    if (int times = distinct_times(TIME, N); times < 4) {
        R.short_count = times;
        R.short_what = " DISTINCT TIMES, AT LEAST 4 ARE NEEDED";
        return S;
    }
    // The scaled times.
    ext lo = TIME(1), hi = TIME(1), sum = 0, syy = 0, partial = 0, partials = 0;
    for (int i = 1; i <= N; ++i) {
        lo = std::fmin(lo, TIME(i));
        hi = std::fmax(hi, TIME(i));
        sum += TIME(i);
        syy += ext(TRNY(i)) * TRNY(i);
        partial += ext(TRNY(i)) * TRNY(i);
        partials += partial;
    }
    SoundPolynomial& s = S.poly;
    s.N = N;
    s.centre = sum / N;
    s.scale = (hi - lo) / 2;
    S.time_mean = s.centre;
    S.time_spread = hi - lo;
    S.sum32_error = std::ldexp(partials, -24);
    S.rounding = std::ldexp(N * syy, -52);
    std::array<ext, growth::kMaxPlants + 1> u{}, r{};
    std::array<std::array<ext, growth::kMaxPlants + 1>, 4> q{};
    for (int i = 1; i <= N; ++i) u[i] = (TIME(i) - s.centre) / s.scale;
    // A time so far beyond the others (1.0E+308 among days) that the scaled
    // times of distinct harvests coincide leaves the sound pass no better
    // placed than the classic one: the classic fit is then kept as it is.
    if (std::set<ext>(u.begin() + 1, u.begin() + N + 1).size() != static_cast<std::size_t>(distinct_times(TIME, N)))
        return S;
    R.fitted = true;
    S.computed = true;

    // The orthogonal polynomials at the points, by the recurrence.
    s.norm[0] = N;
    for (int i = 1; i <= N; ++i) q[0][i] = 1;
    for (int k = 0; k < 3; ++k) {
        ext uqq = 0;
        for (int i = 1; i <= N; ++i) uqq += u[i] * q[k][i] * q[k][i];
        s.alpha[k + 1] = uqq / s.norm[k];
        if (k > 0) s.beta[k] = s.norm[k] / s.norm[k - 1];
        ext n = 0;
        for (int i = 1; i <= N; ++i) {
            q[k + 1][i] = (u[i] - s.alpha[k + 1]) * q[k][i] - (k > 0 ? s.beta[k] * q[k - 1][i] : 0);
            n += q[k + 1][i] * q[k + 1][i];
        }
        s.norm[k + 1] = n;
    }

    // The coefficients, each projected on what the terms before it left,
    // and the residual sum of squares of every degree from the residuals.
    ext sy = 0;
    for (int i = 1; i <= N; ++i) sy += TRNY(i);
    s.coef[0] = sy / N;
    rt::Table<ext, 3> SS;
    for (int k = 0; k <= 3; ++k) {
        if (k > 0) {
            ext rq = 0;
            for (int i = 1; i <= N; ++i) rq += r[i] * q[k][i];
            s.coef[k] = rq / s.norm[k];
            SS(k) = cleaned(s.coef[k] * s.coef[k] * s.norm[k], S.rounding);
        }
        ext rss = 0;
        for (int i = 1; i <= N; ++i) {
            r[i] = k == 0 ? TRNY(i) - s.coef[0] : r[i] - s.coef[k] * q[k][i];
            rss += r[i] * r[i];
        }
        S.RSS[k] = cleaned(rss, S.rounding);
    }

    // Goodness of fit, row by row as in the classic pass.  A row without a
    // term to test (its sums of squares all rounding) has F = 0, which
    // drops its terms, where the classic pass would divide 0 by 0.
    GoodnessOfFit& g = R.gof;
    g.RSS3 = rt::r8(S.RSS[3]);
    g.DF3 = N - 4;
    const ext S2C = S.RSS[3] / (N - 4);
    g.S2C = rt::r4(S2C);
    ext SSR = SS(1) + SS(2) + SS(3);
    rt::Table<float, 3> PROB;
    FBLOCK fb;
    for (int row = 1; row <= 3; ++row) {
        const int n1 = 4 - row, n2 = N - 4;
        fb.FRATIO = SSR == 0 ? 0 : rt::r8(SSR / (n1 * S2C));
        FISHER(fb, n1, n2);
        PROB(row) = rt::r4(fb.FPROB);
        g.rows(row) = {row - 1, rt::r8(SSR), n1, rt::r8(SSR / n1), fb.FRATIO, PROB(row), rt::r4(ext(1) - PROB(row))};
        SSR -= SS(row);
        if (SSR < 0) SSR = 0;
    }
    choose_degree(PROB, R.poly.IN1, R.poly.IN2, R.poly.IN3);
    const int d = R.poly.IN1 + R.poly.IN2 + R.poly.IN3;
    s.degree = d;
    R.MAXDEG = d;
    R.NDF = N - 1 - d;
    R.RSS = rt::r8(S.RSS[d]);
    s.S2 = S.RSS[d] / R.NDF;
    R.poly.N = N;
    R.poly.S2 = rt::r4(s.S2);
    if (INSPL) return S;
    R.full = true;
    R.fit.emplace();

    // Pure error: the scatter of each harvest about its own mean.
    R.SSPE = 0;
    R.NDFPE = 0;
    {
        ext sspe = 0;
        for (int i = 1, n = 1; i <= N; i += n) {
            ext hs = 0;
            for (n = 0; i + n <= N && TIME(i + n) == TIME(i); ++n) hs += TRNY(i + n);
            const ext mean = hs / n;
            for (int j = i; j < i + n; ++j) sspe += (TRNY(j) - mean) * (TRNY(j) - mean);
            R.NDFPE += n - 1;
        }
        R.SSPE = rt::r8(sspe);
        R.SSLOF = rt::r8(S.RSS[d] - sspe);
    }
    R.NDFLOF = (N - 1) - (d + R.NDFPE);

    // The equation in powers of time: each coefficient a combination of the
    // independent orthogonal coefficients, its variance S2 times the sum of
    // the squared weights over their norms.
    const PowerTable G = in_powers_of_time(s);
    for (int m = 0; m <= d; ++m) {
        ext coef = 0, V = 0;
        for (int k = m; k <= d; ++k) {
            coef += G[m][k] * s.coef[k];
            V += G[m][k] * G[m][k] / s.norm[k];
        }
        EquationTerm& e = R.equation(m + 1);
        e.degree = m;
        e.PCOEF = rt::r4(coef);
        e.SE = rt::r4(std::sqrt(s.S2 * V));
        e.t = rt::r4(ext(e.PCOEF) / e.SE);
    }

    // Fitted values, with the limits of each harvest's first plant.
    fitted_values(
        R, curve, [&](int i) { return rt::r8(s.value(TIME(i))); },
        [&](int i) { return rt::r8(s.value_factor(TIME(i)) * s.S2); });
    CurveFit& fit = *R.fit;
    if (curve.RATRUN) return S;

    fit.has_rates = true;
    ext mean = 0;
    for (int i = 1; i <= N; ++i) {
        FittedPlant& p = fit.plants(i);
        const double x = TIME(i);
        p.rgr = rt::r8(s.slope(x));
        mean += p.rgr;
        p.rgr_var = rt::r8(s.slope_factor(x) * s.S2);
        if (i == 1 || TIME(i) > TIME(i - 1)) add_rate(fit, x, p.rgr, p.rgr_var);
    }
    fit.RGRMN = rt::r8(mean / N);
    ext ss = 0;
    for (int i = 1; i <= N; ++i) ss += (ext(fit.plants(i).rgr) - fit.RGRMN) * (ext(fit.plants(i).rgr) - fit.RGRMN);
    fit.RGRSS = rt::r8(ss);
    fit.RESMS = rt::r8(s.S2);
    return S;
}

namespace {

// A number for the warning's words: whole above 100, else three digits.
std::string shown(ext v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, std::fabs(v) >= 100 && std::fabs(v) < 1e15 ? "%.0Lf" : "%.3Lg", v);
    return buf;
}

}  // namespace

Reliability reliable(const StepwiseResult& classic, const SoundStepwise& sound) {
    Reliability v;
    if (!classic.fitted || !sound.computed) return v;
    const ext floor = sound.rounding;
    const GoodnessOfFit& g = classic.gof;

    bool negative = classic.RSS < -floor;
    for (int row = 1; row <= 3; ++row) negative = negative || ext(g.RSS3) + g.rows(row).SS < -floor;
    negative = negative || g.RSS3 < -floor;
    // Not-a-number fails every comparison, so each test is written to pass
    // only on a good value.
    auto differs = [&](ext c, ext s) { return !(std::fabs(c - s) <= kReliableTolerance * std::fabs(s) + floor); };
    const bool exact = sound.RSS[3] == 0;
    const int d = classic.MAXDEG;
    const bool off = differs(g.RSS3, sound.RSS[3]) || differs(classic.RSS, sound.RSS[d]);
    const bool degree = !exact && sound.result.MAXDEG != d;
    v.reliable = !(negative || off || degree);
    if (v.reliable) return v;

    // Which of the classic pass's two weaknesses shows.  The 32-bit sum of
    // y^2 cannot move a residual sum of squares by more than its bound: a
    // difference within it is that rounding, one beyond it comes from the
    // moment sums of the raw times.
    const ext slack = 1.01L * sound.sum32_error + 64 * floor;
    const bool within32 =
        std::fabs(g.RSS3 - sound.RSS[3]) <= slack && std::fabs(classic.RSS - sound.RSS[d]) <= slack;
    const bool far = std::fabs(sound.time_mean) > sound.time_spread;
    const std::string times = "times lie far from zero (mean " + shown(sound.time_mean) + ", spread " +
                              shown(sound.time_spread) + ")";
    const std::string sum32 = "the residual SS is within the rounding of the classic 32-bit sum";
    if (within32)
        v.cause = sum32;
    else if (far)
        v.cause = sound.sum32_error > kReliableTolerance * sound.RSS[3] ? times + "; " + sum32 : times;
    else
        v.cause = "the classic residual SS of the cubic (" + shown(g.RSS3) + ") is not the sound one (" +
                  shown(sound.RSS[3]) + ")";
    return v;
}

CheckedStepwise checked_stepwise(rt::Diagnostics& diag, const AnalysedCurve& curve, bool INSPL,
                                 const StepwiseMode& mode) {
    // Each pass's math errors (the classic one's square roots of negative
    // variances) are reported only if its result is the one printed.
    using Held = std::vector<rt::Diagnostics::HeldMathError>;
    Held classic_errors, sound_errors;
    auto report = [&](const Held& errors) {
        for (const auto& e : errors) diag.math_error(e.function, e.argument, e.result);
    };
    diag.hold_math_errors(&classic_errors);
    // Made in place, in the caller's result: a temporary of it would be
    // another 26 KB of stack under the sound pass, the deepest point of a
    // run.
    CheckedStepwise c([&] { return STEPWISE(curve, INSPL); });
    diag.hold_math_errors(&sound_errors);
    SoundStepwise sound = sound_stepwise(curve, INSPL);
    diag.hold_math_errors(nullptr);
    const bool classic = !sound.computed || (!mode.sound_everywhere && reliable(c.result, sound).reliable);
    if (classic) {
        report(classic_errors);
        return c;
    }
    if (!mode.sound_everywhere) {
        const Reliability v = reliable(c.result, sound);
        std::string name(curve.YNAME.view());
        name.erase(name.find_last_not_of(' ') + 1);
        diag.warning("sub-problem " + std::to_string(mode.subproblem) + ", " + name +
                     ": the classic stepwise fit is unreliable: " + v.cause + "; the sound computation is printed instead");
    }
    report(sound_errors);
    c.sound = true;
    c.result = sound.result;
    c.poly = sound.poly;
    return c;
}

}  // namespace tavo30
