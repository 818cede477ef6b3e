#include "rgr/program.h"

#include <memory>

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

// RGR tells both reports that a data set holds too many plants.
constexpr growth::Reports kReports{kSummary, kOut, /*too_many_to_both=*/true};

// The harvest means listing of one variable: one line per harvest in
// SUMMARY, one per plant in OUT, plants in their sorted order.
void means_report(Program& P, const growth::Name& name, const PlantTable& value, const HarvestMeans& m) {
    rt::Units& io = P.io;
    io.write(kSummary, kMeansHeaderSummary, {name});
    io.write(kOut, kMeansHeaderOut, {name});
    const PlantTable& X = P.plants.X;
    int h = 0;
    for (int i = 1; i <= P.ds.NPLANT; ++i) {
        if (i == 1 || X(i) != X(i - 1)) {
            h = h + 1;
            io.write(kSummary, kHarvestRow, {h, m.HTIME(h), m.HMEAN(h), m.HSE(h), m.HDF(h)});
            io.write(kOut, kMeansRowOut, {h, m.HTIME(h), value(i), m.HMEAN(h), m.HSE(h), m.HDF(h)});
        } else {
            io.write(kOut, kMeansPlantOut, {value(i)});
        }
    }
}

// A segment shorter than the smoothing factor holds no span, and its rates
// are not numbers: the report prints them as they are, this says why.
void warn_of_segments_without_span(rt::Units& io, int k, const growth::SubProblem& sp, const Segments& g) {
    for (int s = 1; s <= g.NBOUND + 1; ++s) {
        const int lower = g.IBOUND(s), upper = g.IBOUND(s + 1);
        if (upper - lower >= g.ISMOOTH) continue;
        io.diagnostics().not_fitted(
            "sub-problem " + std::to_string(k) + ", the joinery rates of " + growth::trimmed(sp.YNAME) + " and " +
                growth::trimmed(sp.ZNAME) + " in segment " + std::to_string(s),
            upper - lower == 1 ? "its 1 harvest (" + std::to_string(upper) + ") holds no span of ISMOOTH = " +
                                     std::to_string(g.ISMOOTH) + " harvests"
                               : "its " + std::to_string(upper - lower) + " harvests (" + std::to_string(lower + 1) +
                                     "-" + std::to_string(upper) + ") hold no span of ISMOOTH = " +
                                     std::to_string(g.ISMOOTH) + " harvests");
    }
}

void sub_problem(Program& P, int k) {
    rt::Units& io = P.io;
    growth::PlantTables& t = P.plants;
    // Plot file 15 keeps the data set order: it is written as the plants
    // are formed, before the sort.
    auto plant_line = [&io](int, const growth::Plant& p) {
        io.write(kPlantPlot, kPlotTimeThree, {p.X, p.LNY, p.LNZ, p.RATIO});
    };
    const growth::StudySubProblem& sub = P.study.sub;
    P.sp = sub.sp;
    if (!growth::start_sub_problem(io, P.study, kReports, k, t, P.NHARV, plant_line)) return;
    const int n = P.ds.NPLANT;

    const HarvestMeans Y = MEANS(t.X, t.LNY, n, P.NHARV);
    means_report(P, P.sp.YNAME, t.LNY, Y);
    const HarvestMeans Z = MEANS(t.X, t.LNZ, n, P.NHARV);
    means_report(P, P.sp.ZNAME, t.LNZ, Z);
    const HarvestMeans R = MEANS(t.X, t.RATIO, n, P.NHARV);
    means_report(P, P.RNAME, t.RATIO, R);
    const growth::TidySource source{P.problem.PTITLE, k, P.sp.STITLE, P.ds.XNAME};
    if (P.tidy) {
        tidy_means(*P.tidy, source, P.sp, t, n, "Y", P.sp.YNAME, t.LNY, Y);
        tidy_means(*P.tidy, source, P.sp, t, n, "Z", P.sp.ZNAME, t.LNZ, Z);
        tidy_means(*P.tidy, source, P.sp, t, n, "ratio", P.RNAME, t.RATIO, R);
    }
    // Each call gives the same harvest times.
    const HarvestTable& HTIME = Y.HTIME;
    for (int h = 1; h <= P.NHARV; ++h)
        io.write(kMeansPlot, kMeansPlotRow, {HTIME(h), Y.HMEAN(h), Y.HSE(h), Z.HMEAN(h), Z.HSE(h), R.HMEAN(h), R.HSE(h)});

    growth::reach(io, P.study, sub.joinery.held);
    const Segments segments = segments_of(io, sub.joinery, P.NHARV);
    warn_of_segments_without_span(io, k, P.sp, segments);
    const RateResults rates = rates_and_estimates(Y, Z, R, segments);
    write_rates(io, {P.sp.YNAME, P.sp.ZNAME, P.ELABEL}, P.sp.RMULT, HTIME, P.NHARV, rates);
    if (P.tidy) {
        tidy_rates(*P.tidy, source, P.sp, n, HTIME, P.NHARV, P.ELABEL, rates);
        P.tidy_files->flush();
    }
}

}  // namespace

void main_program(Program& P) {
    growth::main_loop(P.io, P.study, read_joinery_of_sub_problem, kReports, kRunHeader, [&P](int k) { sub_problem(P, k); });
    if (P.tidy_files) P.tidy_files->finish();
}

int run(const growth::RunOptions& options) {
    auto P = std::make_unique<Program>();
    P->io.place_files(options.files);
    P->io.set_strict(options.strict);
    if (!options.csv_dir.empty()) {
        P->tidy = std::make_unique<TidyTables>();
        P->tidy_files = std::make_unique<growth::TidyFiles>(
            P->io, options.csv_dir,
            std::vector<growth::TidyFiles::Table>{{kResultsTable, "rgr-results.csv", &P->tidy->results},
                                                  {kFitsTable, "rgr-fits.csv", &P->tidy->fits}});
    }
    return P->io.run([&] { main_program(*P); });
}

}  // namespace rgr
