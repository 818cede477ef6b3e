// A study as one value: the data set and every record of the problem file
// that a run of either program reads, each sub-problem's records read whole
// before any analysis of the sub-problem runs.
//
// The run goes through the study in the order in which the program has
// always read its input, and each group of records is "reached" where the
// program used to read it: the warnings its reading gave are
// written then (held until that point, not written while reading), and a
// reading that failed ends the run there, with the reports holding exactly
// what was written before that point.  Reading is the same for every data
// set except that a sub-problem of a data set of more than 200 plants reads
// no record after its title.
//
// A sub-problem is read when the run comes to it, not the whole problem file
// at the start: a problem file that is a pipe gets the reports of each
// sub-problem written before the next is read, as it always did, and the
// memory of a run does not grow with NSUB.
#pragma once

#include <string>
#include <vector>

#include "common/dataset.h"
#include "common/function_ref.h"
#include "common/table.h"

namespace rt {
// The reading functions take the program's units; the types here do not
// need them, and the analyses that use the types never see a unit.
class Units;
}  // namespace rt

namespace growth {

// What the reading of one group of records met: its warnings, in order, and
// whether the reading ended in it with the study's failure.
struct HeldReads {
    std::vector<std::string> warnings;  // whole lines, as the channel writes them
    bool failed = false;
};

// At most five interior knots, so at most five knot records of a curve.
constexpr int kMaxKnotRecords = 5;

// The knot values of one curve, one per record of the problem file, as they
// were read (before the zero ones are estimated and the set ones sorted).
struct KnotValues {
    rt::Table<double, kMaxKnotRecords> value;
    int count = 0;  // values held
};

// What TAVO30 reads after RMULT: the knot counts, then (after Y's
// goodness-of-fit table) min(KNOTY, 5) knot records of Y, and (after Z's)
// min(KNOTZ, 5) of Z.  A count of 0 or less reads no knot record.
struct KnotRecordsRead {
    int KNOTY = 0, KNOTZ = 0;
    KnotValues Y, Z;
    HeldReads counts, of_Y, of_Z;
};

// What RGR reads after RMULT: the joinery record, ISMOOTH, NBOUND and the
// NBOUND interior boundaries, with the checks that need no data.  The check
// of the boundaries against the harvest count is made when the data have
// given the count; the joinery record is the last record of its
// sub-problem, so the problem file still stands at it then.
struct JoineryRecord {
    int ISMOOTH = 0, NBOUND = 0;
    rt::Table<int, 10> IBOUND;  // IBOUND(2..NBOUND+1): the interior boundaries
    HeldReads held;
};

struct StudySubProblem {
    SubProblem sp;
    HeldReads title;    // STITLE
    bool declined = false;  // more than 200 plants: nothing after the title is read
    HeldReads records;  // the records from NY, NZ to RMULT
    KnotRecordsRead knots;   // TAVO30
    JoineryRecord joinery;   // RGR
};

struct BuiltStudy;
struct BuiltGroup;
struct BuiltSubProblem;
class StudySource;

struct Study {
    DataSet ds;
    Problem problem;
    HeldReads problem_records;  // PTITLE and NSUB
    bool ended = false;         // the problem file ends at PTITLE or NSUB: the run stops normally
    // The sub-problem read last.  The value holds one sub-problem at a time,
    // so that a run reads in bounded memory whatever NSUB is.
    StudySubProblem sub;
    // The error report of the reading that failed, empty when none did.
    std::string failure;
    // A study made from a table (study_builder.h): the study, the group
    // being run and the sub-problem's part of it, for the tidy tables' full
    // names and plants; null for a study read from the classic files.
    const BuiltStudy* built = nullptr;
    const BuiltGroup* group = nullptr;
    const BuiltSubProblem* built_sub = nullptr;
};

// Reads with `read`, holding the warnings it gives in `held`.  A RunError
// becomes the study's failure, kept in `held`, and the result is false.
bool hold(rt::Units& io, Study& study, HeldReads& held, rt::FunctionRef<void()> read);

// The run reaches the point where `held` was read: its warnings are written
// (and counted) as the reading would have written them, and a reading that
// failed there ends the run with its error.
void reach(rt::Units& io, const Study& study, const HeldReads& held);

// What a program reads after RMULT of a sub-problem, into its part of the
// sub-problem's value; false when the reading failed (see hold).
using ReadTail = bool (*)(rt::Units&, Study&, StudySubProblem&);

// The classic front end reads a study in three steps, each before the run
// needs what it reads: the data set (whose errors end the run at once, as
// nothing comes before them) with the connection of the problem file; once
// the reports are connected, the problem title and count; and at the start
// of each sub-problem all its records: its title, its records up to RMULT
// and what `tail` reads.  A sub-problem whose reading fails is the last one.
void read_data_and_connect(rt::Units& io, Study& study);
void read_problem_records(rt::Units& io, Study& study);
// Reads the next sub-problem into study.sub; false when its reading failed.
bool read_next_sub_problem(rt::Units& io, Study& study, ReadTail tail);

// The knot records of one curve: min(NKNOT, 5) list-directed reads of one
// value each, none when NKNOT is 0 or less.
void read_knot_records(rt::Units& io, int NKNOT, KnotValues& knots);

// TAVO30's reading after RMULT.
bool read_knots_of_sub_problem(rt::Units& io, Study& study, StudySubProblem& sub);

// The start of a run of either program, once the data set is read:
// connects the two reports ("SUMMARY" on `summary`, "OUT" on `out`), reads
// and reaches the problem title and count and writes the run header, with TITLE, PTITLE and
// the 10 names, to both reports.  False when the problem file ends at its
// title or count: the run then stops normally, the reports empty.
bool start_run(rt::Units& io, Study& study, StudySource& source, int summary, int out, const rt::Format& header);

// The start of sub-problem k (study.sub), the same in both programs:
// reaches its title
// and writes the sub-problem header to both reports.  With more than 200
// plants it writes the message and returns false.  Otherwise it reaches the
// records up to RMULT, forms the growth variables of every plant (handing
// each to `formed` in data set order, before the sort), sorts the plants by
// time, counts the harvests into NHARV, writes the input summary to both
// reports and returns true.
bool start_sub_problem(rt::Units& io, const Study& study, const Reports& reports, int k, PlantTables& plants,
                       int& NHARV, rt::FunctionRef<void(int, const Plant&)> formed);

// Where a run's study comes from, in the three steps of the classic front
// end above: the data set (and the connection of what the sub-problems are
// read from), the problem title and count, and each sub-problem in turn.
class StudySource {
public:
    virtual ~StudySource() = default;
    virtual void read_data(rt::Units& io, Study& study) = 0;
    virtual void read_problem(rt::Units& io, Study& study) = 0;
    // Reads the next sub-problem into study.sub; false when its reading failed.
    virtual bool read_next(rt::Units& io, Study& study) = 0;
};

// The classic files: the data set on unit 1, the problem file on unit 2,
// with the program's reading after RMULT.
class ClassicSource : public StudySource {
public:
    explicit ClassicSource(ReadTail tail) : tail_(tail) {}
    void read_data(rt::Units& io, Study& study) override { read_data_and_connect(io, study); }
    void read_problem(rt::Units& io, Study& study) override { read_problem_records(io, study); }
    bool read_next(rt::Units& io, Study& study) override { return read_next_sub_problem(io, study, tail_); }

private:
    ReadTail tail_;
};

// The main program of either: reads the data set, starts the run
// (start_run) and then, for k = 1..NSUB, reads sub-problem k and runs
// `sub_problem(k)`.
void main_loop(rt::Units& io, Study& study, StudySource& source, const Reports& reports, const rt::Format& header,
               rt::FunctionRef<void(int)> sub_problem);

}  // namespace growth
