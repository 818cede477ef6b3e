/*
 * Reads a TOML study file into a StudySpec and writes a StudySpec back as TOML text.
 * read_study_file loads the bytes and passes them to parse_study_file, which has toml++ build a
 * tree and a Reader check and copy that tree into the spec. Reading stops at the first fault,
 * which leaves as a RunError holding the complete message. Along with the values the Reader
 * records the place of the keys, and both the checks for required keys and the messages rely on
 * those places. write_study_file goes the other way and picks forms that the Reader accepts, so a
 * limit or key changed on one side has to be matched on the other.
 */
#include "common/study_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>

// The one file that includes toml++: its parser is large, and every other
// file sees the study file through study_file.h alone.
#include <toml++/toml.h>

#include "common/run_error.h"

namespace growth {
namespace {

// A key added here also needs its own branch in Reader::top: the last branch there takes whatever
// listed key is left to be "analysis". The order is the one messages show, and the earlier key
// wins when two are equally near a misspelt one.
constexpr std::string_view kTopKeysList[] = {
    "title", "data", "data_title", "time", "time_origin", "plant", "by", "missing", "stepwise", "units", "analysis"};
// As with the top keys, a new key needs a branch in Reader::analysis, where the final else reads
// any remaining key as "boundaries".
constexpr std::string_view kAnalysisKeysList[] = {
    "title",        "y",          "y_name",  "z",       "z_name", "y_scale", "z_scale",
    "time_divisor", "rate_scale", "y_knots", "z_knots", "span",   "boundaries"};

// Spans give the two lists, which differ in length, one type, so that suggestion, names_of and
// joined serve both.
constexpr std::span<const std::string_view> kTopKeys{kTopKeysList};
constexpr std::span<const std::string_view> kAnalysisKeys{kAnalysisKeysList};

// The three limits below are also spelled out in words in the messages of the Reader ("1 to 3
// columns", "0 to 5", "at most 8") and in the remarks of write_study_file; change them together.
constexpr int kMaxSum = 3;         // columns summed into Y or Z
constexpr int kMaxKnots = 5;       // interior knots of a spline
constexpr int kMaxBoundaries = 8;  // interior boundaries of RGR's segments

// toml++ counts lines and columns from 1, so key_error and parse_study_file can treat a line of 0
// as "no place known" and leave it out.
KeyPlace place_of(const toml::source_region& r) {
    return {static_cast<long>(r.begin.line), static_cast<long>(r.begin.column)};
}

// Copies the views into strings because nearest_name works on a vector of strings, the form that
// names known only at run time have.
std::vector<std::string> names_of(std::span<const std::string_view> keys) {
    return {keys.begin(), keys.end()};
}

std::string joined(std::span<const std::string_view> keys) {
    std::string s;
    for (std::string_view k : keys) s += (s.empty() ? "" : ", ") + std::string(k);
    return s;
}

// A text as a message quotes it: in double quotes, a control character as
// its escape, and a long one cut.
std::string quoted(std::string_view s) {
    // Counted in bytes of the text itself; an escape may make the quoted result longer than 40.
    constexpr std::size_t kShown = 40;
    std::string q = "\"";
    for (std::size_t i = 0; i < s.size() && i < kShown; ++i) {
        // Read as unsigned so that UTF-8 bytes from 0x80 up are not negative where char is signed;
        // they would otherwise pass the test for control characters and be escaped.
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            q += '\\';
            q += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            // Room for the longest result: a backslash, "u", four hex digits and the closing null
            // make 7.
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04X", c);
            q += c == '\n' ? "\\n" : c == '\t' ? "\\t" : c == '\r' ? "\\r" : code;
        } else {
            q += static_cast<char>(c);
        }
    }
    return q + (s.size() > kShown ? "...\"" : "\"");
}

// The shortest text that reads back to the same double.
std::string shortest(double v) {
    // to_chars ignores the locale, so the decimal mark is a point everywhere, which toml_float
    // needs for valid TOML.
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

// Pads to two digits, 7 giving "07"; the second % 10 keeps the first character a digit whatever
// the value.
std::string two_digits(unsigned v) {
    return std::string(1, static_cast<char>('0' + v / 10 % 10)) + static_cast<char>('0' + v % 10);
}

std::string date_text(const toml::date& d) {
    char buf[16];
    // The small integer fields are widened to unsigned to match %u, since printf arguments carry
    // no type of their own.
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", unsigned(d.year), unsigned(d.month), unsigned(d.day));
    return buf;
}

std::string time_text(const toml::time& t) {
    std::string s = two_digits(t.hour) + ":" + two_digits(t.minute) + ":" + two_digits(t.second);
    // The fraction is printed with nine digits and then loses its trailing zeros: 500000000 ns
    // gives ".500000000", then ".5". As the count is not zero, the loop stops at a digit before it
    // reaches the point.
    if (t.nanosecond) {
        char frac[16];
        std::snprintf(frac, sizeof frac, ".%09u", unsigned(t.nanosecond));
        std::string f = frac;
        while (f.back() == '0') f.pop_back();
        s += f;
    }
    return s;
}

// What a value is, as a message says it was found: "a string ("x")",
// "an integer (3)".
std::string found(const toml::node& n) {
    // Each as_...() call returns a null pointer for a node of another type; the case label has
    // already settled the type, so the pointers can be used directly.
    switch (n.type()) {
        case toml::node_type::string: return "a string (" + quoted(n.as_string()->get()) + ")";
        case toml::node_type::integer: return "an integer (" + std::to_string(n.as_integer()->get()) + ")";
        case toml::node_type::floating_point: return "a number (" + shortest(n.as_floating_point()->get()) + ")";
        case toml::node_type::boolean: return std::string("a boolean (") + (n.as_boolean()->get() ? "true" : "false") + ")";
        case toml::node_type::date: return "a date (" + date_text(n.as_date()->get()) + ")";
        case toml::node_type::time: return "a time of day (" + time_text(n.as_time()->get()) + ")";
        case toml::node_type::date_time: return "a date and time";
        case toml::node_type::array: {
            const std::size_t k = n.as_array()->size();
            return k == 0 ? "an empty list" : "a list of " + std::to_string(k) + (k == 1 ? " item" : " items");
        }
        case toml::node_type::table: return "a table";
        default: return "a value";
    }
}

// The reading of one study file's table into its spec.  Every failure
// throws RunError with the whole message.
class Reader {
public:
    // Holds a reference to the spec and a view of the program's name, so both must outlive the
    // Reader.
    Reader(StudySpec& spec, std::string_view program) : spec_(spec), program_(program) {}

    // Being noreturn, it lets callers use a value straight after its check, and lets a function
    // such as time_origin end in a call of fail without a return.
    [[noreturn]] void fail(std::string_view key, const KeyPlace& at, std::string_view what) const {
        throw rt::RunError(prefix() + key_error(spec_, key, at, what));
    }
    std::string prefix() const { return program_.empty() ? std::string() : std::string(program_) + ": "; }

    // Fills the spec from the root table. toml++ keeps a table sorted by key, so the keys come in
    // alphabetical order and not in that of the file: of two faults, the one under the earlier key
    // name is reported.
    void top(const toml::table& t) {
        for (auto&& [k, v] : t) {
            const std::string key(k.str());
            const KeyPlace at = place_of(k.source());
            // Unknown keys must be stopped before the chain below, whose last branch does not test
            // the key.
            if (std::find(kTopKeys.begin(), kTopKeys.end(), key) == kTopKeys.end()) unknown_top(key, at);
            spec_.places[key] = at;
            if (key == "title") spec_.title = title(v, key, at);
            else if (key == "data") spec_.data = name(v, key, at, "the table's file, e.g. data = \"growth.csv\"");
            else if (key == "data_title") spec_.data_title = title(v, key, at);
            else if (key == "time") spec_.time = name(v, key, at, "the time column, e.g. time = \"day\"");
            else if (key == "plant") spec_.plant = name(v, key, at, "the plant id column, e.g. plant = \"plant_id\"");
            else if (key == "by") spec_.by = by(v, key, at);
            else if (key == "missing") spec_.missing = missing(v, key, at);
            else if (key == "stepwise") spec_.stepwise = stepwise(v, key, at);
            else if (key == "time_origin") spec_.time_origin = time_origin(v, key, at);
            else if (key == "units") units(v, at);
            else analyses(v, at);
        }
        // Presence is judged by the recorded place, as name has already refused an empty value.
        // With no key in the file there is no line to point to, hence the empty place.
        if (!spec_.places.count("time"))
            fail("time", {}, "missing; name the column that holds each plant's time, e.g. time = \"day\"");
        // No single key is at fault here, so the message is put together without key_error and
        // names the file through where_file.
        if (spec_.analyses.empty())
            throw rt::RunError(prefix() + where_file() +
                               "no [[analysis]]: add one, with y and z naming its columns, e.g.\n"
                               "[[analysis]]\ny = \"dry_weight\"\nz = \"leaf_area\"");
    }

private:
    std::string where_file() const { return spec_.file.empty() ? std::string() : "study file " + spec_.file + ": "; }

    // In TOML a key written above every header belongs to the root table, so a "y" placed too
    // early arrives here. It gets advice on where to move it instead of a spelling hint.
    [[noreturn]] void unknown_top(const std::string& key, const KeyPlace& at) const {
        if (std::find(kAnalysisKeys.begin(), kAnalysisKeys.end(), key) != kAnalysisKeys.end())
            fail(key, at, "a key of an analysis, found before the first [[analysis]] header; write it under "
                          "the [[analysis]] it belongs to");
        fail(key, at, "not a key of a study file; " + suggestion(key, kTopKeys));
    }

    // Offers the one near key if nearest_name finds any, and otherwise lists all the keys allowed
    // at this level.
    static std::string suggestion(const std::string& key, std::span<const std::string_view> keys) {
        const std::string near = nearest_name(key, names_of(keys));
        if (!near.empty()) return "did you mean " + near + "?";
        return "the keys are " + joined(keys);
    }

    // The argument `give` completes the phrase "give ..." in the message, so callers word it as a
    // noun phrase, usually with an example.
    std::string text(const toml::node& v, std::string_view key, const KeyPlace& at, std::string_view give) const {
        if (!v.is_string()) fail(key, at, "found " + found(v) + "; give " + std::string(give));
        return std::string(v.as_string()->get());
    }

    // A column or file name: a string, not empty.
    std::string name(const toml::node& v, std::string_view key, const KeyPlace& at, std::string_view give) const {
        std::string s = text(v, key, at, give);
        if (s.empty()) fail(key, at, "found an empty name; give " + std::string(give));
        return s;
    }

    // A title: one line of text.  A long one is kept whole here; where it is
    // printed in its 60 columns it is cut, with a warning.
    std::string title(const toml::node& v, std::string_view key, const KeyPlace& at) const {
        std::string s = text(v, key, at, "a title in quotes, e.g. title = \"Nitrogen trial 2024\"");
        // A tab is allowed. The cast keeps the bytes of accented letters, 0x80 and above, from
        // counting as control characters.
        for (char c : s)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
                fail(key, at, "found " + quoted(s) + ", which holds a line end or another control character; a "
                              "title is one line of text");
        return s;
    }

    std::vector<std::string> by(const toml::node& v, std::string_view key, const KeyPlace& at) const {
        // The 0 lifts the limit and also lets an empty list through, which leaves the study
        // without groups.
        std::vector<std::string> cols = names(v, key, at, 0, "a column, or a list of columns, e.g. by = [\"cultivar\"]");
        // Compares each column with those before it. The match is exact, so "N" and "n" count as
        // two columns.
        for (std::size_t i = 0; i < cols.size(); ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (cols[i] == cols[j])
                    fail(key, at, "found the column " + quoted(cols[i]) + " twice; name each column once");
        return cols;
    }

    // A column name, or a list of them (`most` of them, 0 for no limit).
    std::vector<std::string> names(const toml::node& v, std::string_view key, const KeyPlace& at, int most,
                                   std::string_view give) const {
        // A lone string becomes a list of one, so that the rest of the program deals with lists
        // alone.
        if (v.is_string()) return {name(v, key, at, give)};
        if (!v.is_array()) fail(key, at, "found " + found(v) + "; give " + std::string(give));
        const toml::array& a = *v.as_array();
        // `most` also decides whether an empty list is a fault: a sum for Y or Z needs at least
        // one column, while `by` may have none.
        if (most > 0 && a.empty()) fail(key, at, "found an empty list; give " + std::string(give));
        if (most > 0 && a.size() > static_cast<std::size_t>(most))
            fail(key, at, "found " + std::to_string(a.size()) + " columns; at most " + std::to_string(most) +
                              " are summed: give " + std::string(give));
        std::vector<std::string> out;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const toml::node& e = *a.get(i);
            // The type is tested first, as as_string() gives null for anything but a string. Items
            // are numbered from 1 in the message.
            if (!e.is_string() || e.as_string()->get().empty())
                fail(key, at, "item " + std::to_string(i + 1) + " is " + (e.is_string() ? "an empty name" : found(e)) +
                                  "; give " + std::string(give));
            out.emplace_back(e.as_string()->get());
        }
        return out;
    }

    std::vector<std::string> missing(const toml::node& v, std::string_view key, const KeyPlace& at) const {
        // Unlike names, this accepts an empty text as an item, since an empty cell is a common
        // mark of a missing value. A lone string is refused: it has to be in a list.
        constexpr std::string_view give = "a list of the texts that stand for a missing value, e.g. missing = [\"\", \"NA\"]";
        if (!v.is_array()) fail(key, at, "found " + found(v) + "; give " + std::string(give));
        std::vector<std::string> out;
        const toml::array& a = *v.as_array();
        for (std::size_t i = 0; i < a.size(); ++i) {
            const toml::node& e = *a.get(i);
            if (!e.is_string()) fail(key, at, "item " + std::to_string(i + 1) + " is " + found(e) + "; give " + std::string(give));
            out.emplace_back(e.as_string()->get());
        }
        return out;
    }

    std::string stepwise(const toml::node& v, std::string_view key, const KeyPlace& at) const {
        std::string s = text(v, key, at, "\"classic\" or \"sound\"");
        // The match is exact, so "Classic" is refused.
        if (s != "classic" && s != "sound") fail(key, at, "found " + quoted(s) + "; give \"classic\" or \"sound\"");
        return s;
    }

    std::string time_origin(const toml::node& v, std::string_view key, const KeyPlace& at) const {
        // A TOML date, a TOML date and time, and a quoted string all end as text. The first two
        // are rewritten in one fixed form, 2024-05-03 08:30:00 becoming "2024-05-03T08:30:00"; a
        // string is kept as written, with no check of its form at this point.
        if (const auto* d = v.as_date()) return date_text(d->get());
        if (const auto* dt = v.as_date_time()) {
            const toml::date_time& t = dt->get();
            if (t.offset)
                fail(key, at, "found a date and time with a time zone; give the local date (and time) the "
                              "table's dates count from, e.g. time_origin = 2024-05-03");
            return date_text(t.date) + "T" + time_text(t.time);
        }
        if (v.is_string()) return std::string(v.as_string()->get());
        fail(key, at, "found " + found(v) + "; give the date the table's dates count from, e.g. time_origin = 2024-05-03");
    }

    void units(const toml::node& v, const KeyPlace& at) {
        if (!v.is_table()) fail("units", at, "found " + found(v) + "; give a table of each column's unit, e.g.\n[units]\nday = \"d\"");
        // The keys here are column names of the user's table, so they are not checked against a
        // list of known keys.
        for (auto&& [k, u] : *v.as_table()) {
            const std::string col(k.str());
            const KeyPlace here = place_of(k.source());
            const std::string key = col + " of [units]";
            if (!u.is_string()) fail(key, here, "found " + found(u) + "; give the column's unit in quotes, e.g. " +
                                                    col + " = \"g\"");
            spec_.units[col] = std::string(u.as_string()->get());
            // The prefix keeps columns apart from the study's own keys in the same map. Without it
            // a unit for a column called "time" would count as the "time" key that top requires.
            spec_.places["units." + col] = here;
        }
    }

    void analyses(const toml::node& v, const KeyPlace& at) {
        // A header in single brackets, [analysis], gives a plain table and is refused here; past
        // this test each item is known to be a table, so as_table() can be used unchecked.
        if (!v.is_array_of_tables())
            fail("analysis", at, "found " + found(v) + "; write each analysis as a table under its own [[analysis]] "
                                 "header (in double brackets)");
        const toml::array& a = *v.as_array();
        for (std::size_t i = 0; i < a.size(); ++i) analysis(*a.get(i)->as_table(), i);
    }

    // Reads one analysis into a local value that joins the spec only at the end, once all its keys
    // have passed. `index` counts from 0 in the order of the file.
    void analysis(const toml::table& t, std::size_t index) {
        AnalysisSpec a;
        const KeyPlace header = place_of(t.source());
        // The header's place is kept under the empty key. It cannot be overwritten, since an empty
        // key in the file is not among the known ones and fails below.
        a.places[""] = header;
        for (auto&& [k, v] : t) {
            const std::string key(k.str());
            // Messages use this longer name, such as "y of [[analysis]] 2", to tell the analyses
            // apart, while the map of places uses the bare key.
            const std::string named = analysis_key(index, key);
            const KeyPlace at = place_of(k.source());
            if (std::find(kAnalysisKeys.begin(), kAnalysisKeys.end(), key) == kAnalysisKeys.end()) {
                std::string what = "not a key of an analysis; " + suggestion(key, kAnalysisKeys);
                // A key of the whole study written after a header belongs to that analysis in
                // TOML, so moving it is the useful advice; this replaces the spelling hint.
                if (std::find(kTopKeys.begin(), kTopKeys.end(), key) != kTopKeys.end())
                    what = "a key of the whole study, found under an [[analysis]] header; write it before the "
                           "first [[analysis]]";
                fail(named, at, what);
            }
            a.places[key] = at;
            if (key == "title") a.title = title(v, named, at);
            else if (key == "y") a.y = names(v, named, at, kMaxSum, "a column, or a list of 1 to 3 columns to sum, e.g. y = [\"leaf_dw\", \"stem_dw\"]");
            else if (key == "z") a.z = names(v, named, at, kMaxSum, "a column, or a list of 1 to 3 columns to sum, e.g. z = \"leaf_area\"");
            else if (key == "y_name") a.y_name = title(v, named, at);
            else if (key == "z_name") a.z_name = title(v, named, at);
            else if (key == "y_scale") a.y_scale = factor(v, named, at, "multiplies the sum of the y columns");
            else if (key == "z_scale") a.z_scale = factor(v, named, at, "multiplies the sum of the z columns");
            else if (key == "time_divisor") a.time_divisor = factor(v, named, at, "divides the times");
            else if (key == "rate_scale") a.rate_scale = factor(v, named, at, "multiplies the growth rates");
            else if (key == "y_knots") a.y_knots = knots(v, named, at);
            else if (key == "z_knots") a.z_knots = knots(v, named, at);
            else if (key == "span") a.span = span(v, named, at);
            else a.boundaries = boundaries(v, named, at);
        }
        // A missing key has no place of its own, so the error points at the header of the
        // analysis.
        for (const char* need : {"y", "z"})
            if (!a.places.count(need))
                fail(analysis_key(index, need), header,
                     std::string("missing; name the column (or a list of up to 3 to sum) of ") + (need[0] == 'y' ? "Y" : "Z") +
                         ", e.g. " + need + " = \"" + (need[0] == 'y' ? "dry_weight" : "leaf_area") + "\"");
        spec_.analyses.push_back(std::move(a));
    }

    double factor(const toml::node& v, std::string_view key, const KeyPlace& at, std::string_view does) const {
        const std::string give = "give a number above 0 (it " + std::string(does) + "; 1 by default)";
        if (!v.is_number()) fail(key, at, "found " + found(v) + "; " + give);
        const double x = v.is_integer() ? static_cast<double>(v.as_integer()->get()) : v.as_floating_point()->get();
        // Written as !(x > 0) so that NaN fails too, as every comparison with NaN is false.
        // Infinity is above 0 and needs the second test; TOML can write both.
        if (!(x > 0) || !std::isfinite(x)) fail(key, at, "found " + shortest(x) + "; " + give);
        return x;
    }

    KnotSpec knots(const toml::node& v, std::string_view key, const KeyPlace& at) const {
        constexpr std::string_view give =
            "give a count of 0 to 5 estimated knots, or a list of up to 5 knots, each a time or \"estimate\"; 0 "
            "fits the stepwise polynomial";
        KnotSpec k;
        if (v.is_integer()) {
            // The range is tested on the 64-bit value, before the cast to an unsigned size could
            // turn a negative count into a huge one.
            const std::int64_t n = v.as_integer()->get();
            if (n < 0 || n > kMaxKnots) fail(key, at, "found " + std::to_string(n) + "; " + std::string(give));
            // An empty optional stands for a knot to estimate, so the count 2 gives the same
            // result as the list ["estimate", "estimate"], and 0 the same as [].
            k.knots.assign(static_cast<std::size_t>(n), std::nullopt);
            return k;
        }
        if (!v.is_array()) fail(key, at, "found " + found(v) + "; " + std::string(give));
        const toml::array& a = *v.as_array();
        if (a.size() > kMaxKnots) fail(key, at, "found " + std::to_string(a.size()) + " knots; " + std::string(give));
        for (std::size_t i = 0; i < a.size(); ++i) {
            const toml::node& e = *a.get(i);
            // Any other string goes on to the check below, where `t` stays empty and the item is
            // refused.
            if (e.is_string() && e.as_string()->get() == "estimate") {
                k.knots.emplace_back(std::nullopt);
                continue;
            }
            std::optional<double> t;
            if (e.is_integer()) t = static_cast<double>(e.as_integer()->get());
            if (e.is_floating_point()) t = e.as_floating_point()->get();
            // `t` is tested first, so isfinite sees a value only when the item was a number; inf
            // and nan are valid TOML but cannot be a time.
            if (!t || !std::isfinite(*t))
                fail(key, at, "item " + std::to_string(i + 1) + " is " + found(e) +
                                  "; each knot is a time (a number) or \"estimate\"");
            k.knots.emplace_back(*t);
        }
        return k;
    }

    // A whole number in the range of the programs' counts.
    int count(const toml::node& v, std::string_view key, const KeyPlace& at, std::string_view give) const {
        if (!v.is_integer()) fail(key, at, "found " + found(v) + "; " + std::string(give));
        const std::int64_t n = v.as_integer()->get();
        // TOML integers have 64 bits, so the value is checked against the range of int before it
        // is narrowed.
        if (n < INT_MIN || n > INT_MAX) fail(key, at, "found " + std::to_string(n) + ", too large; " + std::string(give));
        return static_cast<int>(n);
    }

    int span(const toml::node& v, std::string_view key, const KeyPlace& at) const {
        constexpr std::string_view give = "a span is a whole number of harvests, 2 or more (2 by default)";
        const int n = count(v, key, at, give);
        if (n < 2) fail(key, at, "found " + std::to_string(n) + "; " + std::string(give));
        return n;
    }

    std::vector<int> boundaries(const toml::node& v, std::string_view key, const KeyPlace& at) const {
        constexpr std::string_view give =
            "give the last harvest of every segment but the last, at most 8 rising whole numbers from 1, e.g. "
            "boundaries = [4, 8]; [] for one segment";
        if (!v.is_array()) fail(key, at, "found " + found(v) + "; " + std::string(give));
        const toml::array& a = *v.as_array();
        // An empty list passes and means a single segment.
        if (a.size() > kMaxBoundaries) fail(key, at, "found " + std::to_string(a.size()) + " boundaries; " + std::string(give));
        std::vector<int> out;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const std::string item = "item " + std::to_string(i + 1);
            const toml::node& e = *a.get(i);
            if (!e.is_integer()) fail(key, at, item + " is " + found(e) + "; " + std::string(give));
            const std::int64_t b = e.as_integer()->get();
            if (b < 1 || b > INT_MAX) fail(key, at, item + " is " + std::to_string(b) + "; " + std::string(give));
            // Each boundary must be strictly above the one before: [4, 4] fails with "item 2 (4)
            // is not above item 1 (4)". As items count from 1 in messages, `i` is the number of
            // the previous item.
            if (!out.empty() && b <= out.back())
                fail(key, at, item + " (" + std::to_string(b) + ") is not above item " + std::to_string(i) + " (" +
                                  std::to_string(out.back()) + "); " + std::string(give));
            out.push_back(static_cast<int>(b));
        }
        return out;
    }

    // The caller's spec, filled in place. fail also reads the file's name from it, so that name
    // must be set before reading starts.
    StudySpec& spec_;
    std::string_view program_;
};

}  // namespace

