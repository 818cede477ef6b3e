// The RGR main program: its storage and the sub-problem loop.
#pragma once

#include "common/cli.h"
#include "common/dataset.h"
#include "common/units.h"
#include "rgr/tables.h"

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

// Everything the main program owns for the run.  The routines receive the
// tables they work on by reference.
struct Program {
    rt::Units io{"RGR"};
    growth::DataSet ds;
    growth::Problem problem;
    growth::SubProblem sp;
    // The ratio is reported under a fixed name, not one built from YNAME and
    // ZNAME as in TAVO30.
    growth::Name RNAME{"Y / Z"};
    rt::Chars<20> ELABEL{"1/Z.dY/dX"};

    // Per plant, in data set order until the sort.  SUMY and SUMZ are not
    // reordered and not used after the transformation.
    PlantTable X, SUMY, SUMZ, LNY, LNZ, RATIO;

    // Per harvest, from MEANS.
    int NHARV = 0;
    HarvestTable HTIME;
    HarvestTable YMEAN, YSE, ZMEAN, ZSE, RMEAN, RSE;
    CountTable YDF, ZDF, RDF;

    // The joinery record.
    int ISMOOTH = 0;
    int NBOUND = 0;
    BoundTable IBOUND;

    // Joinery rates and ratio estimates.
    HarvestTable JRGRY, JSEY, JRGRZ, JSEZ, EST, SEEST;
    CountTable JDFY, JDFZ, DFEST;
};

// Runs RGR in the current folder, its files placed as the command
// line says: returns the exit status.
int run(const growth::RunOptions& options = {});

// The body of the run, which ends by returning or by throwing rt::RunError.
void main_program(Program& P);

}  // namespace rgr
