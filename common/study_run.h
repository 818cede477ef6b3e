// A run of either program on a study made from a table (study_builder.h):
// the study value handed to the same main loop, reports and tables as a
// run on the classic files.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "common/cli.h"
#include "common/study.h"
#include "common/study_builder.h"

namespace growth {

// The built study of one group as the run's source: the data set at the
// start, each sub-problem with its own plants (study.ds holds them while it
// runs; the run header is written from the whole group's), the warnings of
// each given where the classic reading would have given them.
class TableSource : public StudySource {
public:
    TableSource(const BuiltStudy& study, std::size_t group) : study_(study), group_(study.groups.at(group)) {}
    void read_data(rt::Units& io, Study& study) override;
    void read_problem(rt::Units& io, Study& study) override;
    bool read_next(rt::Units& io, Study& study) override;

private:
    const BuiltStudy& study_;
    const BuiltGroup& group_;
    std::size_t next_ = 0;
};

// How a program runs one study from a source (null: the classic files), with
// the options of that run.
using RunFrom = std::function<int(const RunOptions&, StudySource*)>;

// The study file a run uses instead of the classic files: the problem file
// when its name ends in .toml, or study.toml in a folder without fort2
// (and without FORT2 set); empty for the classic files.
std::string study_file_for(const RunOptions& options);

// Runs the program on the classic files, or on the study of its study file:
// reads the study file and its table (the study's `data`, found from the
// study file's folder, or --data), builds the study and runs it, each group
// into a folder of its own below the output folder (-o, else the study
// file's folder).  An error in either file, or in the study, ends the run
// before any file is written, with status 1.  A table given with no study
// file is refused, as the columns need a study file to name them.
int run_program(const RunOptions& options, const char* program, StudyProgram which, const RunFrom& run);

}  // namespace growth