// `index` counts from 0 and the name from 1: index 0 with "y" gives "y of [[analysis]] 1".
std::string analysis_key(std::size_t index, std::string_view key) {
    return std::string(key) + " of [[analysis]] " + std::to_string(index + 1);
}

std::string key_error(const StudySpec& spec, std::string_view key, const KeyPlace& place, std::string_view what) {
    std::string m;
    if (!spec.file.empty()) m = "study file " + spec.file + ", ";
    if (place.line > 0) m += "line " + std::to_string(place.line) + ", column " + std::to_string(place.column) + ", ";
    return m + "key " + std::string(key) + ": " + std::string(what);
}

// Counts the letters to insert, delete, replace or swap with a neighbour to turn `a` into `b`.
// Case is ignored for the letters A to Z alone; other bytes must match exactly.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // Three rows of the table: two letters swapped are one edit ("titel").
    const std::size_t w = b.size() + 1;
    // `row` belongs to the first i letters of `a`, `last` to i - 1 of them and `before` to i - 2,
    // which a swap has to look back to.
    std::vector<std::size_t> before(w), last(w), row(w);
    // The row for no letters of `a`: reaching the first j letters of `b` takes j insertions.
    for (std::size_t j = 0; j < w; ++j) last[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j < w; ++j) {
            const bool same = lower(a[i - 1]) == lower(b[j - 1]);
            // The three choices are to drop a letter of `a`, to insert one of `b`, or to pair the
            // two letters, which is free when they are the same.
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + (same ? 0 : 1)});
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        // The order of the swaps matters: the first moves `last` into `before`, the second makes
        // the new row `last` and leaves the oldest row in `row` to be overwritten.
        std::swap(before, last);
        std::swap(last, row);
    }
    // The finished row was swapped into `last`. If `a` is empty the loop never ran, and this is
    // still the length of `b`.
    return last[b.size()];
}

