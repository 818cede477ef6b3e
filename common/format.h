// Format specifications: the layout of every input record and report line.
//
// A format specification such as "(1X,F7.2,'    |',F8.4)" is parsed once
// into a flat list of edit descriptors.  The parser is constexpr, so a layout
// written in the code as
//
//     static constexpr rt::Format kRow{"(2X,I3,4X,F10.5)"};
//
// is checked while the program is built: a malformed layout does not compile.
// Reading walks that list, descriptor by descriptor.  For writing, the
// parser also compiles the layout into steps, each the literal characters
// before a field and the field, with groups and repeats unrolled
// (WriteStep): a record is one pass over them, and a list that runs on
// past the end of the layout goes on from the step where the reversion
// point of the layout starts.  The steps are the only record writer; a
// layout too large for the arrays a Format holds is compiled the same way
// when it is written.
//
// Supported descriptors: 'text' (with '' for a quote), nHtext, nX, Iw,
// Fw.d, Ew.d, A and Aw, '/', ':', repeat counts on the data descriptors and
// on parenthesised groups.  Blanks between descriptors are ignored, commas
// are optional around '/', ':' and texts.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/arith.h"
#include "common/chars.h"
#include "common/function_ref.h"
#include "common/run_error.h"

namespace rt {

enum class EditKind : std::uint8_t {
    Text,   // 'text' or nHtext: characters from the format itself
    Skip,   // nX
    Int,    // Iw
    Fixed,  // Fw.d
    Exp,    // Ew.d
    Alpha,  // A or Aw
    Slash,  // '/': end of record
    Colon,  // ':': stop when no items remain
    Open,   // '(' of a group, with its repeat count
    Close,  // ')' of a group
};

// Small numbers, as the parser allows them (counts up to 32767, sources up
// to 65535 characters), so that a layout costs the program little memory.
struct Edit {
    EditKind kind{};
    bool quoted = false;
    bool doubled = false;        // Text: holds '' for a quote, so is not copied as it stands
    std::int16_t repeat = 1;     // data descriptors and groups
    std::int16_t w = 0;          // width; for nX the count; 0 for A without a width
    std::int16_t d = 0;          // digits after the point (F) or of the fraction (E)
    std::uint16_t text_pos = 0;  // Text: where the characters start in the source
    std::uint16_t text_len = 0;  // Text: number of source characters (quotes still doubled)
    std::int16_t partner = -1;   // Open: index of its Close; Close: index of its Open
};

class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One step of a layout compiled for writing: the literal characters that
// come before a field (texts and blanks, in the layout's pool), then the
// field, or the end of a record (a slash), a colon, or the end of the
// layout.  Groups and repeats are unrolled, so a record is written by one
// pass over the steps.
struct WriteStep {
    enum class Kind : std::uint8_t { Field, Slash, Colon, End };
    std::uint16_t literal = 0;      // where its literal characters start in the pool
    std::uint16_t literal_len = 0;
    std::uint16_t w = 0, d = 0;     // of the field
    Kind kind = Kind::End;
    EditKind edit = EditKind::Text;  // of the field: Int, Fixed, Exp or Alpha
};

// A pool of literal characters holds this many bytes past its last
// character, which the writer may read with it: a short literal is copied
// as one move of a fixed size.
inline constexpr std::size_t kPoolReach = 16;

// The steps of a layout, and where a list that runs on past the end of the
// layout goes on: in the step whose literal holds the reversion point, from
// `reversion_skip` characters into that literal (those before it belong to
// the descriptors before the point).
struct WriteSteps {
    std::span<const WriteStep> steps;
    const char* pool = nullptr;
    int reversion_step = 0;
    int reversion_skip = 0;
};

class Format {
public:
    static constexpr int kMaxEdits = 96;
    // The most a layout keeps compiled for writing; a larger one is
    // compiled when it is written (compile_steps).
    static constexpr int kMaxSteps = 40;
    static constexpr int kMaxPool = 256;

