// The RGR main program: its storage and the sub-problem loop.
#pragma once

#include "common/cli.h"
#include <memory>

#include "common/dataset.h"
#include "common/mapped_block.h"
#include "common/study.h"
#include "common/units.h"
#include "rgr/layouts.h"
#include "rgr/tables.h"
#include "rgr/tidy.h"

namespace rgr {

// Everything the main program owns for the run.  The routines receive the
// tables they work on by reference.  It is in a mapping of its own, which
// goes back to the system when the run ends.
struct Program : rt::InMappingOfItsOwn {
    explicit Program(rt::MemoryFiles* memory = nullptr)
        : io("RGR", {kMeansPlot, kRatePlot, kEstimatePlot, kPlantPlot}, memory) {}
    rt::Units io;
    // The study, read whole before the run writes anything.
    growth::Study study;
    const growth::DataSet& ds = study.ds;
    const growth::Problem& problem = study.problem;
    // The sub-problem being analysed.
    growth::SubProblem sp;
    // The ratio is reported under a fixed name, not one built from YNAME and
    // ZNAME as in TAVO30.
    growth::Name RNAME{"Y / Z"};
    rt::Chars<20> ELABEL{"1/Z.dY/dX"};

    // Per plant, in data set order until the sort.
    growth::PlantTables plants;
    int NHARV = 0;

    // Where the study comes from: the classic files when null.
    growth::StudySource* source = nullptr;

    // The tidy tables, when the command line asks for them.
    std::unique_ptr<TidyTables> tidy;
    std::unique_ptr<growth::TidyFiles> tidy_files;
};

// Runs RGR in the current folder, its files placed as the command
// line says: returns the exit status.
int run(const growth::RunOptions& options = {});

// Runs it on the study `source` gives (the classic files when null), as
// the options say, whatever files the current folder holds: the library's
// entry, which is given its study.
int run_from(const growth::RunOptions& options, growth::StudySource* source);

// The body of the run, which ends by returning or by throwing rt::RunError.
void main_program(Program& P);

}  // namespace rgr
