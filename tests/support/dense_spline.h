// A dense weighted least-squares cubic spline fit computed another way than
// SP3FIT's rotations, for the tests of the spline routines and of the spline
// analysis: the B-splines (and their derivatives) by the textbook recursion
// over the whole extended knot sequence, the normal equations
// A^T A c = A^T y solved by Cholesky in long double.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace testing_support {

using LD = long double;
using Vec = std::vector<LD>;
using Mat = std::vector<Vec>;

// Cubic B-splines on the extended knots x1 (4 times), interior, xn (4 times),
// by B_{j,k} = w B_{j,k-1} + (1-w) B_{j+1,k-1} with 0/0 taken as 0, and
// derivatives by B'_{j,k} = k (B_{j,k-1}/(t_{j+k}-t_j) - B_{j+1,k-1}/(...)).
// Degree 0 is closed on the right at the last knot.
struct Basis {
    Vec t;
    int ncoef;

    Basis(double x1, double xn, const std::vector<double>& interior) {
        t.assign(4, x1);
        t.insert(t.end(), interior.begin(), interior.end());
        t.insert(t.end(), 4, xn);
        ncoef = static_cast<int>(t.size()) - 4;
    }
    LD B(int j, int k, LD x, int deriv) const {
        if (k == 0) {
            if (deriv > 0) return 0;
            if (t[j] <= x && x < t[j + 1]) return 1;
            return x == t.back() && t[j] < t[j + 1] && t[j + 1] == t.back() ? 1 : 0;
        }
        const LD da = t[j + k] - t[j], db = t[j + k + 1] - t[j + 1];
        LD a = 0, b = 0;
        if (deriv == 0) {
            if (da != 0) a = (x - t[j]) / da * B(j, k - 1, x, 0);
            if (db != 0) b = (t[j + k + 1] - x) / db * B(j + 1, k - 1, x, 0);
            return a + b;
        }
        if (da != 0) a = B(j, k - 1, x, deriv - 1) / da;
        if (db != 0) b = B(j + 1, k - 1, x, deriv - 1) / db;
        return k * (a - b);
    }
    Vec row(LD x, int deriv) const {
        Vec r(ncoef);
        for (int j = 0; j < ncoef; ++j) r[j] = B(j, 3, x, deriv);
        return r;
    }
};

// Solves G x = b for symmetric positive definite G.
Vec cholesky_solve(Mat G, Vec b) {
    const int n = static_cast<int>(b.size());
    for (int j = 0; j < n; ++j) {
        for (int k = 0; k < j; ++k) G[j][j] -= G[j][k] * G[j][k];
        G[j][j] = std::sqrt(G[j][j]);
        for (int i = j + 1; i < n; ++i) {
            for (int k = 0; k < j; ++k) G[i][j] -= G[i][k] * G[j][k];
            G[i][j] /= G[j][j];
        }
    }
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < i; ++k) b[i] -= G[i][k] * b[k];
        b[i] /= G[i][i];
    }
    for (int i = n - 1; i >= 0; --i) {
        for (int k = i + 1; k < n; ++k) b[i] -= G[k][i] * b[k];
        b[i] /= G[i][i];
    }
    return b;
}

LD dot(const Vec& a, const Vec& b) {
    LD s = 0;
    for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
    return s;
}

// The dense solution of a fit of the points (x, y) with weights w and the
// given interior knots.
struct DenseSpline {
    Basis basis;
    Mat G;     // A^T A
    Vec coef;  // least-squares coefficients
    LD ss;     // weighted residual sum of squares
    LD sigma2;

    DenseSpline(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& w,
                const std::vector<double>& knots)
        : basis(x.front(), x.back(), knots) {
        const int n = basis.ncoef;
        const int N = static_cast<int>(x.size());
        G.assign(n, Vec(n, 0));
        Vec rhs(n, 0);
        for (int i = 0; i < N; ++i) {
            Vec a = basis.row(x[i], 0);
            for (auto& v : a) v *= w[i];
            for (int j = 0; j < n; ++j) {
                rhs[j] += a[j] * w[i] * y[i];
                for (int k = 0; k < n; ++k) G[j][k] += a[j] * a[k];
            }
        }
        coef = cholesky_solve(G, rhs);
        ss = 0;
        for (int i = 0; i < N; ++i) {
            LD r = w[i] * (y[i] - dot(basis.row(x[i], 0), coef));
            ss += r * r;
        }
        sigma2 = N > n ? ss / (N - n) : 0;
    }
    LD value(LD x, int deriv) const { return dot(basis.row(x, deriv), coef); }
    // sum |c_j B_j^(deriv)(x)|, the scale of a rounding error in the value
    LD magnitude(LD x, int deriv) const {
        Vec b = basis.row(x, deriv);
        LD s = 0;
        for (std::size_t j = 0; j < b.size(); ++j) s += std::fabs(coef[j] * b[j]);
        return s;
    }
    LD variance(LD x, int deriv) const {
        Vec b = basis.row(x, deriv);
        return sigma2 * dot(b, cholesky_solve(G, b));
    }
};

}  // namespace testing_support