std::string nearest_name(std::string_view name, const std::vector<std::string>& names) {
    const std::string* best = nullptr;
    std::size_t best_d = 0;
    for (const std::string& n : names) {
        const std::size_t d = edit_distance(name, n);
        // Strictly less, so the first of several equally near names is kept.
        if (!best || d < best_d) {
            best = &n;
            best_d = d;
        }
    }
    if (!best || name.empty()) return {};
    const std::size_t shorter = std::min(name.size(), best->size()), longer = std::max(name.size(), best->size());
    // The edits allowed grow with the longer name, from 1 to 3: "tme" for "time" has 1 edit, and 4
    // / 3 = 1 allows it; a name of 12 letters would give 4 and is held to 3.
    if (best_d <= std::clamp<std::size_t>(longer / 3, 1, 3)) return *best;
    // A name cut short, or with a part added, at its end ("leaf_area" for
    // "leaf_area_cm2"), when the common part is most of it.
    const bool starts = best_d == longer - shorter && 2 * shorter >= longer;
    // A distance equal to the difference in length means that letters were only added. "leaf_area"
    // (9) and "leaf_area_cm2" (13) are 4 apart, above the limit of 3, but 4 = 13 - 9 and 2 * 9 >=
    // 13, so the name is suggested.
    return starts ? *best : std::string();
}

