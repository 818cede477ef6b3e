// Units: numbered connections to sequential text files, and the end of a run.
//
// A unit connected with a file name uses that name, one connected without a
// name (or first used without being connected) the file "fortN", found
// where the command line and the environment place it (file_places.h).
// Unit 5 without a name is the standard input and unit 6 without a name the
// standard output.
//
// Records are lines.  Input lines may end in CR LF or LF, the last one with
// no line end at all.  Output records end in CR LF, except on unit 6, where
// the first character of each record is carriage control and is not written:
// before the rest of the record a blank writes CR LF, "0" CR LF CR LF, "1"
// form feed and CR, "+" a CR alone; the line end of the last record is
// written when the run ends.
//
// Every failure of a file operation, an end of file where the program has no
// exit for it, and a field that cannot be read end the run: they throw
// RunError with a message that names the file, the record and the field, and
// the program hands it to Units::fail.
//
// What the input says in a way its writer may not have meant (a value
// without a decimal point, a blank line read as a plant) is a warning: one
// line on the standard error stream, "TAVO30: warning: " and the file, the
// record and what was found, and the run goes on.  Errors, warnings and the
// math errors of the run all go through its one diagnostics channel
// (diagnostics.h), which counts each kind.
//
// Outputs are written aside and put in place when the run ends, normally or
// by an error in its input, all as one set (output_set.h): a run leaves its
// outputs either all as they were before the run or all holding exactly the
// records this run wrote.  A file error (an output that cannot be written,
// closed or put in place) keeps the earlier set whole, and names every file
// that failed.  Which of them are kept, and which plot files of an
// earlier run are removed, is decided here.  Inputs are read in bounded
// memory (infile.h).
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/diagnostics.h"
#include "common/file_places.h"
#include "common/format.h"
#include "common/memory_files.h"
#include "common/output_set.h"
#include "common/record_sink.h"
#include "common/run_error.h"

namespace rt {

class Units {
public:
    static constexpr int kMaxUnit = 99;

    // `program` prefixes every error report ("TAVO30: ...").  `plot_units`
    // are the plot files the program may write: one that a run does not
    // write is removed when the run ends if it was there, unchanged, before
    // the run began, so that no plot file of an earlier run stands beside
    // this run's reports.  At construction the standard descriptors 0, 1 and
    // 2, if closed, are opened on /dev/null, so that no file the run opens
    // takes their place and receives the diagnostics.
    //
    // With `memory` the run is kept in memory: its inputs are the texts
    // given there, and its outputs and diagnostics are kept there; it opens
    // no file, installs no signal handler and leaves the standard
    // descriptors as they are.
    explicit Units(std::string program, std::initializer_list<int> plot_units = {},
                   MemoryFiles* memory = nullptr);
    ~Units();
    Units(const Units&) = delete;
    Units& operator=(const Units&) = delete;

    // Connection.  `role` names the file in error reports ("data set").
    // An output holds afterwards only what this run wrote to it: it starts
    // empty, aside, and closing it puts it in place.
    void open_input(int unit, std::string_view name = {}, std::string_view role = {});
    void open_output(int unit, std::string_view name = {}, std::string_view role = {});
    void close(int unit);
    // Writes out what an output unit holds so far; a failure is reported
    // like any failed write.
    void flush_output(int unit);
    // Gives an output up: a file written aside is removed, so the previous
    // file stays as it was; an output written directly is closed.  Nothing
    // is reported.
    void abandon(int unit);

    // Formatted read of one statement.  Returns false at end of file, for the
    // statements that have an exit for it; the others use `read`, for which
    // an end of file ends the run.  `what` names the items in error reports.
    bool read_or_end(int unit, const Format& fmt, std::initializer_list<InItem> items,
                     std::string_view what, Rows rows = Rows::Free);
    void read(int unit, const Format& fmt, std::initializer_list<InItem> items, std::string_view what,
              Rows rows = Rows::Free);
    // `rows` = Rows::Table reads the records as rows of a table, warning of
    // a blank row and of characters beyond the layout; Rows::Text reads
    // titles and names, warning of a text cut.
    void read(int unit, const Format& fmt, std::span<const InItem> items, std::string_view what,
              Rows rows = Rows::Free);
    // The same for a list of items that is not known when the code is written.
    bool read_or_end(int unit, const Format& fmt, std::span<const InItem> items, std::string_view what,
                     Rows rows = Rows::Free);

