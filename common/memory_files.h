// A run kept in memory: its input files given as texts, its outputs and its
// diagnostics kept as texts, no file opened, no signal handler installed.
// The library runs a study so inside another program (an R or a Python
// session), where a run must neither touch the folder it is in nor leave
// anything behind in the process.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/csv.h"

namespace rt {

struct MemoryFiles {
    // The text of each input unit (1: the data set, 2: the problem file).
    // A unit not given here cannot be opened: the run ends as it would for
    // a file that does not exist.
    std::map<int, std::string> inputs;
    // Each output as the run names it ("SUMMARY", "OUT", "fort4", the
    // tables' "<folder>/tavo30-results.csv", "standard output"): exactly the
    // bytes the file would hold.
    std::map<std::string, std::string> outputs;
    // False: the reports and plot files are not written at all (nor
    // formatted), for a host that wants the tables alone.
    bool keep_outputs = true;
    // True: the tidy tables are kept here by their file names
    // ("tavo30-results.csv") as columns of values, and not written as text.
    bool table_columns = false;
    std::map<std::string, CsvColumns> tables;
    // What the run would write to the standard error stream, in order.
    std::string diagnostics;
    // The warning lines among them (warnings, analyses not fitted, math
    // errors), each without its line end.
    std::vector<std::string> warnings;
    // The error reports among them, each ended by a line end.
    std::string errors;
};

}  // namespace rt
