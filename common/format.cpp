#include "format.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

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

// The decimal digits of v rounded to `prec` places (fixed) or `prec`+1
// significant digits (scientific), halves away from zero.  The standard
// conversion rounds the exact binary value correctly but sends halves to the
// even neighbour; a value exactly halfway is replaced by its neighbour away
// from zero, which lies strictly inside the same rounding interval.
std::string_view round_chars(char* buf, std::size_t size, double v, std::chars_format f, int prec) {
    auto conv = [&](double x) {
        auto r = std::to_chars(buf, buf + size, x, f, prec);
        if (r.ec != std::errc{}) throw std::logic_error("number conversion overflow");
        return std::string_view(buf, r.ptr - buf);
    };
    std::string_view s = conv(v);
    int p = prec;
    if (f == std::chars_format::scientific) {
        int x = 0;
        auto epos = s.find('e');
        std::from_chars(s.data() + epos + 1 + (s[epos + 1] == '+'), s.data() + s.size(), x);
        p = prec - x;
    }
    if (exact_half(v, p)) s = conv(std::nextafter(v, v > 0 ? INFINITY : -INFINITY));
    return s;
}

bool all_zero_digits(std::string_view s) {
    for (char c : s)
        if (c >= '1' && c <= '9') return false;
    return true;
}

}  // namespace

void put_int(std::string& out, long long v, int w) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string_view s(buf, r.ptr - buf);
    if (static_cast<int>(s.size()) > w)
        stars(out, w);
    else
        right(out, s, w);
}

void put_fixed(std::string& out, double v, int w, int d) {
    if (put_special(out, v, w)) return;
    // At least the point and d digits are needed; a value of w or more
    // integer digits cannot fit either.
    if (d + 1 > w || (w <= 308 && std::fabs(v) >= std::pow(10.0, w))) return stars(out, w);
    // The digits need at most w + 330 characters (the integer part of the
    // largest double has 309); the usual narrow fields use the stack.
    char small[512];
    std::string large;
    char* buf = small;
    std::size_t size = sizeof small;
    if (static_cast<std::size_t>(w) + d + 340 > size) {
        large.resize(static_cast<std::size_t>(w) + d + 340);
        buf = large.data();
        size = large.size();
    }
    std::string_view s = round_chars(buf, size, v, std::chars_format::fixed, d);
    bool neg = s[0] == '-';
    if (neg) s.remove_prefix(1);
    if (all_zero_digits(s)) neg = false;  // no minus sign on a value shown as zero
    auto point = s.find('.');
    std::string_view ip = s.substr(0, point);
    std::string_view fp = point == std::string_view::npos ? std::string_view{} : s.substr(point + 1);
    int need = (neg ? 1 : 0) + static_cast<int>(ip.size()) + 1 + d;
    bool zero_lead = ip == "0";
    if (need > w) {
        if (!zero_lead || need - 1 > w) return stars(out, w);
        ip = {};  // drop the optional 0 before the point
        --need;
    }
    out.append(w - need, ' ');
    if (neg) out += '-';
    out += ip;
    out += '.';
    out += fp;
}

