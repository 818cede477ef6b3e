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

namespace testing_support {

struct QrFit {
    int d = 0;
    long double origin = 0;
    std::vector<long double> coef;            // of (x - origin)^0..d
    std::vector<std::vector<long double>> C;  // (X'X)^-1 = R^-1 R^-T
    long double rss = 0;

    long double at(long double x) const {
        const long double t = x - origin;
        long double v = 0;
        for (int k = d; k >= 0; --k) v = v * t + coef[k];
        return v;
    }
    long double slope(long double x) const {
        const long double t = x - origin;
        long double v = 0;
        for (int k = d; k >= 1; --k) v = v * t + k * coef[k];
        return v;
    }
    // g' C g for g the powers of (x - origin) (value) or their derivatives (slope).
    long double quad(const std::vector<long double>& g) const {
        long double s = 0;
        for (int a = 0; a <= d; ++a)
            for (int b = 0; b <= d; ++b) s += g[a] * C[a][b] * g[b];
        return s;
    }
    long double value_factor(long double x) const {
        std::vector<long double> g(d + 1);
        for (int k = 0; k <= d; ++k) g[k] = std::pow(x - origin, static_cast<long double>(k));
        return quad(g);
    }
    long double slope_factor(long double x) const {
        std::vector<long double> g(d + 1, 0);
        for (int k = 1; k <= d; ++k) g[k] = k * std::pow(x - origin, static_cast<long double>(k - 1));
        return quad(g);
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
    QrFit f;
    f.d = d;
    f.origin = origin;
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
        const long double r = y[i] - f.at(x[i]);
        f.rss += r * r;
    }
    return f;
}

}  // namespace testing_support
