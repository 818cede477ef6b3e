// The fast paths of the spline routines held to the plain ones, bit for bit,
// on many random problems:
//   - SP3FIT (the pipelined pass, falling back on the point-by-point one) against
//     sp3fit_pass::point_by_point: KNOT, COEF, RBAND, SSRES, IFAIL and the error
//     reports on the standard error stream;
//   - SP3SLOPE against the SD1 and IFAIL of SP3VAR, and SP3VAL against its
//     SV, SD1, VSV, VSD1 and IFAIL, including whether each is written at all.
// The problems reach every failure code, signed zeros, not-a-number,
// infinities and overflow, repeated abscissae, weights other than 1, equal
// knots and intervals without data (the interval then moves on by more than
// one between two points), one to six intervals and up to 200 points.  Each
// case draws from its own seed, so a failure names the case that shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tavo30/spline/sp3fit.h"
#include "tavo30/spline/sp3var.h"

namespace {

using tavo30::PlantTable;
using tavo30::SplineFit;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kSentinel = -777.25;
constexpr int kCases = 6000;

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

struct Problem {
    int N = 0, NINTV = 0;
    PlantTable XD, YD, WD;
    std::vector<double> knots;  // interior
    std::string what;           // the choices made, for a failure message
};

class Draw {
public:
    explicit Draw(unsigned seed) : rng_(seed) {}
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }

private:
    std::mt19937 rng_;
};