    // List-directed read, likewise.
    bool read_list_or_end(int unit, std::initializer_list<InItem> items, std::string_view what);
    void read_list(int unit, std::initializer_list<InItem> items, std::string_view what);
    void read_list(int unit, std::span<const InItem> items, std::string_view what);
    // One list-directed read in two parts, for a list whose length depends
    // on its own values: `first`, then the items that `rest` gives once the
    // first part is read (it may check what was read and end the run there),
    // read on from where the first part left off.  Each part is named by its
    // own `what` in error reports.
    void read_list_in_parts(int unit, std::span<const InItem> first, std::string_view first_what,
                            FunctionRef<std::span<const InItem>()> rest, std::string_view rest_what);

    // Reads the records left in an input unit that is a regular file, to its
    // end, and counts those that hold more than blanks; `first` and `last`
    // receive the numbers of the first and the last of them.  Other inputs
    // (a pipe, a terminal) are left as they are, and count 0.
    int count_rest(int unit, int& first, int& last);

    // Writes the items under the format: one or more records.
    void write(int unit, const Format& fmt, std::initializer_list<Item> items = {});
    void write(int unit, const Format& fmt, std::span<const Item> items);
    // The same lines to two units, all of them to the first, then to the second.
    void write_both(int first, int second, const Format& fmt, std::initializer_list<Item> items = {});
    // Writes text as it stands, line ends and all: the tidy tables, whose
    // lines end in LF.
    void write_text(int unit, std::string_view text);

    // Number of the last record read (1 for the first line of the file).
    long long record_number(int unit) const;

    // Warns on the standard error stream: "PROGRAM: warning: <the unit's
    // file>, <what>", `what` beginning with the record ("record 7, columns
    // 1-12 (TDIV, the time divisor): ...").  The reads warn of their own
    // notes (ReadNote) in this form; the first few of each kind in one read
    // are shown one by one, the rest in one line.
    void warn(int unit, const std::string& what);
    // The number of warnings written so far.
    long warnings() const { return diag_.warnings(); }
    // The run's diagnostics channel, and its counts of each kind.
    Diagnostics& diagnostics() { return diag_; }
    const Diagnostics& diagnostics() const { return diag_; }
    // The ReadNote kinds that the last read of the unit noted (0 for none).
    unsigned notes_of_last_read(int unit) const;

    // Reading ahead (a front end that reads a sub-problem's records before
    // the run comes to them): while a list is set, the warnings are kept in
    // it as lines, written and counted by replay_warnings when the run
    // reaches the point where it used to read those records.  Null writes
    // warnings again.
    void hold_warnings(std::vector<std::string>* held) { diag_.capture(held); }
    void replay_warnings(const std::vector<std::string>& held) { diag_.replay(held); }

    // A record read earlier that may explain a later error on the unit, such
    // as a name record that holds a number, as it would if a record before
    // it were missing: every later error report on the unit ends with the
    // hint on a line of its own.  An empty hint withdraws it.
    void suspect(int unit, std::string hint);

    // Ends the run for a value that was read in its form but lies outside
    // what the program can work with; the report names the unit's file and
    // its last record read.
    [[noreturn]] void invalid(int unit, const std::string& why);
    // The same for a value of an earlier record of the unit, `record`.
    [[noreturn]] void invalid_at(int unit, long long record, const std::string& why);

    // Ends the run normally: closes every unit (with the pending line end of
    // unit 6), puts the outputs in place and writes "Execution terminated :
    // code" to the standard error stream.  Returns the exit status: `code`,
    // or 1 if a file could not be completed, each such file being reported
    // and none of the run's files put in place.
    int stop(int code);
    // Ends the run after an error: closes every unit, keeping what was
    // written, and reports the error on the standard error stream.  A run
    // that has written no record yet, that stopped because another run
    // writes one of its outputs or because an output is one of its own
    // files, or that met a file it could not write (a file error, as against
    // an error in its input), leaves every file as it was.  Returns the exit
    // status, `status` (1 if a file could not be completed).
    int fail(const std::exception& e, int status = 1);

    // Notes a file that could not be written, when the run goes on without
    // it (the tidy tables, given up): the run's files are then not put in
    // place, and the report is shown, in the order of the failures, when
    // the run ends.
    void file_failed(std::string report);

    // True once an output has been refused because another run is writing
    // it or because it is one of this run's own files: the run is to end at
    // once, through fail(), changing no file.
    bool keeps_nothing() const { return keep_nothing_; }