    // Parses at compile time when used to initialise a constexpr object.
    // At run time (tests, fuzzing) a malformed format specification throws
    // FormatError.
    constexpr explicit Format(std::string_view src) : src_(src) { parse(); }

    constexpr std::string_view source() const { return src_; }
    constexpr int size() const { return n_; }
    constexpr const Edit& operator[](int i) const { return edits_[i]; }
    // Where the walk resumes when items remain at the end of the list: the
    // opening of the last top-level group, or the start.
    constexpr int reversion() const { return reversion_; }
    constexpr bool has_data() const { return has_data_; }
    // Appends the characters of a Text descriptor, as written.
    void append_text(std::string& out, const Edit& e) const;
    // The number of characters a Text descriptor stands for ('' is one).
    int text_width(const Edit& e) const;

    // The layout's own steps, when they fit its arrays.
    constexpr bool compiled() const { return n_steps_ > 0; }
    constexpr WriteSteps steps() const {
        return {{steps_.data(), static_cast<std::size_t>(n_steps_)}, pool_.data(), reversion_step_, reversion_skip_};
    }

    // The steps of a layout, compiled into `steps` and `pool` where it has
    // none of its own, as far as a list of `items` items can reach.  A
    // layout whose literal characters or steps exceed what a WriteStep can
    // point at throws FormatError.
    WriteSteps compile_steps(std::vector<WriteStep>& steps, std::string& pool, std::size_t items) const;

private:
    // Where the parse stands: the next character, the groups open, and what
    // came last, which decides whether a comma is allowed or needed: a comma
    // may follow anything but an opening or another comma, and one is
    // needed between two data descriptors, skips or groups.
    struct Parse {
        int i = 0;
        int stack[16]{};
        int depth = 0;
        int last_top_group = -1;
        enum { Start, Comma, Loose, Tight } prev = Start;
    };
    constexpr void parse();
    constexpr void comma(Parse& p);
    constexpr bool close_group(Parse& p);
    constexpr void record_control(Parse& p, char c);
    constexpr void quoted_text(Parse& p);
    constexpr void descriptor(Parse& p);
    constexpr void data_field(Parse& p, char c, Edit& e);
    // Unrolls one pass of the layout into `out`, stopping after the field
    // that the list would not reach: after `max_fields` + 1 fields.  False
    // when `out` cannot hold them.
    template <class Out>
    constexpr bool compile(Out& out, std::size_t max_fields) const;
    // In a constant evaluation the throw is what makes a malformed layout a
    // compile-time error; at run time it reports the fault.
    constexpr void fail(const char* why) const {
        if (why) throw FormatError(why);
    }
    constexpr void push(const Edit& e) {
        if (n_ >= kMaxEdits) fail("format specification too long");
        edits_[n_++] = e;
    }
    constexpr char at(int i) const { return i < static_cast<int>(src_.size()) ? src_[i] : '\0'; }
    constexpr static bool digit(char c) { return c >= '0' && c <= '9'; }
    constexpr static char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
    constexpr int skip_blanks(int i) const {
        while (at(i) == ' ') ++i;
        return i;
    }
    constexpr int number(int& i) const {
        long v = 0;
        if (!digit(at(i))) fail("a number was expected in the format specification");
        while (digit(at(i))) {
            v = v * 10 + (at(i) - '0');
            if (v > 32767) fail("number too large in format specification");
            i = skip_blanks(i + 1);
        }
        return static_cast<int>(v);
    }

    // The layout's own arrays, as the place compile() writes to.
    struct OwnSteps {
        Format& f;
        int pool = 0;
        constexpr int pool_size() const { return pool; }
        constexpr int step_count() const { return f.n_steps_; }
        constexpr bool add_char(char c) {
            if (pool == kMaxPool) return false;
            f.pool_[pool++] = c;
            return true;
        }
        constexpr bool add_step(const WriteStep& s) {
            if (f.n_steps_ == kMaxSteps) return false;
            f.steps_[f.n_steps_++] = s;
            return true;
        }
        constexpr void reversion(int step, int skip) {
            f.reversion_step_ = step;
            f.reversion_skip_ = skip;
        }
    };

