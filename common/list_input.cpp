#include "common/list_input.h"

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

}  // namespace

ListReader::ListReader(RecordSource next, const NoteSink* notes) : next_(next), notes_(notes) {}

bool ListReader::read(std::span<const InItem> items) {
    if (ended_) return true;
    if (!started_) {
        if (!next_(rec_)) return false;
        started_ = true;
    }
    const std::size_t first = read_before_;
    read_before_ += items.size();
    std::size_t idx = 0;
    // The place of an item in the whole list, as error reports number it.
    auto place = [&](std::size_t i) { return static_cast<int>(first + i) + 1; };
    // Copies of a repeat r*value that the items before these did not take.
    for (; repeat_left_ > 0 && idx < items.size(); --repeat_left_, ++idx)
        if (!repeat_value_.empty()) assign(items[idx], place(idx), repeat_value_, repeat_token_, notes_);
    while (idx < items.size()) {
        while (p_ < rec_.size() && is_blank(rec_[p_])) ++p_;
        if (p_ >= rec_.size()) {
            // A line end separates like a blank.
            if (!next_(rec_)) return false;
            p_ = 0;
            continue;
        }
        char c = rec_[p_];
        if (c == ',') {
            if (comma_seen_) ++idx;  // an empty place: a null value
            comma_seen_ = true;
            ++p_;
            continue;
        }
        if (c == '/') {
            ended_ = true;
            return true;
        }
        std::size_t b = p_;
        while (p_ < rec_.size() && !ends_value(rec_[p_])) ++p_;
        std::string_view tok(rec_.data() + b, p_ - b);
        comma_seen_ = false;
        auto star = tok.find('*');
        if (star == std::string_view::npos) {
            assign(items[idx], place(idx), tok, tok, notes_);
            ++idx;
            continue;
        }
        int r = 0;
        std::string_view count = tok.substr(0, star);
        if (count.empty() || count[0] == '+' || count[0] == '-' || !parse_int(count, r) || r < 1)
            throw ListError(place(idx), "a repeat count r in r*value", std::string(tok));
        std::string_view value = tok.substr(star + 1);
        int k = 0;
        for (; k < r && idx < items.size(); ++k, ++idx)
            if (!value.empty()) assign(items[idx], place(idx), value, tok, notes_);
        if (k < r) {
            // The list goes on in a later read: the copies left are its next values.
            repeat_left_ = r - k;
            repeat_value_.assign(value);
            repeat_token_.assign(tok);
        }
    }
    return true;
}


ListError::ListError(int item_, std::string expected_, std::string found_)
    : RunError("value " + std::to_string(item_) + ": expected " + expected_ + ", found \"" + found_ + "\""),
      item(item_),
      expected(std::move(expected_)),
      found(std::move(found_)) {}

bool list_read(std::span<const InItem> items, RecordSource next) { return ListReader(next).read(items); }

bool list_read(std::span<const InItem> items, RecordSource next, NoteSink notes) {
    return ListReader(next, &notes).read(items);
}

}  // namespace rt
