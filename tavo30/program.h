// The TAVO30 main program: its storage, the sub-problem loop and the
// analysis dispatch.
#pragma once

#include <memory>

#include "common/cli.h"
#include "common/dataset.h"
#include "common/units.h"
#include "tavo30/curves.h"
#include "tavo30/spline/spline.h"

namespace tavo30 {

// Units of TAVO30 beyond the two input files.
constexpr int kSummary = 6;  // "SUMMARY", with carriage control
constexpr int kOut = 16;     // "OUT"
constexpr int kPlot = 4;     // plot file, connected by its first write

// Everything the main program owns for the run.  The analyses receive the
// parts they work on by reference.
struct Program {
    rt::Units io{"TAVO30"};
    growth::DataSet ds;
    growth::Problem problem;
    growth::SubProblem sp;
    growth::Name RNAME;
    CURVES curves;
    int KNOTY = 0, KNOTZ = 0, KNOTR = 0;

    // Results of the analyses of Y and of Z, kept for the derived quantities.
    double VARY = 0, VARZ = 0;
    PlantTable FITY, FITZ;
    int NDFY = 0, NDFZ = 0;
    PlantTable RGRY, RGRZ;
    double RGRMY = 0, RGRMZ = 0;
    double RGRSY = 0, RGRSZ = 0;
    PlantTable VRGRY, VRGRZ;

    // Where the ratio analysis puts the three results that nothing reads.
    double RESMSR = 0;
    PlantTable FITR;
    int NDFR = 0;

    // The working storage of SPLINE, for the whole run.
    SplineStore SPWORK;
    // The knot values read by the spline analyses of Y and of Z in this
    // sub-problem, kept for the ratio analysis.
    KnotRecords KRECY, KRECZ;
};

// Runs TAVO30 in the current folder, its files placed as the command
// line says: returns the exit status.
int run(const growth::RunOptions& options = {});

// The body of the run, which ends by returning or by throwing rt::RunError.
void main_program(Program& P);

// Runs the analyses of sub-problem k once its plants are prepared and its
// knot counts read.
void dispatch(Program& P, int k);

// The derived quantities of a sub-problem from the kept results of Y and Z:
// the correlation of Y's relative growth rate with the fitted Z/Y (both
// reports) and the table of (1/Z)(dY/dX) with its limits (OUT).
void DERIVED(Program& P);

}  // namespace tavo30
