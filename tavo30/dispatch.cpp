#include <algorithm>

#include "tavo30/derived.h"
#include "tavo30/program.h"
#include "tavo30/spline/spline.h"
#include "tavo30/stepwise/stepwise.h"

namespace tavo30 {

// The three curve analyses of the sub-problem in turn, each by the spline
// when knots are asked for it and otherwise by the stepwise polynomial, with
// the derived quantities between the second and the third.
//
// The knot records of the ratio analysis: it takes the same values as Z's
// analysis when min(KNOTZ, 5) is KNOTR, else the same as Y's, and in both
// cases exactly as many as that analysis read.  The values are handed over
// as they were read rather than read again after stepping the problem file
// back: a list-directed read of one value passes over blank records, so a
// record count would not say how far to step back.  The file is never
// moved, and the next sub-problem starts after Z's last knot record (or
// Y's, or the knot counts) as it stands.
void dispatch(Program& P, int k) {
    rt::Units& io = P.io;
    const growth::TidySource source{P.problem.PTITLE, k, P.sp.STITLE, P.ds.XNAME};
    const CURVES& c = P.curves;
    const int N = P.ds.NPLANT;

    enum Role { kY, kZ, kRatio };
    struct Analysis {
        Role role;
        const PlantTable& TRNY;
        const growth::Name& name;
        int& NKNOT;  // a spline analysis lowers a count above 5 to 5
    };
    const Analysis analyses[] = {
        {kY, c.LNY, P.sp.YNAME, P.KNOTY},
        {kZ, c.LNZ, P.sp.ZNAME, P.KNOTZ},
        {kRatio, c.RATIO, P.RNAME, P.KNOTR},
    };
    P.KRECY = KnotRecords{};
    P.KRECZ = KnotRecords{};
    bool fittedY = false, fittedZ = false;

    for (const Analysis& a : analyses) {
        if (a.role == kRatio && fittedY && fittedZ) {
            const DerivedResult d = DERIVED(c, N, P.keptY, P.keptZ);
            write_derived(io, d);
            if (P.tidy) tidy_derived(*P.tidy, source, P.sp, c, N, d);
        }

        const Curve curve{c.X, a.TRNY, N, P.ds.XNAME, a.name, c.NHARV, c.RMULT, a.role == kRatio};
        const TidyAnalysis tidy{source, P.sp, c, curve, a.role == kY ? "Y" : a.role == kZ ? "Z" : "ratio"};
        // The fits of Y and Z replace the kept ones; nothing reads the ratio's.
        auto keep = [&](const CurveFit& fit) {
            if (a.role == kY) {
                P.keptY = fit;
                fittedY = true;
            } else if (a.role == kZ) {
                P.keptZ = fit;
                fittedZ = true;
            }
        };
        if (a.NKNOT > 0) {
            KnotRecords again;
            if (a.role == kRatio) {
                // KNOTR was taken before either analysis lowered KNOTY or
                // KNOTZ to 5, which leaves min(KNOTZ, 5) as it was.
                again = std::min(P.KNOTZ, kMaxKnots) == P.KNOTR ? P.KRECZ : P.KRECY;
                again.kept = true;
            }
            KnotRecords& knots = a.role == kY ? P.KRECY : a.role == kZ ? P.KRECZ : again;
            const SplineResult r = spline_analysis(io, curve, a.NKNOT, knots);
            if (r.stage == SplineStage::Fitted) keep(r.fit);
            if (P.tidy) tidy_spline(*P.tidy, tidy, r, spline_tables(curve, r));
        } else {
            const StepwiseResult r = STEPWISE(curve, /*INSPL=*/false);
            write_stepwise(io, curve, r);
            if (r.fitted) keep(r.fit);
            if (P.tidy) tidy_stepwise(*P.tidy, tidy, r, stepwise_tables(curve, r));
        }
    }
}

}  // namespace tavo30
