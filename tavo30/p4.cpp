#include <utility>

#include "tavo30/curves.h"

namespace tavo30 {

void P4(CURVES& c, const int& I, const int& J) {
    std::swap(c.X(I), c.X(J));
    std::swap(c.LNY(I), c.LNY(J));
    std::swap(c.LNZ(I), c.LNZ(J));
    std::swap(c.RATIO(I), c.RATIO(J));
}

}  // namespace tavo30
