#include "tavo30/derived.h"

#include <algorithm>

#include "common/arith.h"
#include "common/mathfn.h"
#include "common/tvalue.h"
#include "tavo30/lclucl.h"

namespace tavo30 {

using rt::ext;

DerivedResult DERIVED(const CURVES& curves, int N, const CurveFit& Y, const CurveFit& Z) {
    const PlantTable& X = curves.X;
    const ext n = N;
    auto FITY = [&](int i) { return Y.plants(i).fit; };
    auto FITZ = [&](int i) { return Z.plants(i).fit; };
    auto RGRY = [&](int i) { return Y.plants(i).rgr; };
    auto VRGRY = [&](int i) { return Y.plants(i).rgr_var; };
    const double VARY = Y.RESMS, VARZ = Z.RESMS, RGRMY = Y.RGRMN, RGRSY = Y.RGRSS;
    DerivedResult R;

    R.NDFYZ = std::min(Y.NDF, Z.NDF);
    double COVYZ = 0;
    for (int i = 1; i <= N; ++i)
        COVYZ = rt::r8(COVYZ + (ext(FITY(i)) - curves.LNY(i)) * (ext(FITZ(i)) - curves.LNZ(i)));
    COVYZ = rt::r8(ext(COVYZ) / R.NDFYZ);
    R.RYZ = rt::r8(ext(COVYZ) / rt::sqrt(ext(VARZ) * VARY));
    R.VARD = rt::r8(ext(VARY) + VARZ - COVYZ - COVYZ);
    R.RGRMY = RGRMY;
    const double SDRGR = rt::r8(rt::sqrt(ext(RGRSY) / n));
    R.T95 = rt::t_values(R.NDFYZ).T95;

    PlantTable Q;
    double QBAR = 0;
    for (int i = 1; i <= N; ++i) {
        Q(i) = fitted_Q(FITY(i), FITZ(i));
        QBAR = rt::r8(ext(QBAR) + Q(i));
    }
    QBAR = rt::r8(ext(QBAR) / n);
    R.QBAR = QBAR;
    double SQ = 0;
    for (int i = 1; i <= N; ++i) {
        const ext dev = ext(Q(i)) - QBAR;
        SQ = rt::r8(SQ + dev * dev);
    }
    const double SDQ = rt::r8(rt::sqrt(ext(SQ) / n));
    double SRQ = 0;
    for (int i = 1; i <= N; ++i) SRQ = rt::r8(SRQ + (ext(RGRY(i)) - RGRMY) * (ext(Q(i)) - QBAR));
    // A growth rate that is the same at every plant (a fit of degree 0 or 1)
    // or a Q that is (fitted ln Y and ln Z a constant apart) has no spread
    // but that of rounding: the quotient is then rounding noise, printed as
    // the arithmetic gives it, and an exact zero spread gives not-a-number.
    R.CORR = rt::r8(ext(SRQ) / (n * SDRGR * SDQ));

    for (int i = 1; i <= N; ++i) {
        if (i > 1 && X(i) == X(i - 1)) continue;
        DerivedRow& row = R.rows(++R.nrows);
        row.time = X(i);
        derived_at(R, Q(i), RGRY(i), VRGRY(i), row);
    }
    // The plants of each harvest: the run of equal times from its first.
    int first = 1;
    for (int h = 1; h <= R.nrows; ++h) {
        int n = 0;
        while (first + n <= N && X(first + n) == X(first)) ++n;
        R.rows(h).plants = n;
        first += n;
    }
    return R;
}

double fitted_Q(double FITY, double FITZ) { return rt::r8(rt::exp(ext(FITZ) - FITY)); }

void derived_at(const DerivedResult& R, double Q, double RGRY, double VRGRY, DerivedRow& row) {
    // The variance of Q carried over from that of the log ratio.
    const double VQ = rt::r8(ext(R.VARD) * (ext(Q) * Q));
    // The variance of the quotient is taken about the means RGRMY and QBAR,
    // the quotient itself at the values of the time.
    row.DQ = rt::r8(ext(RGRY) / Q);
    const double CRQ = rt::r8(ext(R.RYZ) * rt::sqrt(ext(VQ) * VRGRY));
    const ext ratio = ext(R.RGRMY) / R.QBAR;
    const double VDQ = rt::r8((ext(VRGRY) + ratio * ratio * VQ - ext(2) * ratio * CRQ) / (ext(R.QBAR) * R.QBAR));
    LCLUCL(row.DQ, R.T95, VDQ, row.LOWER, row.UPPER, row.SERR);
}

std::vector<CurvePoint> derived_on_grid(rt::Diagnostics& diag, const DerivedResult& R,
                                        const std::vector<CurvePoint>& Y, const std::vector<CurvePoint>& Z) {
    std::vector<CurvePoint> grid;
    // Held for the length of the loop, then dropped (the run holds no
    // others where the tables are made).
    std::vector<rt::Diagnostics::HeldMathError> dropped;
    struct Holding {
        rt::Diagnostics& diag;
        ~Holding() { diag.hold_math_errors(nullptr); }
    } holding{diag};
    diag.hold_math_errors(&dropped);
    for (std::size_t i = 0; i < std::min(Y.size(), Z.size()); ++i) {
        const CurvePoint &y = Y[i], &z = Z[i];
        if (y.time != z.time) break;
        DerivedRow row;
        derived_at(R, fitted_Q(y.value.estimate, z.value.estimate), y.slope.estimate, y.slope.variance, row);
        CurvePoint p;
        p.time = y.time;
        p.harvest = y.harvest;
        p.value = {row.DQ, row.SERR, row.LOWER, row.UPPER};
        grid.push_back(p);
    }
    return grid;
}

}  // namespace tavo30