// Harvests of a few plants each; knots spread evenly, at random, at data
// times or repeated; then perhaps one of the awkward values.
Problem random_problem(unsigned seed) {
    Draw r(seed);
    Problem p;
    std::ostringstream what;
    p.NINTV = r.chance(0.02) ? r.pick(0, 1) * 7 : r.pick(1, 6);
    const int NCOEF = p.NINTV + 3;
    const int sizes[] = {NCOEF, NCOEF + 1, 200, r.pick(std::max(NCOEF, 1), 200), r.pick(std::max(NCOEF, 1), 60)};
    p.N = std::clamp(sizes[r.pick(0, 4)], 1, 200);
    if (r.chance(0.01)) p.N = std::max(NCOEF - 1, 1);
    what << "N=" << p.N << " NINTV=" << p.NINTV;

    // Times: H harvests, every one with at least one plant.
    const int H = r.chance(0.9) ? r.pick(std::min(std::max(NCOEF, 1), p.N), std::min(p.N, 40)) : r.pick(1, p.N);
    const double scale = r.chance(0.05) ? (r.chance(0.5) ? 1e-300 : 1e300) : 1.0;
    const bool whole = r.chance(0.6);
    std::vector<double> times;
    double t = r.chance(0.3) ? (r.chance(0.5) ? 0.0 : -0.0) : r.uniform(-50, 50) * scale;
    for (int h = 0; h < H; ++h) {
        times.push_back(t);
        t += (whole ? r.pick(1, 5) : r.uniform(0.01, 10)) * scale;
    }
    std::vector<int> cut{0, p.N};
    while (int(cut.size()) < H + 1) {
        const int c = r.pick(1, p.N - 1);
        if (std::find(cut.begin(), cut.end(), c) == cut.end()) cut.push_back(c);
    }
    std::sort(cut.begin(), cut.end());
    for (int h = 0; h < H; ++h)
        for (int i = cut[h]; i < cut[h + 1]; ++i) p.XD(i + 1) = times[h];
    what << " harvests=" << H << " scale=" << scale;

    // Interior knots.
    const double x1 = p.XD(1), xn = p.XD(p.N);
    const int nk = std::max(p.NINTV - 1, 0);
    const int mode = r.pick(0, 5);
    for (int k = 1; k <= nk; ++k) {
        switch (mode) {
            case 0: p.knots.push_back(x1 + k * (xn - x1) / p.NINTV); break;
            case 1:
            case 2: p.knots.push_back(r.uniform(x1, xn)); break;
            case 3: p.knots.push_back(times[r.pick(0, H - 1)]); break;
            case 4: p.knots.push_back(k > 1 && r.chance(0.5) ? p.knots.back() : r.uniform(x1, xn)); break;
            default: p.knots.push_back(r.chance(0.1) ? kNaN : r.uniform(x1 - (xn - x1) / 4, xn + (xn - x1) / 4));
        }
    }
    if (mode != 5 || r.chance(0.5)) std::sort(p.knots.begin(), p.knots.end());
    what << " knots=" << mode;

    // Ordinates and weights.
    const double yscale = r.chance(0.1) ? (r.chance(0.5) ? 1e300 : 1e-300) : 1.0;
    const bool unit = r.chance(0.5);
    for (int i = 1; i <= p.N; ++i) {
        p.YD(i) = (std::sin(0.1 * p.XD(i) / scale + seed) + r.uniform(-0.3, 0.3)) * yscale;
        p.WD(i) = unit ? 1.0 : r.uniform(0.1, 10);
    }

    // At most one awkward change, at a random plant.
    const int i = r.pick(1, p.N);
    const int change = r.chance(0.6) ? r.pick(0, 15) : -1;
    what << " change=" << change << " at " << i;
    switch (change) {
        case 0: p.YD(i) = kNaN; break;
        case 1: p.YD(i) = r.chance(0.5) ? kInf : -kInf; break;
        case 2: p.YD(i) = -0.0; break;
        case 3:
            for (int j = 1; j <= p.N; ++j) p.YD(j) = r.chance(0.5) ? 0.0 : -0.0;
            break;
        case 4: p.YD(i) = r.chance(0.5) ? 1e308 : -1e308; break;
        case 5: p.WD(i) = r.chance(0.5) ? kInf : 1e300; break;
        case 6: p.WD(i) = std::numeric_limits<double>::denorm_min(); break;
        case 7:  // the first interval's rows round to zero: a zero diagonal
            for (int j = 1; j <= p.N; ++j)
                if (p.knots.empty() || p.XD(j) < p.knots.front()) p.WD(j) = std::numeric_limits<double>::denorm_min();
            break;
        case 8: p.WD(i) = r.chance(0.5) ? kNaN : (r.chance(0.5) ? 0.0 : -0.0); break;
        case 9: p.WD(i) = -1; break;
        case 10:
            if (i > 1 && i < p.N) p.XD(i) = kNaN;
            break;
        case 11:
            if (i < p.N) std::swap(p.XD(i), p.XD(i + 1));
            break;
        case 12:  // a first harvest of +0 and -0 times
            for (int j = 1; j <= p.N && p.XD(j) == p.XD(1); ++j) p.XD(j) = r.chance(0.5) ? 0.0 : -0.0;
            break;
        case 13: p.WD(i) = 1e-160; break;
        case 14: p.YD(i) = kNaN, p.WD(i) = kInf; break;
        case 15:
            if (!p.knots.empty()) p.knots[r.pick(0, nk - 1)] = -0.0;
            break;
    }
    p.what = what.str();
    return p;
}

// A fit's results with what it wrote to the standard error stream.
struct Outcome {
    SplineFit fit;
    int IFAIL = -1;
    std::string err;
    bool pipelined = true;
};

SplineFit sentinel_fit(const Problem& p) {
    SplineFit f;
    f.KNOT.fill(kSentinel);
    f.COEF.fill(kSentinel);
    f.RBAND.fill(kSentinel);
    f.SSRES = kSentinel;
    for (std::size_t k = 0; k < p.knots.size() && k < 9; ++k) f.KNOT(int(k) + 5) = p.knots[k];
    return f;
}

template <class Pass>
Outcome run(const Problem& p, Pass pass) {
    Outcome o;
    o.fit = sentinel_fit(p);
    testing::internal::CaptureStderr();
    pass(p, o);
    o.err = testing::internal::GetCapturedStderr();
    return o;
}

Outcome plain(const Problem& p) {
    return run(p, [](const Problem& p, Outcome& o) {
        tavo30::sp3fit_pass::point_by_point(p.N, p.NINTV, p.XD, p.YD, p.WD, o.fit, o.IFAIL);
    });
}
Outcome dispatched(const Problem& p) {
    return run(p, [](const Problem& p, Outcome& o) { tavo30::SP3FIT(p.N, p.NINTV, p.XD, p.YD, p.WD, o.fit, o.IFAIL); });
}
Outcome pipelined_alone(const Problem& p) {
    return run(p, [](const Problem& p, Outcome& o) {
        o.pipelined = tavo30::sp3fit_pass::pipelined(p.N, p.NINTV, p.XD, p.YD, p.WD, o.fit, o.IFAIL);
    });
}

