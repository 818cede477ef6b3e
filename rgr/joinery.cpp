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
    // The weight of each harvest mean in the rate of one harvest.
    HarvestTable c;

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
            if (count < 1) {
                SERATE(i) = rt::r8(rt::sqrt(ext(VARSUM(i)) / DFRATE(i)));
                continue;
            }
            // The rate is a linear combination of the harvest means of the
            // window first - s + 1 .. last, each slope adding 1/d to the mean
            // of its last harvest and taking it from its first, d being the
            // span's time difference.  The standard error of that
            // combination takes each mean's variance as the within-harvest
            // variance pooled over the window's harvests of two plants or
            // more, PV = P / Q, divided by the harvest's plant count:
            // SERATE = sqrt(PV * sum c(h)^2 / HDF(h)), in the rate's units
            // (per unit of time).
            const int from = static_cast<int>(first - s + 1), to = static_cast<int>(last);
            for (int h = from; h <= to; ++h) c(h) = 0;
            for (int L = static_cast<int>(first); L <= to; ++L) {
                const int j = L - s + 1;
                const double d = rt::r8(ext(HTIME(L)) - HTIME(j));
                const double r = rt::r8(1 / ext(d));
                c(L) = rt::r8(ext(c(L)) + r);
                c(j) = rt::r8(ext(c(j)) - r);
            }
            double P = 0, V = 0;
            int Q = 0;
            for (int h = from; h <= to; ++h) {
                c(h) = rt::r8(ext(c(h)) / count);
                if (HDF(h) >= 2) {
                    const int w = HDF(h) - 1;
                    P = rt::r8(ext(P) + ext(w * w) * (ext(HSE(h)) * HSE(h)));
                    Q = Q + w;
                }
                V = rt::r8(ext(V) + (ext(c(h)) * c(h)) / HDF(h));
            }
            // No harvest of two plants in the window: 0/0, not a number.
            SERATE(i) = rt::r8(rt::sqrt(ext(P) / Q * V));
        }
    }
    return rates;
}

}  // namespace rgr
