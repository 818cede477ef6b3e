#include "tavo30/spline/sp3var.h"

#include "common/arith.h"

namespace tavo30 {

namespace {

// Where XV lies in the fit and the quantities of the four B-splines there
// that the value and both derivatives are built from.
struct Place {
    int L = 0;  // the interval
    double t1 = 0, t2 = 0, t3 = 0, t4 = 0, t5 = 0, t6 = 0;
    double e1 = 0, e2 = 0, e3 = 0, e4 = 0;
    double q1 = 0, q2 = 0, p1 = 0, p2 = 0, p3 = 0;
};

// The refusals of codes 1 and 2, then the interval by bisection and the
// quantities.  The last data time, which is no interval's left end, falls
// in interval NINTV.
int locate(int N, int NINTV, const KnotTable& KNOT, double XV, Place& at) {
    using rt::ext;
    const int NCOEF = NINTV + 3;
    if (!(XV <= KNOT(NINTV + 4) && XV >= KNOT(4))) return 1;
    if (!(N > NCOEF)) return 2;

    int lo = 0, hi = NINTV;
    while (hi - lo > 1) {
        const int mid = (hi + lo) / 2;
        if (XV < KNOT(mid + 4)) hi = mid;
        if (XV >= KNOT(mid + 4)) lo = mid;
    }
    const int L = hi;
    at.L = L;

    const ext x = XV;
    at.t1 = KNOT(L + 1), at.t2 = KNOT(L + 2), at.t3 = KNOT(L + 3);
    at.t4 = KNOT(L + 4), at.t5 = KNOT(L + 5), at.t6 = KNOT(L + 6);
    const double h = rt::r8(ext(at.t4) - at.t3);
    at.e1 = rt::r8(x - at.t2);
    at.e2 = rt::r8(x - at.t3);
    at.e3 = rt::r8(at.t4 - x);
    at.e4 = rt::r8(at.t5 - x);
    at.q1 = rt::r8(ext(at.e2) / ((ext(at.t5) - at.t3) * h));
    at.q2 = rt::r8(ext(at.e3) / ((ext(at.t4) - at.t2) * h));
    at.p1 = rt::r8(ext(at.q1) * at.e2 / (ext(at.t6) - at.t3));
    at.p2 = rt::r8((ext(at.e4) * at.q1 + ext(at.e1) * at.q2) / (ext(at.t5) - at.t2));
    at.p3 = rt::r8(ext(at.e3) * at.q2 / (ext(at.t4) - at.t1));
    return 0;
}

// E[1..4], the weights of COEF(L..L+3) in the first derivative.
void slope_weights(const Place& at, double E[5]) {
    using rt::ext;
    E[4] = rt::r8(3 * ext(at.p1));
    E[3] = rt::r8(3 * (ext(at.p2) - at.p1));
    E[2] = rt::r8(3 * (ext(at.p3) - at.p2));
    E[1] = rt::r8(-3 * ext(at.p3));
}

double weighted_sum(const double E[5], const CoefTable& COEF, int L) {
    using rt::ext;
    return rt::r8(ext(E[1]) * COEF(L) + ext(E[2]) * COEF(L + 1) + ext(E[3]) * COEF(L + 2) + ext(E[4]) * COEF(L + 3));
}

// E[1..4], the weights of COEF(L..L+3) in the value.
void value_weights(const Place& at, double XV, double E[5]) {
    using rt::ext;
    const ext x = XV;
    E[4] = rt::r8(ext(at.e2) * at.p1);
    E[3] = rt::r8(ext(at.p1) * (at.t6 - x) + ext(at.e1) * at.p2);
    E[2] = rt::r8(ext(at.e4) * at.p2 + (x - at.t1) * at.p3);
    E[1] = rt::r8(ext(at.e3) * at.p3);
}

// Whether a diagonal element of rows L..NCOEF is exactly zero, where the
// substitution of every order stops.
bool zero_diagonal(const BandTable& RBAND, int L, int NCOEF) {
    for (int j = L; j <= NCOEF; ++j)
        if (RBAND(j, 1) == 0) return true;
    return false;
}

}  // namespace

void SP3VAR(int N, int NINTV, const SplineFit& FIT, double XV, double& SV, double& SD1,
            double& SD2, double& VSV, double& VSD1, double& VSD2, int& IFAIL) {
    using rt::ext;
    const CoefTable& COEF = FIT.COEF;
    const BandTable& RBAND = FIT.RBAND;
    const double& SSRES = FIT.SSRES;

    const int NCOEF = NINTV + 3;
    Place at;
    IFAIL = locate(N, NINTV, FIT.KNOT, XV, at);
    if (IFAIL != 0) return;
    const int L = at.L;

    const int NDF = N - NCOEF;
    double* const value[3] = {&SV, &SD1, &SD2};
    double* const variance[3] = {&VSV, &VSD1, &VSD2};

    for (int k = 0; k <= 2; ++k) {
        double E[5];  // E[1..4]: weights of COEF(L..L+3)
        if (k == 0) {
            value_weights(at, XV, E);
        } else if (k == 1) {
            slope_weights(at, E);
        } else {
            // The divisors t2 - t5 and t1 - t4 are negative, which gives
            // r2 and r3 the signs of the second differences.
            const double r1 = rt::r8(6 * ext(at.q1) / (ext(at.t6) - at.t3));
            const double r2 = rt::r8(6 * (ext(at.q1) - at.q2) / (ext(at.t2) - at.t5));
            const double r3 = rt::r8(6 * ext(at.q2) / (ext(at.t1) - at.t4));
            E[4] = r1;
            E[3] = rt::r8(ext(r2) - r1);
            E[2] = rt::r8(ext(r3) - r2);
            E[1] = rt::r8(-ext(r3));
        }
        *value[k] = weighted_sum(E, COEF, L);

        // Forward substitution R^T z = E from row L on (the rows above meet
        // only zeros of E); z(j) needs the three z before it, kept in a
        // window indexed by j mod 4.
        double z[4] = {0, 0, 0, 0};
        double S = 0;
        for (int j = L; j <= NCOEF; ++j) {
            const double diag = RBAND(j, 1);
            // Only an exactly zero diagonal stops: the rotations may leave a
            // diagonal element negative, and the factor is sound either way.
            if (diag == 0) {
                IFAIL = 3;
                return;
            }
            double sum = 0;
            for (int r = (j - 3 > L ? j - 3 : L); r <= j - 1; ++r)
                sum = rt::r8(ext(sum) + ext(RBAND(r, j - r + 1)) * z[r % 4]);
            const double Ej = j <= L + 3 ? E[j - L + 1] : 0.0;
            const double zj = rt::r8((ext(Ej) - sum) / diag);
            z[j % 4] = zj;
            S = rt::r8(ext(S) + ext(zj) * zj);
        }
        *variance[k] = rt::r8(ext(S) * SSRES / NDF);
    }
}

// The substitutions of the value and of the slope run side by side, each
// with exactly SP3VAR's operations in SP3VAR's order: the two chains are
// independent, and interleaved the processor overlaps them.  SP3VAR stops
// at a zero diagonal in the substitution of the value, having written SV
// alone (the slope's passes the same diagonals), so the diagonals are looked
// at once, first.
void SP3VAL(int N, int NINTV, const SplineFit& FIT, double XV, double& SV, double& SD1, double& VSV,
            double& VSD1, int& IFAIL) {
    using rt::ext;
    const CoefTable& COEF = FIT.COEF;
    const BandTable& RBAND = FIT.RBAND;
    const int NCOEF = NINTV + 3;
    Place at;
    IFAIL = locate(N, NINTV, FIT.KNOT, XV, at);
    if (IFAIL != 0) return;
    const int L = at.L;
    double E0[5], E1[5];
    value_weights(at, XV, E0);
    slope_weights(at, E1);
    SV = weighted_sum(E0, COEF, L);
    if (zero_diagonal(RBAND, L, NCOEF)) {
        IFAIL = 3;
        return;
    }
    double z0[4] = {0, 0, 0, 0}, z1[4] = {0, 0, 0, 0};
    double S0 = 0, S1 = 0;
    for (int j = L; j <= NCOEF; ++j) {
        const double diag = RBAND(j, 1);
        double sum0 = 0, sum1 = 0;
        for (int r = (j - 3 > L ? j - 3 : L); r <= j - 1; ++r) {
            const ext band = RBAND(r, j - r + 1);
            sum0 = rt::r8(ext(sum0) + band * z0[r % 4]);
            sum1 = rt::r8(ext(sum1) + band * z1[r % 4]);
        }
        const bool within = j <= L + 3;
        const double zj0 = rt::r8((ext(within ? E0[j - L + 1] : 0.0) - sum0) / diag);
        const double zj1 = rt::r8((ext(within ? E1[j - L + 1] : 0.0) - sum1) / diag);
        z0[j % 4] = zj0;
        z1[j % 4] = zj1;
        S0 = rt::r8(ext(S0) + ext(zj0) * zj0);
        S1 = rt::r8(ext(S1) + ext(zj1) * zj1);
    }
    const int NDF = N - NCOEF;
    VSV = rt::r8(ext(S0) * FIT.SSRES / NDF);
    SD1 = weighted_sum(E1, COEF, L);
    VSD1 = rt::r8(ext(S1) * FIT.SSRES / NDF);
}

// SP3VAR reaches the slope only when the substitution of the value has
// passed every diagonal from row L on, and then the substitution of the
// slope passes them too; so the diagonals are looked at first, and the slope
// is written exactly when SP3VAR would write it.
void SP3SLOPE(int N, int NINTV, const SplineFit& FIT, double XV, double& SD1, int& IFAIL) {
    Place at;
    IFAIL = locate(N, NINTV, FIT.KNOT, XV, at);
    if (IFAIL != 0) return;
    if (zero_diagonal(FIT.RBAND, at.L, NINTV + 3)) {
        IFAIL = 3;
        return;
    }
    double E[5];
    slope_weights(at, E);
    SD1 = weighted_sum(E, FIT.COEF, at.L);
}

}  // namespace tavo30
