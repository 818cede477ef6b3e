#include "tavo30/stepwise/fisher.h"

#include <cmath>
#include <limits>

#include "common/arith.h"
#include "common/mathfn.h"

namespace tavo30 {
namespace {

// Held in 32 bits: 0.31830987 and 0.63661975 when widened.  These two
// roundings are what keep the series from agreeing with the exact
// distribution beyond about seven digits.
constexpr float kOneOverPi = 0.318309886f;
constexpr float kTwoOverPi = 0.636619772f;

}  // namespace

void FISHER(FBLOCK& fb, int N1, int N2) {
    using rt::ext;
    const double F = fb.FRATIO;
    if (N1 < 1 || N2 < 1 || std::isnan(F) || F < 0) {
        fb.FPROB = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    if (F == 0) {
        fb.FPROB = 0;
        return;
    }
    if (std::isinf(F)) {
        fb.FPROB = 1;
        return;
    }

    const double X = rt::r8(ext(N1) * F / N2);
    const double Q = rt::r8(ext(1) / (ext(1) + X));
    const int M1 = N1 % 2 == 1 ? 1 : 2;
    const int M2 = N2 % 2 == 1 ? 1 : 2;
    const bool odd1 = M1 == 1, odd2 = M2 == 1;

    double T, P;
    if (odd1 && odd2) {
        T = rt::r8(ext(Q) * kOneOverPi / rt::sqrt(X));
        P = rt::r8(ext(kTwoOverPi) * rt::atan(rt::sqrt(X)));
    } else if (odd1) {
        T = rt::r8(ext(0.5) * Q * rt::sqrt(ext(Q) * X) / X);
        P = rt::r8(rt::sqrt(ext(Q) * X));
    } else if (odd2) {
        T = rt::r8(ext(0.5) * Q * rt::sqrt(Q));
        P = rt::r8(ext(1) - rt::sqrt(Q));
    } else {
        T = rt::r8(ext(Q) * Q);
        P = rt::r8(ext(Q) * X);
    }

    // Over the denominator degrees of freedom.
    const double Z = rt::r8(ext(2) * X / Q);
    for (int K = M2 + 2; K <= N2; K += 2) {
        T = rt::r8((ext(1) + ext(M1) / (K - 2)) * T * Q);
        if (odd1)
            P = rt::r8(ext(P) + ext(Z) * T / (K - 1));
        else
            P = rt::r8((ext(P) + X) * Q);
    }

    // Over the numerator degrees of freedom.
    const double W = rt::r8(ext(Q) * X);
    const double R = rt::r8(ext(2) / Q);
    for (int J = M1 + 2; J <= N1; J += 2) {
        T = rt::r8(ext(J + N2 - 2) * W * T / (J - 2));
        P = rt::r8(ext(P) - ext(T) * R / (J + N2 - 2));
    }
    fb.FPROB = P;
}

}  // namespace tavo30
