// The error that ends a run.
//
// Every failure of a file operation, an end of file where the program has no
// exit for it, a field that cannot be read and a value the program cannot
// work with is thrown as a RunError (or an error derived from it, such as the
// field reader's FieldError), and Units::run reports it and ends the run with
// status 1.  Keeping them under one base means that no input error can slip
// past the end of the run, whichever layer raises it.
#pragma once

#include <stdexcept>

namespace rt {

class RunError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace rt
