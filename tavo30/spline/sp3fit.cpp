#include "tavo30/spline/sp3fit.h"

#include "common/arith.h"
#include "common/mathfn.h"

namespace tavo30 {

namespace {

// Validation, in the order whose first failure gives the code.  Sets the end
// knots once the counts are known to be sound.
int validate(const int& N, const int& NINTV, const PlantTable& XD, const PlantTable& WD, KnotTable& KNOT) {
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

}  // namespace

// The band factor: RBAND(I, K) is R(I, I+K-1), so column 1 is the diagonal
// and row I holds the at most four non-zeros of row I of R.  Each data point
// gives one row (a1..a4) in columns L..L+3; it is rotated into rows L, L+1,
// L+2, L+3 in that order, each rotation zeroing the leading element of what
// is left of the row and updating the rest of that row of R and COEF(I).
// The rotation keeps the sign of whichever of d and a it is built on, so a
// diagonal element may be negative; R^T R = A^T A holds either way.
void SP3FIT(const int& N, const int& NINTV, const PlantTable& XD, const PlantTable& YD, const PlantTable& WD,
            SplineFit& FIT, int& IFAIL) {
    using rt::ext;
    KnotTable& KNOT = FIT.KNOT;
    CoefTable& COEF = FIT.COEF;
    BandTable& RBAND = FIT.RBAND;
    double& SSRES = FIT.SSRES;

    IFAIL = validate(N, NINTV, XD, WD, KNOT);
    if (IFAIL != 0) return;

    const int NCOEF = NINTV + 3;
    for (int I = 1; I <= NCOEF; ++I) {
        COEF(I) = 0;
        for (int K = 1; K <= 4; ++K) RBAND(I, K) = 0;
    }
    double SS = 0;

    int L = 0;
    int LPREV = 0;  // interval of the kept reciprocals; no interval yet
    double t1 = 0, t2 = 0, t3 = 0, t4 = 0, t5 = 0, t6 = 0;
    double r41 = 0, r52 = 0, r63 = 0, r42 = 0, r53 = 0, r43 = 0;

    for (int i = 1; i <= N; ++i) {
        const ext x = XD(i);
        const double w = WD(i);
        while (L <= NINTV - 1 && x >= KNOT(L + 4)) ++L;

        if (L != LPREV) {
            LPREV = L;
            t1 = KNOT(L + 1), t2 = KNOT(L + 2), t3 = KNOT(L + 3);
            t4 = KNOT(L + 4), t5 = KNOT(L + 5), t6 = KNOT(L + 6);
            r41 = rt::r8(1 / (ext(t4) - t1));
            r52 = rt::r8(1 / (ext(t5) - t2));
            r63 = rt::r8(1 / (ext(t6) - t3));
            r42 = rt::r8(1 / (ext(t4) - t2));
            r53 = rt::r8(1 / (ext(t5) - t3));
            r43 = rt::r8(1 / (ext(t4) - t3));
        }

        // Cox-de Boor from degree 0 up, the divisions done as products with
        // the kept reciprocals; the weight enters at degree 0 so the row
        // comes out already weighted.
        double p = rt::r8(ext(w) * r43);
        double q = rt::r8(ext(p) * (x - t3) * r53);
        p = rt::r8((t4 - x) * p * r42);
        double r = rt::r8(ext(q) * (x - t3) * r63);
        q = rt::r8(((t5 - x) * q + (x - t2) * p) * r52);
        p = rt::r8((t4 - x) * p * r41);

        double a[5];  // a[1..4]: the row, changed in place by the rotations
        a[1] = rt::r8((t4 - x) * p);
        a[2] = rt::r8((t5 - x) * q + (x - t1) * p);
        a[3] = rt::r8((x - t2) * q + (t6 - x) * r);
        a[4] = rt::r8((x - t3) * r);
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
    SSRES = SS;

    // m counts the filled band columns of the rows below, at most 4.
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

}  // namespace tavo30
