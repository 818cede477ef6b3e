/*
 * Lays out records the slow, literal way. The walk over a layout calls back into a writer that
 * takes items in order, appends each field to the current record and emits the record when it
 * ends. The integer, fixed and text editors can also be called alone; numbers, and texts shorter
 * than their field, go through one shared helper that pads on the left or marks overflow.
 */
#include "tests/support/plain_writer.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/format_walk.h"

namespace testing_support {

namespace {

// A field too narrow for its content becomes w asterisks, never a cut number: 1234 in width 3
// gives "***".
void right(std::string& out, std::string_view s, int w) {
    if (static_cast<int>(s.size()) > w) {
        out.append(static_cast<std::size_t>(w), '*');
        return;
    }
    out.append(static_cast<std::size_t>(w) - s.size(), ' ');
    out += s;
}

// Output: a record is built in `rec` and handed over when it ends.
struct Writer {
    const rt::Format& fmt;
    std::span<const rt::Item> items;
    rt::FunctionRef<void(std::string_view)> emit;
    std::string rec;
    std::size_t next = 0;

    bool left() const { return next < items.size(); }
    std::size_t taken() const { return next; }
    void text(const rt::Edit& e) { fmt.append_text(rec, e); }
    void skip(const rt::Edit& e) { rec.append(static_cast<std::size_t>(e.w), ' '); }
    void data(const rt::Edit& e) {
        const rt::Item& it = items[next++];
        using K = rt::Item::Kind;
        // Checked before any member of the item is read; an edit that is neither Int nor Alpha
        // needs a Real item.
        const K wanted = e.kind == rt::EditKind::Int ? K::Int : e.kind == rt::EditKind::Alpha ? K::Text : K::Real;
        if (it.kind != wanted) rt::mismatch(e);
        switch (e.kind) {
            case rt::EditKind::Int: plain_int(rec, it.i, e.w); break;
            case rt::EditKind::Fixed: plain_fixed(rec, it.r, e.w, e.d); break;
            case rt::EditKind::Exp: rt::put_exp(rec, it.r, e.w, e.d); break;
            default: plain_alpha(rec, it.s, e.w); break;
        }
    }
    bool next_record() {
        // The view points into rec, which is cleared next, so a receiver that keeps the record
        // must copy it.
        emit(rec);
        rec.clear();
        return true;
    }
};

}  // namespace

void plain_write(const rt::Format& fmt, std::span<const rt::Item> items,
                 rt::FunctionRef<void(std::string_view)> emit) {
    Writer w{fmt, items, emit, {}};
    rt::walk(fmt, w);
    // The walk hands over only records that a later one follows; the last is still in rec.
    emit(w.rec);
}

void plain_int(std::string& out, long long v, int w) { right(out, std::to_string(v), w); }

void plain_alpha(std::string& out, std::string_view s, int w) {
    if (w == 0)
        out += s;
    else if (static_cast<int>(s.size()) >= w)
        out += s.substr(0, static_cast<std::size_t>(w));
    else
        right(out, s, w);
}

void plain_fixed(std::string& out, double v, int w, int d) {
    if (!std::isfinite(v)) return right(out, std::isnan(v) ? "NaN" : v < 0 ? "-Inf" : "Inf", w);
    // Every double is a decimal of at most 1074 fraction digits, which the
    // C library prints exactly; the digits after the d-th decide the
    // rounding: from a 5 on, up (a half goes away from zero).
    const int precision = d < 1100 ? 1100 : d + 1;
    // The 400 spare characters hold the up to 309 digits before the point, the point and the
    // closing null.
    std::vector<char> buf(static_cast<std::size_t>(precision) + 400);
    std::snprintf(buf.data(), buf.size(), "%.*f", precision, std::fabs(v));
    std::string exact = buf.data();
    const std::size_t point = exact.find('.');
    std::string digits = exact.substr(0, point) + exact.substr(point + 1, static_cast<std::size_t>(d));
    std::size_t whole = point;
    // The precision is above d, so this digit exists. For 99.5 with d = 0 it is '5': "99" turns to
    // "00", a 1 goes in front, whole becomes 3 and the result is "100.".
    if (exact[point + 1 + static_cast<std::size_t>(d)] >= '5') {
        std::size_t k = digits.size();
        while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
        if (k == 0) {
            digits.insert(digits.begin(), '1');
            ++whole;
        } else {
            ++digits[k - 1];
        }
    }
    // Judged after rounding, so -0.25 with d = 0 loses its sign and gives "0.".
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    std::string ip = digits.substr(0, whole), fp = digits.substr(whole);
    const std::string sign = std::signbit(v) && !zero ? "-" : "";
    // The 0 before the point goes when the field has no room for it.
    if (static_cast<int>(sign.size() + ip.size() + 1 + fp.size()) > w && ip == "0") ip.clear();
    right(out, sign + ip + "." + fp, w);
}

}  // namespace testing_support
