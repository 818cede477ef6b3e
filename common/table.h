// Fixed-size tables indexed from 1, as every table of both programs is.
//
// The programs keep all storage in tables of a fixed size that live for the
// whole run.  Indexing is checked on every access: an index outside the table
// is a fault of the program, never of the input (inputs are validated before
// they can become an index), so it ends the process at once instead of
// reading or writing a neighbouring table.
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace rt {

// Out of line and cold: every access of every table checks its index, and
// the report (above all the throwing one) inlined at each would crowd the
// code around the checks.
#ifdef GROWTH_TABLE_FAULT_THROWS
// Built into a host that must outlive the run (the R package), the fault
// ends the call instead, with the same report.
[[noreturn, gnu::noinline, gnu::cold]] inline void table_fault(int i, int n) {
    throw std::logic_error("internal error: table index " + std::to_string(i) + " outside 1.." + std::to_string(n));
}
#else
[[noreturn, gnu::noinline, gnu::cold]] inline void table_fault(int i, int n) {
    std::fprintf(stderr, "internal error: table index %d outside 1..%d\n", i, n);
    std::abort();
}
#endif

template <class T, int N>
class Table {
public:
    static constexpr int size = N;

    constexpr T& operator()(int i) {
        if (i < 1 || i > N) [[unlikely]] table_fault(i, N);
        return v_[i - 1];
    }
    constexpr const T& operator()(int i) const {
        if (i < 1 || i > N) [[unlikely]] table_fault(i, N);
        return v_[i - 1];
    }
    constexpr void fill(const T& x) { v_.fill(x); }
    constexpr T* data() { return v_.data(); }
    constexpr const T* data() const { return v_.data(); }

private:
    std::array<T, N> v_{};
};

// A table of R rows by C columns, element (i, j) with i in 1..R, j in 1..C.
template <class T, int R, int C>
class Table2 {
public:
    static constexpr int rows = R;
    static constexpr int cols = C;

    constexpr T& operator()(int i, int j) {
        if (i < 1 || i > R) [[unlikely]] table_fault(i, R);
        if (j < 1 || j > C) [[unlikely]] table_fault(j, C);
        return v_[(i - 1) * C + (j - 1)];
    }
    constexpr const T& operator()(int i, int j) const {
        if (i < 1 || i > R) [[unlikely]] table_fault(i, R);
        if (j < 1 || j > C) [[unlikely]] table_fault(j, C);
        return v_[(i - 1) * C + (j - 1)];
    }
    constexpr void fill(const T& x) { v_.fill(x); }

private:
    std::array<T, R * C> v_{};
};

}  // namespace rt
