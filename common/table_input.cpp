/*
 * Turns the bytes of a comma, semicolon or tab separated file into a ColumnTable of text cells,
 * and converts single cells to numbers or days on request. read_table loads the file under a size
 * limit and hands it to parse_table, which runs one TableParser over it: first bytes, delimiter,
 * header, then rows. The parser's methods share a position, a line count and the delimiter, so
 * that order matters: a record can be split only once the delimiter is known. A fault of the file
 * is thrown as rt::RunError with its place and a remedy. The cell converters return nullopt
 * instead, and cell_error words the message for their caller.
 */
#include "common/table_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/format.h"
#include "common/run_error.h"

namespace growth {
namespace {

using rt::quoted;

// Folds only the ASCII capitals of `path`, so `ext` must be given in lower case: "T.CSV" ends with
// ".csv", but nothing ends with ".CSV".
bool ends_with_nocase(std::string_view path, std::string_view ext) {
    if (path.size() < ext.size()) return false;
    std::string_view tail = path.substr(path.size() - ext.size());
    return std::equal(tail.begin(), tail.end(), ext.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
    });
}

std::string lead(std::string_view program) { return program.empty() ? std::string() : std::string(program) + ": "; }

// Whatever is neither comma nor semicolon is called a tab, which holds because the parser sets its
// delimiter to one of these three alone.
const char* delimiter_name(char d) { return d == ',' ? "a comma" : d == ';' ? "a semicolon" : "a tab"; }

// The first byte of `s` that does not belong to a valid UTF-8 character
// (overlong forms and surrogates are not), or npos.
std::size_t invalid_utf8(std::string_view s) {
    // Read as unsigned: where char is signed, a byte above 0x7F would be negative and fail the
    // range tests below.
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned c = p[i];
        std::size_t len = 0;
        unsigned lo = 0x80, hi = 0xBF;  // the range of the second byte
        // The first byte gives the length, and for some the narrower range of the second: C3 A9 is
        // one character of two bytes, while E0 80 is refused since E0 needs at least A0 next. ED
        // must be tested before the range E1..EF that contains it.
        if (c < 0x80) len = 1;
        else if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c == 0xE0) len = 3, lo = 0xA0;
        else if (c == 0xED) len = 3, hi = 0x9F;
        else if (c >= 0xE1 && c <= 0xEF) len = 3;
        else if (c == 0xF0) len = 4, lo = 0x90;
        else if (c == 0xF4) len = 4, hi = 0x8F;
        else if (c >= 0xF1 && c <= 0xF3) len = 4;
        else return i;
        // A character cut off by the end of the text is invalid at its first byte; this also keeps
        // p[i + k] inside the text.
        if (i + len > n) return i;
        for (std::size_t k = 1; k < len; ++k) {
            const unsigned b = p[i + k];
            if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return i;
        }
        i += len;
    }
    return std::string_view::npos;
}

std::string trim_blanks(std::string_view s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(" \t") - b + 1));
}

constexpr std::string_view kSaveAsUtf8 =
    "save the table as CSV UTF-8 (in a spreadsheet, \"CSV UTF-8\"; in a text editor, the encoding UTF-8)";

// One pass over the bytes of a table, record by record.
class TableParser {
public:
    // Both the bytes and the file name are held by reference, not copied, so they must outlive the
    // parser.
    TableParser(std::string_view bytes, const std::string& file, std::string_view program)
        : s_(bytes), file_(file), lead_(lead(program)) {}

