// The second half of an RGR sub-problem: the rates of ln Y and ln Z by the
// joinery segments, and the ratio estimates of (1/Z)(dY/dX).
#pragma once

#include "rgr/tables.h"

namespace rgr {

// The ratio estimate of (1/Z)(dY/dX) at every harvest: the mean ratio Y/Z
// times the rate of ln Y, with the standard error of that product of two
// independent estimates (the rate's and the mean ratio's), and the degrees
// of freedom YDF + RDF - 2.
RatioEstimates ratio_estimates(const JoineryRates& Y, const HarvestMeans& YM, const HarvestMeans& RM);

// What the second half of a sub-problem finds: the joinery rates of ln Y and
// ln Z with the limits of plot file 13 (t from Y's degrees of freedom for
// both), and the ratio estimates with the limits of plot file 14.
struct RateResults {
    Segments segments;
    JoineryRates Y, Z;
    LimitTable limitsY, limitsZ;
    RatioEstimates ratio;
    LimitTable limitsE;
};

RateResults rates_and_estimates(const HarvestMeans& YM, const HarvestMeans& ZM, const HarvestMeans& RM,
                                const Segments& segments);

}  // namespace rgr
