#include "tavo30/program.h"

namespace tavo30 {

void dispatch(Program& P, int /*k*/) {
    // Until the analyses exist, the knot records are read over so that the
    // next sub-problem starts at its title.
    for (int count : {P.KNOTY, P.KNOTZ}) {
        for (int r = 1; r <= std::min(count, 5); ++r) {
            double v = 0;
            P.io.read_list(growth::kProblemUnit, {v}, "a knot position");
        }
    }
}

}  // namespace tavo30
