// Stepwise polynomial analysis of one transformed growth variable.
#pragma once

#include "common/dataset.h"
#include "common/table.h"
#include "common/units.h"
#include "tavo30/curves.h"

namespace tavo30 {

// Fits orthogonal polynomials of degree 1 to 3 in TIME to the first N values
// of TRNY, writes the goodness-of-fit table to SUMMARY and OUT, chooses the
// degree by F tests against the cubic at the 0.95 level and, by the flags of
// CURVES, goes on:
//
//   INSPL set              degree only: NDF, RGRMN = 0, RGRSS = 0 and MAXDEG
//                          are written, then it returns;
//   INSPL and RATRUN clear the full analysis: lack of fit, the estimating
//                          equation, fitted values and relative growth rates
//                          on the reports and the plot file; every argument
//                          is written;
//   RATRUN set             as the full analysis up to the table of fitted
//                          values, on the ratio itself: NDF, YFIT,
//                          RGRMN = 0, RGRSS = 0 and MAXDEG are written.
//
// Arguments a mode does not write keep the caller's values.  The points must
// be in time order, harvests adjacent.
//
// The cubic needs at least five points (one residual degree of freedom) and
// four distinct times; with fewer it writes a message naming the variable to
// both reports, writes no argument and nothing else, and returns false.
// Otherwise it returns true.
bool STEPWISE(rt::Units& io, CURVES& curves, const growth::PlantTable& TIME, const growth::PlantTable& TRNY,
              const int& N, const growth::Name& XNAME, const growth::Name& YNAME, double& RESMS,
              growth::PlantTable& YFIT, int& NDF, growth::PlantTable& RGRFIT, double& RGRMN, double& RGRSS,
              growth::PlantTable& RGRVAR);

// The choice of degree from the three goodness-of-fit probabilities (the
// rows of degrees 0, 1 and 2): a term is dropped only when its probability
// is below the 32-bit 0.95, and a not-a-number probability keeps its term.
// Sets the inclusion flags of the linear, quadratic and cubic terms.
void choose_degree(const rt::Table<float, 3>& PROB, int& IN1, int& IN2, int& IN3);

}  // namespace tavo30
