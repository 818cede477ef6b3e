#include "tavo30/spline/sp3fit.h"

#include <bit>
#include <cstdint>

#include "common/arith.h"
#include "common/mathfn.h"

namespace tavo30 {

namespace {

// Validation, in the order whose first failure gives the code.  Sets the end
// knots once the counts are known to be sound.
int validate(int N, int NINTV, const PlantTable& XD, const PlantTable& WD, KnotTable& KNOT) {
    const int NCOEF = NINTV + 3;
    // The tables hold 200 points and 9 coefficients; larger requests are
    // refused here, with the other count failures, before any index is used.
    if (!(NINTV + 3 <= N && NINTV >= 1) || N > growth::kMaxPlants || NCOEF > CoefTable::size) return 4;

    for (int k = 1; k <= 4; ++k) {
        KNOT(k) = XD(1);
        KNOT(NCOEF + k) = XD(N);
    }

    // Written as "unless ... <" so that a NaN knot or abscissa fails too.
    if (!(KNOT(NINTV + 3) < XD(N) && KNOT(5) > XD(1))) return 1;
    for (int j = NINTV - 2; j >= 1; --j)
        if (!(KNOT(j + 4) <= KNOT(j + 5))) return 1;

    for (int i = 1; i <= N; ++i)
        if (!(WD(i) > 0)) return 2;

    rt::Table<double, growth::kMaxPlants> U;
    int NDIST = 1;
    U(1) = XD(1);
    for (int i = 2; i <= N; ++i) {
        if (XD(i) == U(NDIST)) continue;
        if (XD(i) < U(NDIST)) return 3;
        U(++NDIST) = XD(i);
    }
    if (!(NDIST >= NCOEF)) return 4;

    // End part: the first and last few B-splines each need a distinct
    // abscissa strictly inside their support, counted from either end.
    bool all_four = true;
    for (int J = 1; J <= 4; ++J) {
        if (J >= NINTV) {
            all_four = false;
            break;
        }
        if (!(KNOT(NINTV + 4 - J) < U(NDIST + 1 - J))) return 5;
        if (!(U(J) < KNOT(J + 4))) return 5;
    }

    // Middle part: B-splines 5..NINTV-1, each taking the next unused abscissa
    // beyond the start of its support.
    if (all_four && NINTV >= 6) {
        int p = 4;
        for (int J = 5; J <= NINTV - 1; ++J) {
            // U(NDIST) = XD(N) lies beyond every interior knot (checked
            // above), so the bound on p never shortens the search.
            do ++p;
            while (p < NDIST && !(U(p) > KNOT(J)));
            if (!(U(p) < KNOT(J + 4))) return 5;
            if (!(p <= NDIST - 4)) return 5;
        }
    }
    return 0;
}

// The knots around interval L and the six reciprocals of their differences
// that the B-spline values divide by.
struct IntervalKnots {
    double t1 = 0, t2 = 0, t3 = 0, t4 = 0, t5 = 0, t6 = 0;
    double r41 = 0, r52 = 0, r63 = 0, r42 = 0, r53 = 0, r43 = 0;

