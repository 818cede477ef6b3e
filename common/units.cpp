#include "units.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "listdir.h"

extern char** environ;

namespace rt {

struct Units::Unit {
    int number = 0;
    std::string name;  // the file name before redirection: fort2, SUMMARY
    std::string path;  // the path used
    std::string role;  // "problem file", for error reports
    std::FILE* f = nullptr;
    bool output = false;
    bool standard = false;  // the process's own stream: flushed, not closed
    bool carriage = false;  // unit 6: column 1 is carriage control
    bool wrote = false;     // a record has been written
    bool regular = false;   // an output that is a regular file: cut to `written` when closed
    long long written = 0;  // bytes written to an output
    int recno = 0;          // records read so far (the number of the last one)
    long long offset = 0;   // where the next record starts (kept here: asking the stream costs a system call)
    std::vector<long long> starts;  // where each record read so far began
    unsigned noted = 0;             // the ReadNote kinds of the last read
    std::string hint;               // what may explain a later error (Units::suspect)
    char* line = nullptr;
    std::size_t cap = 0;
    std::unique_ptr<char[]> buffer;  // the stream's buffer, left uninitialised

    ~Unit() { std::free(line); }

    // "problem file fort2" or "report SUMMARY (redirected to /tmp/s)".
    std::string label() const {
        std::string s = role.empty() ? "file" : role;
        s += ' ';
        s += name;
        if (path != name && !standard) s += " (redirected to " + path + ")";
        return s;
    }
};

namespace {

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
        if (up(a[i]) != up(b[i])) return false;
    }
    return true;
}

std::string default_name(int unit) { return "fort" + std::to_string(unit); }

// The value of the environment variable named like the file, letters in
// either case (an exact match wins), leading blanks skipped; none if there
// is no such variable.
const char* redirection(std::string_view name) {
    const char* found = nullptr;
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (!eq) continue;
        std::string_view key(*e, static_cast<std::size_t>(eq - *e));
        if (!same_name(key, name)) continue;
        if (key == name) {  // an exact match wins over one that differs in case
            found = eq + 1;
            break;
        }
        if (!found) found = eq + 1;
    }
    if (found)
        while (*found == ' ') ++found;
    return found;
}

}  // namespace

std::string Units::resolve(std::string_view name) {
    const char* found = redirection(name);
    return found ? std::string(found) : std::string(name);
}

std::string Units::path_for(int unit, std::string_view name, bool output) const {
    std::string file = name.empty() ? default_name(unit) : std::string(name);
    if (auto given = places_.unit_paths.find(unit); given != places_.unit_paths.end()) return given->second;
    if (const char* found = redirection(file)) return found;
    if (!output || places_.output_dir.empty()) return file;
    std::string path = places_.output_dir;
    if (path.back() != '/') path += '/';
    return path + file;
}

Units::Units(std::string program) : program_(std::move(program)) { units_.resize(kMaxUnit + 1); }

Units::~Units() { close_all(); }

Units::Unit& Units::get(int unit) {
    if (unit < 0 || unit > kMaxUnit) throw std::logic_error("unit number out of range");
    if (!units_[unit]) {
        units_[unit] = std::make_unique<Unit>();
        units_[unit]->number = unit;
    }
    return *units_[unit];
}

