// The second half of an RGR sub-problem: the joinery record, the rates of
// ln Y and ln Z, and the ratio estimates of (1/Z)(dY/dX).
#pragma once

#include "common/units.h"
#include "rgr/program.h"

namespace rgr {

// Reads the joinery record of the problem file: ISMOOTH, NBOUND and the
// NBOUND interior boundaries, one list-directed read that may continue over
// several lines.  Sets IBOUND(1) = 0 and IBOUND(NBOUND+2) = NHARV.  A record
// that JOINERY could not work with ends the run with an error report: a
// smoothing factor below 2, NBOUND outside 0..8, or boundaries that do not
// rise strictly from 0 to NHARV.
void read_joinery_record(rt::Units& io, const int& NHARV, int& ISMOOTH, int& NBOUND, BoundTable& IBOUND);

// The ratio estimate of (1/Z)(dY/dX) at every harvest: the mean ratio Y/Z
// times the rate of ln Y, with a standard error from the within-harvest
// sample variances of ln Y and of Y/Z.
void ratio_estimates(const int& NHARV, const HarvestTable& JRGRY, const HarvestTable& YMEAN,
                     const HarvestTable& YSE, const CountTable& YDF, const HarvestTable& RMEAN,
                     const HarvestTable& RSE, const CountTable& RDF, HarvestTable& EST, HarvestTable& SEEST,
                     CountTable& DFEST);

// Reads the joinery record, then writes the rate reports of Y and Z, plot
// file 13, the ratio-estimate report and plot file 14.
void rates_and_estimates(Program& P);

}  // namespace rgr
