// The units of RGR's reports and plot files, and the layouts that more than
// one of its reports uses.
#pragma once

#include "common/format.h"

namespace rgr {

// Units of RGR beyond the two input files.  "SUMMARY" is on unit 8, so its
// column 1 is written as it stands; unit 6 is never opened, and what goes to
// it (the message of TVALUE) reaches the standard output.
constexpr int kSummary = 8;
constexpr int kOut = 16;
// Plot files, connected by their first write.
constexpr int kMeansPlot = 11;     // harvest means of ln Y, ln Z and Y/Z
constexpr int kRatePlot = 13;      // joinery rates with their limits
constexpr int kEstimatePlot = 14;  // ratio estimates with their limits
constexpr int kPlantPlot = 15;     // transformed values, one line per plant
// The tidy tables, with --csv.
constexpr int kResultsTable = 91;
constexpr int kFitsTable = 92;

// One harvest of a SUMMARY listing: number, time, two values and a count.
// The harvest means, the rates and the ratio estimates share it.
inline constexpr rt::Format kHarvestRow{"(4X,I4,2X,F8.0,2X,2F10.5,6X,I4)"};

// A time and three values: plot file 15 (one plant) and plot file 14 (one
// ratio estimate with its limits).
inline constexpr rt::Format kPlotTimeThree{"(1X,F5.1,3F10.5)"};

}  // namespace rgr
