#include "common/format.h"

#include <bit>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/format_walk.h"

namespace rt {

void Format::append_text(std::string& out, const Edit& e) const {
    std::string_view raw = src_.substr(e.text_pos, e.text_len);
    if (!e.quoted || raw.find('\'') == std::string_view::npos) {
        out += raw;
        return;
    }
    for (std::size_t k = 0; k < raw.size(); ++k) {
        out += raw[k];
        if (raw[k] == '\'') ++k;  // '' stands for one quote
    }
}

int Format::text_width(const Edit& e) const {
    if (!e.quoted) return e.text_len;
    int n = 0;
    std::string_view raw = src_.substr(e.text_pos, e.text_len);
    for (std::size_t k = 0; k < raw.size(); ++k, ++n)
        if (raw[k] == '\'') ++k;
    return n;
}

namespace {

void stars(std::string& out, int w) { out.append(w, '*'); }

void right(std::string& out, std::string_view s, int w) {
    out.append(w - static_cast<int>(s.size()), ' ');
    out += s;
}

// Not-a-number and the infinities have no digits to round; they are shown by
// name, right-justified, or as asterisks when the field is too narrow.
bool put_special(std::string& out, double v, int w) {
    if (!std::isfinite(v)) {
        std::string_view s = std::isnan(v) ? "NaN" : (v < 0 ? "-Inf" : "Inf");
        if (static_cast<int>(s.size()) > w)
            stars(out, w);
        else
            right(out, s, w);
        return true;
    }
    return false;
}

// True when |v|·10^p lies exactly halfway between two whole numbers, judged
// on the exact binary value.  With |v| = M·2^e and M odd, twice the product
// is an odd whole number exactly when e + p + 1 = 0 and, for p < 0, 5^-p
// divides M.
bool exact_half(double v, int p) {
    if (v == 0 || !std::isfinite(v)) return false;
    int e = 0;
    double m = std::frexp(std::fabs(v), &e);
    auto M = static_cast<std::uint64_t>(std::ldexp(m, 64 - 11));
    e -= 64 - 11;
    int tz = std::countr_zero(M);
    M >>= tz;
    e += tz;
    if (e + p + 1 != 0) return false;
    if (p >= 0) return true;
    int q = -p;
    if (q > 22) return false;  // 5^23 exceeds any 53-bit significand
    std::uint64_t five = 1;
    for (int k = 0; k < q; ++k) five *= 5;
    return M % five == 0;
}

// The standard conversion rounds the exact binary value correctly but sends
// an exact half to the even neighbour.  For a value exactly halfway the
// digits are taken one place further (where they end in the 5) and the
// magnitude is raised by one unit in the last place kept instead.

std::string_view convert(char* buf, std::size_t size, double v, std::chars_format f, int prec) {
    auto r = std::to_chars(buf, buf + size, v, f, prec);
    if (r.ec != std::errc{}) throw std::logic_error("number conversion overflow");
    return {buf, static_cast<std::size_t>(r.ptr - buf)};
}

// Adds one to a string of decimal digits; true when it carried out of the
// first digit (all nines became zeros).
bool increment(std::string& digits) {
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] < '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    return true;
}

// |v| in fixed notation with `prec` decimals, halves away from zero: the
// integer digits (at least one) and the fraction digits.
void fixed_digits(double v, int prec, std::string& ip, std::string& fp) {
    std::string buf(static_cast<std::size_t>(prec) + 345, '\0');
    bool tie = exact_half(v, prec);
    std::string_view s = convert(buf.data(), buf.size(), std::fabs(v), std::chars_format::fixed, prec + (tie ? 1 : 0));
    auto point = s.find('.');
    ip.assign(s.substr(0, point));
    fp.assign(point == std::string_view::npos ? std::string_view{} : s.substr(point + 1));
    if (!tie) return;
    fp.pop_back();  // the 5
    std::string all = ip + fp;
    if (increment(all)) all.insert(all.begin(), '1');
    ip = all.substr(0, all.size() - fp.size());
    fp = all.substr(all.size() - fp.size());
}

// |v| in scientific notation with `sig` significant digits, halves away from
// zero: the digits and the decimal exponent of the first.
void scientific_digits(double v, int sig, std::string& digits, int& x) {
    char buf[128];
    auto split = [&](std::string_view s) {
        auto epos = s.find('e');
        digits.clear();
        for (char c : s.substr(0, epos))
            if (c != '.') digits += c;
        std::from_chars(s.data() + epos + 1 + (s[epos + 1] == '+'), s.data() + s.size(), x);
    };
    split(convert(buf, sizeof buf, std::fabs(v), std::chars_format::scientific, sig - 1));
    // A conversion that carried into a new leading digit cannot be a half.
    if (!exact_half(v, sig - 1 - x)) return;
    split(convert(buf, sizeof buf, std::fabs(v), std::chars_format::scientific, sig));
    digits.pop_back();  // the 5
    if (increment(digits)) {
        digits.insert(digits.begin(), '1');
        digits.pop_back();
        ++x;
    }
}

bool all_zero_digits(std::string_view s) {
    for (char c : s)
        if (c >= '1' && c <= '9') return false;
    return true;
}

}  // namespace

