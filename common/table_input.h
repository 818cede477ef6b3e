// Tables of measured plants as spreadsheets save them: a CSV or TSV file
// read into a ColumnTable of text cells, and the conversions of a cell to a
// number or a date when an analysis uses its column.
//
// The dialects read are those spreadsheets write (RFC 4180 and its common
// relatives):
//  - the delimiter is found from the header line: a comma, a semicolon or a
//    tab, whichever it holds most of outside quotes (on a tie the comma,
//    then the semicolon); a file named .tsv is always separated by tabs,
//    and a first line "sep=;" (or "sep=," or with a tab), as some
//    spreadsheets write, names the delimiter and is not read further.  A
//    table separated by semicolons is one from a locale that writes 1,5 for
//    one and a half, and its numbers are read with a decimal comma;
//  - UTF-8, with or without a byte-order mark; a UTF-16 or UTF-32 file is
//    refused with a word on how to save it as UTF-8;
//  - lines end in LF, CR LF or a lone CR (old exports of some spreadsheets);
//  - a field in double quotes may hold delimiters, line ends and doubled
//    quotes; a row's line is the line it starts on.  A quote anywhere but
//    at the start of a field is a character of the field.
// Blank lines before the header and after the last row are not read; a
// blank line between rows is an error in a table of several columns (in a
// table of one column it is a row whose cell is empty, as a spreadsheet
// writes an empty cell).  The column names are taken without the blanks
// around them; cells are kept exactly as written.
//
// A table is held in memory whole, so a file is refused beyond
// kMaxTableBytes and a table beyond kMaxTableCells cells: generous for any
// table of plants, and within a bounded memory however large the input.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/study_spec.h"

namespace growth {

constexpr std::size_t kMaxTableBytes = std::size_t{64} << 20;
constexpr std::size_t kMaxTableCells = 4'000'000;

// A file name that ends in .csv or .tsv, compared without case.
bool names_table(std::string_view path);
// A file name that ends in .xlsx, .xls or .ods, compared without case: a
// spreadsheet's own file, which is not read.
bool names_spreadsheet(std::string_view path);

// Reads the table at `path`.  An error is thrown as rt::RunError with a
// message that names the data set file, the line and the column where it can
// be told, what was found and what to do; `program` ("TAVO30") begins it as
// every error of a run begins, and without one the message begins with
// "data set" or "cannot open".
ColumnTable read_table(const std::string& path, std::string_view program = {});

// The same from the file's bytes; `file` names it in messages, and a name
// ending in .tsv makes it a table separated by tabs.
ColumnTable parse_table(std::string_view bytes, const std::string& file, std::string_view program = {});

// A cell as a number: an optional sign, digits with at most one decimal
// point (with decimal_comma a comma instead, and then a point is no number),
// and an optional exponent (e or E, an optional sign, digits), with blanks
// (spaces, tabs) around it.  Nothing else is a number: no thousands
// separators, no hexadecimal, no words such as inf or nan, no Fortran D
// exponent, no percent sign.  The value is the nearest double to the
// decimal written, whatever its number of digits, as the classic F field
// reader reads the same digits; a magnitude below the smallest normal double
// is read as 0, as there, and one beyond the largest double is no number.
std::optional<double> parse_number(std::string_view cell, bool decimal_comma);

// A cell as an ISO 8601 date, as days (with the time of day as their
// fraction) since 1970-01-01 in the proleptic Gregorian calendar:
// YYYY-MM-DD, or with a time of day YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS
// (a blank may stand for the T), with blanks around it.  The month and day
// must exist (February 29 in leap years only); hours 00 to 23, minutes and
// seconds 00 to 59.  A time may end in Z, which is read as the same clock
// as a time without it; an offset (+02:00) is no date, since the times of
// one study must count on one clock and an offset would silently shift
// some of them.
std::optional<double> parse_date_days(std::string_view cell);

// The error for the cell of `column` in `row` (from 0) that is not
// `what_expected` ("a number or a missing value"): it names the data set,
// the line, the column and the text, and says what to do: when the text is
// a number written with the other decimal mark than the table's, how to
// write it; otherwise `what_to_do`.  Without the program's name.
std::string cell_error(const ColumnTable& table, const Column& column, std::size_t row,
                       std::string_view what_expected, std::string_view what_to_do = "correct it in the table");

}  // namespace growth
