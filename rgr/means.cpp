#include "rgr/means.h"

#include "common/mathfn.h"

namespace rgr {

using rt::ext;

HarvestMeans MEANS(const PlantTable& TIME, const PlantTable& TRNY, int N, int NHARV) {
    HarvestMeans m;
    m.NHARV = NHARV;
    HarvestTable& HTIME = m.HTIME;
    HarvestTable& HMEAN = m.HMEAN;
    HarvestTable& HSE = m.HSE;
    CountTable& HDF = m.HDF;
    int start = 1;
    for (int h = 1; h <= NHARV; ++h) {
        double sum = 0;
        double ss = 0;
        int n = 0;
        // The harvest ends at the last plant or where the time changes; the
        // test of i == N comes first, so no time beyond the last plant is read.
        for (int i = start;; ++i) {
            n = i - start + 1;
            HTIME(h) = TIME(i);
            sum = rt::r8(ext(sum) + TRNY(i));
            if (i == N || TIME(i + 1) != TIME(i)) break;
        }
        HMEAN(h) = rt::r8(ext(sum) / n);
        for (int i = start; i <= start + n - 1; ++i) {
            ext d = ext(TRNY(i)) - HMEAN(h);
            ss = rt::r8(ext(ss) + d * d);
        }
        // With one plant this is 0/0: the square root reports it and the
        // standard error is not a number.
        double variance = rt::r8(ext(ss) / (n - 1));
        HSE(h) = rt::r8(rt::sqrt(ext(variance) / (n - 1)));
        HDF(h) = n;
        for (int i = start; i <= start + n - 1; ++i) m.residual(i) = rt::r8(ext(TRNY(i)) - HMEAN(h));
        start = start + n;
    }
    return m;
}

}  // namespace rgr