namespace {

constexpr std::uint64_t kPow5[20] = {1ULL,
                                     5ULL,
                                     25ULL,
                                     125ULL,
                                     625ULL,
                                     3125ULL,
                                     15625ULL,
                                     78125ULL,
                                     390625ULL,
                                     1953125ULL,
                                     9765625ULL,
                                     48828125ULL,
                                     244140625ULL,
                                     1220703125ULL,
                                     6103515625ULL,
                                     30517578125ULL,
                                     152587890625ULL,
                                     762939453125ULL,
                                     3814697265625ULL,
                                     19073486328125ULL};

}  // namespace

namespace {

// Fw.d through the general decimal conversion, for the fields the fast
// path of fixed_field leaves: the 0 before the point dropped, asterisks
// for a field too narrow for its decimals, magnitudes whose scaled digits
// do not fit 64 bits, and values that are not numbers.
[[gnu::noinline, gnu::cold]] void fixed_general(std::string& out, double v, int w, int d) {
    if (put_special(out, v, w)) return;
    if (d + 1 > w) return stars(out, w);
    std::string ip, fp;
    fixed_digits(v, d, ip, fp);
    // No minus sign on a value shown as zero.
    bool neg = std::signbit(v) && !(all_zero_digits(ip) && all_zero_digits(fp));
    std::string_view whole = ip;
    int need = (neg ? 1 : 0) + static_cast<int>(whole.size()) + 1 + d;
    if (need > w) {
        // The 0 before the point is dropped when that makes it fit.
        if (whole != "0" || need - 1 > w) return stars(out, w);
        whole = {};
        --need;
    }
    out.append(w - need, ' ');
    if (neg) out += '-';
    out += whole;
    out += '.';
    out += fp;
}

}  // namespace

void put_exp(std::string& out, double v, int w, int d) {
    if (put_special(out, v, w)) return;
    std::string digits;
    int expo = 0;
    bool neg = false;
    if (v != 0) {
        int x = 0;
        scientific_digits(v, d > 40 ? 40 : d, digits, x);
        neg = v < 0;
        expo = x + 1;  // as a fraction 0.ddd
        digits.resize(static_cast<std::size_t>(d), '0');
    } else {
        digits.assign(static_cast<std::size_t>(d), '0');
    }
    // Exponent: E+nn, or +nnn beyond two digits.
    char ebuf[16];
    int ae = expo < 0 ? -expo : expo;
    std::string ex;
    if (ae <= 99) {
        std::snprintf(ebuf, sizeof ebuf, "E%c%02d", expo < 0 ? '-' : '+', ae);
    } else {
        std::snprintf(ebuf, sizeof ebuf, "%c%03d", expo < 0 ? '-' : '+', ae);
    }
    ex = ebuf;
    int need = (neg ? 1 : 0) + 1 + d + static_cast<int>(ex.size());
    bool lead = need + 1 <= w;
    if (!lead && need > w) return stars(out, w);
    if (lead) ++need;
    out.append(w - need, ' ');
    if (neg) out += '-';
    if (lead) out += '0';
    out += '.';
    out += digits;
    out += ex;
}

std::string describe(const Edit& e) {
    char b[32];
    switch (e.kind) {
        case EditKind::Int: std::snprintf(b, sizeof b, "I%d", e.w); break;
        case EditKind::Fixed: std::snprintf(b, sizeof b, "F%d.%d", e.w, e.d); break;
        case EditKind::Exp: std::snprintf(b, sizeof b, "E%d.%d", e.w, e.d); break;
        case EditKind::Alpha:
            if (e.w)
                std::snprintf(b, sizeof b, "A%d", e.w);
            else
                std::snprintf(b, sizeof b, "A");
            break;
        default: std::snprintf(b, sizeof b, "?");
    }
    return b;
}

[[noreturn]] void mismatch(const Edit& e) {
    throw std::logic_error("an item does not match the edit descriptor " + describe(e));
}

