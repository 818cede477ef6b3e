#include <algorithm>

#include "tavo30/program.h"
#include "tavo30/stepwise/stepwise.h"

namespace tavo30 {
namespace {

// The knot records of a variable, one value each, read over so that the
// problem file stays in step with the sub-problem.
void read_over_knots(Program& P, int count) {
    for (int r = 1; r <= std::min(count, 5); ++r) {
        double v = 0;
        P.io.read_list(growth::kProblemUnit, {v}, "a knot position");
    }
}

}  // namespace

void dispatch(Program& P, int /*k*/) {
    CURVES& c = P.curves;
    const int& N = P.ds.NPLANT;
    const growth::Name& XNAME = P.ds.XNAME;

    // Y, then Z.  A variable whose analysis is skipped leaves the kept
    // results of the previous sub-problem in place, so the derived
    // quantities are computed only when both analyses ran in this one.
    c.RATRUN = false;
    c.INSPL = false;
    bool fittedY = false, fittedZ = false;
    if (P.KNOTY > 0) {
        read_over_knots(P, P.KNOTY);  // the spline analysis of Y comes with SPLINE
    } else {
        fittedY = STEPWISE(P.io, c, c.X, c.LNY, N, XNAME, P.sp.YNAME, P.VARY, P.FITY, P.NDFY, P.RGRY, P.RGRMY,
                           P.RGRSY, P.VRGRY);
    }
    c.INSPL = false;
    if (P.KNOTZ > 0) {
        read_over_knots(P, P.KNOTZ);  // the spline analysis of Z comes with SPLINE
    } else {
        fittedZ = STEPWISE(P.io, c, c.X, c.LNZ, N, XNAME, P.sp.ZNAME, P.VARZ, P.FITZ, P.NDFZ, P.RGRZ, P.RGRMZ,
                           P.RGRSZ, P.VRGRZ);
    }

    if (fittedY && fittedZ) DERIVED(P);

    // The ratio: its first three results go to scratch storage; Z's growth
    // rates are no longer needed and take the rest.
    c.RATRUN = true;
    c.INSPL = false;
    if (P.KNOTR > 0) {
        // the spline analysis of the ratio comes with SPLINE
    } else {
        STEPWISE(P.io, c, c.X, c.RATIO, N, XNAME, P.RNAME, P.RESMSR, P.FITR, P.NDFR, P.RGRZ, P.RGRMZ, P.RGRSZ,
                 P.VRGRZ);
    }
}

}  // namespace tavo30
