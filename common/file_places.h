// Which file a unit uses.
//
// A unit connected with a file name uses that name, one connected without a
// name the file "fortN".  The command line can place a unit's file (a path
// given for the unit) and put the outputs in a folder; an environment
// variable whose name equals the file name, letters compared without regard
// to case (an exact match wins), gives the path instead, leading blanks of
// its value skipped.  A path for the unit wins over the environment, and the
// environment over the output folder; a path from the environment is used as
// it is given.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace rt {

// Where a run's files are, as the command line gives them.
struct FilePlaces {
    std::map<int, std::string> unit_paths;  // unit -> path, over the environment
    std::string output_dir;                 // empty: the current folder
};

// "fort7": the file of a unit connected without a name.
std::string default_file_name(int unit);

// The path the file of `unit` is found at: `name`, or "fortN" when it is
// empty, through the places and the environment.  The output folder is
// for outputs only.
std::string place_of(const FilePlaces& places, int unit, std::string_view name, bool output);

}  // namespace rt
