#include "tavo30/program.h"

#include <algorithm>

namespace tavo30 {
namespace {

constexpr rt::Format kRunHeader{
    "(1H1,'COMBINED STEPWISE AND SPLINE ANALYSES OF PLANT',' GROWTH CURVES (TAVO AND PELLORN) - MODIFIED',"
    "' FORTRAN VERSION'/6X,'DATA SET -- ',A60/6X,'PROBLEM -- ',A60//1X,'THE FOLLOWING VARIABLES ARE "
    "AVAILABLE FOR ANALYSIS -- ',/6X,A8,4X,A8:/6X,A8,4X,A8:/6X,A8,4X,A8:/6X,A8,4X,A8:/6X,A8,4X,A8)"};

// The name of Y/Z: characters 1 to 4 of YNAME, "/", characters 2 to 4 of ZNAME.
growth::Name ratio_name(const growth::Name& y, const growth::Name& z) {
    growth::Name r;
    for (int c = 0; c < 4; ++c) r[c] = y[c];
    r[4] = '/';
    for (int c = 1; c < 4; ++c) r[4 + c] = z[c];
    return r;
}

void sub_problem(Program& P, int k) {
    rt::Units& io = P.io;
    growth::SubProblem& sp = P.sp;
    CURVES& c = P.curves;
    growth::read_sub_title(io, sp);
    io.write_both(kSummary, kOut, growth::kSubProblemHeader, {k, sp.STITLE});
    if (P.ds.NPLANT > growth::kMaxPlants) {
        io.write(kSummary, growth::kTooManyPlants, {k});
        return;
    }
    growth::read_sub_problem(io, P.ds, sp);
    P.RNAME = ratio_name(sp.YNAME, sp.ZNAME);
    c.TDIV = sp.TDIV;
    c.YMULT = sp.YMULT;
    c.ZMULT = sp.ZMULT;
    c.RMULT = sp.RMULT;
    const int n = P.ds.NPLANT;
    for (int i = 1; i <= n; ++i) {
        growth::Plant p = growth::transform(P.ds, sp, i);
        c.X(i) = p.X;
        c.LNY(i) = p.LNY;
        c.LNZ(i) = p.LNZ;
        c.RATIO(i) = p.RATIO;
    }
    growth::exchange_sort(n, c.X, [&c](int i, int j) { P4(c, i, j); });
    c.NHARV = growth::count_harvests(n, c.X);
    io.write_both(kSummary, kOut, growth::kInputSummary, {n, c.NHARV, sp.YNAME, sp.ZNAME});
    io.read_list(growth::kProblemUnit, {P.KNOTY, P.KNOTZ}, "KNOTY, KNOTZ, the knot counts of Y and Z");
    P.KNOTR = std::min(P.KNOTY, P.KNOTZ);
    dispatch(P, k);
}

}  // namespace

void main_program(Program& P) {
    if (!growth::start_run(P.io, P.ds, P.problem, kSummary, kOut, kRunHeader)) return;
    for (int k = 1; k <= P.problem.NSUB; ++k) sub_problem(P, k);
}

int run(const growth::RunOptions& options) {
    auto P = std::make_unique<Program>();
    P->io.place_files(options.files);
    return P->io.run([&] { main_program(*P); });
}

}  // namespace tavo30
