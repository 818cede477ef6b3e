// The error that ends a run.
//
// Every failure of a file operation, an end of file where the program has no
// exit for it, a field that cannot be read and a value the program cannot
// work with is thrown as a RunError (or an error derived from it, such as the
// field reader's FieldError), and Units::run reports it and ends the run with
// status 1.  Keeping them under one base means that no input error can slip
// past the end of the run, whichever layer raises it.
#pragma once

#include <unistd.h>

#include <cstring>
#include <new>
#include <stdexcept>

namespace rt {

class RunError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Builds a run and runs it (`run` returns the exit status).  What a run
// needs before Units::run takes over its errors, the program's state above
// all, may not fit in the memory allowed: that is reported as the same run
// would report it, "<program>: out of memory", with status 1, rather than
// ending the process with no word.
template <class Run>
int run_started(const char* program, Run&& run) {
    try {
        return run();
    } catch (const std::bad_alloc&) {
        // Written directly: there may be no memory for a buffer.
        const char* what = ": out of memory\n";
        [[maybe_unused]] ssize_t a = ::write(2, program, std::strlen(program));
        [[maybe_unused]] ssize_t b = ::write(2, what, std::strlen(what));
        return 1;
    }
}

}  // namespace rt