    // To be called once for each parser, as the position and the line count are not set back.
    // check_start comes first because it steps over a byte-order mark that would otherwise hide a
    // "sep=" line.
    ColumnTable parse() {
        check_start();
        // A name in .tsv settles on the tab without looking at the text. Otherwise
        // declared_delimiter sets delim_ itself when it returns true, and only without such a line
        // is the header counted.
        delim_ = ends_with_nocase(file_, ".tsv") ? '\t' : declared_delimiter() ? delim_ : find_delimiter();
        std::vector<std::string> fields;
        long line = 0;
        bool blank = true;
        // Passes over blank lines before the header; `blank` starts true so that at least one
        // record is read.
        while (blank) {
            if (!record(fields, line, blank)) {
                fail(0, s_.empty() ? "is empty" : "holds only blank lines",
                     "it needs a header line naming the columns, then a line for each plant");
            }
        }
        ColumnTable t;
        t.file = file_;
        // The semicolon is taken as the sign of a table whose numbers use the comma as decimal
        // mark.
        t.decimal_comma = delim_ == ';';
        header(t, fields, line);
        const std::size_t columns = t.columns.size();
        std::vector<long> blanks;  // blank lines not yet known to stand between rows
        // The header counts towards the limit, and so does each blank line below, so that a file
        // of line ends alone cannot grow the list of blanks without bound.
        std::size_t cells = columns;
        while (record(fields, line, blank)) {
            if (blank) {
                // Held back, as only a later row shows that the line stood between rows. Blank
                // lines at the end of the file are thus dropped.
                blanks.push_back(line);
                if (++cells > kMaxTableCells) too_many_cells(line);
                continue;
            }
            if (!blanks.empty()) {
                // With several columns a blank line between rows is an error. With one column it
                // is a row whose cell is empty: the lines "y", "1", "", "2", "" give the cells
                // "1", "" and "2".
                if (columns > 1)
                    fail(blanks.front(), "is blank, between rows",
                         "remove it: every line after the header is a plant (a plant not measured is a line of "
                         "empty fields)");
                for (long b : blanks) {
                    t.columns[0].text.emplace_back();
                    t.line.push_back(b);
                }
                blanks.clear();
            }
            // Compares found_ and not fields.size(), since record() stops keeping fields at the
            // header's count and a row too long would look right.
            if (found_ != columns) ragged(t, found_, line);
            cells += columns;
            if (cells > kMaxTableCells) too_many_cells(line);
            // Exactly `columns` fields are present here, by the check above. Moving them out is
            // harmless, as record() clears the list before it fills it again.
            for (std::size_t c = 0; c < columns; ++c) t.columns[c].text.push_back(std::move(fields[c]));
            t.line.push_back(line);
        }
        if (t.rows() == 0)
            fail(0, "holds a header (line " + std::to_string(header_line_) + ") but no rows",
                 "add a line for each plant below the header");
        return t;
    }

private:
    [[noreturn]] void fail(long line, const std::string& what, std::string_view to_do) const {
        std::string m = lead_ + "data set " + file_;
        if (line > 0) m += ", line " + std::to_string(line);
        m += line > 0 ? ": " : " ";
        throw rt::RunError(m + what + ": " + std::string(to_do));
    }

    [[noreturn]] void too_many_cells(long line) const {
        fail(line,
             "makes the table larger than " + std::to_string(kMaxTableCells) +
                 " cells, far more than a study of plants holds",
             "split the table into smaller ones (by group, for instance) and run each");
    }

