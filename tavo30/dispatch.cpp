#include <algorithm>

#include "tavo30/program.h"
#include "tavo30/spline/spline.h"
#include "tavo30/stepwise/stepwise.h"

namespace tavo30 {

// The knot records of the ratio analysis.  It takes the same values as Z's
// analysis when min(KNOTZ, 5) is KNOTR, else the same as Y's, and in both
// cases exactly as many as that analysis read.  The values are handed over
// as they were read rather than read again after stepping the problem file
// back: a list-directed read of one value passes over blank records, so a
// record count would not say how far to step back.  The file is never
// moved, and the next sub-problem starts after Z's last knot record (or
// Y's, or the knot counts) as it stands.
void dispatch(Program& P, int /*k*/) {
    rt::Units& io = P.io;
    CURVES& c = P.curves;
    const int& N = P.ds.NPLANT;
    const growth::Name& XNAME = P.ds.XNAME;

    P.KRECY = KnotRecords{};
    P.KRECZ = KnotRecords{};

    // Y, then Z.  An analysis that produces no results leaves the kept
    // results of the previous sub-problem in place, so the derived
    // quantities are computed only when both analyses gave theirs in this
    // one.
    c.RATRUN = false;
    c.INSPL = false;
    bool fittedY = false, fittedZ = false;
    if (P.KNOTY > 0) {
        fittedY = SPLINE(io, c, P.SPWORK, P.KRECY, c.X, c.LNY, N, XNAME, P.sp.YNAME, P.KNOTY, P.VARY, P.FITY,
                         P.NDFY, P.RGRY, P.RGRMY, P.RGRSY, P.VRGRY);
    } else {
        fittedY = STEPWISE(io, c, c.X, c.LNY, N, XNAME, P.sp.YNAME, P.VARY, P.FITY, P.NDFY, P.RGRY, P.RGRMY,
                           P.RGRSY, P.VRGRY);
    }
    c.INSPL = false;
    if (P.KNOTZ > 0) {
        fittedZ = SPLINE(io, c, P.SPWORK, P.KRECZ, c.X, c.LNZ, N, XNAME, P.sp.ZNAME, P.KNOTZ, P.VARZ, P.FITZ,
                         P.NDFZ, P.RGRZ, P.RGRMZ, P.RGRSZ, P.VRGRZ);
    } else {
        fittedZ = STEPWISE(io, c, c.X, c.LNZ, N, XNAME, P.sp.ZNAME, P.VARZ, P.FITZ, P.NDFZ, P.RGRZ, P.RGRMZ,
                           P.RGRSZ, P.VRGRZ);
    }

    if (fittedY && fittedZ) DERIVED(P);

    // The ratio: its first three results go to scratch storage; Z's growth
    // rates are no longer needed and take the rest.  KNOTR was taken before
    // either analysis lowered KNOTY or KNOTZ to 5, which leaves min(KNOTZ, 5)
    // as it was.
    c.RATRUN = true;
    c.INSPL = false;
    if (P.KNOTR > 0) {
        KnotRecords again = std::min(P.KNOTZ, kMaxKnots) == P.KNOTR ? P.KRECZ : P.KRECY;
        again.kept = true;
        SPLINE(io, c, P.SPWORK, again, c.X, c.RATIO, N, XNAME, P.RNAME, P.KNOTR, P.RESMSR, P.FITR, P.NDFR, P.RGRZ,
               P.RGRMZ, P.RGRSZ, P.VRGRZ);
    } else {
        STEPWISE(io, c, c.X, c.RATIO, N, XNAME, P.RNAME, P.RESMSR, P.FITR, P.NDFR, P.RGRZ, P.RGRMZ, P.RGRSZ,
                 P.VRGRZ);
    }
}

}  // namespace tavo30
