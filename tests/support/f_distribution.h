// The cumulative F distribution computed another way than FISHER's series:
// the regularized incomplete beta function I_x(N1/2, N2/2) at
// x = N1 F / (N1 F + N2), evaluated by its continued fraction in extended
// precision (accurate to far below the 5e-8 that FISHER promises).
#pragma once

#include <cmath>

namespace testing_support {

// The continued fraction of I_x(a, b) (modified Lentz), used directly for
// x < (a + 1) / (a + b + 2) and through I_x(a, b) = 1 - I_{1-x}(b, a) above.
inline long double beta_cf(long double a, long double b, long double x) {
    const long double tiny = 1e-4000L;
    long double c = 1, d = 1 - (a + b) * x / (a + 1);
    if (std::fabs(d) < tiny) d = tiny;
    d = 1 / d;
    long double h = d;
    for (int m = 1; m <= 100000; ++m) {
        long double m2 = 2.0L * m;
        long double aa = m * (b - m) * x / ((a + m2 - 1) * (a + m2));
        d = 1 + aa * d;
        if (std::fabs(d) < tiny) d = tiny;
        c = 1 + aa / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1 / d;
        h *= d * c;
        aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1));
        d = 1 + aa * d;
        if (std::fabs(d) < tiny) d = tiny;
        c = 1 + aa / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1 / d;
        long double del = d * c;
        h *= del;
        if (std::fabs(del - 1) < 1e-19L) break;
    }
    return h;
}

inline long double incomplete_beta(long double a, long double b, long double x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    long double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) +
                                 b * std::log1p(-x));
    if (x < (a + 1) / (a + b + 2)) return front * beta_cf(a, b, x) / a;
    return 1 - front * beta_cf(b, a, 1 - x) / b;
}

inline long double f_cdf(int n1, int n2, long double F) {
    return incomplete_beta(n1 / 2.0L, n2 / 2.0L, n1 * F / (n1 * F + n2));
}

}  // namespace testing_support
