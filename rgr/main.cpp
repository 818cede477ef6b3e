/*
 * Starts the RGR command: a bare call goes straight to the run, while one with arguments goes
 * through the shared command line, which gets the program's name, help texts and run function from
 * one table.
 */
#include "common/cli.h"
#include "rgr/program.h"

namespace {

// The file list is plain text that repeats the unit numbers of rgr/layouts.h, so change both
// together.
const growth::ProgramInfo kRgr{
    "RGR",
    "rgr",
    "RGR reports harvest means of ln Y, ln Z and Y/Z of plants harvested over time,\n"
    "growth rates by joinery and ratio estimates of (1/Z)(dY/dX), with 95% limits.\n",
    "Files, in the folder the program runs in:\n"
    "  fort1    unit 1   the data set (read)\n"
    "  fort2    unit 2   the problem file (read)\n"
    "  SUMMARY  unit 8   the summary report\n"
    "  OUT      unit 16  the detailed report\n"
    "  fort11   unit 11  plot file: harvest means\n"
    "  fort13   unit 13  plot file: joinery rates with their limits\n"
    "  fort14   unit 14  plot file: ratio estimates with their limits\n"
    "  fort15   unit 15  plot file: ln Y, ln Z and Y/Z of each plant\n"
    "An environment variable named like a file gives its path (FORT1=trial3.dat).\n",
    rgr::run,
};

}  // namespace

// Without arguments the run starts at once, as it always has: no option
// parser is built.
int main(int argc, char** argv) {
    if (argc < 2) return rgr::run();
    return growth::command_line(argc, argv, kRgr);
}
