// The plot file of TAVO30 (unit 4), printed from the analyses' results.
//
// An analysis that fits its curve adds two blocks: the fitted values, one
// line per plant, and outside the ratio run the growth rates, one line per
// harvest.  Each block opens with a header that names the variables and
// counts its lines.  An analysis that fits nothing adds nothing.
#pragma once

#include "common/record_sink.h"
#include "tavo30/curves.h"
#include "tavo30/spline/spline.h"
#include "tavo30/stepwise/stepwise.h"

namespace tavo30 {

void plot_stepwise(rt::RecordSink& plot, const AnalysedCurve& curve, const StepwiseResult& r);
void plot_spline(rt::RecordSink& plot, const AnalysedCurve& curve, const SplineResult& r);

}  // namespace tavo30
