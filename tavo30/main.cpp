#include "common/cli.h"
#include "tavo30/program.h"

namespace {

const growth::ProgramInfo kTavo30{
    "TAVO30",
    "tavo30",
    "TAVO30 fits curves, stepwise polynomials or cubic splines, to ln Y, ln Z, Y/Z\n"
    "of plants harvested over time, with growth rates and (1/Z)(dY/dX), 95% limits.\n",
    "Files, in the folder the program runs in:\n"
    "  fort1    unit 1   the data set (read)\n"
    "  fort2    unit 2   the problem file (read)\n"
    "  SUMMARY  unit 6   the summary report, with carriage control\n"
    "  OUT      unit 16  the detailed report\n"
    "  fort4    unit 4   plot file: fitted values and growth rates\n"
    "An environment variable named like a file gives its path (FORT1=trial3.dat).\n",
    tavo30::run,
    /*stepwise=*/true,
};

}  // namespace

// Without arguments the run starts at once, as it always has: no option
// parser is built.
int main(int argc, char** argv) {
    if (argc < 2) return tavo30::run();
    return growth::command_line(argc, argv, kTavo30);
}
