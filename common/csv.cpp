/*
 * Builds a table cell by cell, either as CSV text in out_ or, once keep_columns() is called, as
 * values in a CsvColumns. The constructor writes the header as an ordinary row, and that row fixes
 * the width later rows are checked against. Cells must be added from left to right and each row
 * closed with end_row(), since field_ alone tells which column comes next.
 */
#include "common/csv.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace rt {
namespace {

// The length of the valid UTF-8 character at s[i], or 0.
std::size_t utf8_length(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned c = b(i);
    if (c < 0x80) return 1;
    std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((b(i + k) & 0xC0) != 0x80) return 0;
    // No overlong forms, surrogates or code points above U+10FFFF.
    if (n == 3 && ((c == 0xE0 && b(i + 1) < 0xA0) || (c == 0xED && b(i + 1) >= 0xA0))) return 0;
    if (n == 4 && ((c == 0xF0 && b(i + 1) < 0x90) || (c == 0xF4 && b(i + 1) >= 0x90))) return 0;
    return n;
}

template <class T>
void shortest(std::string& out, T v) {
    if (std::isnan(v)) {
        out += "NA";
        return;
    }
    if (std::isinf(v)) {
        out += v < 0 ? "-Inf" : "Inf";
        return;
    }
    char buf[64];
    // Without a precision, to_chars gives the shortest digits that read back to the same T. The
    // type therefore matters: 0.1f gives 0.1 as a float, but 0.10000000149011612 if widened to
    // double first.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    if (r.ec != std::errc{}) throw std::logic_error("number conversion overflow");
    out.append(buf, r.ptr);
}

// The text as a field holds it, without quotes: valid UTF-8, each run of
// valid characters copied whole.
void clean_text(std::string& out, std::string_view s) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = utf8_length(s, i);
        if (n > 0) {
            i += n;
            continue;
        }
        // The run before the bad byte is copied, then one mark stands for that single byte. For
        // "a", 0x80, "b" this appends "a" and the mark, sets from to 2, and the last append adds
        // "b".
        out.append(s.substr(from, i - from));
        out += "\xEF\xBF\xBD";  // U+FFFD
        from = ++i;
    }
    out.append(s.substr(from));
}

