#include <algorithm>

#include "common/arith.h"
#include "common/mathfn.h"
#include "common/tvalue.h"
#include "tavo30/growth_rates.h"
#include "tavo30/lclucl.h"
#include "tavo30/program.h"

namespace tavo30 {
namespace {

using rt::ext;

constexpr rt::Format kDerivedHeading{
    "(1H1,'CORRELATION BETWEEN RGR FOR Y AND (1/Z).','(DY/DX) =',F12.4///5X,'DERIVED QUANTITIES OF THE ',"
    "'FORM (1/Z).(DY/DX)'//5X,'TIME(X)    (1/Z)(DY/DX)',9X,'SE',11X,'LOWER CL',8X,'UPPER CL'/)"};
constexpr rt::Format kDerivedPointer{
    "(//1X,'CORRELATION BETWEEN RGR FOR Y AND (1/Z).','(DY/DX) =',F12.4///5X,'DERIVED QUANTITIES OF THE ',"
    "'FORM (1/Z).(DY/DX) ARE IN FILE <OUT>')"};

}  // namespace

void DERIVED(Program& P) {
    rt::Units& io = P.io;
    const CURVES& c = P.curves;
    const int N = P.ds.NPLANT;
    const PlantTable& X = c.X;
    const ext n = N;

    const int NDFYZ = std::min(P.NDFY, P.NDFZ);
    double COVYZ = 0;
    for (int i = 1; i <= N; ++i)
        COVYZ = rt::r8(COVYZ + (ext(P.FITY(i)) - c.LNY(i)) * (ext(P.FITZ(i)) - c.LNZ(i)));
    COVYZ = rt::r8(ext(COVYZ) / NDFYZ);
    const double RYZ = rt::r8(ext(COVYZ) / rt::sqrt(ext(P.VARZ) * P.VARY));
    const double VARD = rt::r8(ext(P.VARY) + P.VARZ - COVYZ - COVYZ);
    const double SDRGR = rt::r8(rt::sqrt(ext(P.RGRSY) / n));
    double T95, T99, T999;
    rt::TVALUE(io, NDFYZ, T95, T99, T999);

    PlantTable Q, VQ;
    double QBAR = 0;
    for (int i = 1; i <= N; ++i) {
        Q(i) = rt::r8(rt::exp(ext(P.FITZ(i)) - P.FITY(i)));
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
    for (int i = 1; i <= N; ++i) SRQ = rt::r8(SRQ + (ext(P.RGRY(i)) - P.RGRMY) * (ext(Q(i)) - QBAR));
    // A growth rate that is the same at every plant (a fit of degree 0 or 1)
    // or a Q that is (fitted ln Y and ln Z a constant apart) has no spread
    // but that of rounding: the quotient is then rounding noise, printed as
    // the arithmetic gives it, and an exact zero spread gives not-a-number.
    const double CORR = rt::r8(ext(SRQ) / (n * SDRGR * SDQ));

    io.write(kOut, kDerivedHeading, {CORR});
    io.write(kSummary, kDerivedPointer, {CORR});

    // The variance of the quotient is taken about the means RGRMY and QBAR,
    // the quotient itself at the values of the harvest.
    for (int i = 1; i <= N; ++i) {
        if (i > 1 && X(i) == X(i - 1)) continue;
        const double DQ = rt::r8(ext(P.RGRY(i)) / Q(i));
        const double CRQ = rt::r8(ext(RYZ) * rt::sqrt(ext(VQ(i)) * P.VRGRY(i)));
        const ext ratio = ext(P.RGRMY) / QBAR;
        const double VDQ =
            rt::r8((ext(P.VRGRY(i)) + ratio * ratio * VQ(i) - ext(2) * ratio * CRQ) / (ext(QBAR) * QBAR));
        double LOWER, UPPER, SERR;
        LCLUCL(DQ, T95, VDQ, LOWER, UPPER, SERR);
        io.write(kOut, kRateRow, {X(i), DQ, SERR, LOWER, UPPER});
    }
}

}  // namespace tavo30
