#include "common/study.h"

#include <algorithm>

#include "common/study_builder.h"
#include "common/units.h"

namespace growth {

bool hold(rt::Units& io, Study& study, HeldReads& held, rt::FunctionRef<void()> read) {
    // The warnings of a reading that fails are held too: the run writes
    // them before the error, as the reading did.
    struct Holding {
        rt::Units& io;
        ~Holding() { io.hold_warnings(nullptr); }
    } holding{io};
    io.hold_warnings(&held.warnings);
    try {
        read();
    } catch (const rt::RunError& e) {
        study.failure = e.what();
        held.failed = true;
        return false;
    }
    return true;
}

void reach(rt::Units& io, const Study& study, const HeldReads& held) {
    io.replay_warnings(held.warnings);
    if (held.failed) throw rt::RunError(study.failure);
}

void read_data_and_connect(rt::Units& io, Study& study) {
    read_data_set(io, study.ds);
    open_problem(io);
}

void read_problem_records(rt::Units& io, Study& study) {
    hold(io, study, study.problem_records, [&] { study.ended = !read_problem(io, study.problem); });
}

bool read_next_sub_problem(rt::Units& io, Study& study, ReadTail tail) {
    // A null value of a list-directed read leaves its item as it was: the
    // program's variables start each sub-problem holding what the one
    // before left in them.  The spline analysis of Y or Z takes at most 5
    // knots, and the program always lowered a count above 5 to 5 there.
    StudySubProblem next;
    next.sp = study.sub.sp;
    next.knots.KNOTY = std::min(study.sub.knots.KNOTY, kMaxKnotRecords);
    next.knots.KNOTZ = std::min(study.sub.knots.KNOTZ, kMaxKnotRecords);
    study.sub = std::move(next);
    StudySubProblem& sub = study.sub;
    if (!hold(io, study, sub.title, [&] { read_sub_title(io, sub.sp); })) return false;
    if (study.ds.NPLANT > kMaxPlants) {
        sub.declined = true;
        return true;
    }
    return hold(io, study, sub.records, [&] { read_sub_problem(io, study.ds, sub.sp); }) && tail(io, study, sub);
}

void read_knot_records(rt::Units& io, int NKNOT, KnotValues& knots) {
    knots.count = 0;
    for (int k = 1; k <= std::min(NKNOT, kMaxKnotRecords); ++k) {
        // A null value leaves the item as it was: 0, an estimated knot.
        double v = 0;
        io.read_list(kProblemUnit, {v}, "a knot position");
        knots.value(k) = v;
        knots.count = k;
    }
}

bool read_knots_of_sub_problem(rt::Units& io, Study& study, StudySubProblem& sub) {
    KnotRecordsRead& r = sub.knots;
    return hold(io, study, r.counts,
                [&] {
                    io.read_list(kProblemUnit, {r.KNOTY, r.KNOTZ}, "KNOTY, KNOTZ, the knot counts of Y and Z");
                    // A count below 0 asks for the stepwise fit, as 0 does,
                    // but was hardly meant.
                    for (const auto& [count, name] : {std::pair{r.KNOTY, "KNOTY"}, std::pair{r.KNOTZ, "KNOTZ"}})
                        if (count < 0)
                            io.warn(kProblemUnit, "record " + std::to_string(io.record_number(kProblemUnit)) +
                                                      " (KNOTY, KNOTZ, the knot counts of Y and Z): " + name +
                                                      " is " + std::to_string(count) +
                                                      ", below 0: read as 0, a stepwise fit");
                }) &&
           hold(io, study, r.of_Y, [&] { read_knot_records(io, r.KNOTY, r.Y); }) &&
           hold(io, study, r.of_Z, [&] { read_knot_records(io, r.KNOTZ, r.Z); });
}

bool start_run(rt::Units& io, Study& study, StudySource& source, int summary, int out, const rt::Format& header) {
    io.open_output(summary, "SUMMARY", "report");
    io.open_output(out, "OUT", "report");
    source.read_problem(io, study);
    reach(io, study, study.problem_records);
    if (study.ended) return false;
    const auto& v = study.ds.VNAME;
    io.write_both(summary, out, header,
                  {study.ds.TITLE, study.problem.PTITLE, v(1), v(2), v(3), v(4), v(5), v(6), v(7), v(8), v(9), v(10)});
    return true;
}

bool start_sub_problem(rt::Units& io, const Study& study, const Reports& reports, int k, PlantTables& plants,
                       int& NHARV, rt::FunctionRef<void(int, const Plant&)> formed) {
    const DataSet& ds = study.ds;
    const StudySubProblem& sub = study.sub;
    const SubProblem& sp = sub.sp;
    reach(io, study, sub.title);
    io.write_both(reports.summary, reports.out, kSubProblemHeader, {k, sp.STITLE});
    if (sub.declined) {
        if (reports.too_many_to_both)
            io.write_both(reports.summary, reports.out, kTooManyPlants, {k});
        else
            io.write(reports.summary, kTooManyPlants, {k});
        // Nothing after the title was read: the sub-problem names no variables.
        io.diagnostics().not_fitted("sub-problem " + std::to_string(k) + ", every analysis",
                                    "the data set holds " + std::to_string(ds.NPLANT) + " plants, at most " +
                                        std::to_string(kMaxPlants) + " can be analysed");
        return false;
    }
    reach(io, study, sub.records);
    if (study.built_sub)
        warn_of_sums_not_above_zero(io, ds, sp, k, {study.built->table, &study.built_sub->table_lines});
    else
        warn_of_sums_not_above_zero(io, ds, sp, k);
    const int n = ds.NPLANT;
    for (int i = 1; i <= n; ++i) {
        const Plant p = transform(ds, sp, i);
        check_time(io, ds, sp, k, i, p.X);
        plants.X(i) = p.X;
        plants.LNY(i) = p.LNY;
        plants.LNZ(i) = p.LNZ;
        plants.RATIO(i) = p.RATIO;
        plants.PLANT(i) = i;
        formed(i, p);
    }
    exchange_sort(n, plants);
    NHARV = count_harvests(n, plants.X);
    io.write_both(reports.summary, reports.out, kInputSummary, {n, NHARV, sp.YNAME, sp.ZNAME});
    return true;
}

void main_loop(rt::Units& io, Study& study, StudySource& source, const Reports& reports, const rt::Format& header,
               rt::FunctionRef<void(int)> sub_problem) {
    source.read_data(io, study);
    if (!start_run(io, study, source, reports.summary, reports.out, header)) return;
    // A sub-problem whose reading failed ends the run where the failure is
    // reached, so no sub-problem after it is read.
    for (int k = 1; k <= study.problem.NSUB; ++k) {
        source.read_next(io, study);
        sub_problem(k);
    }
}

}  // namespace growth
