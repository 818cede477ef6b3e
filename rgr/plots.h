// RGR's plot files, printed from a sub-problem's results: 15, the growth
// variables of each plant; 11, the harvest means; 13, the joinery rates with
// their limits; 14, the ratio estimates with theirs.
#pragma once

#include "common/dataset.h"
#include "common/record_sink.h"
#include "rgr/rates.h"
#include "rgr/tables.h"

namespace rgr {

// Plot file 15: one plant, as it is formed (in data set order).
void plot_plant(rt::RecordSink& plants, const growth::Plant& p);

// Plot file 11: one line per harvest with the means and standard errors of
// ln Y, ln Z and Y/Z.
void plot_means(rt::RecordSink& means, int NHARV, const HarvestMeans& Y, const HarvestMeans& Z,
                const HarvestMeans& R);

// Plot file 13: the unscaled rates of ln Y and ln Z at each harvest, each
// with its upper limit before its lower.  TVALUE's message for degrees of
// freedom at most 0 goes into `unit6` (in RGR the standard output) before the
// line whose limits it would have given.
void plot_rates(rt::RecordSink& rates, rt::RecordSink& unit6, const HarvestTable& HTIME, int NHARV,
                const RateResults& r);

// Plot file 14: the ratio estimates with their limits, upper before lower,
// and TVALUE's messages as for plot file 13.
void plot_estimates(rt::RecordSink& estimates, rt::RecordSink& unit6, const HarvestTable& HTIME, int NHARV,
                    const RateResults& r);

}  // namespace rgr
