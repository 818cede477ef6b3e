// Least squares in powers of (x - origin), by Householder QR of the design
// in extended precision: a fit that neither forms normal equations (whose
// condition squares that of the design, which at degree 3 and times of a
// few weeks leaves a few digits too few for 1e-9) nor uses orthogonal
// polynomials of the times.  The caller picks the origin (a time of the
// data, subtracted exactly), which makes the design's condition that of the
// spread of the times, whatever their distance from zero.
#pragma once

#include <cmath>
#include <vector>

#include "tests/support/least_squares.h"

namespace testing_support {

// The fit in powers of t = x - origin: `ols` holds its coefficients, their
// (X'X)^-1 and the residual SS, and evaluates it at t.
struct QrFit {
    Ols ols;
    long double origin = 0;
    int degree() const { return ols.d; }
    long double rss() const { return ols.rss; }
    long double at(long double x) const { return ols.at(x - origin); }
    long double slope(long double x) const { return ols.slope(x - origin); }
    long double value_factor(long double x) const {
        std::vector<long double> g(ols.d + 1);
        for (int k = 0; k <= ols.d; ++k) g[k] = std::pow(x - origin, static_cast<long double>(k));
        return ols.quad(g);
    }
    long double slope_factor(long double x) const {
        std::vector<long double> g(ols.d + 1, 0);
        for (int k = 1; k <= ols.d; ++k) g[k] = k * std::pow(x - origin, static_cast<long double>(k - 1));
        return ols.quad(g);
    }
};

inline QrFit qr_fit(const std::vector<double>& x, const std::vector<double>& y, int d, long double origin) {
    const int n = static_cast<int>(x.size()), m = d + 1;
    std::vector<std::vector<long double>> A(n, std::vector<long double>(m));
    std::vector<long double> b(y.begin(), y.end());
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < m; ++k) A[i][k] = std::pow(static_cast<long double>(x[i]) - origin, k);
    // Householder reflections, column by column, applied to A and b.
    for (int k = 0; k < m; ++k) {
        long double norm = 0;
        for (int i = k; i < n; ++i) norm += A[i][k] * A[i][k];
        norm = std::sqrt(norm);
        const long double alpha = A[k][k] > 0 ? -norm : norm;
        std::vector<long double> v(n, 0);
        for (int i = k; i < n; ++i) v[i] = A[i][k];
        v[k] -= alpha;
        long double vv = 0;
        for (int i = k; i < n; ++i) vv += v[i] * v[i];
        auto reflect = [&](auto get) {
            long double dot = 0;
            for (int i = k; i < n; ++i) dot += v[i] * get(i);
            for (int i = k; i < n; ++i) get(i) -= 2 * dot / vv * v[i];
        };
        for (int c = k; c < m; ++c) reflect([&](int i) -> long double& { return A[i][c]; });
        reflect([&](int i) -> long double& { return b[i]; });
    }
    QrFit q;
    q.origin = origin;
    Ols& f = q.ols;
    f.d = d;
    f.coef.assign(m, 0);
    for (int k = m - 1; k >= 0; --k) {
        long double s = b[k];
        for (int c = k + 1; c < m; ++c) s -= A[k][c] * f.coef[c];
        f.coef[k] = s / A[k][k];
    }
    // R^-1 by back substitution, then C = R^-1 R^-T.
    std::vector<std::vector<long double>> Ri(m, std::vector<long double>(m, 0));
    for (int c = 0; c < m; ++c) {
        Ri[c][c] = 1 / A[c][c];
        for (int r = c - 1; r >= 0; --r) {
            long double s = 0;
            for (int k = r + 1; k <= c; ++k) s += A[r][k] * Ri[k][c];
            Ri[r][c] = -s / A[r][r];
        }
    }
    f.C.assign(m, std::vector<long double>(m, 0));
    for (int a = 0; a < m; ++a)
        for (int c = 0; c < m; ++c)
            for (int k = 0; k < m; ++k) f.C[a][c] += Ri[a][k] * Ri[c][k];
    for (int i = 0; i < n; ++i) {
        const long double r = y[i] - q.at(x[i]);
        f.rss += r * r;
    }
    return q;
}

}  // namespace testing_support