// Every entry of the tables, sentinels included, bit for bit.
std::string fit_difference(const SplineFit& want, const SplineFit& got) {
    std::ostringstream d;
    for (int k = 1; k <= 13; ++k)
        if (bits(want.KNOT(k)) != bits(got.KNOT(k))) d << " KNOT(" << k << ")";
    for (int i = 1; i <= 9; ++i) {
        if (bits(want.COEF(i)) != bits(got.COEF(i))) d << " COEF(" << i << ")";
        for (int k = 1; k <= 4; ++k)
            if (bits(want.RBAND(i, k)) != bits(got.RBAND(i, k))) d << " RBAND(" << i << "," << k << ")";
    }
    if (bits(want.SSRES) != bits(got.SSRES)) d << " SSRES";
    return d.str();
}

// Whether the interval moves on by more than one between two points, as
// the plain pass finds the intervals.
bool interval_jumps(const Problem& p, const SplineFit& fit) {
    int L = 0, prev = 0;
    for (int i = 1; i <= p.N; ++i) {
        while (L <= p.NINTV - 1 && p.XD(i) >= fit.KNOT(L + 4)) ++L;
        if (prev > 0 && L - prev > 1) return true;
        prev = L;
    }
    return false;
}

// What the problems reached, so that the test can tell that they reach
// what they are meant to.
struct Reached {
    int codes[7] = {};
    int fallbacks = 0, reports = 0, jumps = 0, not_finite = 0;
};

void compare_passes(const Problem& p, Reached& reached) {
    const Outcome want = plain(p);
    const Outcome got = dispatched(p);
    const Outcome alone = pipelined_alone(p);
    SCOPED_TRACE(p.what);

    ASSERT_EQ(got.IFAIL, want.IFAIL);
    ASSERT_EQ(fit_difference(want.fit, got.fit), "");
    ASSERT_EQ(got.err, want.err);

    // Alone, the pipelined pass either gives the same or, where the plain
    // pass reports, declines silently without writing a result.
    EXPECT_EQ(alone.err, "");
    EXPECT_EQ(alone.pipelined, want.err.empty());
    if (alone.pipelined) {
        EXPECT_EQ(alone.IFAIL, want.IFAIL);
        EXPECT_EQ(fit_difference(want.fit, alone.fit), "");
    } else {
        SplineFit untouched = sentinel_fit(p);
        untouched.KNOT = want.fit.KNOT;  // the end knots are set
        EXPECT_EQ(fit_difference(untouched, alone.fit), "");
    }

    if (want.IFAIL >= 0 && want.IFAIL <= 6) ++reached.codes[want.IFAIL];
    reached.fallbacks += !alone.pipelined;
    reached.reports += !want.err.empty();
    if (want.IFAIL == 0 && interval_jumps(p, want.fit)) ++reached.jumps;
    if (want.IFAIL == 0 && !std::isfinite(want.fit.SSRES)) ++reached.not_finite;
}

TEST(SP3FITPasses, PipelinedPassGivesThePlainPassBitForBit) {
    Reached reached;
    for (int c = 0; c < kCases; ++c) {
        Problem p = random_problem(1000 + c);
        p.what = "case " + std::to_string(c) + ": " + p.what;
        compare_passes(p, reached);
        if (HasFatalFailure()) return;
    }
    for (int code = 0; code <= 6; ++code) EXPECT_GE(reached.codes[code], 30) << "IFAIL " << code;
    EXPECT_GE(reached.codes[0], kCases / 3);
    EXPECT_GE(reached.fallbacks, 30);
    EXPECT_GE(reached.reports, 30);
    EXPECT_GE(reached.jumps, 30);
    EXPECT_GE(reached.not_finite, 30);
}

// ---------------------------------------------------------------------------
// SP3SLOPE and SP3VAL against SP3VAR.

