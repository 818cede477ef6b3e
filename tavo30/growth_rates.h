// The layouts both curve analyses share, and the growth-rate table they
// write the same way: one line per harvest in OUT and in the plot file.
#pragma once

#include "common/format.h"
#include "common/units.h"

namespace tavo30 {

inline constexpr rt::Format kRateHeading{
    "(1H1,' RELATIVE GROWTH RATES FOR ',A8,//5X,'TIME(X)    (1/Y)(DY/DX)',10X,'SE',10X,'LOWER CL',8X,"
    "'UPPER CL')"};
inline constexpr rt::Format kPlotRateHeader{"(1X,A8,'RGR ',A8,8X,I3)"};
// Also the layout of the derived-quantity table.
inline constexpr rt::Format kRateRow{"(1X,2F12.4,F19.4,F14.4,F17.4,F16.4)"};
inline constexpr rt::Format kPlotRow{"(1X,F10.2,4F10.5)"};

// The line of the harvest at time x: the rate with its standard error and
// 95% limits in OUT, the rate and limits in the plot file.  RMULT scales
// only what is printed, after LCLUCL has ordered the limits, so a negative
// RMULT shows them reversed.
void write_rate_line(rt::Units& io, double x, double rate, double variance, double T95, double RMULT);

}  // namespace tavo30