namespace {

[[noreturn]] void mismatch(EditKind kind, int w, int d) {
    Edit e{};
    e.kind = kind;
    e.w = w;
    e.d = d;
    mismatch(e);
}

// ---------------------------------------------------------------------------
// The writer, which builds records in place.  Its editors write exactly w
// characters at p; the F editor lays out the usual fields itself and hands
// the others, as the E editor hands all, to the editors above that append
// to a string.

// Copies n bytes as at most two fixed-size moves, which the compiler makes a
// few instructions, where the library's copy of a size known only when the
// program runs costs as much as laying out the field.
inline void copy_short(char* dst, const char* src, std::size_t n) {
    if (n >= 16) {
        if (n > 32) {
            std::memcpy(dst, src, n);
            return;
        }
        std::memcpy(dst, src, 16);
        std::memcpy(dst + n - 16, src + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(dst, src, 8);
        std::memcpy(dst + n - 8, src + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(dst, src, 4);
        std::memcpy(dst + n - 4, src + n - 4, 4);
    } else {
        for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
    }
}

constexpr char kBlanks[33] = "                                ";

// A record being built, in one buffer kept from write to write, with the
// room a receiver of RecordInPlace may fill before and after it.  The
// writer fills it through a cursor of its own (Cursor), which stays in a
// register where a size kept here would be read and written again around
// every character stored.
class RecordBuffer {
public:
    static constexpr std::size_t kBefore = RecordInPlace::kRoomBefore, kAfter = RecordInPlace::kRoomAfter;
    char* begin() { return buf_.get() + kBefore; }
    // The start of an empty record.
    char* start() {
        if (!buf_) grow(0, 0);
        return begin();
    }
    // Where the room ends that a cursor may fill (the room after kept).
    char* limit() { return buf_.get() + kBefore + cap_; }
    // Makes room for n more bytes at `at`, which stays at the same place
    // in the record; returns where that place now is.
    char* reserve(char* at, std::size_t n) {
        const std::size_t size = static_cast<std::size_t>(at - begin());
        if (n + kAfter > cap_ - size) grow(size, n);
        return begin() + size;
    }
    RecordInPlace record(char* end) { return {begin(), static_cast<std::size_t>(end - begin())}; }

private:
    void grow(std::size_t size, std::size_t n) {
        std::size_t cap = std::max<std::size_t>({256, 2 * cap_, size + n + kAfter});
        auto b = std::make_unique_for_overwrite<char[]>(kBefore + cap);
        if (size) std::memcpy(b.get() + kBefore, buf_.get() + kBefore, size);
        buf_ = std::move(b);
        cap_ = cap - kAfter;
    }
    std::unique_ptr<char[]> buf_;
    std::size_t cap_ = 0;  // of the record, without the room after it
};

// The writer's place in a record: where the next byte goes, and how far
// it may go before the buffer must grow.
struct Cursor {
    RecordBuffer& rec;
    char* at;
    char* end;
    explicit Cursor(RecordBuffer& r) : rec(r), at(r.start()), end(r.limit()) {}
    // Room for n more bytes from `at`.
    [[gnu::always_inline]] void room(std::size_t n) {
        if (n > static_cast<std::size_t>(end - at)) [[unlikely]] {
            at = rec.reserve(at, n);
            end = rec.limit();
        }
    }
    // A layout's literal characters copied in: a pool of literals is read
    // to kPoolReach bytes past any of its characters, so that a literal of
    // 16 or fewer is one move.
    [[gnu::always_inline]] void literal(const char* s, std::size_t n) {
        room(std::max<std::size_t>(n, 16));
        if (n <= 16)
            std::memcpy(at, s, 16);
        else
            std::memcpy(at, s, n);
        at += n;
    }
    void blanks(std::size_t n) {
        room(n);
        std::memset(at, ' ', n);
        at += n;
    }
    RecordInPlace record() { return rec.record(at); }
    void restart() { at = rec.begin(); }
};

// A field made by an editor that appends to a string, copied into place.
template <class Editor>
void through_string(char* p, int w, Editor&& editor) {
    static thread_local std::string field;
    field.clear();
    editor(field);
    std::memcpy(p, field.data(), static_cast<std::size_t>(w));
}

// |v|·10^d rounded to a whole number, halves away from zero, as
// scaled_exactly computes it, for the values of the usual fields: a normal
// double or zero whose scaled value lies below 2^64 and is cut at a bit of
// M·5^d (so the rounding is one bit).  False for the others, which go the
// exact way.
inline bool scaled_quickly(double v, int d, std::uint64_t& q) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    if ((bits << 1) == 0) {  // +0 or -0
        q = 0;
        return true;
    }
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    const int k = 1075 - biased - d;  // |v|·10^d = M·5^d / 2^k
    if (biased == 0 || k < 1 || k > 127) return false;
    const std::uint64_t M = (bits & ((1ULL << 52) - 1)) | (1ULL << 52);
    // The product shifted so that its last bit is the first one cut off:
    // adding it rounds.
    const unsigned __int128 x = (static_cast<unsigned __int128>(M) * kPow5[d]) >> (k - 1);
    if (x >> 64) return false;
    const std::uint64_t y = static_cast<std::uint64_t>(x);
    q = (y >> 1) + (y & 1);
    return true;
}

constexpr std::uint64_t kPow10[17] = {1ULL,
                                      10ULL,
                                      100ULL,
                                      1000ULL,
                                      10000ULL,
                                      100000ULL,
                                      1000000ULL,
                                      10000000ULL,
                                      100000000ULL,
                                      1000000000ULL,
                                      10000000000ULL,
                                      100000000000ULL,
                                      1000000000000ULL,
                                      10000000000000ULL,
                                      100000000000000ULL,
                                      1000000000000000ULL,
                                      10000000000000000ULL};

// The eight decimal digits of x < 10^8, with leading zeros, as the eight
// bytes of a word in the order they are written (the first in the lowest
// byte).  The number is split into halves, quarters and single digits in
// the lanes of one word at once: x / 10^4 and x % 10^4 in two 32-bit lanes,
// each divided by 100 into 16-bit lanes and then by 10 into bytes, each
// division a multiplication by a reciprocal that is exact below the lane's
// bound (10486 / 2^20 below 10^4, 103 / 2^10 below 100).
inline std::uint64_t eight_digits(std::uint64_t x) {
    std::uint64_t v = (x / 10000) | ((x % 10000) << 32);
    const std::uint64_t hundreds = ((v * 10486) >> 20) & 0x0000007F0000007FULL;
    v = hundreds | ((v - hundreds * 100) << 16);
    const std::uint64_t tens = ((v * 103) >> 10) & 0x000F000F000F000FULL;
    v = tens | ((v - tens * 10) << 8);
    return v | 0x3030303030303030ULL;
}

// The number of decimal digits of q < 10^16, at least 1.
inline int decimal_digits(std::uint64_t q) {
    q |= 1;
    const int guess = (static_cast<int>(std::bit_width(q)) * 1233) >> 12;  // 1233 / 4096 is just above log10(2)
    return guess + 1 - (q < kPow10[guess]);
}

// The last n (1 to 8) digits of a word of eight_digits, moved to its low
// bytes, to be stored as they stand.
inline std::uint64_t last_digits(std::uint64_t digits, int n) { return digits >> (8 * (8 - n)); }

// The F editor writes up to this many bytes past the start of its field,
// which the record keeps as room after it (the field's own w and words of
// eight bytes stored whole).
constexpr std::size_t kFixedReach = 48;

// Fw.d written in place, in a record with kFixedReach bytes of room from p.
// The usual field, with at most 8 decimals, at most 32 columns and a scaled
// value |v|·10^d below 10^16, is made here without a loop: blanks over the
// field, then the digits of the scaled value, eight in one word
// (eight_digits), cut into the integer digits and the fraction by shifts
// and stored whole at places set by d and by the number of integer digits;
// the bytes such a store puts past its digits are overwritten by the next
// store or lie past the field.  Values whose integer digits do not fit are
// asterisks, as a column too narrow for its largest values shows them.  The
// others (the 0 before the point dropped, a field too narrow for its
// decimals, wider fields, values not numbers) go through fixed_general.
// The sign, which changes from value to value, is placed without a branch,
// which the processor would guess wrong half the time; the other branches
// follow the column, which keeps its widths and mostly its magnitudes.
[[gnu::always_inline]] inline void fixed_field(char* p, double v, int w, int d) {
    std::uint64_t q = 0;
    // (An unsigned comparison, which tells the compiler that the stores
    // below stay within the record's room.)
    const bool quick = d <= 8 && static_cast<unsigned>(w) <= 32u && scaled_quickly(v, d, q);
    const int neg = std::signbit(v) && q != 0;  // no minus on a value shown as zero
    const int room = w - 1 - neg;               // the digits the field holds
    if (!quick || d + 2 + neg > w || q >= kPow10[16]) [[unlikely]]
        return through_string(p, w, [&](std::string& f) { fixed_general(f, v, w, d); });
    if (room < 16 && q >= kPow10[room]) [[unlikely]] {
        std::memset(p, '*', static_cast<std::size_t>(w));
        return;
    }
    std::memcpy(p, kBlanks, 32);
    // The digits of q, the last eight in `low`, any before them in `high`.
    const std::uint64_t low = eight_digits(q % kPow10[8]);
    const int digits = decimal_digits(q);
    const int n = std::max(digits - d, 1);  // integer digits, with the 0 before the point
    char* point = p + w - d - 1;
    char* first = point - n;
    if (digits <= 8 && d < 8) {
        const std::uint64_t whole = last_digits(low << (8 * d), n);
        std::memcpy(first, &whole, 8);
    } else {
        // The integer digits are the last 16 - d of the sixteen.
        const std::uint64_t high = eight_digits(q / kPow10[8]);
        const unsigned __int128 all = high | static_cast<unsigned __int128>(low) << 64;
        const unsigned __int128 whole = (all << (8 * d)) >> (8 * (16 - n));
        std::memcpy(first, &whole, 16);
    }
    *point = '.';
    if (d) {
        const std::uint64_t fraction = last_digits(low, d);
        std::memcpy(point + 1, &fraction, 8);
    }
    char& before = *(first - neg);  // the blank before the digits, or the first digit
    before = neg ? '-' : before;
}

// Iw: the digits right-justified, asterisks when they do not fit.
void int_field(char* p, long long v, int w) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    const int n = static_cast<int>(r.ptr - buf);
    if (n > w) {
        std::memset(p, '*', static_cast<std::size_t>(w));
        return;
    }
    std::memset(p, ' ', static_cast<std::size_t>(w - n));
    std::memcpy(p + (w - n), buf, static_cast<std::size_t>(n));
}

// Writes the items by the steps of a layout.
struct StepWriter {
    const Format& fmt;
    std::span<const Item> items;
    FunctionRef<void(RecordInPlace)> emit;
    Cursor& out;
    std::size_t next = 0;