struct Evaluation {
    double SV = kSentinel, SD1 = kSentinel, VSV = kSentinel, VSD1 = kSentinel;
    int IFAIL = -1;
};

Evaluation by_sp3var(int N, int NINTV, const SplineFit& fit, double XV) {
    Evaluation e;
    double SD2 = kSentinel, VSD2 = kSentinel;
    tavo30::SP3VAR(N, NINTV, fit, XV, e.SV, e.SD1, SD2, e.VSV, e.VSD1, VSD2, e.IFAIL);
    return e;
}

Evaluation by_sp3slope(int N, int NINTV, const SplineFit& fit, double XV) {
    Evaluation e;
    tavo30::SP3SLOPE(N, NINTV, fit, XV, e.SD1, e.IFAIL);
    return e;
}

Evaluation by_sp3val(int N, int NINTV, const SplineFit& fit, double XV) {
    Evaluation e;
    tavo30::SP3VAL(N, NINTV, fit, XV, e.SV, e.SD1, e.VSV, e.VSD1, e.IFAIL);
    return e;
}

TEST(SP3SLOPEAndSP3VAL, GiveWhatSP3VARGivesAndWriteItWhenSP3VARDoes) {
    int codes[4] = {};
    int nan_slopes = 0;
    for (int c = 0; c < kCases; ++c) {
        const Problem p = random_problem(1000 + c);
        const Outcome fitted = plain(p);
        if (fitted.IFAIL != 0 && fitted.IFAIL != 6) continue;
        Draw r(50000 + c);
        const int NCOEF = p.NINTV + 3;
        const double x1 = fitted.fit.KNOT(4), xn = fitted.fit.KNOT(p.NINTV + 4);

        // The fit, then the fit with one diagonal element or coefficient
        // changed: zeros of either sign, not-a-number, a negative value.
        std::vector<SplineFit> fits{fitted.fit};
        for (double v : {0.0, -0.0, kNaN, -1.5}) {
            SplineFit f = fitted.fit;
            f.RBAND(r.pick(1, NCOEF), 1) = v;
            fits.push_back(f);
        }
        SplineFit f = fitted.fit;
        f.COEF(r.pick(1, NCOEF)) = r.chance(0.5) ? kNaN : kInf;
        fits.push_back(f);

        // The knots, the data ends and just beyond them, points between,
        // and not-a-number.
        std::vector<double> points;
        for (int k = 4; k <= p.NINTV + 4; ++k) points.push_back(fitted.fit.KNOT(k));
        points.push_back(std::nextafter(x1, -kInf));
        points.push_back(std::nextafter(xn, kInf));
        for (int k = 0; k < 6; ++k) points.push_back(r.uniform(x1, xn));
        points.push_back(kNaN);

        for (const SplineFit& fit : fits)
            for (double xv : points)
                for (int n : {p.N, NCOEF, NCOEF + 1}) {
                    const Evaluation want = by_sp3var(n, p.NINTV, fit, xv);
                    const Evaluation got = by_sp3slope(n, p.NINTV, fit, xv);
                    ASSERT_EQ(got.IFAIL, want.IFAIL) << "case " << c << " at " << xv << " N " << n;
                    ASSERT_EQ(bits(got.SD1), bits(want.SD1)) << "case " << c << " at " << xv << " N " << n;
                    const Evaluation val = by_sp3val(n, p.NINTV, fit, xv);
                    ASSERT_EQ(val.IFAIL, want.IFAIL) << "SP3VAL, case " << c << " at " << xv << " N " << n;
                    for (auto [g, w] : {std::pair{val.SV, want.SV}, {val.SD1, want.SD1}, {val.VSV, want.VSV},
                                        {val.VSD1, want.VSD1}})
                        ASSERT_EQ(bits(g), bits(w)) << "SP3VAL, case " << c << " at " << xv << " N " << n;
                    if (want.IFAIL >= 0 && want.IFAIL <= 3) ++codes[want.IFAIL];
                    nan_slopes += std::isnan(want.SD1);
                }
    }
    for (int code = 0; code <= 3; ++code) EXPECT_GE(codes[code], 100) << "IFAIL " << code;
    EXPECT_GE(nan_slopes, 100);
}

}  // namespace
