#include "rgr/rates.h"

#include "common/arith.h"
#include "common/mathfn.h"
#include "common/tvalue.h"
#include "rgr/joinery.h"

namespace rgr {
namespace {

using rt::ext;

Limits limits(double estimate, double t, double se) {
    float minus = rt::r4(ext(estimate) - ext(t) * se);
    float plus = rt::r4(ext(estimate) + ext(t) * se);
    return plus < minus ? Limits{minus, plus} : Limits{plus, minus};
}

}  // namespace

RatioEstimates ratio_estimates(const JoineryRates& Y, const HarvestMeans& YM, const HarvestMeans& RM) {
    RatioEstimates e;
    for (int h = 1; h <= YM.NHARV; ++h) {
        const double JRGRY = Y.RATE(h), JSEY = Y.SERATE(h), RMEAN = RM.HMEAN(h), RSE = RM.HSE(h);
        e.EST(h) = rt::r8(ext(JRGRY) * RMEAN);
        // The variance of the product of two independent estimates, the rate
        // of ln Y and the mean ratio: each square formed first, the three
        // products summed left to right.
        const double v = rt::r8((ext(RMEAN) * RMEAN) * (ext(JSEY) * JSEY) + (ext(JRGRY) * JRGRY) * (ext(RSE) * RSE) +
                                (ext(JSEY) * JSEY) * (ext(RSE) * RSE));
        e.DFEST(h) = YM.HDF(h) + RM.HDF(h) - 2;
        e.SEEST(h) = rt::r8(rt::sqrt(ext(v)));
    }
    return e;
}

RateResults rates_and_estimates(const HarvestMeans& YM, const HarvestMeans& ZM, const HarvestMeans& RM,
                                const Segments& segments) {
    RateResults r;
    r.segments = segments;
    r.Y = JOINERY(YM, segments);
    r.Z = JOINERY(ZM, segments);
    // Z's limits take t from the degrees of freedom of Y.
    for (int h = 1; h <= YM.NHARV; ++h) {
        const double t = rt::t_values(r.Y.DFRATE(h)).T95;
        r.limitsY(h) = limits(r.Y.RATE(h), t, r.Y.SERATE(h));
        r.limitsZ(h) = limits(r.Z.RATE(h), t, r.Z.SERATE(h));
    }
    r.ratio = ratio_estimates(r.Y, YM, RM);
    for (int h = 1; h <= YM.NHARV; ++h)
        r.limitsE(h) = limits(r.ratio.EST(h), rt::t_values(r.ratio.DFEST(h)).T95, r.ratio.SEEST(h));
    return r;
}

}  // namespace rgr