    std::string_view src_;
    std::array<Edit, kMaxEdits> edits_{};
    int n_ = 0;
    int reversion_ = 0;
    bool has_data_ = false;
    std::array<WriteStep, kMaxSteps> steps_{};
    std::array<char, kMaxPool + kPoolReach> pool_{};
    int n_steps_ = 0;
    int reversion_step_ = 0;
    int reversion_skip_ = 0;
};

template <class Out>
constexpr bool Format::compile(Out& out, std::size_t max_fields) const {
    int literal = 0;
    std::size_t fields = 0;
    // A step after the literal characters gathered since the last one: a
    // field (of `e`) or a record's end, a colon or the layout's end.
    auto add_step = [&](WriteStep::Kind kind, const Edit& e) {
        WriteStep s{};
        s.literal = static_cast<std::uint16_t>(literal);
        s.literal_len = static_cast<std::uint16_t>(out.pool_size() - literal);
        s.kind = kind;
        if (kind == WriteStep::Kind::Field) {
            s.edit = e.kind;
            s.w = static_cast<std::uint16_t>(e.w);
            s.d = static_cast<std::uint16_t>(e.d);
            ++fields;
        }
        literal = out.pool_size();
        return out.add_step(s);
    };
    struct Loop {
        int open, left;
    };
    Loop loops[17]{};
    int depth = 0;
    for (int pos = 0; pos < n_ && fields <= max_fields; ++pos) {
        const Edit& e = edits_[pos];
        // Reached once: the reversion point is the start or a top-level '('.
        if (pos == reversion_) out.reversion(out.step_count(), out.pool_size() - literal);
        switch (e.kind) {
            case EditKind::Text:
                for (int k = 0; k < e.text_len; ++k) {
                    char c = src_[static_cast<std::size_t>(e.text_pos + k)];
                    if (!out.add_char(c)) return false;
                    if (e.quoted && c == '\'') ++k;  // '' stands for one quote
                }
                break;
            case EditKind::Skip:
                for (int k = 0; k < e.w; ++k)
                    if (!out.add_char(' ')) return false;
                break;
            case EditKind::Slash:
                if (!add_step(WriteStep::Kind::Slash, e)) return false;
                break;
            case EditKind::Colon:
                if (!add_step(WriteStep::Kind::Colon, e)) return false;
                break;
            case EditKind::Open: loops[depth++] = {pos, e.repeat}; break;
            case EditKind::Close:
                if (--loops[depth - 1].left > 0)
                    pos = loops[depth - 1].open;
                else
                    --depth;
                break;
            default:
                for (int r = 0; r < e.repeat && fields <= max_fields; ++r)
                    if (!add_step(WriteStep::Kind::Field, e)) return false;
        }
    }
    return add_step(WriteStep::Kind::End, Edit{});
}

constexpr void Format::parse() {
    if (src_.size() > 0xffff) fail("format specification too long");
    Parse p;
    p.i = skip_blanks(0);
    if (at(p.i) != '(') fail("a format specification starts with '('");
    ++p.i;
    for (;;) {
        p.i = skip_blanks(p.i);
        const char c = upper(at(p.i));
        if (c == '\0') fail("format specification not closed by ')'");
        if (c == ',') {
            comma(p);
        } else if (c == ')') {
            if (close_group(p)) break;
        } else if (c == '/' || c == ':') {
            record_control(p, c);
        } else if (c == '\'') {
            quoted_text(p);
        } else {
            descriptor(p);
        }
    }
    if (p.depth != 0) fail("group not closed in format specification");
    reversion_ = p.last_top_group >= 0 ? p.last_top_group : 0;
    OwnSteps own{*this};
    if (!compile(own, static_cast<std::size_t>(-1) - 1)) n_steps_ = 0;
}

constexpr void Format::comma(Parse& p) {
    if (p.prev == Parse::Start || p.prev == Parse::Comma) fail("misplaced ',' in format specification");
    p.prev = Parse::Comma;
    ++p.i;
}

// A ')' closes the innermost group, or, at the top, the layout; true then.
constexpr bool Format::close_group(Parse& p) {
    if (p.prev == Parse::Comma) fail("',' before ')' in format specification");
    if (p.depth == 0) {
        p.i = skip_blanks(p.i + 1);
        if (at(p.i) != '\0') fail("characters after the closing ')' of a format specification");
        return true;
    }
    const int open = p.stack[--p.depth];
    Edit e{};
    e.kind = EditKind::Close;
    e.partner = static_cast<std::int16_t>(open);
    edits_[open].partner = static_cast<std::int16_t>(n_);
    push(e);
    ++p.i;
    p.prev = Parse::Tight;
    return false;
}

constexpr void Format::record_control(Parse& p, char c) {
    Edit e{};
    e.kind = c == '/' ? EditKind::Slash : EditKind::Colon;
    push(e);
    ++p.i;
    p.prev = Parse::Loose;
}

// 'text', with '' for a quote inside it.
constexpr void Format::quoted_text(Parse& p) {
    Edit e{};
    e.kind = EditKind::Text;
    e.quoted = true;
    int j = p.i + 1;
    e.text_pos = static_cast<std::uint16_t>(j);
    for (;;) {
        if (at(j) == '\0') fail("unterminated text in format specification");
        if (at(j) == '\'') {
            if (at(j + 1) == '\'') {
                e.doubled = true;
                j += 2;
                continue;
            }
            break;
        }
        ++j;
    }
    e.text_len = static_cast<std::uint16_t>(j - e.text_pos);
    push(e);
    p.i = j + 1;
    p.prev = Parse::Loose;
}

// A descriptor with its repeat count or, for nH and nX, its count: nHtext,
// a group, nX, Iw, Fw.d, Ew.d, A or Aw.
constexpr void Format::descriptor(Parse& p) {
    int count = 1;
    bool counted = false;
    char c = upper(at(p.i));
    if (digit(c)) {
        count = number(p.i);
        counted = true;
        if (count < 1) fail("a repeat count must be at least 1");
        c = upper(at(p.i));
    }
    Edit e{};
    e.repeat = static_cast<std::int16_t>(count);
    if (c == 'H') {
        if (!counted) fail("nH needs its count");
        e.kind = EditKind::Text;
        e.repeat = 1;
        e.text_pos = static_cast<std::uint16_t>(p.i + 1);
        e.text_len = static_cast<std::uint16_t>(count);
        if (e.text_pos + count > static_cast<int>(src_.size())) fail("nH text runs past the end");
        push(e);
        p.i = e.text_pos + count;
        p.prev = Parse::Loose;
        return;
    }
    if (p.prev == Parse::Tight) fail("',' expected between descriptors of a format specification");
    switch (c) {
        case '(':
            if (p.depth == 16) fail("groups nested too deeply in format specification");
            e.kind = EditKind::Open;
            if (p.depth == 0) p.last_top_group = n_;
            p.stack[p.depth++] = n_;
            push(e);
            ++p.i;
            p.prev = Parse::Start;
            return;
        case 'X':
            if (!counted) fail("nX needs its count");
            e.kind = EditKind::Skip;
            e.w = static_cast<std::int16_t>(count);
            e.repeat = 1;
            push(e);
            ++p.i;
            p.prev = Parse::Tight;
            return;
        case 'I':
        case 'F':
        case 'E':
        case 'A': data_field(p, c, e); return;
        default: fail("unknown edit descriptor in format specification");
    }
}

// Iw, Fw.d, Ew.d, A or Aw, after its repeat count.
constexpr void Format::data_field(Parse& p, char c, Edit& e) {
    e.kind = c == 'I' ? EditKind::Int : c == 'F' ? EditKind::Fixed : c == 'E' ? EditKind::Exp : EditKind::Alpha;
    p.i = skip_blanks(p.i + 1);
    if (digit(at(p.i))) {
        e.w = static_cast<std::int16_t>(number(p.i));
        if (e.w < 1) fail("a field width must be at least 1");
    } else if (c != 'A') {
        fail("a field width is needed");
    }
    if (c == 'F' || c == 'E') {
        if (at(p.i) != '.') fail("Fw.d and Ew.d need their digits");
        p.i = skip_blanks(p.i + 1);
        e.d = static_cast<std::int16_t>(number(p.i));
        if (c == 'E' && e.d < 1) fail("Ew.d needs at least one digit");
    }
    push(e);
    has_data_ = true;
    p.prev = Parse::Tight;
}

// ---------------------------------------------------------------------------
// Output

// One item of an output list: an integer, a real (a 32-bit value is widened
// exactly; an extended expression is rounded to double, as a stored output
// item would be) or characters.
struct Item {
    enum class Kind : std::uint8_t { Int, Real, Text };
    Kind kind;
    long long i = 0;
    double r = 0;
    std::string_view s;