    // Under --strict a run that finished with warnings ends as an error,
    // its reports complete, with exit status 3.
    void set_strict(bool strict) { strict_ = strict; }

    // Places the run's files as the command line says; before any is opened.
    void place_files(FilePlaces places) { places_ = std::move(places); }
    // Places one more: the unit's file is at `path`, whatever the
    // environment and the output folder say.
    void place_file(int unit, std::string path) { places_.unit_paths[unit] = std::move(path); }
    // The path a unit's file is found at: `name`, or "fortN" when it is
    // empty, through the places and the environment.
    std::string path_for(int unit, std::string_view name, bool output) const;

    // The run is kept in memory (see the constructor).
    bool in_memory() const { return memory_ != nullptr; }
    MemoryFiles* memory() const { return memory_; }

    // "TAVO30", as the error reports begin.
    const std::string& program() const { return program_; }

    // Runs the body of a program and ends the run: normally, with stop(0),
    // when the body returns; with fail() when it throws.  Returns the exit
    // status.  Meanwhile the math functions report to this run's channel.
    template <class Body>
    int run(Body&& body) {
        Diagnostics::Installed channel(diag_);
        try {
            body();
            diag_.finish();
            if (strict_ && diag_.cautions() > 0)
                return fail(RunError(program_ + ": the run finished with " +
                                     Diagnostics::tally(diag_.not_fitted(), diag_.warnings(), diag_.math_errors()) +
                                     ", which --strict makes an error"),
                            3);
            return stop(0);
        } catch (const RunError& e) {
            diag_.finish();
            return fail(e);
        } catch (const std::bad_alloc&) {
            diag_.finish();
            return fail(RunError(program_ + ": out of memory"));
        } catch (const std::exception& e) {
            diag_.finish();
            return fail(RunError(program_ + ": internal error: " + e.what()));
        }
    }

private:
    struct Unit;
    Unit& connected(int unit, bool output);
    Unit& get(int unit);
    // The unit if it has been used, or null (also for a number out of range).
    Unit* existing(int unit) const;
    [[noreturn]] void error_at(const Unit& u, const std::string& what) const;
    bool read_with(int unit, const std::string_view& what, bool end_ok,
                   FunctionRef<bool(RecordSource, NoteSink)> body);
    bool read_record(Unit& u, std::string& record);
    [[noreturn]] void write_failed(Unit& u);
    void put(Unit& u, std::string_view bytes);
    void put_record(Unit& u, RecordInPlace record);
    void refuse_if_used(const Unit& u, const struct stat& st);
    // Closes every unit; outputs are put in place with `keep`, removed
    // without.  Returns a report for each output that could not be completed.
    std::vector<std::string> end_run(bool keep);
    std::string close_unit(Unit& u, bool keep);
    std::string write_failure(const Unit& u, int err, bool aside) const;
    void note_plot_files();
    void remove_stale_plot_files(std::vector<std::string>& problems);

    std::string program_;
    Diagnostics diag_{program_};
    MemoryFiles* memory_ = nullptr;
    FilePlaces places_;
    std::vector<std::unique_ptr<Unit>> units_;
    OutputSet outputs_;
    bool strict_ = false;
    // Every regular file this run has opened, to keep an output off them.
    struct File {
        unsigned long long dev, ino;
        std::string label;
        bool output;
    };
    std::vector<File> files_;
    // The names the outputs written aside take, in full, and their labels.
    std::vector<std::pair<std::string, std::string>> targets_;
    // Another run writes one of this run's outputs, or an output is one of
    // the run's own files: nothing is kept.
    bool keep_nothing_ = false;
    // A file could not be written, closed or put in place: the earlier
    // files stay, all of them.  The reports of the failures not yet shown.
    bool file_failed_ = false;
    std::vector<std::string> failed_files_;
    // The plot files as they were before the run's first output was opened.
    struct PlotFile {
        int unit;
        bool noted = false, existed = false;
        struct stat st {};
        // "<plot>.lock", left by a run killed with SIGKILL.
        bool aside_existed = false;
        struct stat aside_st {};
    };
    std::vector<PlotFile> plots_;
    bool plots_noted_ = false;
};

// A report printer's sink that writes to a unit.
class UnitSink final : public RecordSink {
public:
    UnitSink(Units& io, int unit) : io_(io), unit_(unit) {}
    using RecordSink::write;
    void write(const Format& fmt, std::span<const Item> items) override { io_.write(unit_, fmt, items); }

private:
    Units& io_;
    int unit_;
};

}  // namespace rt
