// The units of TAVO30's reports, plot file and tables.  Each layout is with
// the printer that prints it: tavo30/reports.cpp, tavo30/plots.cpp.
#pragma once

namespace tavo30 {

// Units of TAVO30 beyond the two input files.
constexpr int kSummary = 6;  // "SUMMARY", with carriage control
constexpr int kOut = 16;     // "OUT"
constexpr int kPlot = 4;     // plot file, connected by its first write
// The tidy tables, with --csv.
constexpr int kResultsTable = 91;
constexpr int kFitsTable = 92;
constexpr int kTermsTable = 93;
constexpr int kCurvesTable = 94;

}  // namespace tavo30
