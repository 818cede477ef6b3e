// Tidy tables: CSV text for R, Python and spreadsheets.
//
// RFC 4180: a header row, fields separated by commas, a field quoted (its
// quotes doubled) when it holds a comma, a quote or a line end, and LF line
// ends.  The text is always valid UTF-8: a byte of a title or name that does
// not start a valid UTF-8 character stands as U+FFFD.  Numbers are written
// exactly, in the shortest form that reads back to the same value (a 32-bit
// value in the shortest form of a 32-bit value); not-a-number is NA,
// infinities Inf and -Inf, as R and pandas read them.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace rt {

class CsvTable {
public:
    explicit CsvTable(std::initializer_list<std::string_view> columns);

    CsvTable& text(std::string_view s);  // trailing blanks dropped
    CsvTable& number(double v);
    CsvTable& number(float v);
    CsvTable& integer(long long v);
    CsvTable& boolean(bool v);  // TRUE or FALSE
    CsvTable& na();
    // Ends the row; a row must have one field per column.
    void end_row();

    int columns() const { return columns_; }
    // The text written since the last take(), header included the first time.
    std::string take();

private:
    void separate();
    std::string out_;
    int columns_ = 0;
    int field_ = 0;
};

// The pieces, for tests and for tables made otherwise.
void csv_field(std::string& out, std::string_view s);
void csv_number(std::string& out, double v);
void csv_number(std::string& out, float v);

}  // namespace rt