    bool left() const { return next < items.size(); }
    [[gnu::always_inline]] void field(EditKind kind, int w, int d, const Item& it) {
        const std::size_t width = static_cast<std::size_t>(w);
        switch (kind) {
            case EditKind::Fixed:
                if (it.kind != Item::Kind::Real) mismatch(kind, w, d);
                out.room(std::max(width, kFixedReach));
                fixed_field(out.at, it.r, w, d);
                break;
            case EditKind::Int:
                if (it.kind != Item::Kind::Int) mismatch(kind, w, d);
                out.room(width);
                int_field(out.at, it.i, w);
                break;
            case EditKind::Exp:
                if (it.kind != Item::Kind::Real) mismatch(kind, w, d);
                out.room(width);
                through_string(out.at, w, [&](std::string& f) { put_exp(f, it.r, w, d); });
                break;
            case EditKind::Alpha: {
                if (it.kind != Item::Kind::Text) mismatch(kind, w, d);
                std::string_view s = it.s;
                if (w == 0 || s.size() >= width) {
                    if (w) s = s.substr(0, width);
                } else {
                    out.blanks(width - s.size());
                }
                out.room(s.size());
                copy_short(out.at, s.data(), s.size());
                out.at += s.size();
                return;
            }
            default: return;
        }
        out.at += width;
    }
    // The passes over the steps: the list ends at a field or a colon it
    // does not reach, or at the end of the layout; items left there end the
    // record, and the next pass starts at the reversion point, with what its
    // step's literal holds from there.
    [[gnu::always_inline]] void run(const WriteSteps& ws) {
        const WriteStep* s = ws.steps.data();
        bool reverted = false;
        std::size_t taken_at_reversion = 0;
        for (;; ++s) {
            out.literal(ws.pool + s->literal, s->literal_len);
        step:
            switch (s->kind) {
                case WriteStep::Kind::Field:
                    if (!left()) return;
                    field(s->edit, s->w, s->d, items[next++]);
                    break;
                case WriteStep::Kind::Slash: end_record(); break;
                case WriteStep::Kind::Colon:
                    if (!left()) return;
                    break;
                case WriteStep::Kind::End:
                    if (!left()) return;
                    // A pass from the reversion point that takes no item
                    // would never end.
                    if (!fmt.has_data() || (reverted && taken_at_reversion == next))
                        throw std::logic_error("items remain but the format takes none");
                    reverted = true;
                    taken_at_reversion = next;
                    end_record();
                    s = ws.steps.data() + ws.reversion_step;
                    out.literal(ws.pool + s->literal + ws.reversion_skip,
                                static_cast<std::size_t>(s->literal_len - ws.reversion_skip));
                    goto step;
            }
        }
    }
    void end_record() {
        emit(out.record());
        out.restart();
    }
};

// Where a layout has no steps of its own, they are made for the write, as
// far as the list reaches, here.
struct StepsMadeHere {
    std::vector<WriteStep> steps;
    std::string pool;
};

}  // namespace

