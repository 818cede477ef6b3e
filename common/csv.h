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

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rt {

// A number field: a 64-bit value, or a 32-bit one written in the shortest
// form of a 32-bit value.  A field given no value is NA.  Only a floating
// value converts to it, so that a count written into a number field (or a
// number into a count field) is an error at compile time.
class CsvTable;

class CsvNumber {
public:
    CsvNumber() = default;
    CsvNumber(double v) : value_(v) {}
    CsvNumber(float v) : value_(v), single_(true) {}
    template <class T>
    CsvNumber(T) = delete;
    void write(std::string& out) const;
    double value() const { return value_; }
    bool single() const { return single_; }

private:
    double value_ = std::numeric_limits<double>::quiet_NaN();
    bool single_ = false;
};

// A whole-number field, NA when it holds none; only an int converts to it.
class CsvCount {
public:
    CsvCount() = default;
    CsvCount(int v) : value_(v) {}
    template <class T>
    CsvCount(T) = delete;
    explicit operator bool() const { return value_.has_value(); }
    int operator*() const { return *value_; }

private:
    std::optional<int> value_;
};
// A TRUE/FALSE field, NA when it holds none.
using CsvFlag = std::optional<bool>;

// A table's fields kept as values rather than written as text: for a host
// that reads the table in memory (the library), exactly what the text
// would hold.  A number is the double that its text reads back as (for a
// 32-bit value, the double nearest its shortest 32-bit form, not the value
// widened); a text is the text as written (its trailing blanks dropped, a
// byte that starts no valid UTF-8 character as U+FFFD), without quotes.
// A text column is kept as its distinct texts (`levels`, in order of first
// appearance) and each row's number among them: a table repeats the same
// titles and names on row after row.
struct CsvColumns {
    struct Column {
        std::vector<double> number;         // one per row of a number, count or flag column: NaN for NA
        std::vector<std::string> levels;    // the distinct texts of a text column
        std::vector<std::uint32_t> level;   // one per row of a text column (0 for NA), up to its last text
        std::vector<unsigned char> na;      // 1 for NA, up to the last NA given; 0 (or none) elsewhere
        std::unordered_map<std::string, std::uint32_t> index;  // of the levels
    };
    std::vector<Column> columns;
    std::size_t rows = 0;
};

class CsvTable {
public:
    explicit CsvTable(std::initializer_list<std::string_view> columns);
    explicit CsvTable(const std::vector<std::string_view>& columns);

    // Trailing blanks dropped.  A table that keeps its columns is filled
    // field by field for every row of every table a run makes, so the
    // common cases are here, where the row's code can have them inline: a
    // number, and the text of the row before (a row's key repeats from row
    // to row).  A kept text is valid UTF-8, so a text equal to it needs no
    // check of its own.
    CsvTable& text(std::string_view s) {
        while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
        if (kept_) {
            CsvColumns::Column& c = kept_->columns[static_cast<std::size_t>(field_++)];
            if (!c.level.empty() && c.level.size() == kept_->rows && c.levels[c.level.back()] == s) {
                c.level.push_back(c.level.back());
                return *this;
            }
            keep_text(c, s);
            return *this;
        }
        return write_text(s);
    }
    CsvTable& number(double v) {
        if (kept_) {
            // Every NaN is NA, whatever its sign and payload.
            kept().push_back(std::isnan(v) ? std::numeric_limits<double>::quiet_NaN() : v);
            return *this;
        }
        return write_number(v);
    }
    CsvTable& number(float v);
    CsvTable& number(const CsvNumber& v) {
        return v.single() ? number(static_cast<float>(v.value())) : number(v.value());
    }
    CsvTable& integer(long long v);
    CsvTable& integer(const CsvCount& v);
    CsvTable& boolean(bool v);  // TRUE or FALSE
    CsvTable& boolean(const CsvFlag& v);
    CsvTable& na();
    // Ends the row; a row must have one field per column.
    void end_row();

    // The text written since the last take(), header included the first time.
    std::string take();

    // From now on the rows are kept in `columns` (one per column of the
    // header) and no text is written: take() gives nothing, not even the
    // header.
    void keep_columns(CsvColumns* columns);

    // Columns put before every other, with the same values on every row
    // (the groups of a study): before the header is taken.
    void lead_with(const std::vector<std::string>& names, const std::vector<std::string>& values);

private:
    void separate();
    // The numbers of the next field's column.
    std::vector<double>& kept() { return kept_->columns[static_cast<std::size_t>(field_++)].number; }
    void keep_text(CsvColumns::Column& c, std::string_view s);
    CsvTable& write_text(std::string_view s);
    CsvTable& write_number(double v);
    std::string out_;
    std::string lead_;  // the leading fields of every row after the header, each with its comma
    // Each column's last text and its field as written (empty for none yet).
    struct LastText {
        std::string text, field;
    };
    std::vector<LastText> last_;
    int columns_ = 0;
    int field_ = 0;
    CsvColumns* kept_ = nullptr;
};

// A table whose header and rows come from one list: the row type's
// `fields(f)`, which calls f(name, member) for each column in order (and may
// hand a nested part of the row the same f).  A column's name and its value
// are written down together once, so the header and the rows cannot drift
// apart, and a row is filled by naming its fields.
template <class Row>
class CsvRows : public CsvTable {
public:
    CsvRows() : CsvTable(names()) {}

    void add(const Row& row) {
        // this->: clang does not see that a call of an overloaded member in
        // a generic lambda uses the capture, and warns of it as unused.
        row.fields([this](std::string_view, const auto& value) { this->put(value); });
        end_row();
    }

    static std::vector<std::string_view> names() {
        std::vector<std::string_view> n;
        Row{}.fields([&n](std::string_view name, const auto&) { n.push_back(name); });
        return n;
    }

private:
    void put(std::string_view v) { text(v); }
    void put(const std::string& v) { text(v); }
    void put(const CsvNumber& v) { number(v); }
    void put(const CsvCount& v) { integer(v); }
    void put(const CsvFlag& v) { boolean(v); }
    void put(const std::optional<std::string>& v) { v ? text(*v) : na(); }
    void put(int v) { integer(v); }
    void put(bool v) { boolean(v); }
    // Any other type, a double above all, is a mistake: it would be written
    // through a conversion nobody chose.
    template <class T>
    void put(const T&) = delete;
};

// The pieces, for tests and for tables made otherwise.
void csv_field(std::string& out, std::string_view s);
void csv_number(std::string& out, double v);
void csv_number(std::string& out, float v);

}  // namespace rt