    void set(const KnotTable& KNOT, int L) {
        using rt::ext;
        t1 = KNOT(L + 1), t2 = KNOT(L + 2), t3 = KNOT(L + 3);
        t4 = KNOT(L + 4), t5 = KNOT(L + 5), t6 = KNOT(L + 6);
        r41 = rt::r8(1 / (ext(t4) - t1));
        r52 = rt::r8(1 / (ext(t5) - t2));
        r63 = rt::r8(1 / (ext(t6) - t3));
        r42 = rt::r8(1 / (ext(t4) - t2));
        r53 = rt::r8(1 / (ext(t5) - t3));
        r43 = rt::r8(1 / (ext(t4) - t3));
    }
};

// The weighted B-spline values of the point x with weight w in the interval
// of `k`: a[0..3] for coefficients L..L+3.  Cox-de Boor from degree 0 up,
// the divisions done as products with the kept reciprocals; the weight
// enters at degree 0 so the row comes out already weighted.
void weighted_row(const IntervalKnots& k, rt::ext x, double w, double a[4]) {
    using rt::ext;
    double p = rt::r8(ext(w) * k.r43);
    double q = rt::r8(ext(p) * (x - k.t3) * k.r53);
    p = rt::r8((k.t4 - x) * p * k.r42);
    const double r = rt::r8(ext(q) * (x - k.t3) * k.r63);
    q = rt::r8(((k.t5 - x) * q + (x - k.t2) * p) * k.r52);
    p = rt::r8((k.t4 - x) * p * k.r41);
    a[0] = rt::r8((k.t4 - x) * p);
    a[1] = rt::r8((k.t5 - x) * q + (x - k.t1) * p);
    a[2] = rt::r8((x - k.t2) * q + (k.t6 - x) * r);
    a[3] = rt::r8((x - k.t3) * r);
}

// The point-by-point pass: each point in turn is rotated into rows L..L+3
// before the next one starts.  SP3FIT takes it only where the pipelined
// pass below cannot go on without a report (a square root of a value that
// is not a number, an interval before the first), so that the reports come
// in this order and with these texts; the tests hold the pipelined pass to
// it.
//
// The band factor: RBAND(I, K) is R(I, I+K-1), so column 1 is the diagonal
// and row I holds the at most four non-zeros of row I of R.  Each data point
// gives one row (a1..a4) in columns L..L+3; it is rotated into rows L, L+1,
// L+2, L+3 in that order, each rotation zeroing the leading element of what
// is left of the row and updating the rest of that row of R and COEF(I).
// The rotation keeps the sign of whichever of d and a it is built on, so a
// diagonal element may be negative; R^T R = A^T A holds either way.
void accumulate_point_by_point(int N, int NINTV, const PlantTable& XD, const PlantTable& YD,
                               const PlantTable& WD, SplineFit& FIT) {
    using rt::ext;
    const KnotTable& KNOT = FIT.KNOT;
    CoefTable& COEF = FIT.COEF;
    BandTable& RBAND = FIT.RBAND;

    const int NCOEF = NINTV + 3;
    for (int I = 1; I <= NCOEF; ++I) {
        COEF(I) = 0;
        for (int K = 1; K <= 4; ++K) RBAND(I, K) = 0;
    }
    double SS = 0;

    int L = 0;
    int LPREV = 0;  // interval of the kept reciprocals; no interval yet
    IntervalKnots knots;

    for (int i = 1; i <= N; ++i) {
        const ext x = XD(i);
        const double w = WD(i);
        while (L <= NINTV - 1 && x >= KNOT(L + 4)) ++L;
        if (L != LPREV) {
            LPREV = L;
            knots.set(KNOT, L);
        }

        double a[5];  // a[1..4]: the row, changed in place by the rotations
        weighted_row(knots, x, w, a + 1);
        double g = rt::r8(ext(w) * YD(i));

        for (int J = 1; J <= 4; ++J) {
            const double aj = a[J];
            if (aj == 0) continue;
            const int I = L + J - 1;
            const double d = RBAND(I, 1);
            double t, sn, cs;
            // The signed d is compared with |a|: a negative diagonal always
            // takes this first branch, and the new diagonal then has the
            // sign of a.
            if (d <= (aj < 0 ? -aj : aj)) {
                t = rt::r8(ext(d) / aj);
                sn = rt::r8(1 / rt::sqrt(1 + ext(t) * t));
                cs = rt::r8(ext(sn) * t);
                RBAND(I, 1) = rt::r8(ext(aj) / sn);
            } else {
                t = rt::r8(ext(aj) / d);
                cs = rt::r8(1 / rt::sqrt(1 + ext(t) * t));
                sn = rt::r8(ext(cs) * t);
                RBAND(I, 1) = rt::r8(ext(d) / cs);
            }
            for (int K = 2; K <= 5 - J; ++K) {
                const double e = RBAND(I, K);
                const double v = a[J + K - 1];
                RBAND(I, K) = rt::r8(ext(v) * sn + ext(e) * cs);
                a[J + K - 1] = rt::r8(ext(v) * cs - ext(e) * sn);
            }
            const double h = COEF(I);
            COEF(I) = rt::r8(ext(g) * sn + ext(h) * cs);
            g = rt::r8(ext(g) * cs - ext(h) * sn);
        }
        // What the rotations leave of the right-hand side is this point's
        // share of the residual sum of squares.
        SS = rt::r8(ext(SS) + ext(g) * g);
    }
    FIT.SSRES = SS;
}

// Equal as stored: +0 and -0 differ, and a NaN equals a NaN of the same bits.
inline bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// The x87 square root, in line.  rt::sqrt gives the same bits through an
// out-of-line call that passes its 80-bit argument on the stack; on the
// dependency chain of a rotation that call costs about as much as the root
// itself, and it empties the register stack around it.  The argument here
// is 1 + t*t, which is at least 1 unless t is not a number: the caller
// checks it and leaves the errors to the point-by-point pass.
inline rt::ext square_root(rt::ext x) {
    asm("fsqrt" : "+t"(x));
    return x;
}

// Everything the pipelined pass keeps, in plain arrays: the band rows, the
// rotated right-hand side, and the rows of the points waiting to be rotated.
struct Pipeline {
    double R[CoefTable::size][4];     // R[I-1][K-1] = RBAND(I, K)
    double C[CoefTable::size];        // C[I-1] = COEF(I)
    double A[growth::kMaxPlants][4];  // the row of point i, changed in place as it is rotated
    double G[growth::kMaxPlants];     // its right-hand side
    int L[growth::kMaxPlants];        // its interval
    bool bad = false;                 // a square root that would have reported an error