WriteSteps Format::compile_steps(std::vector<WriteStep>& steps, std::string& pool, std::size_t items) const {
    // The steps and the pool as compile() writes them, bounded by what a
    // WriteStep can point at.
    struct Out {
        std::vector<WriteStep>& steps;
        std::string& pool;
        WriteSteps where{};
        int pool_size() const { return static_cast<int>(pool.size()); }
        int step_count() const { return static_cast<int>(steps.size()); }
        bool add_char(char c) {
            if (pool.size() == 0xffff) return false;
            pool += c;
            return true;
        }
        bool add_step(const WriteStep& s) {
            if (steps.size() == 0xffff) return false;
            steps.push_back(s);
            return true;
        }
        void reversion(int step, int skip) {
            where.reversion_step = step;
            where.reversion_skip = skip;
        }
    } out{steps, pool};
    steps.clear();
    pool.clear();
    if (!compile(out, items)) throw FormatError("format specification too large to write");
    pool.append(kPoolReach, '\0');
    out.where.steps = {steps.data(), steps.size()};
    out.where.pool = pool.data();
    return out.where;
}

void format_write_in_place(const Format& fmt, std::span<const Item> items, FunctionRef<void(RecordInPlace)> emit) {
    // One record buffer for every write: a report line is built in place.
    static thread_local RecordBuffer rec;
    Cursor out(rec);
    StepWriter w{fmt, items, emit, out};
    if (fmt.compiled()) {
        w.run(fmt.steps());
    } else {
        static thread_local StepsMadeHere made;
        const WriteSteps steps = fmt.compile_steps(made.steps, made.pool, items.size());
        w.run(steps);
    }
    emit(out.record());  // the last record ends with the statement
}

void format_write(const Format& fmt, std::span<const Item> items, FunctionRef<void(std::string_view)> emit) {
    format_write_in_place(fmt, items, [&](RecordInPlace r) { emit(std::string_view(r.data, r.size)); });
}

void put_fixed(std::string& out, double v, int w, int d) {
    std::size_t at = out.size();
    out.resize(at + std::max(static_cast<std::size_t>(w), kFixedReach));
    fixed_field(out.data() + at, v, w, d);
    out.resize(at + static_cast<std::size_t>(w));
}

std::vector<std::string> format_records(const Format& fmt, std::initializer_list<Item> items) {
    std::vector<std::string> out;
    format_write(fmt, std::span<const Item>(items.begin(), items.size()),
                 [&](std::string_view r) { out.emplace_back(r); });
    return out;
}

// ---------------------------------------------------------------------------
// Input

FieldError::FieldError(int first, int last, std::string expected_, std::string found_)
    : RunError("columns " + std::to_string(first) + "-" + std::to_string(last) + ": expected " + expected_ +
               ", found \"" + found_ + "\""),
      column_first(first),
      column_last(last),
      expected(std::move(expected_)),
      found(std::move(found_)) {}