    // What the first bytes say: a byte-order mark, or a spreadsheet's own
    // file under a table's name.
    void check_start() {
        auto starts = [&](std::string_view p) { return s_.substr(0, p.size()) == p; };
        using namespace std::string_view_literals;
        if (starts("PK\x03\x04"sv) || starts("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv))
            fail(0, "is a spreadsheet's own file (.xlsx, .xls or .ods), not a table of text",
                 "open it in its spreadsheet and save the sheet as CSV UTF-8, then give that file");
        // The sv suffix keeps the NUL bytes in the length; as a plain C string the first mark
        // would be empty and match every file. The little-endian UTF-32 mark begins with the
        // UTF-16 one, so a single test catches both and the message tells them apart by the longer
        // mark.
        if (starts("\x00\x00\xFE\xFF"sv) || starts("\xFF\xFE"sv) || starts("\xFE\xFF"sv))
            fail(1, std::string("begins with the byte-order mark of ") +
                        (starts("\xFF\xFE\x00\x00"sv) || starts("\x00\x00\xFE\xFF"sv) ? "UTF-32" : "UTF-16") +
                        " text, which is not read",
                 kSaveAsUtf8);
        // Stepped over so that the mark does not become part of the first column's name, or hide a
        // quote that opens it.
        if (starts("\xEF\xBB\xBF")) pos_ = 3;
    }

    // A first line "sep=;" (or with a comma or a tab), which some
    // spreadsheets write to say their delimiter: taken, and passed over.
    bool declared_delimiter() {
        // On a false return neither pos_ nor delim_ has changed, and the line is read as a header.
        const std::string_view rest = s_.substr(pos_);
        if (rest.size() < 5 || rest.substr(0, 4) != "sep=") return false;
        if (rest[4] != ',' && rest[4] != ';' && rest[4] != '\t') return false;
        // The delimiter must end the line: "sep=,x" is an ordinary header.
        if (rest.size() > 5 && rest[5] != '\n' && rest[5] != '\r') return false;
        delim_ = rest[4];
        pos_ += 5;
        line_end();
        return true;
    }

    // The delimiter the header line holds most of outside quotes (blank
    // lines before it passed over).
    char find_delimiter() const {
        // Looks ahead with an index of its own; pos_ stays, and record() reads the same lines
        // again.
        std::size_t i = pos_;
        for (;;) {
            const std::size_t e = s_.find_first_of("\r\n", i);
            const std::string_view l = s_.substr(i, e == std::string_view::npos ? std::string_view::npos : e - i);
            if (e == std::string_view::npos || l.find_first_not_of(" \t") != std::string_view::npos) break;
            // Steps one byte even at CR LF: the LF left over is seen as one more empty line and
            // passed over in the next turn.
            i = e + 1;
        }
        std::size_t comma = 0, semicolon = 0, tab = 0;
        bool in_quotes = false;
        for (; i < s_.size(); ++i) {
            const char c = s_[i];
            // A doubled quote within a quoted name flips the state twice and so leaves it as it
            // was.
            if (c == '"') in_quotes = !in_quotes;
            else if (in_quotes) continue;
            else if (c == '\n' || c == '\r') break;
            else if (c == ',') ++comma;
            else if (c == ';') ++semicolon;
            else if (c == '\t') ++tab;
        }
        // The tab must beat both others and the semicolon must beat the comma, so the comma wins
        // its ties and serves a header of one column. The header "time;y,z;w" has two semicolons
        // against one comma and is split at the semicolons.
        if (tab > comma && tab > semicolon) return '\t';
        if (semicolon > comma) return ';';
        return ',';
    }

    // Takes a line end at pos_, if one is there.
    bool line_end() {
        // CR LF, a lone LF and a lone CR each count as one line end, so line_ agrees with the file
        // whichever it uses.
        if (pos_ >= s_.size()) return false;
        if (s_[pos_] == '\r') {
            pos_ += pos_ + 1 < s_.size() && s_[pos_ + 1] == '\n' ? 2 : 1;
        } else if (s_[pos_] == '\n') {
            ++pos_;
        } else {
            return false;
        }
        ++line_;
        return true;
    }

    // The next record's fields and the line it starts on; false at the end
    // of the file.  A blank record is one unquoted field of blanks alone.
    // Of a row, no more fields are kept than the header has columns (found_
    // counts them all), so that a row of many delimiters costs no memory.
    bool record(std::vector<std::string>& fields, long& start, bool& blank) {
        fields.clear();
        found_ = 0;
        // Tested before any field is read, so a line end that closes the file does not produce one
        // more empty record.
        if (pos_ >= s_.size()) return false;
        // Kept before the fields are read, as a quoted field may hold line ends and move line_ on.
        start = line_;
        bool any_quoted = false;
        // Until the header is read there is no column count to go by, and the limit for the whole
        // table stands in; passing it ends the run, whereas extra fields of a later row are only
        // counted.
        const std::size_t keep = names_ ? names_->size() : kMaxTableCells;
        // Each turn reads one field. A delimiter always leads to another turn, so "a,b," has three
        // fields, the last one empty.
        for (;;) {
            std::string field;
            // Only a quote as the very first byte opens a quoted field; after a blank or a letter
            // it is kept as part of the text.
            if (pos_ < s_.size() && s_[pos_] == '"') {
                any_quoted = true;
                quoted_field(field, start, found_);
            } else {
                const std::size_t b = pos_;
                while (pos_ < s_.size() && s_[pos_] != delim_ && s_[pos_] != '\n' && s_[pos_] != '\r') ++pos_;
                field.assign(s_.substr(b, pos_ - b));
            }
            if (++found_ <= keep) fields.push_back(std::move(field));
            else if (!names_) too_many_cells(start);
            if (pos_ < s_.size() && s_[pos_] == delim_) {
                ++pos_;
                continue;
            }
            // The result is not needed: at the end of the file there is no line end to take, and
            // the record is complete all the same.
            line_end();
            break;
        }
        // A line holding just "" is not blank: the quotes make it a row with one empty cell.
        blank = !any_quoted && found_ == 1 && fields[0].find_first_not_of(" \t") == std::string::npos;
        return true;
    }

    // A field in quotes, from its opening quote at pos_ to the delimiter or
    // line end after its closing quote.
    void quoted_field(std::string& field, long start, std::size_t index) {
        // May be later than `start`, when an earlier field of the same record spans lines. An
        // unclosed quote is reported here, where it was opened.
        const long opened = line_;
        ++pos_;
        // Each turn copies up to the next quote. A doubled one adds a single quote and goes on,
        // any other closes the field: "a ""b"" c" gives a "b" c.
        for (;;) {
            const std::size_t q = s_.find('"', pos_);
            const std::size_t end = q == std::string_view::npos ? s_.size() : q;
            // Line ends inside the quotes are part of the text but must still be counted. Of a CR
            // LF pair only the LF counts.
            for (std::size_t i = pos_; i < end; ++i)
                if (s_[i] == '\n' || (s_[i] == '\r' && (i + 1 >= s_.size() || s_[i + 1] != '\n'))) ++line_;
            field.append(s_.substr(pos_, end - pos_));
            if (q == std::string_view::npos)
                fail(opened, field_name(index) + ": the double quote that opens it is never closed",
                     "close it, or double each quote that is part of the text (\"\")");
            if (q + 1 < s_.size() && s_[q + 1] == '"') {
                field += '"';
                pos_ = q + 2;
                continue;
            }
            pos_ = q + 1;
            break;
        }
        // After the closing quote only a delimiter, a line end or the end of the file may follow;
        // anything else is quoted in the message up to the next of these.
        if (pos_ < s_.size() && s_[pos_] != delim_ && s_[pos_] != '\n' && s_[pos_] != '\r') {
            std::size_t e = pos_;
            while (e < s_.size() && s_[e] != delim_ && s_[e] != '\n' && s_[e] != '\r') ++e;
            fail(start, field_name(index) + ": found " + quoted(s_.substr(pos_, e - pos_)) +
                            " after the closing double quote of the field",
                 "put the whole field in double quotes, doubling each quote within it (\"a \"\"b\"\" c\")");
        }
    }

    // A field for messages: its column's name once the header is read.
    std::string field_name(std::size_t index) const {
        // `index` counts from 0. While the header itself is being read no names are known, so the
        // position is given; a field beyond the last column has only its number.
        if (names_ == nullptr) return "column " + std::to_string(index + 1) + " of the header";
        if (index < names_->size()) return "column " + (*names_)[index].name;
        return "field " + std::to_string(index + 1);
    }

    void header(ColumnTable& t, std::vector<std::string>& fields, long line) {
        header_line_ = line;
        for (std::size_t c = 0; c < fields.size(); ++c) {
            const std::string& f = fields[c];
            const std::string where = "column " + std::to_string(c + 1) + " of the header";
            // Needs a test of its own, because a NUL byte is valid UTF-8 and invalid_utf8 would
            // let it pass.
            if (f.find('\0') != std::string::npos)
                fail(line, where + " holds a NUL byte, which no text holds (is it UTF-16 without its byte-order mark?)",
                     kSaveAsUtf8);
            if (const std::size_t bad = invalid_utf8(f); bad != std::string::npos) {
                char byte[8];
                // Without the cast a negative char would be widened with its sign, and the byte E9
                // printed as 0xFFFFFFE9.
                std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(f[bad]));
                fail(line, where + ", " + quoted(f) + ", holds the byte " + byte + ", which is not UTF-8 text",
                     kSaveAsUtf8);
            }
            std::string name = trim_blanks(f);
            if (name.empty()) {
                const char* last = delim_ == ',' ? "comma" : delim_ == ';' ? "semicolon" : "tab";
                // An empty last name usually comes from a delimiter at the end of the line. A
                // header of one column has no delimiter to remove, hence c > 0.
                const bool at_end = c + 1 == fields.size() && c > 0;
                fail(line, where + " has no name",
                     at_end ? std::string("name it, or remove the last ") + last + " of the line"
                            : std::string("name every column"));
            }
            // Compares names after trimming, so "y" and " y" clash. Each earlier field has added
            // one column, which makes k + 1 its place in the header. A repeated name could not be
            // reached, as ColumnTable::find returns the first match.
            for (std::size_t k = 0; k < t.columns.size(); ++k)
                if (t.columns[k].name == name)
                    fail(line, "columns " + std::to_string(k + 1) + " and " + std::to_string(c + 1) +
                                   " of the header are both named " + quoted(name),
                         "give each column a name of its own");
            // `number` stays empty, so the column counts as text as soon as it has a row.
            t.columns.push_back(Column{std::move(name), {}, {}});
        }
        // From here on record() and field_name() use the names. This points into the caller's
        // table, which must stay in place while rows are read.
        names_ = &t.columns;
    }

    [[noreturn]] void ragged(const ColumnTable& t, std::size_t found, long line) const {
        std::string to_do = "give each line one field for each column, an empty one for a value not measured";
        if (found > t.columns.size()) {
            to_do += std::string("; a field that holds ") + delimiter_name(delim_) + " must be in double quotes";
            if (delim_ == ',')
                to_do += ", and a number with a decimal comma (1,5) is read in a table separated by semicolons";
        }
        fail(line, "has " + std::to_string(found) + (found == 1 ? " field" : " fields") + ", but the header (line " +
                       std::to_string(header_line_) + ") names " + std::to_string(t.columns.size()) + " columns",
             to_do);
    }

    std::string_view s_;
    const std::string& file_;
    std::string lead_;
    // The next byte to read; between calls of record() it stands at the start of a record or at
    // the end of the text.
    std::size_t pos_ = 0;
    // The line of the file at pos_, moved on by line_end() and by line ends within quotes.
    long line_ = 1;
    long header_line_ = 0;
    std::size_t found_ = 0;  // fields of the last record
    char delim_ = ',';
    const std::vector<Column>* names_ = nullptr;
};

}  // namespace

