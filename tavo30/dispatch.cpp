#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "tavo30/curve_tables.h"
#include "tavo30/derived.h"
#include "tavo30/plots.h"
#include "tavo30/program.h"
#include "tavo30/reports.h"
#include "tavo30/spline/spline.h"
#include "tavo30/stepwise/sound.h"
#include "tavo30/stepwise/stepwise.h"

namespace tavo30 {
namespace {

// The words of a report, which are capitals, as a message has them.
std::string lowered(std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

}  // namespace

// The three curve analyses of the sub-problem in turn, each by the spline
// when knots are asked for it and otherwise by the stepwise polynomial, with
// the derived quantities between the second and the third.
//
// The knot values of the ratio analysis: the same as Z's analysis took when
// min(KNOTZ, 5) is KNOTR, else the same as Y's, as they were read.  The
// ratio analysis reads no record of its own.
void dispatch(Program& P, int k) {
    rt::Units& io = P.io;
    rt::UnitSink summary(io, kSummary), out(io, kOut), plot(io, kPlot);
    const ReportSinks reports{summary, out};
    const growth::TidySource source = growth::tidy_source(P.study, k, P.sp);
    const CURVES& c = P.curves;
    const int N = P.ds.NPLANT;

    enum Role { kY, kZ, kRatio };
    struct Analysis {
        Role role;
        const PlantTable& TRNY;
        const growth::Name& name;
        int NKNOT;
        const KnotRecords& knots;
        const growth::HeldReads* held;  // where the knot records were read; none for the ratio
    };
    const growth::KnotRecordsRead& read = *P.knots;
    const KnotRecords& ratio_knots = std::min(P.KNOTZ, kMaxKnots) == P.KNOTR ? read.Z : read.Y;
    const Analysis analyses[] = {
        {kY, c.LNY, P.sp.YNAME, P.KNOTY, read.Y, &read.of_Y},
        {kZ, c.LNZ, P.sp.ZNAME, P.KNOTZ, read.Z, &read.of_Z},
        {kRatio, c.RATIO, P.RNAME, P.KNOTR, ratio_knots, nullptr},
    };
    bool fittedY = false, fittedZ = false;
    // The fits of Y and Z on the curves table's grid, kept for the derived
    // quantity there when the tables are written.
    std::vector<CurvePoint> gridY, gridZ;
    // Each stepwise fit is the classic one unless its check fails or the
    // sound computation is asked for everywhere (checked_stepwise).
    const StepwiseMode mode{P.sound_stepwise, k};
    // An analysis that gave nothing says so in its report; the line on the
    // standard error stream tells it to whoever runs many studies.
    const std::string sub = "sub-problem " + std::to_string(k) + ", ";
    auto unfitted = [&](std::string_view analysis, const growth::Name& name, const std::string& why) {
        io.diagnostics().not_fitted(sub + std::string(analysis) + " of " + growth::trimmed(name), lowered(why));
    };

    for (const Analysis& a : analyses) {
        if (a.role == kRatio && fittedY && fittedZ) {
            const DerivedResult d = DERIVED(c, N, P.keptY, P.keptZ);
            write_derived(reports, d);
            if (P.tidy)
                tidy_derived(*P.tidy, source, P.sp, c, N, d, derived_on_grid(io.diagnostics(), d, gridY, gridZ));
        } else if (a.role == kRatio) {
            const growth::Name& missing = fittedY ? P.sp.ZNAME : P.sp.YNAME;
            io.diagnostics().not_fitted(sub + "the derived quantities of " + growth::trimmed(P.sp.YNAME) + " and " +
                                            growth::trimmed(P.sp.ZNAME),
                                        growth::trimmed(missing) + " was not fitted", "not computed");
        }

        const AnalysedCurve curve{c.X, a.TRNY, N, P.ds.XNAME, a.name, c.NHARV, c.RMULT, a.role == kRatio};
        const TidyAnalysis tidy{source, P.sp, c, curve, a.role == kY ? "Y" : a.role == kZ ? "Z" : "ratio"};
        auto on_grid = [&](CurveTables t) {
            if (a.role != kRatio) (a.role == kY ? gridY : gridZ) = t.grid;
            return t;
        };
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
            const SplineResult r = spline_analysis(io.diagnostics(), curve, a.NKNOT, a.knots, [&](const StepwiseResult& degree) {
                write_goodness_of_fit(reports, curve, degree);
                if (a.held) growth::reach(io, P.study, *a.held);
            }, mode);
            write_spline(reports, curve, r);
            plot_spline(plot, curve, r);
            write_spline_fit(reports, curve, r);
            if (r.stage == SplineStage::Fitted) keep(r.fit);
            else unfitted("the spline", a.name, std::string(not_fitted(r)));
            if (r.stage == SplineStage::Fitted && !r.fit.has_finite_value)
                unfitted("the spline", a.name, kNoFiniteValue);
            if (P.tidy)
                tidy_spline(*P.tidy, tidy, r, on_grid(spline_tables(curve, r)), r.sound_degree ? "sound" : "classic");
        } else {
            const CheckedStepwise s = checked_stepwise(io.diagnostics(), curve, /*INSPL=*/false, mode);
            const StepwiseResult& r = s.result;
            write_stepwise(reports, curve, r);
            plot_stepwise(plot, curve, r);
            write_stepwise_fit(reports, curve, r);
            if (r.fitted) keep(*r.fit);
            else unfitted("the stepwise cubic", a.name, "ONLY " + std::to_string(r.short_count) + std::string(r.short_what));
            if (r.fitted && !r.fit->has_finite_value) unfitted("the stepwise cubic", a.name, kNoFiniteValue);
            if (P.tidy)
                tidy_stepwise(*P.tidy, tidy, r, on_grid(stepwise_tables(curve, r, s.sound ? &s.poly : nullptr)),
                              s.computation());
        }
    }
}

}  // namespace tavo30
