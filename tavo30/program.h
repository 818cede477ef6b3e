// The TAVO30 main program: its storage, the sub-problem loop and the
// analysis dispatch.
#pragma once

#include <memory>

#include "common/cli.h"
#include "common/dataset.h"
#include "common/mapped_block.h"
#include "common/study.h"
#include "common/units.h"
#include "tavo30/curves.h"
#include "tavo30/layouts.h"
#include "tavo30/results.h"
#include "tavo30/spline/spline.h"
#include "tavo30/tidy.h"

namespace tavo30 {

// Everything the main program owns for the run.  The analyses receive the
// parts they work on by reference.  It is some 76 KB, in a mapping of its
// own, which goes back to the system when the run ends.
struct Program : rt::InMappingOfItsOwn {
    explicit Program(rt::MemoryFiles* memory = nullptr) : io("TAVO30", {kPlot}, memory) {}
    rt::Units io;
    // The study, read whole before the run writes anything.
    growth::Study study;
    const growth::DataSet& ds = study.ds;
    const growth::Problem& problem = study.problem;
    // The sub-problem being analysed, and what TAVO30 read after its RMULT.
    growth::SubProblem sp;
    const growth::KnotRecordsRead* knots = nullptr;
    growth::Name RNAME;
    CURVES curves;
    int KNOTY = 0, KNOTZ = 0, KNOTR = 0;

    // The fits of Y and of Z kept for the derived quantities.  An analysis
    // that produces no results leaves the kept fit of an earlier sub-problem
    // in place; the derived quantities are computed only when both analyses
    // of the same sub-problem gave theirs, so no report shows a kept fit of
    // an earlier one.
    CurveFit keptY, keptZ;

    // --sound-stepwise: every stepwise fit by the sound computation.
    bool sound_stepwise = false;

    // Where the study comes from: the classic files when null.
    growth::StudySource* source = nullptr;

    // The tidy tables, when the command line asks for them.
    std::unique_ptr<TidyTables> tidy;
    std::unique_ptr<growth::TidyFiles> tidy_files;
};

// Runs TAVO30 in the current folder, its files placed as the command
// line says: returns the exit status.
int run(const growth::RunOptions& options = {});

// Runs it on the study `source` gives (the classic files when null), as
// the options say, whatever files the current folder holds: the library's
// entry, which is given its study.
int run_from(const growth::RunOptions& options, growth::StudySource* source);

// The body of the run, which ends by returning or by throwing rt::RunError.
void main_program(Program& P);

// Runs the analyses of sub-problem k once its plants are prepared and its
// knot counts reached: ln Y, ln Z, the derived quantities and Y/Z.
void dispatch(Program& P, int k);

}  // namespace tavo30
