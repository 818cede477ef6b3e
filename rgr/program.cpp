#include "rgr/program.h"

#include <memory>
#include <utility>

#include "rgr/layouts.h"
#include "rgr/means.h"
#include "rgr/rates.h"

namespace rgr {
namespace {

static constexpr rt::Format kRunHeader{
    "(1H1,'JOINERY ANALYSIS OF PLANT GROWTH CURVES -- BY',' DISCRETE OVERLAPPING ESTIMATION',/6X,'DATA SET -- "
    "',A60/6X,'PROBLEM -- ',A60//1X,'THE FOLLOWING VARIABLES ARE AVAILABLE FOR ANALYSIS -- ',/6X,A8,4X,A8:/"
    "6X,A8,4X,A8:/6X,A8,4X,A8:/6X,A8,4X,A8:/6X,A8,4X,A8)"};
static constexpr rt::Format kMeansHeaderSummary{
    "(1H1,3X,'HARVEST',4X,'TIME',4X,A8,4X,'S.E.',8X,'D.F.'/)"};
static constexpr rt::Format kMeansHeaderOut{
    "(1H1,3X,'HARVEST',6X,'TIME',2X,A8,4X,'MEAN',6X,'S.E.',8X,'D.F.'/)"};
static constexpr rt::Format kMeansRowOut{"(4X,I4,2X,F8.0,2X,3F10.5,6X,I4)"};
// A further plant of the same harvest: its value stands in the columns of
// the plant value of the harvest's opening row.
static constexpr rt::Format kMeansPlantOut{"(20X,F10.5)"};
static constexpr rt::Format kMeansPlotRow{"(1X,F5.1,3F10.5:3F10.5)"};

// The harvest means listing of one variable: one line per harvest in
// SUMMARY, one per plant in OUT, plants in their sorted order.
void means_report(Program& P, const growth::Name& name, const PlantTable& value, const HarvestTable& mean,
                  const HarvestTable& se, const CountTable& count) {
    rt::Units& io = P.io;
    io.write(kSummary, kMeansHeaderSummary, {name});
    io.write(kOut, kMeansHeaderOut, {name});
    int h = 0;
    for (int i = 1; i <= P.ds.NPLANT; ++i) {
        if (i == 1 || P.X(i) != P.X(i - 1)) {
            h = h + 1;
            io.write(kSummary, kHarvestRow, {h, P.HTIME(h), mean(h), se(h), count(h)});
            io.write(kOut, kMeansRowOut, {h, P.HTIME(h), value(i), mean(h), se(h), count(h)});
        } else {
            io.write(kOut, kMeansPlantOut, {value(i)});
        }
    }
}

void sub_problem(Program& P, int k) {
    rt::Units& io = P.io;
    growth::SubProblem& sp = P.sp;
    growth::read_sub_title(io, sp);
    io.write_both(kSummary, kOut, growth::kSubProblemHeader, {k, sp.STITLE});
    // The table holds 200 plants; no further record of this sub-problem is
    // read, so the next title is the record after this one.
    if (P.ds.NPLANT > growth::kMaxPlants) {
        io.write_both(kSummary, kOut, growth::kTooManyPlants, {k});
        return;
    }
    growth::read_sub_problem(io, P.ds, sp);

    // Plot file 15 keeps the data set order: it is written before the sort.
    const int n = P.ds.NPLANT;
    for (int i = 1; i <= n; ++i) {
        growth::Plant p = growth::transform(P.ds, sp, i);
        P.X(i) = p.X;
        P.SUMY(i) = p.SUMY;
        P.LNY(i) = p.LNY;
        P.SUMZ(i) = p.SUMZ;
        P.LNZ(i) = p.LNZ;
        P.RATIO(i) = p.RATIO;
        io.write(kPlantPlot, kPlotTimeThree, {P.X(i), P.LNY(i), P.LNZ(i), P.RATIO(i)});
    }
    growth::exchange_sort(n, P.X, [&P](int i, int j) {
        std::swap(P.X(i), P.X(j));
        std::swap(P.LNY(i), P.LNY(j));
        std::swap(P.LNZ(i), P.LNZ(j));
        std::swap(P.RATIO(i), P.RATIO(j));
    });
    P.NHARV = growth::count_harvests(n, P.X);
    io.write_both(kSummary, kOut, growth::kInputSummary, {n, P.NHARV, sp.YNAME, sp.ZNAME});

    // Each call writes HTIME again, with the same times.
    MEANS(P.X, P.LNY, n, P.NHARV, P.HTIME, P.YMEAN, P.YSE, P.YDF);
    means_report(P, sp.YNAME, P.LNY, P.YMEAN, P.YSE, P.YDF);
    MEANS(P.X, P.LNZ, n, P.NHARV, P.HTIME, P.ZMEAN, P.ZSE, P.ZDF);
    means_report(P, sp.ZNAME, P.LNZ, P.ZMEAN, P.ZSE, P.ZDF);
    MEANS(P.X, P.RATIO, n, P.NHARV, P.HTIME, P.RMEAN, P.RSE, P.RDF);
    means_report(P, P.RNAME, P.RATIO, P.RMEAN, P.RSE, P.RDF);

    for (int h = 1; h <= P.NHARV; ++h)
        io.write(kMeansPlot, kMeansPlotRow,
                 {P.HTIME(h), P.YMEAN(h), P.YSE(h), P.ZMEAN(h), P.ZSE(h), P.RMEAN(h), P.RSE(h)});

    rates_and_estimates(P);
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

}  // namespace rgr
