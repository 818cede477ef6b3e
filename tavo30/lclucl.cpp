/*
 * Builds both limits from one half-width, itself taken from the stored SERR.
 */
#include "tavo30/lclucl.h"

#include <utility>

#include "common/mathfn.h"

namespace tavo30 {

void LCLUCL(const double& CENTRE, const double& TCRIT, const double& VARIAN, double& LOWER, double& UPPER,
            double& SERR) {
    using rt::ext;
    SERR = rt::r8(rt::sqrt(VARIAN));
    double h = rt::r8(ext(SERR) * TCRIT);
    LOWER = rt::r8(ext(CENTRE) - h);
    UPPER = rt::r8(ext(CENTRE) + h);
    // CENTRE 10, VARIAN 4 and TCRIT -2 give h = -4, so 14 and 6 are exchanged to 6 and 14.
    if (UPPER < LOWER) std::swap(LOWER, UPPER);
}

}  // namespace tavo30
