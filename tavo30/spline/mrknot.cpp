#include "tavo30/spline/mrknot.h"

#include "common/arith.h"
#include "tavo30/spline/sp3var.h"

namespace tavo30 {

void MRKNOT(int KI, double& TNEW, const SplineFit& FIT, int NKNOT, int N, int NINTV) {
    using rt::ext;
    const KnotTable& KNOT = FIT.KNOT;

    const double T = KNOT(KI + 4);
    // Both distances point into the data range, so neither is negative for
    // ordered knots.  For the first and the last of several knots the far
    // side is the end of the data, not the outer knot sequence.
    double d1, d2;
    if (NKNOT == 1) {
        d1 = rt::r8(ext(T) - KNOT(4));
        d2 = rt::r8(ext(KNOT(NINTV + 4)) - T);
    } else if (KI == 1) {
        d1 = rt::r8(ext(KNOT(KI + 5)) - T);
        d2 = rt::r8(ext(T) - KNOT(4));
    } else if (KI == NKNOT) {
        d1 = rt::r8(ext(T) - KNOT(KI + 3));
        d2 = rt::r8(ext(KNOT(NINTV + 4)) - T);
    } else {
        d1 = rt::r8(ext(T) - KNOT(KI + 3));
        d2 = rt::r8(ext(KNOT(KI + 5)) - T);
    }
    const double STEP = d2 < d1 ? rt::r8(ext(d2) / 2) : rt::r8(ext(d1) / 2);

    rt::Table<double, 7> TRIAL;
    // Zeros, not what an earlier call left: where the fit declines (no
    // residual degrees of freedom, a zero diagonal) the slopes stay equal
    // and the knot is proposed where it is.
    rt::Table<double, 7> SLOPE;
    SLOPE.fill(0);
    for (int J = 1; J <= 7; ++J) {
        TRIAL(J) = rt::r8(ext(J - 4) * STEP / 3 + T);
        int IFAIL;
        SP3SLOPE(N, NINTV, FIT, TRIAL(J), SLOPE(J), IFAIL);
    }

    // Strictly greater: the first of equal largest differences wins, and no
    // index is found when every difference is zero.
    double big = 0;
    int JMAX = 0;
    for (int J = 1; J <= 6; ++J) {
        const ext diff = ext(SLOPE(J)) - SLOPE(J + 1);
        SLOPE(J) = rt::r8(diff < 0 ? -diff : diff);
        if (SLOPE(J) > big) {
            big = SLOPE(J);
            JMAX = J;
        }
    }
    TNEW = JMAX == 0 ? T : rt::r8(ext(T) + (2 * JMAX - 7) * ext(STEP) / 6);
}

}  // namespace tavo30
