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
    const double RYZ = rt::r8(ext(COVYZ) / rt::sqrt(ext(VARZ) * VARY));
    const double VARD = rt::r8(ext(VARY) + VARZ - COVYZ - COVYZ);
    const double SDRGR = rt::r8(rt::sqrt(ext(RGRSY) / n));
    R.T95 = rt::t_values(R.NDFYZ).T95;

    PlantTable Q, VQ;
    double QBAR = 0;
    for (int i = 1; i <= N; ++i) {
        Q(i) = rt::r8(rt::exp(ext(FITZ(i)) - FITY(i)));
        QBAR = rt::r8(ext(QBAR) + Q(i));
    }
    QBAR = rt::r8(ext(QBAR) / n);
    // The variance of Q carried over from that of the log ratio, for the
    // first plant of each harvest, the only ones the table uses.
    for (int i = 1; i <= N; ++i)
        if (i == 1 || X(i) != X(i - 1)) VQ(i) = rt::r8(ext(VARD) * (ext(Q(i)) * Q(i)));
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

    // The variance of the quotient is taken about the means RGRMY and QBAR,
    // the quotient itself at the values of the harvest.
    for (int i = 1; i <= N; ++i) {
        if (i > 1 && X(i) == X(i - 1)) continue;
        DerivedRow& row = R.rows(++R.nrows);
        row.time = X(i);
        row.DQ = rt::r8(ext(RGRY(i)) / Q(i));
        const double CRQ = rt::r8(ext(RYZ) * rt::sqrt(ext(VQ(i)) * VRGRY(i)));
        const ext ratio = ext(RGRMY) / QBAR;
        const double VDQ =
            rt::r8((ext(VRGRY(i)) + ratio * ratio * VQ(i) - ext(2) * ratio * CRQ) / (ext(QBAR) * QBAR));
        LCLUCL(row.DQ, R.T95, VDQ, row.LOWER, row.UPPER, row.SERR);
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

}  // namespace tavo30