std::string shortest(double v) {
    char b[32];
    auto r = std::to_chars(b, b + sizeof b, v);
    return {b, r.ptr};
}

std::string quoted(std::string_view s) {
    std::string out = "\"";
    std::size_t shown = 0;
    for (unsigned char c : s) {
        if (shown == 60) {
            out += "...";
            break;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 32 || c >= 127) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        } else {
            out += static_cast<char>(c);
        }
        ++shown;
    }
    out += '"';
    if (s.size() > 60) out += " (" + std::to_string(s.size()) + " characters)";
    return out;
}

std::string describe_kinds(unsigned kinds, int decimals) {
    std::string s;
    auto add = [&](const std::string& part) { s += s.empty() ? "a number " + part : ", and " + part; };
    if (kinds & ReadNote::kBlanksInside) add("with blanks between its digits, which are ignored");
    if (kinds & ReadNote::kImpliedDecimals)
        add(decimals == 1 ? std::string("without a decimal point, so its last digit is a decimal")
                          : "without a decimal point, so its last " + std::to_string(decimals) + " digits are decimals");
    if (kinds & ReadNote::kUnderflow) add("too small in magnitude for a double (below 2.2251E-308)");
    if (kinds & ReadNote::kBlankRecord) s = "a blank record";
    if (kinds & ReadNote::kBlankField) s = "a blank field";
    if (kinds & ReadNote::kBeyondLayout) s = "characters beyond the columns the layout reads";
    if (kinds & ReadNote::kCut) s = "a text longer than its columns, cut";
    return s;
}

std::string explain(const ReadNote& n) {
    if (n.kinds & ReadNote::kBlankRecord) return "the record is blank: each of its values is read as 0";
    if (n.kinds & ReadNote::kBlankField) return "the field is blank: read as 0";
    if (n.kinds & ReadNote::kCut) {
        std::string found = quoted(n.found);
        if (const int length = n.column_last - n.column_first + 1; length > static_cast<int>(n.found.size()))
            found.insert(found.size() - 1, "...") += " (" + std::to_string(length) + " characters)";
        return "found " + found + " after column " + std::to_string(n.layout_end) +
               ", where the text ends: not read, the text kept is " + quoted(n.kept);
    }
    if (n.kinds & ReadNote::kBeyondLayout)
        return "found " + quoted(n.found) + " beyond column " + std::to_string(n.layout_end) +
               ", where the layout ends: not read (a value wider than its field shifts every field after it)";
    return "found " + quoted(n.found) + ", " + describe_kinds(n.kinds, n.decimals) + ": read as " + shortest(n.value);
}

bool decimal_to_double(std::string_view digits, long scale, bool negative, double& value, unsigned& notes) {
    std::string text(negative ? "-" : "");
    text += digits;
    text += "e" + std::to_string(scale);
    auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec == std::errc::result_out_of_range) {
        // Which end of the range: the digits without their leading zeros
        // make a whole number of n digits, so the magnitude is at least
        // 10^(n-1+scale) and below 10^(n+scale).
        std::size_t first = digits.find_first_not_of('0');
        long n = first == std::string_view::npos ? 0 : static_cast<long>(digits.size() - first);
        if (n + scale > 0) {
            notes |= kOverflow;
            return false;
        }
        value = 0;
        notes |= ReadNote::kUnderflow;
        return true;
    }
    if (r.ec != std::errc{}) return false;
    if (value != 0 && std::fabs(value) < DBL_MIN) {
        value = 0;
        notes |= ReadNote::kUnderflow;
    }
    return true;
}

namespace {

constexpr double kExactPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The usual field of a table: blanks, then an optional sign, digits, a
// point and digits to the field's end, 19 digits at most, the whole number
// they make at most 2^53.  Read where it stands, without the copy that
// blanks inside a field need, by the same one double operation as
// get_fixed's general way; false for any other field, which that way reads.
inline bool plain_fixed(std::string_view field, double& value) {
    const char* p = field.data();
    const char* const end = p + field.size();
    while (p < end && *p == ' ') ++p;
    if (p == end) return false;
    const bool neg = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    std::uint64_t m = 0;
    const char* const whole = p;
    for (; p < end && static_cast<unsigned>(*p - '0') < 10u; ++p) m = m * 10 + static_cast<unsigned>(*p - '0');
    const long whole_digits = p - whole;
    if (p == end || *p != '.') return false;
    const char* const fraction = ++p;
    for (; p < end && static_cast<unsigned>(*p - '0') < 10u; ++p) m = m * 10 + static_cast<unsigned>(*p - '0');
    const long fraction_digits = p - fraction;
    if (p != end || whole_digits + fraction_digits == 0 || whole_digits + fraction_digits > 19 ||
        m > (1ULL << 53))
        return false;
    const double x = static_cast<double>(m) / kExactPow10[fraction_digits];
    value = neg ? -x : x;
    return true;
}

}  // namespace

