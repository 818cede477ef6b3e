/*
 * Splits records into blank-, tab- or comma-separated values and stores them in the caller's int
 * and double items. list_read keeps the record, the position in it and the index of the next item;
 * it cuts out one token at a time and passes it to assign, which picks the parser by the item's
 * kind. A failed parse becomes a ListError carrying the 1-based item number and the whole token,
 * and items stored before it keep their new values.
 */
#include "listdir.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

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
        // Checked after each digit, so acc cannot overflow however long the token is. The bound is
        // one above the largest int because the sign is not applied yet: -2147483648 passes here
        // and below, while 2147483648 passes here and is refused after the loop.
        if (acc > 2147483648LL) return false;
    }
    if (neg) acc = -acc;
    if (acc > std::numeric_limits<int>::max()) return false;
    v = static_cast<int>(acc);
    return true;
}

// [sign] digits [. [digits]] | [sign] . digits, then an optional exponent
// E, e, D or d with an optional sign and digits.
bool parse_real(std::string_view s, double& v) {
    // The number is respelled for std::from_chars, which takes neither a leading plus nor D as
    // exponent letter: +1.5D3 becomes 1.5e3.
    std::string t;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') t += '-';
        ++i;
    }
    int digits = 0;
    while (i < s.size() && is_digit(s[i])) t += s[i++], ++digits;
    if (i < s.size() && s[i] == '.') {
        t += s[i++];
        while (i < s.size() && is_digit(s[i])) t += s[i++], ++digits;
    }
    // Digits on both sides of the point count together, so 5. and .5 pass while a lone point or
    // sign fails.
    if (digits == 0) return false;
    if (i < s.size()) {
        char c = s[i];
        if (c != 'E' && c != 'e' && c != 'D' && c != 'd') return false;
        t += 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) t += s[i++];
        int ed = 0;
        while (i < s.size() && is_digit(s[i])) t += s[i++], ++ed;
        if (ed == 0 || i != s.size()) return false;
    }
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
        bool neg = t[0] == '-';
        bool tiny = t.find("e-") != std::string::npos;
        v = tiny ? (neg ? -0.0 : 0.0) : (neg ? -HUGE_VAL : HUGE_VAL);
        return true;
    }
    return r.ec == std::errc{} && r.ptr == t.data() + t.size();
}

// Stores `value` in the item; `token` is what the record holds (r*value).
void assign(const InItem& it, int index, std::string_view value, std::string_view token) {
    switch (it.kind) {
        case InItem::Kind::Int:
            if (!parse_int(value, *it.i)) throw ListError{index, "a whole number", std::string(token)};
            break;
        case InItem::Kind::Real:
            if (!parse_real(value, *it.r)) throw ListError{index, "a number", std::string(token)};
            break;
        case InItem::Kind::Text:
            throw ListError{index, "no characters in a list", std::string(token)};
    }
}

}  // namespace

bool list_read(std::span<const InItem> items, RecordSource next) {
    std::string rec;
    // A record is taken even when items is empty.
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
            // With 1,,3 the first comma only closes the value 1; the second finds comma_seen set
            // and skips item 2, so 3 goes to item 3.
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
            assign(items[idx], static_cast<int>(idx) + 1, tok, tok);
            ++idx;
            continue;
        }
        int r = 0;
        std::string_view count = tok.substr(0, star);
        // parse_int would accept a sign, so a signed count is refused beforehand.
        if (count.empty() || count[0] == '+' || count[0] == '-' || !parse_int(count, r) || r < 1)
            throw ListError{static_cast<int>(idx) + 1, "a repeat count r in r*value", std::string(tok)};
        std::string_view value = tok.substr(star + 1);
        // Copies beyond the last item are dropped: 5*0 with two items left fills both. An empty
        // value, as in 3*, still advances idx.
        for (int k = 0; k < r && idx < items.size(); ++k, ++idx)
            if (!value.empty()) assign(items[idx], static_cast<int>(idx) + 1, value, tok);
    }
    return true;
}

}  // namespace rt
