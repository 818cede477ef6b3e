#include "tavo30/spline/sp3var.h"

#include "common/arith.h"

namespace tavo30 {

void SP3VAR(const int& N, const int& NINTV, const SplineFit& FIT, const double& XV, double& SV, double& SD1,
            double& SD2, double& VSV, double& VSD1, double& VSD2, int& IFAIL) {
    using rt::ext;
    const KnotTable& KNOT = FIT.KNOT;
    const CoefTable& COEF = FIT.COEF;
    const BandTable& RBAND = FIT.RBAND;
    const double& SSRES = FIT.SSRES;

    IFAIL = 0;
    const int NCOEF = NINTV + 3;
    if (!(XV <= KNOT(NINTV + 4) && XV >= KNOT(4))) {
        IFAIL = 1;
        return;
    }
    if (!(N > NCOEF)) {
        IFAIL = 2;
        return;
    }

    // Bisection over the interior knots.  The last data time, which is no
    // interval's left end, falls in interval NINTV.
    int lo = 0, hi = NINTV;
    while (hi - lo > 1) {
        const int mid = (hi + lo) / 2;
        if (XV < KNOT(mid + 4)) hi = mid;
        if (XV >= KNOT(mid + 4)) lo = mid;
    }
    const int L = hi;

    const ext x = XV;
    const double t1 = KNOT(L + 1), t2 = KNOT(L + 2), t3 = KNOT(L + 3);
    const double t4 = KNOT(L + 4), t5 = KNOT(L + 5), t6 = KNOT(L + 6);
    const double h = rt::r8(ext(t4) - t3);
    const double e1 = rt::r8(x - t2);
    const double e2 = rt::r8(x - t3);
    const double e3 = rt::r8(t4 - x);
    const double e4 = rt::r8(t5 - x);
    const double q1 = rt::r8(ext(e2) / ((ext(t5) - t3) * h));
    const double q2 = rt::r8(ext(e3) / ((ext(t4) - t2) * h));
    const double p1 = rt::r8(ext(q1) * e2 / (ext(t6) - t3));
    const double p2 = rt::r8((ext(e4) * q1 + ext(e1) * q2) / (ext(t5) - t2));
    const double p3 = rt::r8(ext(e3) * q2 / (ext(t4) - t1));

    const int NDF = N - NCOEF;
    double* const value[3] = {&SV, &SD1, &SD2};
    double* const variance[3] = {&VSV, &VSD1, &VSD2};

    for (int k = 0; k <= 2; ++k) {
        double E[5];  // E[1..4]: weights of COEF(L..L+3)
        if (k == 0) {
            E[4] = rt::r8(ext(e2) * p1);
            E[3] = rt::r8(ext(p1) * (t6 - x) + ext(e1) * p2);
            E[2] = rt::r8(ext(e4) * p2 + (x - t1) * p3);
            E[1] = rt::r8(ext(e3) * p3);
        } else if (k == 1) {
            E[4] = rt::r8(3 * ext(p1));
            E[3] = rt::r8(3 * (ext(p2) - p1));
            E[2] = rt::r8(3 * (ext(p3) - p2));
            E[1] = rt::r8(-3 * ext(p3));
        } else {
            // The divisors t2 - t5 and t1 - t4 are negative, which gives
            // r2 and r3 the signs of the second differences.
            const double r1 = rt::r8(6 * ext(q1) / (ext(t6) - t3));
            const double r2 = rt::r8(6 * (ext(q1) - q2) / (ext(t2) - t5));
            const double r3 = rt::r8(6 * ext(q2) / (ext(t1) - t4));
            E[4] = r1;
            E[3] = rt::r8(ext(r2) - r1);
            E[2] = rt::r8(ext(r3) - r2);
            E[1] = rt::r8(-ext(r3));
        }
        *value[k] = rt::r8(ext(E[1]) * COEF(L) + ext(E[2]) * COEF(L + 1) + ext(E[3]) * COEF(L + 2) +
                           ext(E[4]) * COEF(L + 3));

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

}  // namespace tavo30
