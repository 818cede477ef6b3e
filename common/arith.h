// The arithmetic model of both programs.
//
// Every expression is evaluated with a 64-bit significand (the x87 extended
// format, which is `long double` on x86-64) and rounded to the width of the
// variable it is stored in: IEEE double for ordinary statistics, IEEE float
// for the few values that the reports show with 32-bit rounding.  The last
// printed digit of many report fields depends on that, so the rule is applied
// the same way everywhere:
//
//   - locals that hold a stored value are `double` (or `float` for the named
//     32-bit values);
//   - an expression starts from an `ext` operand, e.g.
//         double yb = ext(SY) / N;
//     so that every following operation is carried out in extended precision;
//   - the assignment rounds; where the rounding is the point of the line it is
//     spelled out with `r4` or `r8`.
//
// Nothing here depends on the compiler keeping values in registers: the
// extended type is a real storage type, so the results are reproducible.
#pragma once

#include <cfloat>

namespace rt {

using ext = long double;
static_assert(LDBL_MANT_DIG == 64, "the arithmetic model needs the 64-bit significand of x87 extended precision");

// Round an extended value to a stored 64-bit variable.
inline double r8(ext v) { return static_cast<double>(v); }

// Round an extended value to a stored 32-bit variable.
inline float r4(ext v) { return static_cast<float>(v); }

}  // namespace rt