bool ascii(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

void csv_field(std::string& out, std::string_view s) {
    // One look at each byte: whether the field needs quotes, and whether it
    // is plain ASCII (most names and titles), which stands as it is.
    bool quote = false, plain = true;
    for (const char c : s) {
        quote = quote || c == ',' || c == '"' || c == '\r' || c == '\n';
        plain = plain && static_cast<unsigned char>(c) < 0x80;
    }
    if (!quote) {
        if (plain) out.append(s);
        else clean_text(out, s);
        return;
    }
    std::string text;
    if (plain) text.assign(s);
    else clean_text(text, s);
    out += '"';
    // Each piece is copied up to and including its quote, and then a second quote is added: a"b
    // becomes "a""b".
    for (std::size_t from = 0;;) {
        const std::size_t q = text.find('"', from);
        if (q == std::string::npos) {
            out.append(text, from);
            break;
        }
        out.append(text, from, q + 1 - from);
        out += '"';  // a quote doubled
        from = q + 1;
    }
    out += '"';
}

void csv_number(std::string& out, double v) { shortest(out, v); }
void csv_number(std::string& out, float v) { shortest(out, v); }

void CsvNumber::write(std::string& out) const {
    if (single_) csv_number(out, static_cast<float>(value_));
    else csv_number(out, value_);
}

CsvTable::CsvTable(std::initializer_list<std::string_view> columns)
    : CsvTable(std::vector<std::string_view>(columns)) {}

CsvTable::CsvTable(const std::vector<std::string_view>& columns) {
    for (std::string_view c : columns) text(c);
    end_row();
}

// Steps field_ on for each cell. The first cell of a row gets lead_ instead of a comma; lead_ ends
// in its own comma and is not counted in the width.
void CsvTable::separate() {
    if (field_++ > 0) out_ += ',';
    else out_ += lead_;
}

// Must be called while out_ holds just the header: the names go in at its very front, and rows
// already written would not get the values. With name g and value A, the header x becomes g,x and
// a row 1 becomes A,1.
void CsvTable::lead_with(const std::vector<std::string>& names, const std::vector<std::string>& values) {
    std::string header;
    for (const std::string& n : names) {
        csv_field(header, n);
        header += ',';
    }
    out_.insert(0, header);
    lead_.clear();
    for (const std::string& v : values) {
        csv_field(lead_, v);
        lead_ += ',';
    }
}

// Called before the first data row, as clearing out_ drops the text so far, header included. The
// table stores only the pointer, so the columns must live as long as rows are added.
void CsvTable::keep_columns(CsvColumns* columns) {
    kept_ = columns;
    kept_->columns.resize(static_cast<std::size_t>(columns_));
    out_.clear();
}

void CsvTable::keep_text(CsvColumns::Column& c, std::string_view s) {
    c.level.resize(kept_->rows);  // the rows NA before this one
    std::string t;
    if (ascii(s)) t.assign(s);
    else clean_text(t, s);
    // One seen before, or a new one.
    const auto [at, added] = c.index.try_emplace(t, static_cast<std::uint32_t>(c.levels.size()));
    if (added) c.levels.push_back(std::move(t));
    c.level.push_back(at->second);
}

CsvTable& CsvTable::write_text(std::string_view s) {
    const std::size_t column = static_cast<std::size_t>(field_);
    separate();
    // Most often the text of the row before, whose field is kept: a table
    // repeats its titles and names on row after row.
    if (column >= last_.size()) last_.resize(column + 1);
    LastText& last = last_[column];
    // An empty field marks an entry not filled yet; without that test, an empty first text would
    // match it and could miss its encoding.
    if (!last.field.empty() && last.text == s) {
        out_ += last.field;
        return *this;
    }
    last.text.assign(s);
    last.field.clear();
    csv_field(last.field, s);
    out_ += last.field;
    return *this;
}

CsvTable& CsvTable::write_number(double v) {
    separate();
    csv_number(out_, v);
    return *this;
}

CsvTable& CsvTable::number(float v) {
    if (kept_) {
        // What the shortest 32-bit form reads back as.
        std::string s;
        // Going through the text makes the kept value the one a reader of the CSV file would get:
        // 0.1f is kept as 0.1.
        csv_number(s, v);
        double d = std::numeric_limits<double>::quiet_NaN();
        if (s == "Inf") d = std::numeric_limits<double>::infinity();
        else if (s == "-Inf") d = -std::numeric_limits<double>::infinity();
        else if (s != "NA") std::from_chars(s.data(), s.data() + s.size(), d);
        kept().push_back(d);
        return *this;
    }
    separate();
    csv_number(out_, v);
    return *this;
}

CsvTable& CsvTable::integer(const CsvCount& v) { return v ? integer(*v) : na(); }

CsvTable& CsvTable::boolean(const CsvFlag& v) { return v ? boolean(*v) : na(); }

CsvTable& CsvTable::integer(long long v) {
    if (kept_) {
        kept().push_back(static_cast<double>(v));
        return *this;
    }
    separate();
    out_ += std::to_string(v);
    return *this;
}

CsvTable& CsvTable::boolean(bool v) {
    if (kept_) {
        kept().push_back(v ? 1 : 0);
        return *this;
    }
    separate();
    out_ += v ? "TRUE" : "FALSE";
    return *this;
}

CsvTable& CsvTable::na() {
    if (kept_) {
        // A number column's NaN, and a text column's NA mark.
        CsvColumns::Column& c = kept_->columns[static_cast<std::size_t>(field_)];
        kept().push_back(std::numeric_limits<double>::quiet_NaN());
        // Rows before this one that have no mark yet are filled with 0, so the 1 lands at this
        // row's index.
        c.na.resize(kept_->rows);
        c.na.push_back(1);
        return *this;
    }
    separate();
    out_ += "NA";
    return *this;
}

void CsvTable::end_row() {
    // The header row, closed by the constructor, sets the width. It comes before keep_columns(),
    // so it is not counted in kept_->rows.
    if (columns_ == 0) columns_ = field_;
    if (field_ != columns_) throw std::logic_error("a CSV row with the wrong number of fields");
    field_ = 0;
    if (kept_) {
        ++kept_->rows;
        return;
    }
    out_ += '\n';
}

std::string CsvTable::take() {
    // The swap leaves out_ empty but keeps the width, so rows added later are still checked and
    // come without a header.
    std::string s;
    s.swap(out_);
    return s;
}

}  // namespace rt
