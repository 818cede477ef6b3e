#include "common/mathfn.h"

#include <cmath>
#include <limits>

#include "common/diagnostics.h"

namespace rt {
namespace {

// Through the channel of the run in progress, which counts it; a function
// called outside a run (a test, a tool) writes the same line.
void report(const char* fn, ext x, const char* result) {
    if (Diagnostics* channel = Diagnostics::current())
        channel->math_error(fn, x, result);
    else
        Diagnostics::write_math_error(fn, x, result);
}

constexpr ext kNaN = std::numeric_limits<ext>::quiet_NaN();
// The largest argument of e^x whose result is still a finite double.
constexpr ext kExpBound = 709.78271289338L;

}  // namespace

ext ln(ext x) {
    if (!(x > 0) || std::isinf(x)) {
        report("ln", x, "NaN");
        return kNaN;
    }
    return logl(x);
}

ext exp(ext x) {
    if (std::isnan(x)) return x;
    if (x >= kExpBound) {
        report("exp", x, "+Inf");
        return std::numeric_limits<ext>::infinity();
    }
    if (x <= -kExpBound) {
        report("exp", x, "0");
        return 0;
    }
    return expl(x);
}

ext sqrt(ext x) {
    if (!(x >= 0)) {
        report("sqrt", x, "NaN");
        return kNaN;
    }
    return sqrtl(x);
}

ext atan(ext x) { return atanl(x); }

ext anint(ext x) { return x >= 0 ? truncl(x + 0.5L) : truncl(x - 0.5L); }

}  // namespace rt
