// Units: numbered connections to sequential text files, and the end of a run.
//
// A unit connected with a file name uses that name, one connected without a
// name (or first used without being connected) the file "fortN".  Either
// name can be redirected: an environment variable whose name equals the file
// name, letters compared without regard to case, gives the path instead
// (leading blanks of its value skipped).  Unit 5 without a name is the
// standard input and unit 6 without a name the standard output.
//
// Records are lines.  Input lines may end in CR LF or LF, the last one with
// no line end at all.  Output records end in CR LF, except on unit 6, where
// the first character of each record is carriage control and is not written:
// before the rest of the record a blank writes CR LF, "0" CR LF CR LF, "1"
// form feed and CR, "+" a CR alone; the line end of the last record is
// written when the run ends.
//
// The command line can place files beyond that (FilePlaces): a path given
// for a unit is used over any environment variable, and an output folder
// takes every output whose name the environment does not redirect; a path
// from the environment is used as it is given.
//
// Every failure of a file operation, an end of file where the program has no
// exit for it, and a field that cannot be read end the run: they throw
// RunError with a message that names the file, the record and the field, and
// the program hands it to Units::fail.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "format.h"

namespace rt {

class RunError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where a run's files are, as the command line gives them.
struct FilePlaces {
    std::map<int, std::string> unit_paths;  // unit -> path, over the environment
    std::string output_dir;                 // empty: the current folder
};

class Units {
public:
    static constexpr int kMaxUnit = 99;

    // `program` prefixes every error report ("TAVO30: ...").
    explicit Units(std::string program);
    ~Units();
    Units(const Units&) = delete;
    Units& operator=(const Units&) = delete;

    // Connection.  `role` names the file in error reports ("data set").
    // Opening for output truncates the file.
    void open_input(int unit, std::string_view name = {}, std::string_view role = {});
    void open_output(int unit, std::string_view name = {}, std::string_view role = {});
    void close(int unit);

    // Formatted read of one statement.  Returns false at end of file, for the
    // statements that have an exit for it; the others use `read`, for which
    // an end of file ends the run.  `what` names the items in error reports.
    bool read_or_end(int unit, const Format& fmt, std::initializer_list<InItem> items,
                     std::string_view what);
    void read(int unit, const Format& fmt, std::initializer_list<InItem> items, std::string_view what);
    void read(int unit, const Format& fmt, std::span<const InItem> items, std::string_view what);
    // The same for a list of items that is not known when the code is written.
    bool read_or_end(int unit, const Format& fmt, std::span<const InItem> items, std::string_view what);

    // List-directed read, likewise.
    bool read_list_or_end(int unit, std::initializer_list<InItem> items, std::string_view what);
    void read_list(int unit, std::initializer_list<InItem> items, std::string_view what);
    void read_list(int unit, std::span<const InItem> items, std::string_view what);

    // Moves an input unit back to the start of the last record read.
    void backspace(int unit);

    // Writes the items under the format: one or more records.
    void write(int unit, const Format& fmt, std::initializer_list<Item> items = {});
    void write(int unit, const Format& fmt, std::span<const Item> items);
    // The same lines to two units, all of them to the first, then to the second.
    void write_both(int first, int second, const Format& fmt, std::initializer_list<Item> items = {});

    // Number of the last record read (1 for the first line of the file).
    int record_number(int unit) const;

    // Ends the run for a value that was read in its form but lies outside
    // what the program can work with; the report names the unit's file and
    // its last record read.
    [[noreturn]] void invalid(int unit, const std::string& why);

    // Ends the run normally: closes every unit (with the pending line end of
    // unit 6) and writes "Execution terminated : code" to the standard error
    // stream.  Returns the exit status: `code`, or 1 if a file could not be
    // completed.
    int stop(int code);
    // Ends the run after an error: closes every unit, keeping what was
    // written, and reports the error on the standard error stream.  Returns
    // the exit status, 1.
    int fail(const std::exception& e);

    // The path a file name resolves to through the environment.
    static std::string resolve(std::string_view name);

    // Places the run's files as the command line says; before any is opened.
    void place_files(FilePlaces places) { places_ = std::move(places); }
    // The path a unit's file is found at: `name`, or "fortN" when it is
    // empty, through the places and the environment.
    std::string path_for(int unit, std::string_view name, bool output) const;

    // "TAVO30", as the error reports begin.
    const std::string& program() const { return program_; }

    // Runs the body of a program and ends the run: normally, with stop(0),
    // when the body returns; with fail() when it throws.  Returns the exit
    // status.
    template <class Body>
    int run(Body&& body) {
        try {
            body();
            return stop(0);
        } catch (const RunError& e) {
            return fail(e);
        } catch (const std::exception& e) {
            return fail(RunError(program_ + ": internal error: " + e.what()));
        }
    }

private:
    struct Unit;
    Unit& connected(int unit, bool output);
    Unit& get(int unit);
    [[noreturn]] void error_at(const Unit& u, const std::string& what) const;
    bool read_with(int unit, std::string_view what, bool end_ok,
                   FunctionRef<bool(RecordSource)> body);
    void close_all();
    bool close_unit(Unit& u, std::string* problem);

    std::string program_;
    FilePlaces places_;
    std::vector<std::unique_ptr<Unit>> units_;
    // Every regular file this run has opened, to keep an output off them.
    struct File {
        unsigned long long dev, ino;
        std::string label;
        bool output;
    };
    std::vector<File> files_;
};

}  // namespace rt
