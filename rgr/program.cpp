/*
 * Carries an RGR run from its options to its reports, plot files and optional tidy tables. The run
 * function either writes a study file or hands run_from to the shared driver; run_from sets up a
 * Program, and main_program loops over the sub-problems. Each sub-problem goes from plants to
 * harvest means, then to segments, rates and ratio estimates, and prints each stage before the
 * next is computed. The Program object holds the units, study and tables that these steps share.
 */
#include "rgr/program.h"

#include <memory>

#include "common/convert_study.h"
#include "common/run_error.h"
#include "common/study_run.h"
#include "rgr/joinery_record.h"
#include "rgr/layouts.h"
#include "rgr/means.h"
#include "rgr/plots.h"
#include "rgr/rates.h"
#include "rgr/reports.h"

namespace rgr {
namespace {

// Up to ten names print two to a line. The colon before each slash stops the output when the names
// run out: four names give two lines, where without it an empty third would follow.
static constexpr rt::Format kRunHeader{
    "(1H1,'JOINERY ANALYSIS OF PLANT GROWTH CURVES -- BY',' DISCRETE OVERLAPPING ESTIMATION',/6X,'DATA SET -- "
    "',A60/6X,'PROBLEM -- ',A60//1X,'THE FOLLOWING VARIABLES ARE AVAILABLE FOR ANALYSIS -- ',/6X,A8,4X,A8:/"
    "6X,A8,4X,A8:/6X,A8,4X,A8:/6X,A8,4X,A8:/6X,A8,4X,A8)"};
// RGR tells both reports that a data set holds too many plants.
constexpr growth::Reports kReports{kSummary, kOut, /*too_many_to_both=*/true};

// A segment shorter than the smoothing factor holds no span, and its rates
// are not numbers: the report prints them as they are, this says why.
void warn_of_segments_without_span(rt::Units& io, int k, const growth::SubProblem& sp, const Segments& g) {
    for (int s = 1; s <= g.NBOUND + 1; ++s) {
        const int lower = g.IBOUND(s), upper = g.IBOUND(s + 1);
        // With ISMOOTH = 3 and boundaries 0, 2, 7, segment 1 has 2 - 0 = 2 harvests and is
        // reported as 1-2; segment 2 has 5 and is passed over.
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
    rt::UnitSink summary(io, kSummary), out(io, kOut);
    rt::UnitSink means_plot(io, kMeansPlot), rates_plot(io, kRatePlot), estimates_plot(io, kEstimatePlot),
        plants_plot(io, kPlantPlot), unit6(io, 6);
    const ReportSinks reports{summary, out};
    growth::PlantTables& t = P.plants;
    // Plot file 15 keeps the data set order: it is written as the plants
    // are formed, before the sort.
    auto plant_line = [&plants_plot](int, const growth::Plant& p) { plot_plant(plants_plot, p); };
    const growth::StudySubProblem& sub = P.study.sub;
    P.sp = sub.sp;
    // The steps below need what this call fills in: the plant tables, sorted by time as MEANS
    // requires, and NHARV. When it returns false the sub-problem ends here without an analysis.
    if (!growth::start_sub_problem(io, P.study, kReports, k, t, P.NHARV, plant_line)) return;
    const int n = P.ds.NPLANT;

    const HarvestMeans Y = MEANS(t.X, t.LNY, n, P.NHARV);
    write_means(reports, P.sp.YNAME, t.X, t.LNY, n, Y);
    const HarvestMeans Z = MEANS(t.X, t.LNZ, n, P.NHARV);
    write_means(reports, P.sp.ZNAME, t.X, t.LNZ, n, Z);
    // The mean of each plant's own Y/Z, which in general differs from the ratio of the two harvest
    // means.
    const HarvestMeans R = MEANS(t.X, t.RATIO, n, P.NHARV);
    write_means(reports, P.RNAME, t.X, t.RATIO, n, R);
    const growth::TidySource source = growth::tidy_source(P.study, k, P.sp);
    if (P.tidy) {
        tidy_means(*P.tidy, source, P.sp, t, n, "Y", P.sp.YNAME, t.LNY, Y);
        tidy_means(*P.tidy, source, P.sp, t, n, "Z", P.sp.ZNAME, t.LNZ, Z);
        tidy_means(*P.tidy, source, P.sp, t, n, "ratio", P.RNAME, t.RATIO, R);
    }
    plot_means(means_plot, P.NHARV, Y, Z, R);

    growth::reach(io, P.study, sub.joinery.held);
    // Boundaries can be checked only against the counted harvests. A bad one ends the run here,
    // after the means have gone to the reports and plot file 11.
    const Segments segments = segments_of(io, sub.joinery, P.NHARV);
    warn_of_segments_without_span(io, k, P.sp, segments);
    const RateResults rates = rates_and_estimates(Y, Z, R, segments);
    const HarvestTable& HTIME = Y.HTIME;
    // Each plot file after the report it follows: its first record creates
    // it, and a run that fails to create it leaves the reports as they stood.
    const RateNames names{P.sp.YNAME, P.sp.ZNAME, P.ELABEL};
    write_rates(reports, names, P.sp.RMULT, HTIME, rates);
    plot_rates(rates_plot, unit6, HTIME, P.NHARV, rates);
    write_estimates(reports, names, HTIME, rates);
    plot_estimates(estimates_plot, unit6, HTIME, P.NHARV, rates);
    if (P.tidy) {
        tidy_rates(*P.tidy, source, P.sp, n, HTIME, P.NHARV, P.ELABEL, rates);
        P.tidy_files->flush();
    }
}

}  // namespace

void main_program(Program& P) {
    growth::ClassicSource classic(read_joinery_of_sub_problem);
    // P.source is borrowed and may be null; the classic files are then the source, with the
    // joinery record read by the function given above.
    growth::main_loop(P.io, P.study, P.source ? *P.source : classic, kReports, kRunHeader,
                      [&P](int k) { sub_problem(P, k); });
    // Reached only when the loop returns normally.
    if (P.tidy_files) P.tidy_files->finish();
}

int run_from(const growth::RunOptions& options, growth::StudySource* source) {
    return rt::run_started("RGR", [&] {
    auto P = std::make_unique<Program>(options.memory);
    P->source = source;
    P->io.place_files(options.files);
    P->io.set_strict(options.strict);
    if (!options.csv_dir.empty()) {
        P->tidy = std::make_unique<TidyTables>();
        // The table list takes addresses inside P->tidy, so the tables must be made first and stay
        // in place as long as the files use them.
        P->tidy_files = std::make_unique<growth::TidyFiles>(
            P->io, options.csv_dir,
            std::vector<growth::TidyFiles::Table>{{kResultsTable, "rgr-results.csv", &P->tidy->results},
                                                  {kFitsTable, "rgr-fits.csv", &P->tidy->fits}}, options.tidy_lead);
    }
    // The lambda refers to P, which lives until io.run has returned its status.
    return P->io.run([&] { main_program(*P); });
    });
}

int run(const growth::RunOptions& options) {
    // --write-study reads the classic files as a run does and analyses nothing.
    if (!options.write_study.empty())
        return rt::run_started("RGR", [&] {
            return growth::write_study(options, "RGR", read_joinery_of_sub_problem, growth::StudyKeys::rgr);
        });
    // run_from goes along as a callback, so the driver can supply the study source as its second
    // argument.
    return growth::run_program(options, "RGR", growth::StudyProgram::Rgr, run_from);
}

}  // namespace rgr
