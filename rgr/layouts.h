// The units of RGR's reports, plot files and tables.  Each layout is with
// the printer that prints it: rgr/reports.cpp, rgr/plots.cpp.
#pragma once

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

}  // namespace rgr
