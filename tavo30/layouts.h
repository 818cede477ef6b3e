// The units of TAVO30's reports.  The layouts both curve analyses share, and
// the growth-rate table they write the same way: one line per harvest in OUT
// and in the plot file.
#pragma once

#include "common/format.h"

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

inline constexpr rt::Format kRateHeading{
    "(1H1,' RELATIVE GROWTH RATES FOR ',A8,//5X,'TIME(X)    (1/Y)(DY/DX)',10X,'SE',10X,'LOWER CL',8X,"
    "'UPPER CL')"};
inline constexpr rt::Format kPlotRateHeader{"(1X,A8,'RGR ',A8,8X,I3)"};
// Also the layout of the derived-quantity table.
inline constexpr rt::Format kRateRow{"(1X,2F12.4,F19.4,F14.4,F17.4,F16.4)"};
inline constexpr rt::Format kPlotRow{"(1X,F10.2,4F10.5)"};

}  // namespace tavo30
