// The message of the error a piece of code ends with, for tests that compare
// whole messages.
#pragma once

#include <functional>
#include <string>

#include "common/run_error.h"

namespace testing_support {

// What `f` throws as rt::RunError, or "no error" when it ends normally.
inline std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const rt::RunError& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace testing_support