void put_exp(std::string& out, double v, int w, int d) {
    if (put_special(out, v, w)) return;
    std::string digits;
    int expo = 0;
    bool neg = false;
    if (v != 0 && d >= 1) {
        char buf[64 + 40];
        int prec = d - 1 > 40 ? 40 : d - 1;
        std::string_view s = round_chars(buf, sizeof buf, v, std::chars_format::scientific, prec);
        neg = s[0] == '-';
        if (neg) s.remove_prefix(1);
        auto epos = s.find('e');
        for (char c : s.substr(0, epos))
            if (c != '.') digits += c;
        int x = 0;
        std::from_chars(s.data() + epos + 1 + (s[epos + 1] == '+'), s.data() + s.size(), x);
        expo = x + 1;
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

void put_alpha(std::string& out, std::string_view s, int w) {
    if (w == 0) {
        out += s;
    } else if (static_cast<int>(s.size()) >= w) {
        out += s.substr(0, w);
    } else {
        right(out, s, w);
    }
}

namespace {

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

void put_item(std::string& rec, const Edit& e, const Item& it) {
    switch (e.kind) {
        case EditKind::Int:
            if (it.kind != Item::Kind::Int) mismatch(e);
            put_int(rec, it.i, e.w);
            break;
        case EditKind::Fixed:
            if (it.kind != Item::Kind::Real) mismatch(e);
            put_fixed(rec, it.r, e.w, e.d);
            break;
        case EditKind::Exp:
            if (it.kind != Item::Kind::Real) mismatch(e);
            put_exp(rec, it.r, e.w, e.d);
            break;
        case EditKind::Alpha:
            if (it.kind != Item::Kind::Text) mismatch(e);
            put_alpha(rec, it.s, e.w);
            break;
        default: break;
    }
}

// The loop counters of the groups being walked.
struct Loops {
    struct Loop {
        int open;
        int left;
    };
    Loop stack[17];
    int depth = 0;

    void enter(int open, int repeat) { stack[depth++] = {open, repeat}; }
    // At a group's ')': where to go on (the group's '(' to repeat it, or -1
    // to pass on).
    int close() {
        Loop& l = stack[depth - 1];
        if (--l.left > 0) return l.open;
        --depth;
        return -1;
    }
};

}  // namespace

void format_write(const Format& fmt, std::span<const Item> items,
                  const std::function<void(std::string_view)>& emit) {
    std::string rec;
    std::size_t next = 0;
    std::size_t taken_at_reversion = 0;
    bool reverted = false;
    Loops loops;
    int pos = 0;
    for (;;) {
        if (pos == fmt.size()) {
            if (next >= items.size()) break;
            // Items remain: the record ends and the list resumes at its last
            // top-level group.  A pass that took no item would never end.
            if (!fmt.has_data() || (reverted && taken_at_reversion == next))
                throw std::logic_error("output items remain but the format takes none");
            reverted = true;
            taken_at_reversion = next;
            emit(rec);
            rec.clear();
            pos = fmt.reversion();
            loops.depth = 0;
            continue;
        }
        const Edit& e = fmt[pos];
        switch (e.kind) {
            case EditKind::Text: fmt.append_text(rec, e); break;
            case EditKind::Skip: rec.append(e.w, ' '); break;
            case EditKind::Slash:
                emit(rec);
                rec.clear();
                break;
            case EditKind::Colon:
                if (next >= items.size()) goto done;
                break;
            case EditKind::Open: loops.enter(pos, e.repeat); break;
            case EditKind::Close: {
                int back = loops.close();
                if (back >= 0) pos = back;
                break;
            }
            default:
                for (int r = 0; r < e.repeat; ++r) {
                    if (next >= items.size()) goto done;
                    put_item(rec, e, items[next++]);
                }
        }
        ++pos;
    }
done:
    emit(rec);
}

std::vector<std::string> format_records(const Format& fmt, std::initializer_list<Item> items) {
    std::vector<std::string> out;
    format_write(fmt, std::span<const Item>(items.begin(), items.size()),
                 [&](std::string_view r) { out.emplace_back(r); });
    return out;
}

// ---------------------------------------------------------------------------
// Input

bool get_fixed(std::string_view field, int d, double& value) {
    // Blanks are ignored wherever they stand; an all-blank field is zero.
    std::string s;
    for (char c : field)
        if (c != ' ') s += c;
    if (s.empty()) {
        value = 0;
        return true;
    }
    std::size_t i = 0;
    bool neg = false;
    if (s[i] == '+' || s[i] == '-') neg = s[i++] == '-';
    std::string mant;
    bool point = false;
    int frac_digits = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            mant += c;
            if (point) ++frac_digits;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (mant.empty()) return false;
    long exp10 = 0;
    if (i < s.size()) {
        char c = s[i];
        if (c == 'E' || c == 'e' || c == 'D' || c == 'd') ++i;
        else if (c != '+' && c != '-') return false;
        bool eneg = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) eneg = s[i++] == '-';
        if (i >= s.size()) return false;
        for (; i < s.size(); ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
            if (exp10 < 100000) exp10 = exp10 * 10 + (s[i] - '0');
        }
        if (eneg) exp10 = -exp10;
    }
    // Without a point the last d digits are the fraction.
    long scale = exp10 - (point ? frac_digits : d);
    std::string text = (neg ? "-" : "") + mant + "e" + std::to_string(scale);
    auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond the range of a double: the nearest representable extreme.
        bool tiny = scale < 0;
        value = tiny ? (neg ? -0.0 : 0.0) : (neg ? -HUGE_VAL : HUGE_VAL);
        return true;
    }
    return r.ec == std::errc{};
}