    // The rotation that takes element J (1..4) of point i's row into band
    // row L+J-1: sets its sine and cosine and the row's new diagonal, with
    // the operations of the point-by-point pass.  False, with nothing changed, when
    // the element is zero.  Its two branches differ only in which of d and a
    // is divided by which, so they are written as one with the roles chosen
    // up front.  Everything is loaded as an extended value so that the
    // comparison and the choices stay on the x87 registers.
    template <int J>
    bool turn(int i, double& sn, double& cs) {
        using rt::ext;
        const ext aj = A[i][J - 1];
        if (aj == 0) return false;
        double& diag = R[L[i] + J - 2][0];
        const ext d = diag;
        const bool on_a = d <= (aj < 0 ? -aj : aj);
        const ext num = on_a ? d : aj;
        const ext den = on_a ? aj : d;
        const double t = rt::r8(num / den);
        const ext root2 = 1 + ext(t) * t;
        bad |= !(root2 >= 0);
        const double s = rt::r8(1 / square_root(root2));
        const double u = rt::r8(ext(s) * t);
        diag = rt::r8(den / s);
        sn = on_a ? s : u;
        cs = on_a ? u : s;
        return true;
    }

    // Applies that rotation to the rest of the band row, to the rest of
    // point i's row and to the right-hand sides.
    template <int J>
    void apply(int i, double sn, double cs) {
        using rt::ext;
        double* row = R[L[i] + J - 2];
        double* a = A[i];
        for (int K = 2; K <= 5 - J; ++K) {
            const ext e = row[K - 1];
            const ext v = a[J + K - 2];
            row[K - 1] = rt::r8(v * sn + e * cs);
            a[J + K - 2] = rt::r8(v * cs - e * sn);
        }
        double& c = C[L[i] + J - 2];
        const ext h = c;
        const ext g = G[i];
        c = rt::r8(g * sn + h * cs);
        G[i] = rt::r8(g * cs - h * sn);
    }
};

// The pipelined pass: the same rotations as the point-by-point pass, in another order.
// A point's rotation into row L+1 waits only for its own rotation into row L
// and for the earlier points' rotations into row L+1, so point i enters row
// L_i while points i-1, i-2, i-3 enter their later rows: four dependency
// chains of divisions and square roots run side by side instead of one.
// Each row still receives the points in order, so every operation meets the
// same operands and rounds the same way.  That holds while the interval
// advances by at most one from a point to the next (row r receives point i
// at step i + r - L_i); where it jumps further the pipeline is drained
// first.  The rows of points with the same time and weight are computed
// once.
//
// False, with FIT's COEF, RBAND and SSRES unset, when a square root met an
// argument that is not a number: the point-by-point pass then does the fit again and
// makes the error reports.
bool accumulate_pipelined(int N, int NINTV, const PlantTable& XD, const PlantTable& YD,
                          const PlantTable& WD, SplineFit& FIT) {
    using rt::ext;
    const KnotTable& KNOT = FIT.KNOT;
    const int NCOEF = NINTV + 3;
    Pipeline p;
    for (int I = 0; I < NCOEF; ++I) {
        p.C[I] = 0;
        for (int K = 0; K < 4; ++K) p.R[I][K] = 0;
    }

    // The rows, with the point-by-point pass's choice of interval.
    int L = 0;
    int LPREV = 0;
    IntervalKnots knots;
    const double* xd = XD.data();
    const double* yd = YD.data();
    const double* wd = WD.data();
    for (int i = 0; i < N; ++i) {
        const ext x = xd[i];
        const double w = wd[i];
        while (L <= NINTV - 1 && x >= KNOT(L + 4)) ++L;
        // Sorted abscissae start in interval 1; anything else is left to
        // the point-by-point pass, whose checked tables stop it.
        if (L < 1) return false;
        if (L != LPREV) {
            LPREV = L;
            knots.set(KNOT, L);
        }
        p.L[i] = L;
        // Compared bit for bit: a time of -0 after one of +0 (or NaN after
        // NaN) is not taken for the same point.  Equal bits also mean the
        // same interval.
        if (i > 0 && same_bits(xd[i], xd[i - 1]) && same_bits(w, wd[i - 1]))
            for (int K = 0; K < 4; ++K) p.A[i][K] = p.A[i - 1][K];
        else
            weighted_row(knots, x, w, p.A[i]);
        p.G[i] = rt::r8(ext(w) * yd[i]);
    }

    double SS = 0;
    for (int first = 0; first < N;) {
        // The points first..last move through the band together.
        int last = first;
        while (last + 1 < N && p.L[last + 1] - p.L[last] <= 1) ++last;
        for (int s = first; s <= last + 3; ++s) {
            // Oldest first, so that a row two points share gets the earlier
            // one first; all four rotations are set up before any is
            // applied, so that the four chains of divisions and roots are
            // in flight together.
            double sn4, cs4, sn3, cs3, sn2, cs2, sn1, cs1;
            const bool on4 = s - 3 >= first && p.turn<4>(s - 3, sn4, cs4);
            const bool on3 = s - 2 >= first && s - 2 <= last && p.turn<3>(s - 2, sn3, cs3);
            const bool on2 = s - 1 >= first && s - 1 <= last && p.turn<2>(s - 1, sn2, cs2);
            const bool on1 = s <= last && p.turn<1>(s, sn1, cs1);
            if (on4) p.apply<4>(s - 3, sn4, cs4);
            if (s - 3 >= first) SS = rt::r8(ext(SS) + ext(p.G[s - 3]) * p.G[s - 3]);
            if (on3) p.apply<3>(s - 2, sn3, cs3);
            if (on2) p.apply<2>(s - 1, sn2, cs2);
            if (on1) p.apply<1>(s, sn1, cs1);
        }
        first = last + 1;
    }
    if (p.bad) return false;

    for (int I = 1; I <= NCOEF; ++I) {
        FIT.COEF(I) = p.C[I - 1];
        for (int K = 1; K <= 4; ++K) FIT.RBAND(I, K) = p.R[I - 1][K - 1];
    }
    FIT.SSRES = SS;
    return true;
}

// m counts the filled band columns of the rows below, at most 4.
void back_substitute(int NINTV, SplineFit& FIT, int& IFAIL) {
    using rt::ext;
    CoefTable& COEF = FIT.COEF;
    const BandTable& RBAND = FIT.RBAND;
    const int NCOEF = NINTV + 3;
    int m = 0;
    for (int I = NCOEF; I >= 1; --I) {
        if (RBAND(I, 1) == 0) {
            IFAIL = 6;
            return;
        }
        if (m < 4) ++m;
        double sum = 0;
        for (int K = 2; K <= m; ++K) sum = rt::r8(ext(sum) + ext(COEF(I + K - 1)) * RBAND(I, K));
        COEF(I) = rt::r8((ext(COEF(I)) - sum) / RBAND(I, 1));
    }
}

}  // namespace

void SP3FIT(int N, int NINTV, const PlantTable& XD, const PlantTable& YD, const PlantTable& WD,
            SplineFit& FIT, int& IFAIL) {
    IFAIL = validate(N, NINTV, XD, WD, FIT.KNOT);
    if (IFAIL != 0) return;
    // Point by point only for the reports of a fit the pipeline gives up.
    if (!accumulate_pipelined(N, NINTV, XD, YD, WD, FIT)) accumulate_point_by_point(N, NINTV, XD, YD, WD, FIT);
    back_substitute(NINTV, FIT, IFAIL);
}

namespace sp3fit_pass {

void point_by_point(int N, int NINTV, const PlantTable& XD, const PlantTable& YD, const PlantTable& WD,
                    SplineFit& FIT, int& IFAIL) {
    IFAIL = validate(N, NINTV, XD, WD, FIT.KNOT);
    if (IFAIL != 0) return;
    accumulate_point_by_point(N, NINTV, XD, YD, WD, FIT);
    back_substitute(NINTV, FIT, IFAIL);
}

bool pipelined(int N, int NINTV, const PlantTable& XD, const PlantTable& YD, const PlantTable& WD,
               SplineFit& FIT, int& IFAIL) {
    IFAIL = validate(N, NINTV, XD, WD, FIT.KNOT);
    if (IFAIL != 0) return true;
    if (!accumulate_pipelined(N, NINTV, XD, YD, WD, FIT)) return false;
    back_substitute(NINTV, FIT, IFAIL);
    return true;
}

}  // namespace sp3fit_pass

}  // namespace tavo30
