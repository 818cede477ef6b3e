// The points of every curve a study fits, as TAVO30 forms them: the study is
// run with its tidy tables, and the "observed" rows of tavo30-results.csv
// give each fitted analysis' times and analysed values, exactly (the tables
// print the shortest form that reads back to the same double).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct StudyCurve {
    std::string name;  // study, sub-problem, role and variable, for messages
    std::vector<double> time, value;
    bool ratio = false;  // the analysis of Y/Z, whose values are not logarithms
};

// Runs TAVO30 on the data set `fort1` and the problem file `fort2`, copied
// into a folder of their own.  A study whose run writes no tables (an input
// error) gives no curves.
std::vector<StudyCurve> study_curves(const std::string& name, const std::filesystem::path& fort1,
                                     const std::filesystem::path& fort2);

// One record of a CSV file as RFC 4180 has it: quoted fields may hold
// commas and doubled quotes.
std::vector<std::string> csv_fields(const std::string& line);

}  // namespace testing_support
