/*
 * Drives the run from its options to the analyses. Unless only a study file is wanted, run hands
 * run_from to growth::run_program; run_from builds the Program with its files, switches and tidy
 * tables, and main_program loops over the sub-problems. Each passes through sub_problem, which
 * copies its settings into the shared Program before dispatch reads them. Tidy files are flushed
 * after each dispatched sub-problem and finished once, after the loop.
 */
#include "tavo30/program.h"

#include "common/convert_study.h"
#include "common/run_error.h"
#include "common/study_run.h"

#include <algorithm>

namespace tavo30 {
namespace {

// Each colon ends the output once the values run out, so a data set with fewer than ten variable
// names prints no empty lines for the rest.
constexpr rt::Format kRunHeader{
    "(1H1,'COMBINED STEPWISE AND SPLINE ANALYSES OF PLANT',' GROWTH CURVES (TAVO AND PELLORN) - MODIFIED',"
    "' FORTRAN VERSION'/6X,'DATA SET -- ',A60/6X,'PROBLEM -- ',A60//1X,'THE FOLLOWING VARIABLES ARE "
    "AVAILABLE FOR ANALYSIS -- ',/6X,A8,4X,A8:/6X,A8,4X,A8:/6X,A8,4X,A8:/6X,A8,4X,A8:/6X,A8,4X,A8)"};

// TAVO30 tells SUMMARY alone that a data set holds too many plants.
constexpr growth::Reports kReports{kSummary, kOut, /*too_many_to_both=*/false};

// The name of Y/Z: characters 1 to 4 of YNAME, "/", characters 2 to 4 of ZNAME.
growth::Name ratio_name(const growth::Name& y, const growth::Name& z) {
    // YNAME LEAFAREA and ZNAME WEIGHT give LEAF/EIG, which fills indices 0 to 7.
    growth::Name r;
    for (int c = 0; c < 4; ++c) r[c] = y[c];
    r[4] = '/';
    for (int c = 1; c < 4; ++c) r[4 + c] = z[c];
    return r;
}

void sub_problem(Program& P, int k) {
    const growth::StudySubProblem& sub = P.study.sub;
    growth::SubProblem& sp = P.sp;
    sp = sub.sp;
    CURVES& c = P.curves;
    // On false the sub-problem ends here, before its multipliers and knot counts are set, and
    // nothing is dispatched or flushed.
    if (!growth::start_sub_problem(P.io, P.study, kReports, k, c, c.NHARV, [](int, const growth::Plant&) {}))
        return;
    P.RNAME = ratio_name(sp.YNAME, sp.ZNAME);
    c.TDIV = sp.TDIV;
    c.YMULT = sp.YMULT;
    c.ZMULT = sp.ZMULT;
    c.RMULT = sp.RMULT;
    growth::reach(P.io, P.study, sub.knots.counts);
    P.knots = &sub.knots;
    P.KNOTY = sub.knots.KNOTY;
    P.KNOTZ = sub.knots.KNOTZ;
    // Y/Z gets the smaller knot count: 2 for Y and 1 for Z give 1.
    P.KNOTR = std::min(P.KNOTY, P.KNOTZ);
    dispatch(P, k);
    if (P.tidy_files) P.tidy_files->flush();
}

}  // namespace

void main_program(Program& P) {
    growth::ClassicSource classic(growth::read_knots_of_sub_problem);
    growth::main_loop(P.io, P.study, P.source ? *P.source : classic, kReports, kRunHeader,
                      [&P](int k) { sub_problem(P, k); });
    if (P.tidy_files) P.tidy_files->finish();
}

int run_from(const growth::RunOptions& options, growth::StudySource* source) {
    return rt::run_started("TAVO30", [&] {
    auto P = std::make_unique<Program>(options.memory);
    P->source = source;
    P->io.place_files(options.files);
    P->io.set_strict(options.strict);
    P->sound_stepwise = options.sound_stepwise;
    if (!options.csv_dir.empty()) {
        P->tidy = std::make_unique<TidyTables>();
        TidyTables& t = *P->tidy;
        // The table list points into *P->tidy, so the tables must exist first. Program declares
        // tidy before tidy_files, so on destruction the files go before the tables they point to.
        P->tidy_files = std::make_unique<growth::TidyFiles>(
            P->io, options.csv_dir,
            std::vector<growth::TidyFiles::Table>{{kResultsTable, "tavo30-results.csv", &t.results},
                                                  {kFitsTable, "tavo30-fits.csv", &t.fits},
                                                  {kTermsTable, "tavo30-terms.csv", &t.terms},
                                                  {kCurvesTable, "tavo30-curves.csv", &t.curves}}, options.tidy_lead);
    }
    return P->io.run([&] { main_program(*P); });
    });
}

int run(const growth::RunOptions& options) {
    // --write-study reads the classic files as a run does and analyses nothing.
    if (!options.write_study.empty())
        return rt::run_started("TAVO30", [&] {
            return growth::write_study(options, "TAVO30", growth::read_knots_of_sub_problem, growth::StudyKeys::tavo30);
        });
    return growth::run_program(options, "TAVO30", growth::StudyProgram::Tavo30, run_from);
}

}  // namespace tavo30