bool names_table(std::string_view path) { return ends_with_nocase(path, ".csv") || ends_with_nocase(path, ".tsv"); }

bool names_spreadsheet(std::string_view path) {
    return ends_with_nocase(path, ".xlsx") || ends_with_nocase(path, ".xls") || ends_with_nocase(path, ".ods");
}

// The name is used for more than messages: one ending in .tsv fixes the delimiter.
ColumnTable parse_table(std::string_view bytes, const std::string& file, std::string_view program) {
    return TableParser(bytes, file, program).parse();
}

ColumnTable read_table(const std::string& path, std::string_view program) {
    const std::string to = lead(program);
    if (names_spreadsheet(path))
        throw rt::RunError(to + "data set " + path +
                           " is a spreadsheet's own file, which is not read: open it in its spreadsheet and save the "
                           "sheet as CSV UTF-8 (.csv), then give that file");
    // O_NOCTTY keeps a terminal given as the path from becoming the controlling terminal of the
    // process.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    struct stat st {};
    // Opening a directory for reading succeeds, so it is turned into an error here. errno is saved
    // at once, as the close() below may change it.
    int err = fd < 0 ? errno : ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (err) {
        if (fd >= 0) ::close(fd);
        throw rt::RunError(to + "cannot open data set " + path + " for reading: " + std::strerror(err));
    }
    auto too_large = [&] {
        ::close(fd);
        throw rt::RunError(to + "data set " + path + " is larger than " + std::to_string(kMaxTableBytes >> 20) +
                           " MiB, far more than a table of plants needs: split it into smaller tables (by group, for "
                           "instance) and run each");
    };
    // Refuses a large regular file before reading it. For a pipe the size says nothing, and the
    // check in the loop applies.
    if (S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) > kMaxTableBytes) too_large();
    std::string bytes;
    if (S_ISREG(st.st_mode)) bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A read interrupted by a signal before it got any data is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            ::close(fd);
            throw rt::RunError(to + "cannot read data set " + path + ": " + std::strerror(err));
        }
        if (n == 0) break;
        // Checked before appending, so `bytes` stays within the limit even for a pipe or a file
        // that grows while it is read.
        if (bytes.size() + static_cast<std::size_t>(n) > kMaxTableBytes) too_large();
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return parse_table(bytes, path, program);
}