StudySpec parse_study_file(std::string_view text, const std::string& file, std::string_view program) {
    StudySpec spec;
    // Set before the Reader is used, since its messages take the file's name from the spec.
    spec.file = file;
    Reader reader(spec, program);
    toml::table root;
    try {
        root = toml::parse(text, file);
    } catch (const toml::parse_error& e) {
        // A syntax error belongs to no key, so the message is built here and not by key_error.
        const KeyPlace at = place_of(e.source());
        std::string m = reader.prefix() + "study file " + file;
        if (at.line > 0) m += ", line " + std::to_string(at.line) + ", column " + std::to_string(at.column);
        throw rt::RunError(m + ": not valid TOML: " + std::string(e.description()) + "; mend the file there");
    }
    reader.top(root);
    return spec;
}

StudySpec read_study_file(const std::string& path, std::string_view program) {
    const std::string prefix = program.empty() ? std::string() : std::string(program) + ": ";
    // Binary mode hands the bytes over unchanged, leaving the line ends for toml++ to deal with.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // errno is copied at once, before the string work below can change it. If the library left
        // it at 0, ENOENT gives the message a cause.
        const int err = errno;
        throw rt::RunError(prefix + "cannot open study file " + path + " for reading: " + std::strerror(err ? err : ENOENT));
    }
    std::string text;
    char buf[65536];
    // The last block is usually short: read then reports failure, but gcount still gives the bytes
    // it got. A file of 70000 bytes comes as 65536 and then 4464, and the next turn reads 0 and
    // ends the loop.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        text.append(buf, static_cast<std::size_t>(in.gcount()));
        // Checked after each block, so a huge table given by mistake is refused soon after the
        // limit and not loaded whole.
        if (text.size() > kMaxStudyFileBytes)
            throw rt::RunError(prefix + "study file " + path + " is larger than " +
                               std::to_string(kMaxStudyFileBytes >> 20) +
                               " MiB, too large for a study file: is it the table? name the table with data = ...");
    }
    // The loop ends in the same way at the end of the file and on a read error; only bad() tells
    // the error, which must not pass as a shorter file.
    if (in.bad()) {
        const int err = errno;
        throw rt::RunError(prefix + "cannot read study file " + path + ": " + std::strerror(err ? err : EIO));
    }
    return parse_study_file(text, path, program);
}

