// The command line of TAVO30 and RGR.
//
// Both programs take the same options.  Without arguments a program runs at
// once, as it always has, and its main() does not come here at all, so that
// such a run neither builds the option parser nor pays for it.  With
// arguments, command_line() parses them (with CLI11) and then either answers
// --help or --version, refuses a wrong command line with status 2 before any
// file is touched, runs the program once in the current folder, or runs it
// once in each study folder named, each in a process of its own.
//
// A new option is one field of RunOptions and one add_option() in cli.cpp,
// for both programs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/units.h"

namespace growth {

struct TidyLead;

// Exit statuses of a run and of the command line.
constexpr int kStatusDone = 0;
constexpr int kStatusError = 1;  // an input or file error ended the run
constexpr int kStatusUsage = 2;  // the command line was wrong: nothing ran
constexpr int kStatusWarnings = 3;  // the run finished with warnings, under --strict

// What one run of a program is told by the command line.
struct RunOptions {
    rt::FilePlaces files;  // --data, --problem, -o
    std::string csv_dir;   // --csv: where the tidy tables go; empty for none
    bool strict = false;   // --strict: a run with warnings ends with status 3
    bool sound_stepwise = false;  // --sound-stepwise (TAVO30): every stepwise fit computed soundly
    // Not an option: a run made by the library, kept in memory (its inputs
    // taken from there, and its outputs and diagnostics kept there).
    rt::MemoryFiles* memory = nullptr;
    std::string write_study;      // --write-study: the folder for data.csv and study.toml; empty for a run
    // --write-classic: the study file's study written as classic files
    // into this folder instead of run.
    std::string write_classic;
    // -j without STUDY folders: the groups of a study run at once.
    int jobs = 1;
    // A run of one group of a study: the group's columns lead every row of
    // its tidy tables, which are gathered there rather than written.
    const TidyLead* tidy_lead = nullptr;
    std::string init_table;  // --init: write a starter study.toml beside this table, and run nothing
};

// One of the two programs, as its command line presents it.
struct ProgramInfo {
    const char* name;     // "TAVO30": the error reports and --version
    const char* command;  // "tavo30": what people type
    const char* about;    // two lines on what the program does
    const char* files;    // its files with their units, a line each
    int (*run)(const RunOptions&);
    bool stepwise = false;  // it fits stepwise polynomials: it takes --sound-stepwise
};

// Parses the arguments and does what they ask; returns the exit status.
int command_line(int argc, char** argv, const ProgramInfo& program);

// Runs job(i) for each of `labels`, up to `at_once` at a time, each in a
// fresh process of its own (common/jobs.cpp): as each ends, a line on
// standard error with its label and how it ended, then its messages, each
// line after "LABEL: ", and last a line with the counts (of `one` or
// `many`: "studies", "groups").  Stopped by a signal, it passes it on and
// starts no more.  Returns the worst status.  The runner of STUDY folders, and of a study's groups.
using Job = std::function<int(std::size_t)>;
int run_jobs(const char* program, const std::vector<std::string>& labels, int at_once, const Job& job,
             const char* one = "study", const char* many = "studies");

// A study as the runner's lines on standard error begin: as given, unless
// it holds a control character, which is then written as the shell writes
// it ($'\n'), so that it cannot split a line.
std::string study_label(const std::string& folder);

// The status of many runs together: that of the worst, an error worse than
// warnings, warnings worse than a clean run.
// (Here rather than with the command line, as the library, which has no
// command line, runs the groups of a study too.)
inline int worst_status(int a, int b) {
    auto severity = [](int s) {
        if (s == kStatusDone) return 0;
        if (s == kStatusWarnings) return 1;
        return 2;  // an error, or any status not known here
    };
    return severity(b) > severity(a) ? b : a;
}

}  // namespace growth
