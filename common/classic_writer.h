// A study made from a table written back as the classic files: a data set
// (fort1) and a problem file (fort2) that the classic front end reads to
// the same study value, and so to the same reports, byte for byte.
//
// The classic files say less than a study file can, and what they cannot
// say is refused rather than written otherwise: a value whose digits do not
// fit the 10 columns of its field (or the 12 of a factor), a plant left out
// of some analyses but not of others (a classic data set has one set of
// plants for every sub-problem), a name given to Y or Z of a single column
// (the classic Y of one column takes the column's name), more plants than
// the tables hold.
#pragma once

#include <string>
#include <vector>

#include "common/study_builder.h"

namespace growth {

// The classic files of one group (or of the whole study).
struct ClassicFiles {
    std::string folder;  // the group's folder, empty without groups
    std::string fort1, fort2;
};

// The classic files of every group of `study` for `program`; the reasons
// the study cannot be written, each a line, when any (and no files then).
std::vector<ClassicFiles> classic_files(const BuiltStudy& study, StudyProgram program,
                                        std::vector<std::string>& refused);

}  // namespace growth