// Collects the digits without their mark and counts those after it, so the value is the digits
// times ten to the power exponent - fraction. With a decimal comma, "1,50e2" gives the digits 150,
// fraction 2 and exponent 2, hence 150. A blank cell and text that is no number both give nullopt,
// so a caller that must tell them apart has to look at the cell.
std::optional<double> parse_number(std::string_view cell, bool decimal_comma) {
    const auto b = cell.find_first_not_of(" \t");
    if (b == std::string_view::npos) return std::nullopt;
    const std::string_view s = cell.substr(b, cell.find_last_not_of(" \t") - b + 1);
    const char mark = decimal_comma ? ',' : '.';
    std::size_t i = 0;
    const bool negative = s[0] == '-';
    if (s[0] == '+' || s[0] == '-') ++i;
    std::string digits;
    long fraction = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') {
            digits += s[i];
            fraction += point;
        } else if (s[i] == mark && !point) {
            point = true;
        } else {
            break;
        }
    }
    // Refuses "-", "." and "e5", while "5." and ".5" are numbers.
    if (digits.empty()) return std::nullopt;
    long exponent = 0;
    if (i < s.size()) {
        // Only an exponent may follow the digits. A second mark, the other decimal mark, a blank
        // inside or a unit after the number makes the whole cell no number.
        if (s[i] != 'e' && s[i] != 'E') return std::nullopt;
        ++i;
        const bool down = i < s.size() && s[i] == '-';
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (i == s.size()) return std::nullopt;
        for (; i < s.size(); ++i) {
            if (s[i] < '0' || s[i] > '9') return std::nullopt;
            // Beyond this the value is 0 or no number whatever the digits.
            if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
        }
        if (down) exponent = -exponent;
    }
    double v = 0;
    unsigned notes = 0;
    if (!rt::decimal_to_double(digits, exponent - fraction, negative, v, notes)) return std::nullopt;
    return v;
}