bool get_fixed(std::string_view field, int d, double& value, unsigned* notes) {
    if (notes) *notes = 0;
    if (plain_fixed(field, value)) return true;
    // Blanks are ignored wherever they stand; an all-blank field is zero.
    char buf[128];
    std::string big;
    char* s = buf;
    std::size_t n = 0;
    if (field.size() > sizeof buf) {
        big.resize(field.size());
        s = big.data();
    }
    // A blank with characters on both sides of it joins two pieces.
    bool inside = false;
    bool gap = false;
    for (char c : field) {
        if (c == ' ') {
            gap = n > 0;
            continue;
        }
        if (gap) inside = true;
        s[n++] = c;
    }
    unsigned seen = inside ? unsigned{ReadNote::kBlanksInside} : 0u;
    if (n == 0) {
        value = 0;
        return true;
    }
    std::size_t i = 0;
    bool neg = false;
    if (s[i] == '+' || s[i] == '-') neg = s[i++] == '-';
    std::size_t mant_begin = i;
    std::uint64_t m = 0;
    int sig = 0;  // significant digits in m (leading zeros not counted)
    int digits = 0;
    bool point = false;
    int frac_digits = 0;
    for (; i < n; ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            ++digits;
            if (point) ++frac_digits;
            if (sig > 0 || c != '0') {
                if (sig < 19) m = m * 10 + static_cast<std::uint64_t>(c - '0');
                ++sig;
            }
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    std::size_t mant_end = i;
    if (digits == 0) return false;
    long exp10 = 0;
    if (i < n) {
        char c = s[i];
        if (c == 'E' || c == 'e' || c == 'D' || c == 'd') ++i;
        else if (c != '+' && c != '-') return false;
        bool eneg = false;
        if (i < n && (s[i] == '+' || s[i] == '-')) eneg = s[i++] == '-';
        if (i >= n) return false;
        for (; i < n; ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
            if (exp10 < 100000) exp10 = exp10 * 10 + (s[i] - '0');
        }
        if (eneg) exp10 = -exp10;
    }
    // Without a point the last d digits are the fraction; that changes the
    // value only when a digit is not 0.
    if (!point && d > 0 && sig > 0) seen |= ReadNote::kImpliedDecimals;
    long scale = exp10 - (point ? frac_digits : d);
    // A whole number of at most 2^53 times or over a power of ten up to
    // 10^22 (both exact doubles) is one correctly rounded double operation.
    bool ok = true;
    if (sig <= 19 && m <= (1ULL << 53) && scale >= -22 && scale <= 22) {
        double x = static_cast<double>(m);
        x = scale < 0 ? x / kExactPow10[-scale] : x * kExactPow10[scale];
        value = neg ? -x : x;
    } else {
        std::string mantissa;
        for (std::size_t k = mant_begin; k < mant_end; ++k)
            if (s[k] != '.') mantissa += s[k];
        ok = decimal_to_double(mantissa, scale, neg, value, seen);
    }
    if (notes) *notes = seen;
    return ok;
}

namespace {

// An Iw field: an optionally signed whole number, blanks ignored (an
// all-blank field is 0), the same form a list-directed integer takes.
bool get_int(std::string_view field, int& value, unsigned& notes) {
    std::string s;
    bool gap = false;
    for (char c : field) {
        if (c == ' ') {
            gap = !s.empty();
            continue;
        }
        if (gap) notes |= ReadNote::kBlanksInside;
        s += c;
    }
    if (s.empty()) {
        value = 0;
        return true;
    }
    const char* b = s.data();
    const char* e = b + s.size();
    bool neg = *b == '-';
    if (*b == '+' || *b == '-') ++b;
    if (b == e || *b < '0' || *b > '9') return false;  // a sign alone, or two signs
    long long acc = 0;
    for (; b < e; ++b) {
        if (*b < '0' || *b > '9') return false;
        acc = acc * 10 + (*b - '0');
        if (acc > 2147483648LL) return false;
    }
    if (neg) acc = -acc;
    if (acc > 2147483647LL) return false;
    value = static_cast<int>(acc);
    return true;
}

// The field of w columns from column col (0-based) of the record; a record
// too short for it reads as if padded with blanks.
std::string_view field_text(std::string_view rec, int col, int w, std::string& padded) {
    auto c = static_cast<std::size_t>(col), n = static_cast<std::size_t>(w);
    if (c + n <= rec.size()) return rec.substr(c, n);
    padded.assign(n, ' ');
    if (c < rec.size()) padded.replace(0, rec.size() - c, rec.substr(c));
    return padded;
}

}  // namespace

namespace {

// Input: fields are cut from the current record at `col`; a record shorter
// than the fields reads as if padded with blanks.
struct Reader {
    const Format& fmt;
    std::span<const InItem> items;
    RecordSource next_source;
    const NoteSink* notes;  // null: nothing is noted
    Rows rows;
    std::string rec;
    std::string padded;
    int col = 0;
    bool in_record = false;
    bool blank_record = false;
    std::size_t next = 0;
    std::string last_text;  // the last text field read, trailing blanks removed

    bool left() const { return next < items.size(); }
    std::size_t taken() const { return next; }
    // Text in an input layout stands for as many columns as it has
    // characters, a doubled quote being one.
    void text(const Edit& e) { col += fmt.text_width(e); }
    void skip(const Edit& e) {
        if (rows == Rows::Text && in_record && notes) cut(col, col + e.w);
        col += e.w;
    }
    // What a text record holds in columns from+1 .. to that are not read.
    void cut(int from, int to) {
        const auto c = static_cast<std::size_t>(from);
        if (rec.size() <= c) return;
        const std::string_view part = std::string_view(rec).substr(c, static_cast<std::size_t>(to - from));
        const std::size_t first = part.find_first_not_of(' ');
        if (first == std::string_view::npos) return;
        const std::size_t last = part.find_last_not_of(' ');
        ReadNote n;
        n.kinds = ReadNote::kCut;
        n.column_first = static_cast<int>(c + first) + 1;
        n.column_last = static_cast<int>(c + last) + 1;
        n.layout_end = from;
        // What was cut may be a whole long record: no more of it is kept
        // than a warning shows.
        n.found = std::string(part.substr(first, std::min<std::size_t>(last - first + 1, 60)));
        n.kept = last_text;
        (*notes)(n);
    }
    bool next_record() {
        end_record();
        col = 0;
        in_record = next_source(rec);
        blank_record = in_record && rec.find_first_not_of(' ') == std::string::npos;
        if (blank_record && rows == Rows::Table && notes) {
            ReadNote n;
            n.kinds = ReadNote::kBlankRecord;
            (*notes)(n);
        }
        return in_record;
    }
    // Whatever a row of a table holds beyond the columns its layout read.
    void end_record() {
        if (!in_record || rows == Rows::Free || !notes) return;
        in_record = false;
        if (rows == Rows::Text) {
            cut(col, std::max(col, static_cast<int>(rec.size())));
            return;
        }
        auto c = static_cast<std::size_t>(col);
        if (rec.size() <= c) return;
        std::size_t first = rec.find_first_not_of(' ', c);
        if (first == std::string::npos) return;
        std::size_t last = rec.find_last_not_of(' ');
        ReadNote n;
        n.kinds = ReadNote::kBeyondLayout;
        n.column_first = static_cast<int>(first) + 1;
        n.column_last = static_cast<int>(last) + 1;
        n.layout_end = col;
        n.found = rec.substr(first, last - first + 1);
        (*notes)(n);
    }
    void note(unsigned kinds, int first_col, const Edit& e, std::string_view f, double value) {
        if (!kinds || !notes) return;
        ReadNote n;
        n.kinds = kinds;
        n.column_first = first_col;
        n.column_last = col;
        n.decimals = e.d;
        n.found = std::string(f);
        n.value = value;
        (*notes)(n);
    }
    void data(const Edit& e) {
        const InItem& it = items[next++];
        int w = e.w ? e.w : it.len;
        const int first_col = col + 1;
        std::string_view f = field_text(rec, col, w, padded);
        col += w;
        unsigned kinds = 0;
        switch (e.kind) {
            case EditKind::Int:
                if (it.kind != InItem::Kind::Int) mismatch(e);
                if (!get_int(f, *it.i, kinds))
                    throw FieldError(first_col, col, "a whole number in " + describe(e), std::string(f));
                note(kinds, first_col, e, f, *it.i);
                break;
            case EditKind::Fixed:
            case EditKind::Exp:
                if (it.kind != InItem::Kind::Real) mismatch(e);
                if (!get_fixed(f, e.d, *it.r, &kinds))
                    throw FieldError(first_col, col,
                                     (kinds & kOverflow) ? "a number in " + describe(e) +
                                                               " within the range of a double (below 1.8E+308)"
                                                         : "a number in " + describe(e),
                                     std::string(f));
                note(kinds, first_col, e, f, *it.r);
                if (rows == Rows::Table && notes && !blank_record && f.find_first_not_of(' ') == f.npos) {
                    ReadNote n;
                    n.kinds = ReadNote::kBlankField;
                    n.column_first = first_col;
                    n.column_last = col;
                    n.item = static_cast<int>(next);
                    (*notes)(n);
                }
                break;
            case EditKind::Alpha: {
                if (it.kind != InItem::Kind::Text) mismatch(e);
                // w characters into an item of length len: the rightmost len
                // when w is longer, else left-justified and padded.
                std::string_view src = f;
                if (w >= it.len) src = src.substr(static_cast<std::size_t>(w - it.len));
                for (int k = 0; k < it.len; ++k) it.s[k] = k < static_cast<int>(src.size()) ? src[k] : ' ';
                last_text.assign(it.s, static_cast<std::size_t>(it.len));
                last_text.erase(last_text.find_last_not_of(' ') + 1);
                break;
            }
            default: break;
        }
    }
};

bool read_under(const Format& fmt, std::span<const InItem> items, RecordSource next_record, const NoteSink* notes,
                Rows rows) {
    Reader r{fmt, items, next_record, notes, rows, {}, {}, 0, false, false, 0, {}};
    if (!r.next_record()) return false;
    bool complete = walk(fmt, r);
    if (complete) r.end_record();
    return complete;
}

}  // namespace

bool format_read(const Format& fmt, std::span<const InItem> items, RecordSource next_record) {
    return read_under(fmt, items, next_record, nullptr, Rows::Free);
}

bool format_read(const Format& fmt, std::span<const InItem> items, RecordSource next_record, NoteSink notes,
                 Rows rows) {
    return read_under(fmt, items, next_record, &notes, rows);
}

}  // namespace rt