void Units::open_input(int unit, std::string_view name, std::string_view role) {
    close(unit);
    Unit& u = get(unit);
    u.role = role;
    u.output = false;
    u.recno = 0;
    u.offset = 0;
    u.starts.clear();
    if (name.empty() && unit == 5) {
        u.name = u.path = "standard input";
        u.f = stdin;
        u.standard = true;
        return;
    }
    u.name = name.empty() ? default_name(unit) : std::string(name);
    u.path = path_for(unit, u.name, false);
    u.standard = false;
    u.f = std::fopen(u.path.c_str(), "rb");
    int err = errno;
    struct stat st {};
    if (u.f && fstat(fileno(u.f), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(u.f);
        u.f = nullptr;
        err = EISDIR;
    }
    if (!u.f) throw RunError(program_ + ": cannot open " + u.label() + " for reading: " + std::strerror(err));
    if (S_ISREG(st.st_mode)) files_.push_back({st.st_dev, st.st_ino, u.label(), false});
}

void Units::open_output(int unit, std::string_view name, std::string_view role) {
    close(unit);
    Unit& u = get(unit);
    u.role = role.empty() ? "file" : std::string(role);
    u.output = true;
    u.wrote = false;
    u.carriage = unit == 6;
    if (name.empty() && unit == 6) {
        u.name = u.path = "standard output";
        u.f = stdout;
        u.standard = true;
        return;
    }
    u.name = name.empty() ? default_name(unit) : std::string(name);
    u.path = path_for(unit, u.name, true);
    u.standard = false;
    // Writing an output destroys what the file held: a name redirected onto
    // one of the run's own input files, or onto another of its outputs, is
    // refused before anything is written.
    struct stat st {};
    if (stat(u.path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        for (const auto& k : files_)
            if (k.dev == st.st_dev && k.ino == st.st_ino)
                throw RunError(program_ + ": " + u.label() + " is the same file as " + k.label +
                               (k.output ? ", which this run writes too" : ", which this run reads") +
                               ": refusing to overwrite it");
    }
    // The file is written over from its start and cut to what this run wrote
    // when it is closed, rather than emptied when it is opened: emptying a
    // file of the last run's reports and filling it again costs some file
    // systems more than the whole analysis.  Every way out of a run closes
    // its units, so afterwards the file holds only this run's records.
    int fd = ::open(u.path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) throw RunError(program_ + ": cannot create " + u.label() + ": " + std::strerror(errno));
    u.f = fdopen(fd, "wb");
    if (!u.f) {
        int err = errno;
        ::close(fd);
        throw RunError(program_ + ": cannot create " + u.label() + ": " + std::strerror(err));
    }
    u.regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    u.written = 0;
    if (u.regular) files_.push_back({st.st_dev, st.st_ino, u.label(), true});
    // Reports are written in large blocks; nothing is lost on an error,
    // because every way out of a run closes its units.
    constexpr std::size_t kBuffer = 1 << 16;
    if (!u.buffer) u.buffer = std::make_unique_for_overwrite<char[]>(kBuffer);
    std::setvbuf(u.f, u.buffer.get(), _IOFBF, kBuffer);
}

bool Units::close_unit(Unit& u, std::string* problem) {
    if (!u.f) return true;
    bool ok = true;
    if (u.output && u.carriage && u.wrote) {
        if (std::fwrite("\r\n", 1, 2, u.f) != 2) ok = false;
        u.written += 2;
    }
    if (std::fflush(u.f) != 0) ok = false;
    if (std::ferror(u.f)) ok = false;
    if (u.output && u.regular && ftruncate(fileno(u.f), u.written) != 0) ok = false;
    int err = errno;
    if (!u.standard && std::fclose(u.f) != 0) {
        ok = false;
        err = errno;
    }
    u.f = nullptr;
    if (!ok && problem) {
        *problem = program_ + ": cannot write " + u.label() + ": " + std::strerror(err ? err : EIO);
    }
    return ok;
}

void Units::close(int unit) {
    if (unit < 0 || unit > kMaxUnit || !units_[unit]) return;
    std::string problem;
    if (!close_unit(*units_[unit], &problem)) throw RunError(problem);
}

void Units::close_all() {
    for (auto& u : units_)
        if (u) close_unit(*u, nullptr);
}

Units::Unit& Units::connected(int unit, bool output) {
    Unit& u = get(unit);
    if (!u.f) {
        if (output)
            open_output(unit);
        else
            open_input(unit);
    }
    if (u.output != output)
        throw RunError(program_ + ": " + u.label() + " is used for both reading and writing");
    return get(unit);
}

void Units::error_at(const Unit& u, const std::string& what) const {
    std::string report = program_ + ": " + u.label() + ", " + what;
    if (!u.hint.empty()) report += "\n" + program_ + ": " + u.hint;
    throw RunError(report);
}

void Units::warn(int unit, const std::string& what) {
    ++warnings_;
    std::fprintf(stderr, "%s: warning: %s, %s\n", program_.c_str(), get(unit).label().c_str(), what.c_str());
    std::fflush(stderr);
}

unsigned Units::notes_of_last_read(int unit) const {
    if (unit < 0 || unit > kMaxUnit || !units_[unit]) return 0;
    return units_[unit]->noted;
}

void Units::suspect(int unit, std::string hint) { get(unit).hint = std::move(hint); }

void Units::invalid(int unit, const std::string& why) {
    const Unit& u = get(unit);
    error_at(u, "record " + std::to_string(u.recno) + ": " + why);
}

int Units::record_number(int unit) const {
    if (unit < 0 || unit > kMaxUnit || !units_[unit]) return 0;
    return units_[unit]->recno;
}

bool Units::read_with(int unit, std::string_view what, bool end_ok,
                      FunctionRef<bool(RecordSource, NoteSink)> body) {
    Unit& u = connected(unit, false);
    auto next = [&u, this](std::string& rec) {
        long long start = u.standard ? -1 : u.offset;
        errno = 0;
        ssize_t n = getline(&u.line, &u.cap, u.f);
        if (n < 0) {
            if (std::ferror(u.f))
                throw RunError(program_ + ": cannot read " + u.label() + " after record " +
                               std::to_string(u.recno) + ": " + std::strerror(errno ? errno : EIO));
            return false;
        }
        u.offset += n;
        std::size_t len = static_cast<std::size_t>(n);
        if (len && u.line[len - 1] == '\n') --len;
        if (len && u.line[len - 1] == '\r') --len;
        rec.assign(u.line, len);
        u.starts.push_back(start);
        ++u.recno;
        return true;
    };
    // The notes of the read become warnings.  A data set typed without
    // decimal points would give one for every field, so of each kind only
    // the first few are shown one by one, and the rest in one line at the end.
    constexpr int kShown = 5;
    struct Tally {
        unsigned kinds;
        int decimals;
        int shown, more, first_hidden, last_hidden;
    };
    std::vector<Tally> tallies;
    u.noted = 0;
    auto notes = [&](const ReadNote& n) {
        u.noted |= n.kinds;
        auto t = std::find_if(tallies.begin(), tallies.end(), [&](const Tally& k) { return k.kinds == n.kinds; });
        if (t == tallies.end()) t = tallies.insert(tallies.end(), Tally{n.kinds, n.decimals, 0, 0, 0, 0});
        if (t->shown == kShown) {
            if (t->more++ == 0) t->first_hidden = u.recno;
            t->last_hidden = u.recno;
            return;
        }
        ++t->shown;
        std::string where = "record " + std::to_string(u.recno);
        if (n.column_first > 0)
            where += ", columns " + std::to_string(n.column_first) + "-" + std::to_string(n.column_last);
        where += n.item > 0 ? ", value " + std::to_string(n.item) + " of " + std::string(what)
                            : " (" + std::string(what) + ")";
        warn(unit, where + ": " + explain(n));
    };
    bool complete = false;
    try {
        complete = body(next, notes);
    } catch (const FieldError& e) {
        error_at(u, "record " + std::to_string(u.recno) + ", columns " + std::to_string(e.column_first) +
                        "-" + std::to_string(e.column_last) + " (" + std::string(what) + "): expected " +
                        e.expected + ", found " + quoted(e.found));
    } catch (const ListError& e) {
        error_at(u, "record " + std::to_string(u.recno) + ", value " + std::to_string(e.item) + " of " +
                        std::string(what) + ": expected " + e.expected + ", found " + quoted(e.found));
    }
    for (const Tally& t : tallies) {
        if (t.more == 0) continue;
        std::string records = t.first_hidden == t.last_hidden
                                  ? "record " + std::to_string(t.first_hidden)
                                  : "records " + std::to_string(t.first_hidden) + "-" + std::to_string(t.last_hidden);
        warn(unit, records + " (" + std::string(what) + "): " + std::to_string(t.more) + " more like the " +
                       std::to_string(kShown) + " above (" + describe_kinds(t.kinds, t.decimals) +
                       "), not shown one by one");
    }
    if (complete) return true;
    if (end_ok) return false;
    error_at(u, "end of file after record " + std::to_string(u.recno) + " while reading " + std::string(what));
}

bool Units::read_or_end(int unit, const Format& fmt, std::span<const InItem> items, std::string_view what) {
    return read_with(unit, what, true,
                     [&](RecordSource next, NoteSink notes) { return format_read(fmt, items, next, notes); });
}

bool Units::read_or_end(int unit, const Format& fmt, std::initializer_list<InItem> items,
                        std::string_view what) {
    return read_or_end(unit, fmt, std::span<const InItem>(items.begin(), items.size()), what);
}

void Units::read(int unit, const Format& fmt, std::span<const InItem> items, std::string_view what, Rows rows) {
    read_with(unit, what, false,
              [&](RecordSource next, NoteSink notes) { return format_read(fmt, items, next, notes, rows); });
}

void Units::read(int unit, const Format& fmt, std::initializer_list<InItem> items, std::string_view what) {
    read(unit, fmt, std::span<const InItem>(items.begin(), items.size()), what);
}

bool Units::read_list_or_end(int unit, std::initializer_list<InItem> items, std::string_view what) {
    std::span<const InItem> s(items.begin(), items.size());
    return read_with(unit, what, true, [&](RecordSource next, NoteSink notes) { return list_read(s, next, notes); });
}

void Units::read_list(int unit, std::span<const InItem> items, std::string_view what) {
    read_with(unit, what, false, [&](RecordSource next, NoteSink notes) { return list_read(items, next, notes); });
}

void Units::read_list(int unit, std::initializer_list<InItem> items, std::string_view what) {
    read_list(unit, std::span<const InItem>(items.begin(), items.size()), what);
}

int Units::count_rest(int unit, int& first, int& last) {
    int record = record_number(unit), count = 0;
    first = last = 0;
    // A pipe or a terminal may not end for a long time, if ever: only a
    // regular file is read to its end.
    Unit& u = connected(unit, false);
    struct stat st {};
    if (u.standard || fstat(fileno(u.f), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    read_with(unit, "the records after the last one read", true, [&](RecordSource next, NoteSink) {
        for (std::string rec; next(rec);) {
            ++record;
            if (rec.find_first_not_of(' ') == std::string::npos) continue;
            if (count++ == 0) first = record;
            last = record;
        }
        return true;
    });
    return count;
}

void Units::backspace(int unit) {
    Unit& u = connected(unit, false);
    if (u.starts.empty()) return;  // at the first record already
    long long start = u.starts.back();
    if (start < 0 || fseeko(u.f, start, SEEK_SET) != 0)
        error_at(u, "cannot step back from record " + std::to_string(u.recno));
    u.starts.pop_back();
    u.offset = start;
    --u.recno;
}

void Units::write(int unit, const Format& fmt, std::span<const Item> items) {
    Unit& u = connected(unit, true);
    format_write(fmt, items, [&](std::string_view rec) {
        bool ok = true;
        if (u.carriage) {
            std::string_view lead = "\r\n";
            if (!rec.empty()) {
                switch (rec[0]) {
                    case '0': lead = "\r\n\r\n"; break;
                    case '1': lead = "\f\r"; break;
                    case '+': lead = "\r"; break;
                    default: break;
                }
                rec.remove_prefix(1);
            }
            ok = std::fwrite(lead.data(), 1, lead.size(), u.f) == lead.size() &&
                 std::fwrite(rec.data(), 1, rec.size(), u.f) == rec.size();
            u.written += static_cast<long long>(lead.size() + rec.size());
        } else {
            ok = std::fwrite(rec.data(), 1, rec.size(), u.f) == rec.size() && std::fwrite("\r\n", 1, 2, u.f) == 2;
            u.written += static_cast<long long>(rec.size() + 2);
        }
        u.wrote = true;
        if (!ok) throw RunError(program_ + ": cannot write " + u.label() + ": " + std::strerror(errno ? errno : EIO));
    });
}

void Units::write_text(int unit, std::string_view text) {
    Unit& u = connected(unit, true);
    const bool ok = std::fwrite(text.data(), 1, text.size(), u.f) == text.size();
    u.written += static_cast<long long>(text.size());
    u.wrote = true;
    if (!ok) throw RunError(program_ + ": cannot write " + u.label() + ": " + std::strerror(errno ? errno : EIO));
}

void Units::write(int unit, const Format& fmt, std::initializer_list<Item> items) {
    write(unit, fmt, std::span<const Item>(items.begin(), items.size()));
}

void Units::write_both(int first, int second, const Format& fmt, std::initializer_list<Item> items) {
    write(first, fmt, items);
    write(second, fmt, items);
}

int Units::stop(int code) {
    std::string problem;
    for (auto& u : units_) {
        std::string p;
        if (u && !close_unit(*u, &p) && problem.empty()) problem = p;
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    std::fprintf(stderr, "\r\nExecution terminated : %d\r\n", code);
    std::fflush(stderr);
    return code;
}

int Units::fail(const std::exception& e, int status) {
    std::string problem;
    for (auto& u : units_) {
        std::string p;
        if (u && !close_unit(*u, &p) && problem.empty()) problem = p;
    }
    std::fprintf(stderr, "%s\n", e.what());
    if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
    std::fflush(stderr);
    // A file that could not be completed is an error, whatever else ended
    // the run.
    return problem.empty() ? status : 1;
}

}  // namespace rt