    Item(int v) : kind(Kind::Int), i(v) {}              // NOLINT
    Item(long long v) : kind(Kind::Int), i(v) {}        // NOLINT
    Item(double v) : kind(Kind::Real), r(v) {}          // NOLINT
    Item(float v) : kind(Kind::Real), r(v) {}           // NOLINT
    Item(ext v) : kind(Kind::Real), r(r8(v)) {}         // NOLINT
    Item(std::string_view v) : kind(Kind::Text), s(v) {}  // NOLINT
    Item(const char* v) : kind(Kind::Text), s(v) {}       // NOLINT
    template <int N>
    Item(const Chars<N>& v) : kind(Kind::Text), s(v.view()) {}  // NOLINT
};

// Lays out the items under the format and hands each finished record to
// `emit`, without its line end.
//
// Records are built in place in one buffer by one pass over the layout's
// steps, each field by an editor that writes its w characters straight
// into it.
void format_write(const Format& fmt, std::span<const Item> items, FunctionRef<void(std::string_view)> emit);
// The same, each record handed over where it was built, with room before and
// after it that the receiver may fill (the line ends of a unit), so that it
// goes on in one piece.
struct RecordInPlace {
    static constexpr std::size_t kRoomBefore = 4, kRoomAfter = 2;
    char* data;
    std::size_t size;
};
void format_write_in_place(const Format& fmt, std::span<const Item> items, FunctionRef<void(RecordInPlace)> emit);

// Convenience for tests: the records as strings.
std::vector<std::string> format_records(const Format& fmt, std::initializer_list<Item> items);

// The editors of the writer for Fw.d and Ew.d, which append exactly w
// characters: the value rounded from its exact binary value, halves away
// from zero.
void put_fixed(std::string& out, double v, int w, int d);
void put_exp(std::string& out, double v, int w, int d);

// What a descriptor is called in a report ("F10.5"), and the fault of an
// item that does not match its descriptor.
std::string describe(const Edit& e);
[[noreturn]] void mismatch(const Edit& e);

// ---------------------------------------------------------------------------
// Input

// One item of an input list: where the value goes, the one pointer its
// kind names.  Sixteen bytes: the data set's rows are read as one list of
// ten items a plant, made for the read.
struct InItem {
    enum class Kind : std::uint8_t { Int, Real, Text };
    Kind kind;
    int len = 0;  // Text: its characters
    union {
        int* i;
        double* r;
        char* s;
    };

