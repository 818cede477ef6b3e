// The two tables that both curve analyses write the same way, each from its
// own layouts: the fitted values (OUT and the plot file, with a pointer in
// SUMMARY) and the growth rates (OUT and the plot file).
#pragma once

#include "common/format.h"
#include "common/units.h"
#include "tavo30/curves.h"
#include "tavo30/results.h"

namespace tavo30 {

// The layouts of one analysis' table of fitted values.
struct FittedLayouts {
    const rt::Format& heading;      // OUT, with YNAME twice
    const rt::Format& plot_header;  // the plot file, with XNAME, YNAME and N
    const rt::Format& pointer;      // SUMMARY, with YNAME
    const rt::Format& row;          // a harvest's first plant
    const rt::Format& continued;    // a plant that continues a harvest
};

void write_fitted_headings(rt::Units& io, const FittedLayouts& layouts, const AnalysedCurve& curve);

// A full line for the first plant of each harvest and a short one for the
// plants that continue it in OUT; every plant in the plot file, those that
// continue a harvest with the limits of its first plant.
void write_fitted_rows(rt::Units& io, const FittedLayouts& layouts, const CurveFit& fit);

// The heading, the plot file's block header and one line per harvest: the
// rate with its standard error and 95% limits in OUT, the rate and limits in
// the plot file.  RMULT scales only what is printed, after LCLUCL has ordered
// the limits, so a negative RMULT shows them reversed.
void write_rate_table(rt::Units& io, const AnalysedCurve& curve, const CurveFit& fit);

// Adds the growth-rate line of the harvest at time x to the fit: the rate,
// its standard error and limits from LCLUCL with the fit's T95.
void add_rate(CurveFit& fit, double x, double rate, double variance);

}  // namespace tavo30
