// Layouts that more than one RGR report uses.
#pragma once

#include "common/format.h"

namespace rgr {

// One harvest of a SUMMARY listing: number, time, two values and a count.
// The harvest means, the rates and the ratio estimates share it.
inline constexpr rt::Format kHarvestRow{"(4X,I4,2X,F8.0,2X,2F10.5,6X,I4)"};

// A time and three values: plot file 15 (one plant) and plot file 14 (one
// ratio estimate with its limits).
inline constexpr rt::Format kPlotTimeThree{"(1X,F5.1,3F10.5)"};

}  // namespace rgr