namespace {

bool get_int(std::string_view field, int& value) {
    std::string s;
    for (char c : field)
        if (c != ' ') s += c;
    if (s.empty()) {
        value = 0;
        return true;
    }
    const char* b = s.data();
    if (*b == '+') ++b;
    auto r = std::from_chars(b, s.data() + s.size(), value);
    return r.ec == std::errc{} && r.ptr == s.data() + s.size();
}

std::string field_text(std::string_view rec, int col, int w) {
    std::string f;
    for (int k = 0; k < w; ++k) {
        std::size_t c = static_cast<std::size_t>(col + k);
        f += c < rec.size() ? rec[c] : ' ';
    }
    return f;
}

}  // namespace

bool format_read(const Format& fmt, std::span<const InItem> items, const RecordSource& next_record) {
    std::string rec;
    if (!next_record(rec)) return false;
    int col = 0;
    std::size_t next = 0;
    std::size_t taken_at_reversion = 0;
    bool reverted = false;
    Loops loops;
    int pos = 0;
    for (;;) {
        if (pos == fmt.size()) {
            if (next >= items.size()) break;
            if (!fmt.has_data() || (reverted && taken_at_reversion == next))
                throw std::logic_error("input items remain but the format takes none");
            reverted = true;
            taken_at_reversion = next;
            if (!next_record(rec)) return false;
            col = 0;
            pos = fmt.reversion();
            loops.depth = 0;
            continue;
        }
        const Edit& e = fmt[pos];
        switch (e.kind) {
            case EditKind::Text: col += e.text_len; break;
            case EditKind::Skip: col += e.w; break;
            case EditKind::Slash:
                if (!next_record(rec)) return false;
                col = 0;
                break;
            case EditKind::Colon:
                if (next >= items.size()) return true;
                break;
            case EditKind::Open: loops.enter(pos, e.repeat); break;
            case EditKind::Close: {
                int back = loops.close();
                if (back >= 0) pos = back;
                break;
            }
            default:
                for (int r = 0; r < e.repeat; ++r) {
                    if (next >= items.size()) return true;
                    const InItem& it = items[next++];
                    int w = e.w ? e.w : it.len;
                    std::string f = field_text(rec, col, w);
                    FieldError err{col + 1, col + w, "", f};
                    col += w;
                    switch (e.kind) {
                        case EditKind::Int:
                            if (it.kind != InItem::Kind::Int) mismatch(e);
                            if (!get_int(f, *it.i)) {
                                err.expected = "a whole number in " + describe(e);
                                throw err;
                            }
                            break;
                        case EditKind::Fixed:
                        case EditKind::Exp:
                            if (it.kind != InItem::Kind::Real) mismatch(e);
                            if (!get_fixed(f, e.d, *it.r)) {
                                err.expected = "a number in " + describe(e);
                                throw err;
                            }
                            break;
                        case EditKind::Alpha: {
                            if (it.kind != InItem::Kind::Text) mismatch(e);
                            // w characters into an item of length len: the
                            // rightmost len when w is longer, else left-justified.
                            std::string_view src(f);
                            if (w >= it.len) src = src.substr(static_cast<std::size_t>(w - it.len));
                            for (int k = 0; k < it.len; ++k)
                                it.s[k] = k < static_cast<int>(src.size()) ? src[k] : ' ';
                            break;
                        }
                        default: break;
                    }
                }
        }
        ++pos;
    }
    return true;
}

}  // namespace rt
