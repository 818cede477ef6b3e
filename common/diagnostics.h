// The one channel of a run's diagnostics: errors, warnings and math errors.
//
// Every message goes to the standard error stream, one line (an error
// report may hold more), in the order it is made, and each kind is counted,
// so that the end of a run can tell what did not work:
//   error       the report of what ended the run, and each file that could
//               not be completed: "TAVO30: cannot write report SUMMARY: ..."
//   warning     "TAVO30: warning: <file>, <what>": the input says something
//               in a way its writer may not have meant; the run goes on
//   not fitted  "TAVO30: warning: sub-problem 1, the stepwise cubic of
//               TOTALMG: not fitted: only 3 distinct times, at least 4 are
//               needed": an analysis gave nothing, which its report says in
//               its own words; this line says it where a script or a
//               person running many studies looks
//   math error  "math error: ln(-1): argument out of range, result NaN": a
//               function met an argument outside its domain and went on
//               with a substitute value.  The first kMathErrorsShown are
//               written; finish() adds one line with the total when there
//               were more, as one bad value can make thousands
// Warnings and math errors are flushed at once, as they interleave with
// what else the process writes there; the reports at the end of a run are
// flushed together by flush().
//
// Warnings can be held back: while capture() is set they are kept as lines,
// neither written nor counted, and replay() later writes and counts them as
// if they were made then.  A front end that reads ahead uses this to keep a
// warning where the run would have made it.
//
// The math functions are used deep in the analyses, which see no run: they
// reach the channel of the run in progress on this thread through current(),
// installed by Installed for as long as the run lasts.  With none installed
// a math error is written in the same form and not counted.
//
// A run kept in memory (memory_files.h) keeps all of it there instead, each
// line exactly as it would have been written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/arith.h"
#include "common/memory_files.h"

namespace rt {

class Diagnostics {
public:
    enum class Kind { Error, Warning, MathError, NotFitted };
    static constexpr long kMathErrorsShown = 10;

    // `program` begins the warnings ("TAVO30: warning: ").
    explicit Diagnostics(std::string program) : program_(std::move(program)) {}
    Diagnostics(const Diagnostics&) = delete;
    Diagnostics& operator=(const Diagnostics&) = delete;

    // An error report as it stands, its lines already prefixed.  Not
    // flushed: the reports that end a run are flushed together.
    void error(std::string_view report);
    // "PROGRAM: warning: " and `what`, flushed.
    void warning(std::string_view what);
    // "PROGRAM: warning: " `what` ": not fitted: " `why`, flushed, and
    // counted as an analysis not fitted (not among the warnings).  `what`
    // names the sub-problem, the analysis and the variable.  A quantity
    // that could not be computed has `outcome` "not computed".
    void not_fitted(std::string_view what, std::string_view why, std::string_view outcome = "not fitted");
    // True for a line that not_fitted() wrote, with "PROGRAM: " before it.
    static bool is_not_fitted(std::string_view line, std::string_view program);
    // A math function named `function` met `argument` outside its domain
    // and gives `result` ("NaN", "+Inf") instead.
    void math_error(const char* function, ext argument, const char* result);
    // Text that is no diagnostic ("Execution terminated : 0"), as it
    // stands, uncounted and flushed: it keeps its place among them.
    void note(std::string_view text);
    void flush();
    // The end of the run's diagnostics: the line with the total of the math
    // errors when more were made than were shown.
    void finish();

    long count(Kind kind) const { return counts_[static_cast<int>(kind)]; }
    long errors() const { return count(Kind::Error); }
    long warnings() const { return count(Kind::Warning); }
    long math_errors() const { return count(Kind::MathError); }
    long not_fitted() const { return count(Kind::NotFitted); }
    // Everything --strict makes an error of: warnings, analyses not fitted
    // and math errors.
    long cautions() const { return warnings() + not_fitted() + math_errors(); }
    // "2 analyses not fitted, 1 warning, 3 math errors": the counts that
    // are not zero, in that order ("" when all are).
    static std::string tally(long not_fitted, long warnings, long math_errors);

    // Keeps the warnings' lines (without their line end) in `lines` instead
    // of writing and counting them, until capture(nullptr).
    void capture(std::vector<std::string>* lines) { captured_ = lines; }
    // Writes and counts warning lines kept by capture.
    void replay(const std::vector<std::string>& lines);

    // A math error as math_error() is told it.
    struct HeldMathError {
        const char* function;
        ext argument;
        const char* result;
    };
    // Keeps the math errors in `held` instead of writing and counting them,
    // until hold_math_errors(nullptr): a computation whose result may be
    // thrown away reports its math errors only if it is kept, by passing
    // each to math_error().
    void hold_math_errors(std::vector<HeldMathError>* held) { held_math_ = held; }

    const std::string& program() const { return program_; }

    // Keeps every line in `kept` rather than writing it to the standard
    // error stream; null writes there again.
    void keep_in(MemoryFiles* kept) { kept_ = kept; }

    // The channel of the run in progress on this thread, or null.
    static Diagnostics* current();
    // Makes a channel the current one for as long as it lives, and the one
    // before it current again afterwards.
    class Installed {
    public:
        explicit Installed(Diagnostics& channel);
        ~Installed();
        Installed(const Installed&) = delete;
        Installed& operator=(const Installed&) = delete;

    private:
        Diagnostics* previous_;
    };

    // Writes a math error with no channel to count it.
    static void write_math_error(const char* function, ext argument, const char* result);

private:
    void warning_line(std::string_view line);
    // Writes, or keeps, one line or text; `warning` keeps it among the
    // warnings too.
    void write(std::string_view text, bool line, bool warning);

    std::string program_;
    long counts_[4] = {};
    std::vector<std::string>* captured_ = nullptr;
    std::vector<HeldMathError>* held_math_ = nullptr;
    MemoryFiles* kept_ = nullptr;
};

}  // namespace rt