    InItem(int& v) : kind(Kind::Int), i(&v) {}        // NOLINT
    InItem(double& v) : kind(Kind::Real), r(&v) {}    // NOLINT
    template <int N>
    InItem(Chars<N>& v) : kind(Kind::Text), len(N), s(v.data()) {}  // NOLINT
};

// A field that cannot be read in its form.  Columns are 1-based.  The
// record reader of Units turns it into a report that names the file and the
// record; one that reaches the end of a run by another way is still a
// RunError.
class FieldError : public RunError {
public:
    FieldError(int first, int last, std::string expected_, std::string found_);
    int column_first;
    int column_last;
    std::string expected;  // e.g. "a number in F10.5"
    std::string found;     // the field as it stands
};

// Something a read took in a way the writer of the record may not have
// meant, although it could be read: the read goes on with the value given
// here, and the caller warns.  One note may hold several kinds.
struct ReadNote {
    enum Kind : unsigned {
        kBlanksInside = 1,     // blanks between the characters of a number, which are ignored
        kImpliedDecimals = 2,  // an F field without a decimal point: its last d digits are the fraction
        kUnderflow = 4,        // a magnitude below the smallest normal double, read as 0
        kBlankRecord = 8,      // a row of a table that is blank: each of its fields reads as 0
        kBeyondLayout = 16,    // characters beyond the columns the layout reads, which are not read
        kCut = 32,             // a text (a title, a name) longer than its columns: the rest is not read
        // A number field of a table row that holds only blanks (or lies
        // beyond the end of a short row), read as 0.  A blank row is noted
        // as kBlankRecord instead.  Whether it matters depends on what the
        // value is used for, so the reader of the table decides whether to
        // warn: Units never warns of this kind by itself.
        kBlankField = 64,
    };
    unsigned kinds = 0;
    int column_first = 0;  // of the field, or of what stands beyond the layout; 0 in a list
    int column_last = 0;
    int item = 0;          // a list value's place in its list; of a blank field, its item's place in the
                           // read, from 1; otherwise 0 under a layout
    int decimals = 0;      // the d of an F field without a decimal point
    int layout_end = 0;    // the last column a table row's layout reads
    std::string found;     // the field, value or text as it stands
    std::string kept;      // of a text cut: what was read of it, trailing blanks removed
    double value = 0;      // the value read
};

using NoteSink = FunctionRef<void(const ReadNote&)>;

// A field as it stands, readable in one line of a report: in double quotes,
// with quotes, backslashes and unprintable bytes escaped, and cut after 60
// characters.
std::string quoted(std::string_view s);

// The shortest decimal that reads back as the value, for a report.
std::string shortest(double v);

// What was found and how it was read, for a warning: `found "  12  1.5", a
// number with blanks between its digits, which are ignored: read as 121.5`.
std::string explain(const ReadNote& note);
// The kinds alone, as a phrase: "a number without a decimal point, ...".
std::string describe_kinds(unsigned kinds, int decimals);

// How a read treats its records.  The rows of a table (the data set) hold
// one value in each field: a blank record there, or characters beyond the
// columns of the layout, are noted, since a blank line read as a row, or a
// value written wider than its field, silently shifts what is read.
// A record of text (Text: titles, names) is noted when it holds characters
// in columns its layout skips or beyond its last: a title of 70 characters
// read as A60 would otherwise lose its end without a word.
enum class Rows : std::uint8_t { Free, Table, Text };

// Supplies the next record; false at end of file.
using RecordSource = FunctionRef<bool(std::string& record)>;

// Reads the items under the format, taking records from `next`.  Throws
// FieldError for an unreadable field; returns false if end of file is met
// before all items are read.  The second form hands every note to `notes`.
bool format_read(const Format& fmt, std::span<const InItem> items, RecordSource next);
bool format_read(const Format& fmt, std::span<const InItem> items, RecordSource next, NoteSink notes,
                 Rows rows = Rows::Free);

// Reads one Fw.d field (the field text, already cut to w columns).  Returns
// false if the field is not a number, or one whose magnitude is beyond the
// range of a double.  `notes`, when given, receives the ReadNote kinds of
// the field (blanks inside, implied decimals, underflow); a value too large
// for a double is marked kOverflow there.
inline constexpr unsigned kOverflow = 1u << 16;
bool get_fixed(std::string_view field, int d, double& value, unsigned* notes = nullptr);

// The decimal number digits × 10^scale (digits: decimal digits, leading
// zeros allowed) as the nearest double, with its sign.  A magnitude beyond
// the largest double is refused (false, kOverflow in `notes`); one below
// the smallest normal double is read as 0 (kUnderflow in `notes`).
bool decimal_to_double(std::string_view digits, long scale, bool negative, double& value, unsigned& notes);

}  // namespace rt