// Gives days since 1970-01-01, with the time of day as a fraction: "1970-01-02T12:00" is 1.5.
// Accepts YYYY-MM-DD, alone or followed by T or a blank and hh:mm, then optionally :ss and Z.
std::optional<double> parse_date_days(std::string_view cell) {
    const auto b = cell.find_first_not_of(" \t");
    if (b == std::string_view::npos) return std::nullopt;
    std::string_view s = cell.substr(b, cell.find_last_not_of(" \t") - b + 1);
    auto number = [&s](std::size_t at, std::size_t n, int& v) {
        if (at + n > s.size()) return false;
        v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
            v = v * 10 + (s[i] - '0');
        }
        return true;
    };
    int y = 0, m = 0, d = 0;
    // The length is tested before s[4] and s[7] are read; number() checks its own bounds.
    if (!number(0, 4, y) || s.size() < 10 || s[4] != '-' || !number(5, 2, m) || s[7] != '-' || !number(8, 2, d))
        return std::nullopt;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    static constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || d < 1 || d > kMonthDays[m - 1] + (m == 2 && leap)) return std::nullopt;
    // Days since 1970-01-01 (H. Hinnant's days_from_civil): years counted
    // from March, so that a leap day is the last day of its year.
    const int yy = y - (m <= 2);
    // Division truncates towards zero, so a negative year is shifted first to round down: January
    // of year 0 has yy = -1, which gives era -1 and yoe 399.
    const int era = (yy >= 0 ? yy : yy - 399) / 400;
    const int yoe = yy - era * 400;
    // Day of the year from 0 on 1 March: the months run from March = 0 to February = 11, and 1
    // April gives (153 + 2) / 5 = 31.
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days. For 1970-01-01, yy is 1969, era 4, yoe 369, doy 306 and
    // doe 135080; 584388 + 135080 - 719468 is 0.
    const double days = era * 146097.0 + doe - 719468;
    if (s.size() == 10) return days;
    int hh = 0, mm = 0, ss = 0;
    if ((s[10] != 'T' && s[10] != ' ') || !number(11, 2, hh) || s.size() < 16 || s[13] != ':' || !number(14, 2, mm) ||
        hh > 23 || mm > 59)
        return std::nullopt;
    std::size_t at = 16;
    if (at < s.size() && s[at] == ':') {
        if (!number(17, 2, ss) || ss > 59) return std::nullopt;
        at = 19;
    }
    // Z is accepted but changes nothing. An offset such as +02:00 is left unread, and the next
    // line refuses it.
    if (at < s.size() && s[at] == 'Z') ++at;
    if (at != s.size()) return std::nullopt;
    return days + (hh * 3600.0 + mm * 60.0 + ss) / 86400.0;
}

