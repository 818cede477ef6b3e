// The mathematical functions of both programs, with their behaviour at the
// limits of their arguments.
//
// All work on the extended value of an expression and return an extended
// result, which the caller rounds when it stores it (see arith.h).  An
// argument outside a function's domain does not stop the run: the function
// reports a math error naming itself on the run's diagnostics channel
// (diagnostics.h) and returns the substitute value, and the computation goes on with it.
#pragma once

#include "common/arith.h"

namespace rt {

// Natural logarithm; x <= 0, an infinity or not-a-number report and give NaN.
ext ln(ext x);

// e^x; above the largest argument with a finite double result the report is
// made and +infinity returned, below the negative bound 0.
ext exp(ext x);

// Square root; a negative value or NaN reports and gives NaN.
ext sqrt(ext x);

// Arctangent in radians.
ext atan(ext x);

// Nearest whole number, halves away from zero: x + 0.5 truncated toward zero
// for x >= 0, x - 0.5 truncated toward zero below.  The result stays a
// floating point value.
ext anint(ext x);

}  // namespace rt
