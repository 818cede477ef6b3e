#include "tavo30/stepwise/aov1.h"

#include "common/arith.h"

namespace tavo30 {

void AOV1(int N, const growth::PlantTable& TRNY, const growth::PlantTable& TIME, double& SSB,
          double& SSPE, double& SST, int& NDFB, int& NDFPE, int& NDFT) {
    using rt::ext;
    double SY = 0;
    SST = 0;
    for (int i = 1; i <= N; ++i) {
        SY = rt::r8(ext(SY) + TRNY(i));
        SST = rt::r8(ext(SST) + ext(TRNY(i)) * TRNY(i));
    }

    SSPE = 0;
    NDFPE = 0;
    int i = 1;
    while (i <= N) {
        double S = TRNY(i);
        double Q = rt::r8(ext(TRNY(i)) * TRNY(i));
        int n = 1;
        while (i + n <= N && TIME(i + n) == TIME(i)) {
            S = rt::r8(ext(S) + TRNY(i + n));
            Q = rt::r8(ext(Q) + ext(TRNY(i + n)) * TRNY(i + n));
            ++n;
        }
        // A single point has no scatter of its own; leaving it out keeps
        // the pure error exactly 0 when every time is distinct, instead of
        // the rounding difference between y*y and its stored square.
        if (n > 1) {
            SSPE = rt::r8((ext(SSPE) + Q) - ext(S) * S / n);
            NDFPE += n - 1;
        }
        i += n;
    }
    NDFB = N - NDFPE - 1;
    SST = rt::r8(ext(SST) - ext(SY) * SY / N);
    NDFT = N - 1;
    SSB = rt::r8(ext(SST) - SSPE);
}

}  // namespace tavo30