// Only builds the message; throwing it is left to the caller. `what_expected` completes "which is
// not ...", and `what_to_do` is used unless the decimal mark explains the fault. A table without a
// file name is reported by row from 1, not by line.
std::string cell_error(const ColumnTable& table, const Column& column, std::size_t row, std::string_view what_expected,
                       std::string_view what_to_do) {
    std::string cell;
    if (row < column.text.size()) cell = column.text[row];
    else if (row < column.number.size()) cell = rt::shortest(column.number[row]);
    std::string m = table.file.empty() ? "the table, row " + std::to_string(row + 1)
                                       : "data set " + table.file + ", line " +
                                             std::to_string(row < table.line.size() ? table.line[row] : 0);
    m += ", column " + column.name + ": found " + quoted(cell) + ", which is not " + std::string(what_expected) + ": ";
    // A number with the other decimal mark: say how to write it.
    const char mark = table.decimal_comma ? ',' : '.', other = table.decimal_comma ? '.' : ',';
    // Both tests are needed: a cell such as "7" reads as a number with either mark, and then the
    // mark is not what was wrong. In a semicolon table "1.5" passes both, and the message says to
    // write 1,5.
    if (cell.find(other) != std::string::npos && parse_number(cell, !table.decimal_comma)) {
        std::string fixed = trim_blanks(cell);
        // A cell that parsed as a number holds its mark once, so this changes that one character.
        std::replace(fixed.begin(), fixed.end(), other, mark);
        if (table.decimal_comma)
            return m + "a table separated by semicolons writes its numbers with a decimal comma: write " + fixed;
        return m + "a decimal comma is read only in a table separated by semicolons: write " + fixed +
               ", or save the table separated by semicolons";
    }
    return m + std::string(what_to_do);
}

}  // namespace growth
