/*
 * Guesses from a table's columns how a growth study could use them, and writes the guess as a
 * commented study.toml beside the table. write_starter_study() checks the name, reads the table,
 * has starter_study() compose the whole text, and only then creates the file. starter_study()
 * sorts the columns by kind, picks the time first, then the measured columns and the plant, and
 * the text is built from those picks. Problems travel as rt::RunError up to write_starter_study(),
 * which prints them and returns 1.
 */
#include "common/init_study.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "common/run_error.h"
#include "common/study_file.h"
#include "common/table_input.h"

namespace growth {
namespace {

namespace fs = std::filesystem;

// The kind limits the part a column can play: Numbers or Dates can be the time, other Numbers are
// measured, and Text can name plants or groups. Empty means that every cell was missing.
enum class Kind { Numbers, Dates, Text, Empty };

const char* kind_name(Kind k) {
    switch (k) {
        case Kind::Numbers: return "numbers";
        case Kind::Dates: return "dates";
        case Kind::Text: return "text";
        case Kind::Empty: return "empty";
    }
    return "";
}

// The missing values a study has when its file does not say otherwise.
bool missing(const std::string& cell) { return cell.empty() || cell == "NA"; }

// A column that already holds parsed numbers is Numbers at once. Otherwise both readings start out
// possible and each cell that is present may rule one out: "12", "NA", "7" stays Numbers, while a
// single word among them makes the column Text.
Kind kind_of(const ColumnTable& t, const Column& c) {
    if (!c.number.empty()) return Kind::Numbers;
    bool any = false, numbers = true, dates = true;
    for (const std::string& cell : c.text) {
        if (missing(cell)) continue;
        any = true;
        numbers = numbers && parse_number(cell, t.decimal_comma);
        dates = dates && parse_date_days(cell);
        // A reading once ruled out never comes back, so the remaining cells cannot change the
        // answer.
        if (!numbers && !dates) return Kind::Text;
    }
    // Without this test a column with no values would pass as Numbers, since nothing ruled that
    // out.
    if (!any) return Kind::Empty;
    return numbers ? Kind::Numbers : Kind::Dates;
}

// Whether one of the name's words (its runs of letters and digits, without
// case) is one of `words`: "Days_after_sowing" is named like "days".
bool named_like(const std::string& name, std::initializer_list<std::string_view> words) {
    std::string word;
    auto matches = [&] { return std::find(words.begin(), words.end(), word) != words.end(); };
    // The added space ends the last word, which would otherwise never be compared. Whole words
    // must match: "update" is not named like "date".
    for (char c : name + " ") {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else {
            if (!word.empty() && matches()) return true;
            word.clear();
        }
    }
    return false;
}


// Pads only; a string longer than the width comes back whole, so callers must allow for lines that
// overrun.
std::string padded(std::string s, std::size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

// A key's line with its comment in a column of its own.
std::string keyed(const std::string& line, const std::string& comment) {
    // "span = 2" has 8 characters and gets 26 spaces, which puts its # in place 35. A line of 34
    // or more gets one space, and an empty line gives a comment that continues the one above.
    return padded(line, 34) + (line.size() < 34 ? "" : " ") + "# " + comment + "\n";
}

// Whether some value of the column stands in more than one row: a column
// that can split the plants into groups.
bool repeats(const Column& c) {
    std::vector<std::string> v;
    for (const std::string& cell : c.text)
        if (!missing(cell)) v.push_back(cell);
    // Sorting brings equal values side by side for adjacent_find: b, a, b becomes a, b, b. Missing
    // cells were left out, so two blanks do not count as a repeat.
    std::sort(v.begin(), v.end());
    return std::adjacent_find(v.begin(), v.end()) != v.end();
}

// The day of the earliest date of a column of dates, as written.
std::string earliest_date(const Column& c) {
    std::string day;
    double least = 0;
    for (const std::string& cell : c.text) {
        const std::optional<double> d = missing(cell) ? std::nullopt : parse_date_days(cell);
        if (d && (day.empty() || *d < least)) {
            least = *d;
            // Ten characters are the length of an ISO date such as 2024-05-01; leading blanks are
            // passed over and whatever follows the date is dropped. An empty `day` marks that no
            // date has been found yet.
            day = cell.substr(cell.find_first_not_of(" \t"), 10);
        }
    }
    return day;
}

}  // namespace

// Composes the text without touching any file. Throws when no column can be the time, or when none
// of numbers is left to measure; a missing plant or group column is no error, as their keys are
// then written as commented examples.
std::string starter_study(const ColumnTable& table, const std::string& data, const std::string& command) {
    const std::size_t n = table.columns.size();
    std::vector<Kind> kinds;
    for (const Column& c : table.columns) kinds.push_back(kind_of(table, c));
    // Gives the lowest column index that fits, or -1, which is why the picks are signed and are
    // compared through casts.
    auto first = [&](auto&& fits) -> std::ptrdiff_t {
        for (std::size_t c = 0; c < n; ++c)
            if (fits(c)) return static_cast<std::ptrdiff_t>(c);
        return -1;
    };
    // A name alone is not enough: a column called "date" whose cells are words cannot be the time.
    auto timed = [&](std::size_t c) { return kinds[c] == Kind::Numbers || kinds[c] == Kind::Dates; };
    const char* why = "named like a time";
    std::ptrdiff_t time = first([&](std::size_t c) {
        return timed(c) && named_like(table.columns[c].name, {"day", "days", "time", "hour", "hours", "das", "dap",
                                                              "dat", "dae", "date", "week", "weeks"});
    });
    // Reached with no time only when no name fitted. Dates are tried before numbers, so a numeric
    // first column and a second one of dates give the second. `why` changes only here and keeps
    // its first wording when the name decided.
    for (Kind k : {Kind::Dates, Kind::Numbers}) {
        if (time >= 0) break;
        time = first([&](std::size_t c) { return kinds[c] == k; });
        why = k == Kind::Dates ? "its first column of dates" : "its first column of numbers";
    }
    const std::string where = table.file.empty() ? std::string("the table") : "data set " + table.file;
    if (time < 0)
        throw rt::RunError(where + " has no column of numbers or dates, for the plants' times: a study needs one, "
                                   "and at least one measured column of numbers");
    // Both lists keep the table's order. Columns of dates other than the time, and empty ones, go
    // into neither.
    std::vector<std::size_t> measured, ids;
    for (std::size_t c = 0; c < n; ++c) {
        if (static_cast<std::ptrdiff_t>(c) != time && kinds[c] == Kind::Numbers) measured.push_back(c);
        if (kinds[c] == Kind::Text) ids.push_back(c);
    }
    // Z is leaf area in most growth analyses: a column named like it goes
    // second.
    auto area = std::find_if(measured.begin(), measured.end(), [&](std::size_t c) {
        return named_like(table.columns[c].name, {"area", "la", "lai", "sla"});
    });
    // With a single measured column there is no second place to move it to; y and z then share it.
    const bool z_area = area != measured.end() && measured.size() > 1;
    if (z_area) {
        // The index is copied out because erase() invalidates `area`. At least one column remains
        // after it, so begin() + 1 is a valid place: columns 1, 2, 4 with 4 the area become 1, 4,
        // 2, and 1, 2 with 1 the area become 2, 1.
        const std::size_t z_column = *area;
        measured.erase(area);
        measured.insert(measured.begin() + 1, z_column);
    }
    const std::string& time_name = table.columns[static_cast<std::size_t>(time)].name;
    if (measured.empty())
        throw rt::RunError(where + " has no column of numbers besides " + toml_string(time_name) +
                           ", its time: a study needs at least one measured column of numbers");
    // The first text column with a fitting name wins; failing that, the first text column of all.
    // It stays -1 if the table has no text.
    std::ptrdiff_t plant = -1;
    for (std::size_t c : ids)
        if (plant < 0 && named_like(table.columns[c].name, {"plant", "id", "pot", "sample", "individual"}))
            plant = static_cast<std::ptrdiff_t>(c);
    if (plant < 0 && !ids.empty()) plant = static_cast<std::ptrdiff_t>(ids.front());

    auto name = [&](std::size_t c) { return toml_string(table.columns[c].name); };
    std::size_t width = 0;
    // Names line up in the list of columns, but for one too long for it.
    for (std::size_t c = 0; c < n; ++c) width = std::max(width, std::min<std::size_t>(name(c).size(), 24));
    // These are already quoted for TOML and can go straight into keys and lists.
    const std::string y = name(measured[0]), z = name(measured.size() > 1 ? measured[1] : measured[0]);

    std::string s;
    s += "# A starter study of " + toml_string(data) + ", written by " + command + " --init from the table's\n";
    s += "# columns, with guesses at what they hold.  Check every key, change what the\n";
    s += "# guesses got wrong, then run\n";
    s += "#     " + command + " --problem study.toml\n";
    s += "# (tavo30 fits splines, rgr relative growth rates; both read this one file,\n";
    s += "# and each passes over the other's keys).\n";
    s += "#\n";
    s += "# The table's columns (" + std::to_string(table.rows()) + (table.rows() == 1 ? " row" : " rows") + "):\n";
    for (std::size_t c = 0; c < n; ++c) {
        std::string role;
        if (static_cast<std::ptrdiff_t>(c) == time) role = "the time (guessed: " + std::string(why) + ")";
        else if (static_cast<std::ptrdiff_t>(c) == plant) role = "the plant (guessed)";
        else if (kinds[c] == Kind::Text) role = "an id, or groups";
        else if (kinds[c] == Kind::Numbers) role = "measured";
        s += "#   " + padded(name(c), width) + "  " + padded(kind_name(kinds[c]), 8);
        // Empty columns and spare columns of dates have no role, so their line would end in the
        // padding of the kind; the loop below trims it.
        s += role.empty() ? "" : "  " + role;
        while (s.back() == ' ') s.pop_back();
        s += "\n";
    }
    s += "\n";
    const std::string stem = fs::path(data).stem().string();
    const char* const kPlantComment = "an id shown in the per-plant rows of the tables";
    // In TOML a key belongs to the last table header above it, so the study's own keys must all be
    // written before [units] and [[analysis]]. Keys that begin with # are suggestions that take
    // effect only once uncommented.
    s += keyed("title = " + toml_string(stem), "the title of the reports (60 characters)");
    s += keyed("data = " + toml_string(data), "the table, from the folder of this file");
    s += keyed("# data_title = " + toml_string(fs::path(data).filename().string()),
               "the data set's title in the reports; by default the table's name");
    s += keyed("time = " + toml_string(time_name), "the column of each plant's time: numbers, or ISO dates");
    if (kinds[static_cast<std::size_t>(time)] == Kind::Dates)
        s += keyed("# time_origin = " + toml_string(earliest_date(table.columns[static_cast<std::size_t>(time)])),
                   "the date the times count from; by default the earliest");
    if (plant >= 0)
        s += keyed("plant = " + name(static_cast<std::size_t>(plant)), kPlantComment);
    else
        s += keyed("# plant = \"plant_id\"", kPlantComment);
    // Only text columns with a repeated value can form groups, and the plant is left out. If none
    // qualifies, a sample name stands in the commented key.
    std::string by;
    for (std::size_t c : ids)
        if (static_cast<std::ptrdiff_t>(c) != plant && repeats(table.columns[c]))
            by += (by.empty() ? "" : ", ") + name(c);
    s += keyed("# by = [" + (by.empty() ? std::string("\"cultivar\"") : by) + "]",
               "one run for each group of these columns' values");
    // The same two values that missing() passes over, so the cells ignored in guessing a column's
    // kind are also missing when the study runs.
    s += keyed("missing = [\"\", \"NA\"]", "cells that are missing values: their plant is left out");
    s += keyed("", "of each analysis that uses the column");
    s += keyed("# stepwise = \"sound\"", "tavo30: stepwise fits computed soundly, not as classic");
    s += "\n";
    s += "# Each column's unit, shown in the tables and the pictures:\n";
    // The header is commented out along with its keys; uncommenting a unit without it would make
    // that unit a key of the study itself.
    s += "# [units]\n";
    s += "# " + toml_string(time_name) + " = \"d\"\n";
    for (std::size_t c : measured) s += "# " + name(c) + " = \"\"\n";
    s += "\n";
    s += "# An analysis: y and z are each a column, or a list of 1 to 3 columns summed\n";
    s += "# (y = [\"leaf_dw\", \"stem_dw\"]).  Copy the block for another analysis.\n";
    s += "[[analysis]]\n";
    // Built from the raw names and quoted once as a whole; y and z would bring their own quotes
    // into the title.
    s += keyed("title = " + toml_string(table.columns[measured[0]].name + " and " +
                                        table.columns[measured.size() > 1 ? measured[1] : measured[0]].name),
               "the sub-problem's title (60 characters)");
    s += keyed("y = " + y, measured.size() == 1 ? "guessed: the only measured column"
                                                : "guessed: the first measured column");
    s += keyed("z = " + z, measured.size() == 1 ? "the same again: change it if you can"
                           : z_area         ? "guessed: named like an area"
                                            : "guessed: the next measured column");
    s += keyed("# y_name = \"Y\"", "the names in the reports (8 characters); by default");
    s += keyed("# z_name = \"Z\"", "the column's name");
    s += keyed("y_scale = 1.0", "multiplies the sum of the y columns");
    s += keyed("z_scale = 1.0", "multiplies the sum of the z columns");
    s += keyed("time_divisor = 1.0", "divides the times, which are then rounded to");
    s += keyed("", "whole numbers: 7 for weeks from days");
    s += keyed("rate_scale = 1.0", "multiplies the growth rates");
    s += keyed("y_knots = 0", "tavo30: 0 for a stepwise polynomial; 1 to 5 for");
    s += keyed("z_knots = 0", "as many knots estimated, or a list of set times");
    s += keyed("", "and \"estimate\": [14.0, \"estimate\", 28.0]");
    s += keyed("span = 2", "rgr: harvests in a span of the smoothing, 2 or more");
    s += keyed("# boundaries = [4]", "rgr: the last harvest of each segment but the last");
    if (measured.size() > 2) {
        std::string more;
        // Starts at 2 because y and z took the first two places, after any move of the area
        // column.
        for (std::size_t k = 2; k < measured.size(); ++k) more += (more.empty() ? "" : ", ") + name(measured[k]);
        s += "\n# The other measured columns: " + more + "\n";
    }
    return s;
}

// Returns 0 once the file is written, or 1 after a message on stderr. `program` leads the
// messages, while `command` is what the user is told to type.
int write_starter_study(const std::string& table_path, const char* program, const char* command) {
    const std::string lead = std::string(program) + ": ";
    try {
        // A study file, say, would be read as a table of odd columns: what
        // --init takes is named by its ending, as the runs name a table.
        if (!names_table(table_path) && !names_spreadsheet(table_path))
            throw rt::RunError(lead + "--init takes a table, a file named .csv or .tsv: " + table_path +
                               " is not one; give the table the study is to read (" + command + " --init growth.csv)");
        // Reading and composing come before the file is created, so a table that cannot be used
        // leaves no study behind.
        ColumnTable table = read_table(table_path, program);
        const fs::path table_file(table_path);
        // The study goes into the table's own folder and names the table by file name alone:
        // plots/growth.csv gives plots/study.toml with growth.csv as its data.
        const fs::path study = table_file.parent_path() / "study.toml";
        const std::string text = starter_study(table, table_file.filename().string(), command);
        // O_EXCL makes the check and the creation one step: an existing study fails with EEXIST
        // and is never overwritten.
        const int fd = ::open(study.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0) {
            // Kept at once, since building the message may change errno.
            const int err = errno;
            if (err == EEXIST)
                throw rt::RunError(lead + study.string() + " is there already: nothing written; edit it, or move it " +
                                   "away for a new one");
            throw rt::RunError(lead + "cannot create " + study.string() + ": " + std::strerror(err));
        }
        std::size_t done = 0;
        int err = 0;
        // write() may take only part of the text, so `done` moves on by what it took. An
        // interrupted call leaves both `done` and `err` alone and is tried again.
        while (done < text.size() && !err) {
            const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
            if (w < 0 && errno != EINTR) err = errno;
            if (w > 0) done += static_cast<std::size_t>(w);
        }
        // Some file systems report a failed write only at close, so its error counts too, unless
        // an earlier one is already held.
        if (::close(fd) != 0 && !err) err = errno;
        // The partial file is removed; it cannot be a user's earlier study, as O_EXCL let only a
        // new file be opened.
        if (err) {
            ::unlink(study.c_str());
            throw rt::RunError(lead + "cannot write " + study.string() + ": " + std::strerror(err) +
                               ": nothing written");
        }
        std::printf("wrote %s, a starter study of %s\n", study.c_str(), table_path.c_str());
        std::printf("check its guesses, then run: %s --problem %s\n", command, study.c_str());
        std::fflush(stdout);
        return 0;
    } catch (const rt::RunError& e) {
        const std::string m = e.what();
        // rfind from position 0 tests for a prefix: messages thrown here already begin with the
        // program's name, those of starter_study() do not, and neither should show it twice.
        std::fprintf(stderr, "%s%s\n", m.rfind(lead, 0) == 0 ? "" : lead.c_str(), m.c_str());
        return 1;
    }
}

}  // namespace growth
