// SUMMARY and OUT of TAVO30's analyses, printed from their results.
//
// The printers write the records of the two reports into the sinks they are
// given and compute nothing: every figure they print is in the result.
// TVALUE's message for degrees of freedom at most 0 goes to unit 6, which in
// TAVO30 is SUMMARY, so it is written into the summary sink where the
// analysis would have called TVALUE.
#pragma once

#include "common/record_sink.h"
#include "tavo30/curves.h"
#include "tavo30/derived.h"
#include "tavo30/spline/spline.h"
#include "tavo30/stepwise/stepwise.h"

namespace tavo30 {

// The two reports: SUMMARY and OUT.
struct ReportSinks {
    rt::RecordSink& summary;
    rt::RecordSink& out;
};

// The goodness-of-fit table to both reports, or, for data that cannot carry
// the cubic, the message that says so.  This is all a degree-only result
// has to report.
void write_goodness_of_fit(const ReportSinks& to, const AnalysedCurve& curve, const StepwiseResult& r);

// The report of a stepwise analysis, in two parts around the analysis' plot
// blocks (plots.h), whose first record may create the plot file: a run that
// fails to create it leaves the reports as they stood at that point.
//
// The first part: the goodness of fit, then the lack of fit, the estimating
// equation and the heading of the fitted values in OUT.
void write_stepwise(const ReportSinks& to, const AnalysedCurve& curve, const StepwiseResult& r);
// The second: the pointer to OUT in SUMMARY, the fitted values and, outside
// the ratio run, the growth rates.
void write_stepwise_fit(const ReportSinks& to, const AnalysedCurve& curve, const StepwiseResult& r);

// ERROR(IERR): the one message of the spline analysis, on the summary report
// only; for IERR = 1, that a set knot does not follow the knots before it.
void ERROR(rt::RecordSink& summary, int IERR);

// The report of a spline analysis after its goodness-of-fit table, in two
// parts around its plot blocks as for the stepwise analysis.  The first:
// ERROR's lines, the knots, the migration, the caution and the heading of the
// fitted values in OUT, or the message that no spline could be fitted.
void write_spline(const ReportSinks& to, const AnalysedCurve& curve, const SplineResult& r);
// The second: the pointer to OUT in SUMMARY, the fitted values and the
// growth rates.
void write_spline_fit(const ReportSinks& to, const AnalysedCurve& curve, const SplineResult& r);

// The correlation in both reports and the table of derived quantities in OUT.
void write_derived(const ReportSinks& to, const DerivedResult& d);

}  // namespace tavo30
