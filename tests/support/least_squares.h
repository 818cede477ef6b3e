// Least squares in the power basis, solved independently of STEPWISE's
// orthogonal polynomials: normal equations in extended precision with
// partial pivoting (the times of the tests are small whole numbers, so they
// are well conditioned enough at degree 3).
#pragma once

#include <cmath>
#include <utility>
#include <vector>

namespace testing_support {

struct Ols {
    int d;
    std::vector<long double> coef;             // degree 0..d
    std::vector<std::vector<long double>> C;   // (X'X)^-1
    long double rss = 0;
    long double at(long double x) const {
        long double v = 0;
        for (int k = d; k >= 0; --k) v = v * x + coef[k];
        return v;
    }
    long double slope(long double x) const {
        long double v = 0;
        for (int k = d; k >= 1; --k) v = v * x + k * coef[k];
        return v;
    }
    // g' C g for the row g of powers (value) or of their derivatives (slope).
    long double quad(const std::vector<long double>& g) const {
        long double s = 0;
        for (int a = 0; a <= d; ++a)
            for (int b = 0; b <= d; ++b) s += g[a] * C[a][b] * g[b];
        return s;
    }
};

inline Ols ols(const std::vector<double>& x, const std::vector<double>& y, int d) {
    const int m = d + 1;
    std::vector<std::vector<long double>> A(m, std::vector<long double>(2 * m, 0));
    std::vector<long double> rhs(m, 0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        for (int a = 0; a < m; ++a) {
            rhs[a] += std::pow(static_cast<long double>(x[i]), a) * y[i];
            for (int b = 0; b < m; ++b) A[a][b] += std::pow(static_cast<long double>(x[i]), a + b);
        }
    }
    for (int a = 0; a < m; ++a) A[a][m + a] = 1;
    for (int c = 0; c < m; ++c) {  // Gauss-Jordan on [X'X | I]
        int p = c;
        for (int r = c + 1; r < m; ++r)
            if (std::fabs(A[r][c]) > std::fabs(A[p][c])) p = r;
        std::swap(A[c], A[p]);
        long double piv = A[c][c];
        for (auto& v : A[c]) v /= piv;
        for (int r = 0; r < m; ++r) {
            if (r == c) continue;
            long double f = A[r][c];
            for (int k = 0; k < 2 * m; ++k) A[r][k] -= f * A[c][k];
        }
    }
    Ols o;
    o.d = d;
    o.C.assign(m, std::vector<long double>(m));
    o.coef.assign(m, 0);
    for (int a = 0; a < m; ++a)
        for (int b = 0; b < m; ++b) {
            o.C[a][b] = A[a][m + b];
            o.coef[a] += A[a][m + b] * rhs[b];
        }
    for (std::size_t i = 0; i < x.size(); ++i) {
        long double r = y[i] - o.at(x[i]);
        o.rss += r * r;
    }
    return o;
}

}  // namespace testing_support
