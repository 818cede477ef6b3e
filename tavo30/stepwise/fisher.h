// The cumulative F distribution for whole-number degrees of freedom.
#pragma once

namespace tavo30 {

// The variance ratio that STEPWISE hands to FISHER and the probability that
// comes back, shared by the two routines alone.
struct FBLOCK {
    double FRATIO = 0;  // F, written by the caller
    double FPROB = 0;   // P(F(N1, N2) <= FRATIO), written by FISHER
};

// FPROB = the probability that a variable with the F distribution on N1 and
// N2 degrees of freedom does not exceed FRATIO, from the finite series chosen
// by the parities of N1 and N2.  The constants 1/pi and 2/pi are 32-bit
// values, which limits the result to about seven correct digits (within 5e-8
// for N1 up to 40 and N2 up to 200).
//
// Where the series has no value of its own: F = 0 gives 0, the probability
// at the origin (the series would divide zero by zero for odd N1); F = +Inf
// gives 1; a negative F, which only rounding in degenerate sums of squares
// produces, and degrees of freedom below 1 give not-a-number, so the caller
// treats the test as having no result.
void FISHER(FBLOCK& fb, int N1, int N2);

}  // namespace tavo30