// ---------------------------------------------------------------------------
// Writing.

namespace {

// A TOML basic string: quotes, backslashes and control characters escaped,
// other characters (UTF-8) as they are.
std::string toml_string(std::string_view s) {
    // Unlike quoted, this never shortens the text, since it has to read back unchanged.
    std::string q = "\"";
    for (char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': q += "\\\""; break;
            case '\\': q += "\\\\"; break;
            case '\n': q += "\\n"; break;
            case '\t': q += "\\t"; break;
            case '\r': q += "\\r"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char code[8];
                    std::snprintf(code, sizeof code, "\\u%04X", c);
                    q += code;
                } else {
                    q += ch;
                }
        }
    }
    return q + "\"";
}

// A key: bare when TOML allows, quoted otherwise.
std::string toml_key(std::string_view k) {
    // The test for empty is needed because all_of is true of an empty range, and TOML has no empty
    // bare key. A name with a space or a point is quoted; a bare point would split it into nested
    // keys.
    const bool bare = !k.empty() && std::all_of(k.begin(), k.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
    return bare ? std::string(k) : toml_string(k);
}

// A double as a TOML float: the shortest digits that read back to it, with
// a point added where they would otherwise read as an integer (which could
// also overflow TOML's 64-bit integers).
std::string toml_float(double v) {
    std::string s = shortest(v);
    // 2 gives "2" and is written "2.0"; 1e+30 already has its exponent, which makes it a float in
    // TOML.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

// One name is written as a plain string and several as a list; Reader::names takes both forms back
// to the same vector.
std::string names_value(const std::vector<std::string>& names) {
    if (names.size() == 1) return toml_string(names[0]);
    std::string s = "[";
    for (std::size_t i = 0; i < names.size(); ++i) s += (i ? ", " : "") + toml_string(names[i]);
    return s + "]";
}

std::string knots_value(const KnotSpec& k) {
    // If every knot is to be estimated the count says it all: two of them give 2. No knots at all
    // give 0, as all_of is true of an empty list. A mixed list is written out, such as [12.0,
    // "estimate"].
    if (std::all_of(k.knots.begin(), k.knots.end(), [](const auto& t) { return !t; }))
        return std::to_string(k.knots.size());
    std::string s = "[";
    for (std::size_t i = 0; i < k.knots.size(); ++i)
        s += (i ? ", " : "") + (k.knots[i] ? toml_float(*k.knots[i]) : std::string("\"estimate\""));
    return s + "]";
}

}  // namespace

// Writes the study's own keys first, then [units], then the analyses. The order is needed: in TOML
// a key belongs to the last header above it, so a study key written after [units] would be read as
// a column's unit.
std::string write_study_file(const StudySpec& spec, StudyKeys keys) {
    std::ostringstream o;
    auto line = [&o](std::string_view key, const std::string& value) { o << key << " = " << value << "\n"; };
    o << "# The study: its title, its table and the table's time column.\n";
    line("title", toml_string(spec.title));
    // Optional texts are left out when empty. For `data` and `plant` this is required, since
    // Reader::name refuses an empty string.
    if (!spec.data.empty()) line("data", toml_string(spec.data));
    if (!spec.data_title.empty()) line("data_title", toml_string(spec.data_title));
    line("time", toml_string(spec.time));
    if (spec.time_origin) line("time_origin", toml_string(*spec.time_origin));
    if (!spec.plant.empty() || !spec.by.empty()) o << "\n# The plants' id column, and the columns whose values make groups.\n";
    if (!spec.plant.empty()) line("plant", toml_string(spec.plant));
    if (!spec.by.empty()) {
        std::string by = "[";
        for (std::size_t i = 0; i < spec.by.size(); ++i) by += (i ? ", " : "") + toml_string(spec.by[i]);
        line("by", by + "]");
    }
    o << "\n# Cells that stand for a missing value, and how stepwise fits are computed.\n";
    {
        // Written even when empty, as []: a key that is absent leaves the spec's initial value in
        // place on reading, which need not be an empty list.
        std::string m = "[";
        for (std::size_t i = 0; i < spec.missing.size(); ++i) m += (i ? ", " : "") + toml_string(spec.missing[i]);
        line("missing", m + "]");
    }
    line("stepwise", toml_string(spec.stepwise));
    if (!spec.units.empty()) {
        o << "\n# Each column's unit.\n[units]\n";
        // Column names can hold any character, so they go through toml_key, while the fixed keys
        // elsewhere are already valid bare ones.
        for (const auto& [col, unit] : spec.units) line(toml_key(col), toml_string(unit));
    }
    // The order of the analyses is kept, as messages refer to them by number.
    for (const AnalysisSpec& a : spec.analyses) {
        o << "\n[[analysis]]\n";
        line("title", toml_string(a.title));
        o << "# Y and Z: the sum of 1 to 3 columns each, times its scale.\n";
        line("y", names_value(a.y));
        if (!a.y_name.empty()) line("y_name", toml_string(a.y_name));
        line("z", names_value(a.z));
        if (!a.z_name.empty()) line("z_name", toml_string(a.z_name));
        line("y_scale", toml_float(a.y_scale));
        line("z_scale", toml_float(a.z_scale));
        o << "# The times are divided by time_divisor; the growth rates multiplied by rate_scale.\n";
        line("time_divisor", toml_float(a.time_divisor));
        line("rate_scale", toml_float(a.rate_scale));
        // Each program's keys are held back only when the other program alone is asked for, so any
        // other value of `keys` writes both sets.
        if (keys != StudyKeys::rgr) {
            o << "# TAVO30: the knots of each spline, a count of estimated knots or a list; 0 fits stepwise.\n";
            line("y_knots", knots_value(a.y_knots));
            line("z_knots", knots_value(a.z_knots));
        }
        if (keys != StudyKeys::tavo30) {
            o << "# RGR: harvests in a span, and the last harvest of every segment but the last.\n";
            line("span", std::to_string(a.span));
            std::string b = "[";
            // Always a list, even for one boundary, because the Reader takes no bare number here;
            // no boundaries give [].
            for (std::size_t i = 0; i < a.boundaries.size(); ++i) b += (i ? ", " : "") + std::to_string(a.boundaries[i]);
            line("boundaries", b + "]");
        }
    }
    return o.str();
}

}  // namespace growth
