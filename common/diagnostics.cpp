/*
 * Routes a run's errors, warnings and math errors either to standard error or, when kept_ is set,
 * into that object's text and lists, counting them by kind on the way. Reports are built as whole
 * lines and pass through write, except math errors bound for standard error, which are printed
 * directly. Warnings and math errors can first be held in a buffer (captured_, held_math_); held
 * ones are not counted until they are reported again. Code without a channel at hand finds its
 * thread's one through current, which an Installed object sets for its lifetime.
 */
#include "common/diagnostics.h"

#include <cstdio>

namespace rt {
namespace {

// One pointer per thread, null until an Installed object sets it, so a channel installed on one
// thread is not seen by another.
thread_local Diagnostics* g_current = nullptr;

}  // namespace

// A text as printf's %s writes a string: up to a NUL byte, should the input
// have put one into a message.
void Diagnostics::write(std::string_view text, bool line, bool warning) {
    text = text.substr(0, text.find('\0'));
    if (!kept_) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        if (line) std::fputc('\n', stderr);
        return;
    }
    kept_->diagnostics += text;
    if (line) kept_->diagnostics += '\n';
    // The list entry has no line end, unlike the running text above.
    if (warning) kept_->warnings.emplace_back(text);
}

void Diagnostics::error(std::string_view report) {
    ++counts_[static_cast<int>(Kind::Error)];
    // A kept error goes to both errors and, through write, diagnostics.
    if (kept_) {
        kept_->errors += report.substr(0, report.find('\0'));
        kept_->errors += '\n';
    }
    write(report, true, false);
}

void Diagnostics::warning(std::string_view what) {
    std::string line = program_;
    line += ": warning: ";
    line += what;
    // The line is stored with its program prefix and uncounted; replay passes it to warning_line,
    // which counts it and adds no second prefix.
    if (captured_) {
        captured_->push_back(std::move(line));
        return;
    }
    warning_line(line);
}

void Diagnostics::warning_line(std::string_view line) {
    ++counts_[static_cast<int>(Kind::Warning)];
    write(line, true, true);
    if (!kept_) std::fflush(stderr);
}

void Diagnostics::not_fitted(std::string_view what, std::string_view why, std::string_view outcome) {
    ++counts_[static_cast<int>(Kind::NotFitted)];
    std::string line = program_;
    line += ": warning: ";
    line += what;
    line += ": ";
    line += outcome;
    line += ": ";
    line += why;
    write(line, true, true);
    if (!kept_) std::fflush(stderr);
}

// Recognises a line by its wording alone, so the text that not_fitted assembles and the phrases
// here must change together.
bool Diagnostics::is_not_fitted(std::string_view line, std::string_view program) {
    const std::string start = std::string(program) + ": warning: sub-problem ";
    return line.substr(0, start.size()) == start &&
           (line.find(": not fitted: ") != std::string_view::npos ||
            line.find(": not computed: ") != std::string_view::npos);
}

// Zero counts are left out: 1, 0 and 2 give "1 analysis not fitted, 2 math errors", and three
// zeros give an empty text.
std::string Diagnostics::tally(long not_fitted, long warnings, long math_errors) {
    std::string t;
    auto add = [&t](long n, const char* one, const char* many) {
        if (n == 0) return;
        if (!t.empty()) t += ", ";
        t += std::to_string(n) + (n == 1 ? one : many);
    };
    add(not_fitted, " analysis not fitted", " analyses not fitted");
    add(warnings, " warning", " warnings");
    add(math_errors, " math error", " math errors");
    return t;
}

void Diagnostics::replay(const std::vector<std::string>& lines) {
    for (const auto& line : lines) warning_line(line);
}

void Diagnostics::write_math_error(const char* function, ext argument, const char* result) {
    std::fprintf(stderr, "math error: %s(%.17Lg): argument out of range, result %s\n", function, argument, result);
    std::fflush(stderr);
}

void Diagnostics::math_error(const char* function, ext argument, const char* result) {
    if (held_math_) {
        held_math_->push_back({function, argument, result});
        return;
    }
    // The count goes on rising past the limit, so that finish can tell how many there were in all.
    if (++counts_[static_cast<int>(Kind::MathError)] > kMathErrorsShown) return;
    if (!kept_) {
        write_math_error(function, argument, result);
        return;
    }
    char line[160];
    // A line longer than 159 characters is cut, not overrun.
    std::snprintf(line, sizeof line, "math error: %s(%.17Lg): argument out of range, result %s", function, argument,
                  result);
    write(line, true, true);
}

void Diagnostics::finish() {
    const long n = math_errors();
    if (n <= kMathErrorsShown) return;
    if (!kept_) {
        std::fprintf(stderr, "math error: %ld math errors in all, the first %ld shown\n", n, kMathErrorsShown);
        std::fflush(stderr);
        return;
    }
    char line[100];
    std::snprintf(line, sizeof line, "math error: %ld math errors in all, the first %ld shown", n, kMathErrorsShown);
    write(line, true, true);
}

void Diagnostics::note(std::string_view text) {
    write(text, false, false);
    if (!kept_) std::fflush(stderr);
}

void Diagnostics::flush() {
    if (!kept_) std::fflush(stderr);
}

Diagnostics* Diagnostics::current() { return g_current; }

// The previous channel is saved before it is replaced, so installations nest; they must end in
// reverse order, on the thread that made them.
Diagnostics::Installed::Installed(Diagnostics& channel) : previous_(g_current) { g_current = &channel; }

Diagnostics::Installed::~Installed() { g_current = previous_; }

}  // namespace rt
