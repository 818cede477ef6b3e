#include "list_input.h"

#include <cctype>
#include <charconv>
#include <limits>
#include <string>
#include <utility>

namespace rt {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool ends_value(char c) { return is_blank(c) || c == ',' || c == '/'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool parse_int(std::string_view s, int& v) {
    std::size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    if (i == s.size()) return false;
    long long acc = 0;
    for (; i < s.size(); ++i) {
        if (!is_digit(s[i])) return false;
        acc = acc * 10 + (s[i] - '0');
        if (acc > 2147483648LL) return false;
    }
    if (neg) acc = -acc;
    if (acc > std::numeric_limits<int>::max()) return false;
    v = static_cast<int>(acc);
    return true;
}

// [sign] digits [. [digits]] | [sign] . digits, then an optional exponent
// E, e, D or d with an optional sign and digits.  `notes` receives
// kOverflow or ReadNote::kUnderflow for a magnitude beyond the range of a
// double.
bool parse_real(std::string_view s, double& v, unsigned& notes) {
    std::string digits;
    std::size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    long scale = 0;
    while (i < s.size() && is_digit(s[i])) digits += s[i++];
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) digits += s[i++], --scale;
    }
    if (digits.empty()) return false;
    if (i < s.size()) {
        char c = s[i];
        if (c != 'E' && c != 'e' && c != 'D' && c != 'd') return false;
        ++i;
        bool eneg = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) eneg = s[i++] == '-';
        long e = 0;
        int ed = 0;
        // Beyond 10^100000 every mantissa is out of range either way.
        for (; i < s.size() && is_digit(s[i]); ++i, ++ed)
            if (e < 100000) e = e * 10 + (s[i] - '0');
        if (ed == 0 || i != s.size()) return false;
        scale += eneg ? -e : e;
    }
    return decimal_to_double(digits, scale, neg, v, notes);
}

// Stores `value` in the item; `token` is what the record holds (r*value).
void assign(const InItem& it, int index, std::string_view value, std::string_view token, const NoteSink* notes) {
    switch (it.kind) {
        case InItem::Kind::Int:
            if (!parse_int(value, *it.i)) throw ListError(index, "a whole number", std::string(token));
            break;
        case InItem::Kind::Real: {
            unsigned seen = 0;
            if (!parse_real(value, *it.r, seen))
                throw ListError(index,
                                (seen & kOverflow) ? "a number within the range of a double (below 1.8E+308)"
                                                   : "a number",
                                std::string(token));
            if (seen && notes) {
                ReadNote n;
                n.kinds = seen;
                n.item = index;
                n.found = std::string(token);
                n.value = *it.r;
                (*notes)(n);
            }
            break;
        }
        case InItem::Kind::Text:
            throw ListError(index, "no characters in a list", std::string(token));
    }
}

bool read_list(std::span<const InItem> items, RecordSource next, const NoteSink* notes) {
    std::string rec;
    if (!next(rec)) return false;
    std::size_t p = 0;
    std::size_t idx = 0;
    // Whether the separator since the last value held a comma already; the
    // start of the read counts as one, so a leading comma is a null value.
    bool comma_seen = true;
    while (idx < items.size()) {
        while (p < rec.size() && is_blank(rec[p])) ++p;
        if (p >= rec.size()) {
            // A line end separates like a blank.
            if (!next(rec)) return false;
            p = 0;
            continue;
        }
        char c = rec[p];
        if (c == ',') {
            if (comma_seen) ++idx;  // an empty place: a null value
            comma_seen = true;
            ++p;
            continue;
        }
        if (c == '/') return true;
        std::size_t b = p;
        while (p < rec.size() && !ends_value(rec[p])) ++p;
        std::string_view tok(rec.data() + b, p - b);
        comma_seen = false;
        auto star = tok.find('*');
        if (star == std::string_view::npos) {
            assign(items[idx], static_cast<int>(idx) + 1, tok, tok, notes);
            ++idx;
            continue;
        }
        int r = 0;
        std::string_view count = tok.substr(0, star);
        if (count.empty() || count[0] == '+' || count[0] == '-' || !parse_int(count, r) || r < 1)
            throw ListError(static_cast<int>(idx) + 1, "a repeat count r in r*value", std::string(tok));
        std::string_view value = tok.substr(star + 1);
        for (int k = 0; k < r && idx < items.size(); ++k, ++idx)
            if (!value.empty()) assign(items[idx], static_cast<int>(idx) + 1, value, tok, notes);
    }
    return true;
}

}  // namespace

ListError::ListError(int item_, std::string expected_, std::string found_)
    : RunError("value " + std::to_string(item_) + ": expected " + expected_ + ", found \"" + found_ + "\""),
      item(item_),
      expected(std::move(expected_)),
      found(std::move(found_)) {}

bool list_read(std::span<const InItem> items, RecordSource next) { return read_list(items, next, nullptr); }

bool list_read(std::span<const InItem> items, RecordSource next, NoteSink notes) {
    return read_list(items, next, &notes);
}

}  // namespace rt
