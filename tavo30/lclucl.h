// Standard error and 95% limits of an estimate.
#pragma once

namespace tavo30 {

// SERR = sqrt(VARIAN); LOWER, UPPER = CENTRE -/+ SERR * TCRIT, exchanged when
// a negative TCRIT would put LOWER above UPPER.  A negative variance has no
// root: the square root reports it and the three results are not numbers.
void LCLUCL(const double& CENTRE, const double& TCRIT, const double& VARIAN, double& LOWER, double& UPPER,
            double& SERR);

}  // namespace tavo30
