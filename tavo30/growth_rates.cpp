/*
 * Derives one harvest's limits through LCLUCL, then writes the scaled figures first to OUT and
 * then to the plot file, whose row leaves out the standard error.
 */
#include "tavo30/growth_rates.h"

#include "common/arith.h"
#include "tavo30/lclucl.h"
#include "tavo30/program.h"

namespace tavo30 {

void write_rate_line(rt::Units& io, double x, double rate, double variance, double T95, double RMULT) {
    using rt::ext;
    double LOW, UPP, SEF;
    LCLUCL(rate, T95, variance, LOW, UPP, SEF);
    io.write(kOut, kRateRow, {x, ext(rate) * RMULT, ext(SEF) * RMULT, ext(LOW) * RMULT, ext(UPP) * RMULT});
    io.write(kPlot, kPlotRow, {x, ext(rate) * RMULT, ext(LOW) * RMULT, ext(UPP) * RMULT});
}

}  // namespace tavo30
