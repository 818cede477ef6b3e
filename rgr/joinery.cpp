#include "rgr/joinery.h"

#include <algorithm>

#include "common/mathfn.h"

namespace rgr {

using rt::ext;

JoineryRates JOINERY(const HarvestMeans& means, const Segments& segments) {
    const HarvestTable& HTIME = means.HTIME;
    const HarvestTable& HMEAN = means.HMEAN;
    const HarvestTable& HSE = means.HSE;
    const CountTable& HDF = means.HDF;
    const int NHARV = means.NHARV;
    const int NBOUND = segments.NBOUND;
    const BoundTable& IBOUND = segments.IBOUND;
    JoineryRates rates;
    HarvestTable& RATE = rates.RATE;
    HarvestTable& SERATE = rates.SERATE;
    CountTable& DFRATE = rates.DFRATE;
    const int s = segments.ISMOOTH;
    // Per span, indexed by the span's last harvest.
    HarvestTable SPSLOPE, SPVAR;
    CountTable SPDF;
    // Per harvest.
    HarvestTable SLSUM, VARSUM;

    for (int i = 1; i <= NHARV; ++i) {
        SLSUM(i) = 0;
        VARSUM(i) = 0;
        DFRATE(i) = 0;
    }

    // Every span of the whole range, the ones that cross a boundary
    // included; only the end harvests of a span enter it.  (HDF - 1) * HSE**2
    // is the sample variance of a harvest, by the definition of HSE.
    for (int i = s; i <= NHARV; ++i) {
        int j = i - s + 1;
        SPSLOPE(i) = rt::r8((ext(HMEAN(i)) - HMEAN(j)) / (ext(HTIME(i)) - HTIME(j)));
        SPDF(i) = HDF(j) + HDF(i) - 2;
        SPVAR(i) = rt::r8((ext(HDF(j) - 1) * (ext(HSE(j)) * HSE(j)) + ext(HDF(i) - 1) * (ext(HSE(i)) * HSE(i))) /
                          SPDF(i));
    }

    for (int k = 1; k <= NBOUND + 1; ++k) {
        const int lower = IBOUND(k);
        const int upper = IBOUND(k + 1);
        for (int i = lower + 1; i <= upper; ++i) {
            // The spans ending at first..last hold harvest i and lie inside
            // the segment.  A smoothing factor longer than the segment leaves
            // count at zero or below; it is taken in 64 bits, as a factor read
            // from the problem file may be as large as an integer goes.
            const long long first = std::max<long long>(i, static_cast<long long>(lower) + s);
            const long long last = std::min<long long>(static_cast<long long>(i) + s - 1, upper);
            const long long count = last - first + 1;
            for (long long l = first; l <= last; ++l) {
                const int L = static_cast<int>(l);
                SLSUM(i) = rt::r8(ext(SLSUM(i)) + SPSLOPE(L));
                VARSUM(i) = rt::r8(ext(VARSUM(i)) + SPVAR(L));
                DFRATE(i) = DFRATE(i) + SPDF(L);
            }
            // No span: 0/0 gives a rate that is not a number, 0/(a negative
            // count) a rate of zero; the standard error is not a number.
            RATE(i) = rt::r8(ext(SLSUM(i)) / count);
            VARSUM(i) = rt::r8(ext(VARSUM(i)) / count);
            SERATE(i) = rt::r8(rt::sqrt(ext(VARSUM(i)) / DFRATE(i)));
        }
    }
    return rates;
}

}  // namespace rgr
