// The joinery record of an RGR sub-problem, as the front end reads it from
// the problem file and checks it once the harvests are counted.
#pragma once

#include "common/study.h"
#include "rgr/tables.h"

namespace rgr {

// Reads the joinery record of the problem file into `j`: ISMOOTH, NBOUND
// and the NBOUND interior boundaries, one list-directed read that may
// continue over several lines.  A smoothing factor below 2 or NBOUND outside
// 0..8 ends the run with an error report.
void read_joinery_record(rt::Units& io, growth::JoineryRecord& j);

// RGR's reading after RMULT, for the study front end.
bool read_joinery_of_sub_problem(rt::Units& io, growth::Study& study, growth::StudySubProblem& sub);

// The segments of a joinery record once the harvests are counted: IBOUND(1)
// = 0 and IBOUND(NBOUND+2) = NHARV around the boundaries read.  Boundaries
// that do not rise strictly from 0 to NHARV end the run with an error report
// on the last record read of the problem file, the joinery record.
Segments segments_of(rt::Units& io, const growth::JoineryRecord& j, int NHARV);

}  // namespace rgr
