#include "common/units.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "common/infile.h"
#include "common/list_input.h"
#include "common/outfile.h"

namespace rt {

struct Units::Unit {
    int number = 0;
    std::string name;  // the file name before redirection: fort2, SUMMARY
    std::string path;  // the path used
    std::string role;  // "problem file", for error reports
    bool output = false;
    bool standard = false;  // the process's own stream: flushed, not closed
    bool carriage = false;  // unit 6: column 1 is carriage control
    bool wrote = false;     // a record has been written
    bool reported = false;  // a failed write has been reported already
    bool kept = false;      // an output of this run that was put in place
    long long recno = 0;    // records read so far (the number of the last one)
    unsigned noted = 0;     // the ReadNote kinds of the last read
    std::string hint;       // what may explain a later error (Units::suspect)
    InFile in;
    OutFile out;
    std::string* memory = nullptr;  // an output of a run kept in memory
    bool discarded = false;         // an output of a run kept in memory that nobody reads

    bool is_open() const { return output ? memory || discarded || out.is_open() : in.is_open(); }

    // "problem file fort2" or "report SUMMARY (redirected to /tmp/s)".
    std::string label() const {
        std::string s = role.empty() ? "file" : role;
        s += ' ';
        s += name;
        if (path != name && !standard) s += " (redirected to " + path + ")";
        return s;
    }
};

std::string Units::path_for(int unit, std::string_view name, bool output) const {
    return place_of(places_, unit, name, output);
}

namespace {

// A closed standard descriptor would be taken by the first file the run
// opens: a report would then receive the error reports, or the data set the
// standard input.
void claim_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        int n = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (n >= 0 && n != fd) {
            dup2(n, fd);
            ::close(n);
        }
    }
}

}  // namespace

Units::Units(std::string program, std::initializer_list<int> plot_units, MemoryFiles* memory)
    : program_(std::move(program)), memory_(memory) {
    if (memory_) {
        diag_.keep_in(memory_);
    } else {
        claim_standard_descriptors();
        OutFile::note_standard_descriptors();
        remove_aside_files_on_signals(program_);
    }
    units_.resize(kMaxUnit + 1);
    for (int u : plot_units) plots_.push_back({u});
}

Units::~Units() {
    // Reached without stop() or fail() only when the end of the run itself
    // ran out of memory: what cannot be put in place now stays aside, for
    // the next run to clear, rather than ending the process from here.
    try {
        end_run(true);
    } catch (...) {
    }
}

Units::Unit& Units::get(int unit) {
    if (unit < 0 || unit > kMaxUnit) [[unlikely]]
        throw std::logic_error("unit number out of range");
    std::unique_ptr<Unit>& u = units_[static_cast<std::size_t>(unit)];
    if (!u) [[unlikely]] {
        u = std::make_unique<Unit>();
        u->number = unit;
    }
    return *u;
}

void Units::open_input(int unit, std::string_view name, std::string_view role) {
    close(unit);
    Unit& u = get(unit);
    u.role = role;
    u.output = false;
    u.recno = 0;
    if (memory_) {
        u.name = u.path = name.empty() ? default_file_name(unit) : std::string(name);
        u.standard = false;
        auto text = memory_->inputs.find(unit);
        if (text == memory_->inputs.end())
            throw RunError(program_ + ": cannot open " + u.label() + " for reading: " + std::strerror(ENOENT));
        u.in.open_text(text->second);
        return;
    }
    if (name.empty() && unit == 5) {
        u.name = u.path = "standard input";
        u.in.open_descriptor(0);
        u.standard = true;
        return;
    }
    u.name = name.empty() ? default_file_name(unit) : std::string(name);
    u.path = path_for(unit, u.name, false);
    u.standard = false;
    if (int err = u.in.open(u.path))
        throw RunError(program_ + ": cannot open " + u.label() + " for reading: " + std::strerror(err));
    const struct stat& st = u.in.identity();
    if (S_ISREG(st.st_mode)) files_.push_back({st.st_dev, st.st_ino, u.label(), false});
}

namespace {

// A file's path with its folder's symbolic links resolved, so that two
// names of one file not made yet compare equal.
std::string named_in_its_folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    char* real = ::realpath(folder.c_str(), nullptr);
    if (!real) return path;
    std::string named = std::string(real) + "/" + base;
    std::free(real);
    return named;
}

}  // namespace

void Units::refuse_if_used(const Unit& u, const struct stat& st) {
    // Writing over one of the run's own input files, or over another of its
    // outputs, would destroy it: refused before anything is written.  A plot
    // file meets this only at its first record, when the reports hold part
    // of the run: they are not put in place over complete earlier ones.
    for (const auto& k : files_)
        if (k.dev == st.st_dev && k.ino == st.st_ino) {
            keep_nothing_ = true;
            throw RunError(program_ + ": " + u.label() + " is the same file as " + k.label +
                           (k.output ? ", which this run writes too" : ", which this run reads") +
                           ": refusing to overwrite it");
        }
}

void Units::open_output(int unit, std::string_view name, std::string_view role) {
    close(unit);
    if (!memory_) note_plot_files();
    Unit& u = get(unit);
    u.role = role.empty() ? "file" : std::string(role);
    u.output = true;
    u.wrote = false;
    u.reported = false;
    u.kept = false;
    u.carriage = unit == 6;
    if (memory_) {
        u.name = u.path = name.empty() ? (unit == 6 ? "standard output" : default_file_name(unit)) : std::string(name);
        u.standard = name.empty() && unit == 6;
        u.discarded = !memory_->keep_outputs;
        if (u.discarded) return;
        u.memory = &memory_->outputs[u.name];
        u.memory->clear();
        return;
    }
    if (name.empty() && unit == 6) {
        u.name = u.path = "standard output";
        u.out.open_descriptor(1);
        u.standard = true;
        outputs_.hold(unit, u.out);
        return;
    }
    u.name = name.empty() ? default_file_name(unit) : std::string(name);
    u.path = path_for(unit, u.name, true);
    u.standard = false;
    switch (u.out.open(u.path, [&](const struct stat& st) { refuse_if_used(u, st); })) {
        case OutFile::Opened::Ok: break;
        case OutFile::Opened::Busy:
            keep_nothing_ = true;
            throw RunError(program_ + ": another run is writing " + u.label() + " (it holds " +
                           u.out.aside_path() + "); this run stops without changing any file");
        case OutFile::Opened::Failed: {
            file_failed_ = true;
            const int err = u.out.error();
            // A missing folder is the output's own fault; anything else that
            // keeps the file aside from being made would be blamed on the
            // output wrongly, most of all a folder that cannot be written to
            // while the report in it can.
            if (u.out.aside_path().empty() || err == ENOENT || err == ENOTDIR)
                throw RunError(program_ + ": cannot create " + u.label() + ": " + std::strerror(err));
            std::string why = "each output is written aside and put in place when the run ends";
            if (err == EACCES || err == EPERM || err == EROFS)
                why += "; the folder must be writable";
            else if (err == EEXIST || err == EISDIR || err == ELOOP)
                why += "; that name is taken by something that is not a file";
            throw RunError(program_ + ": cannot create " + u.out.aside_path() + " beside " + u.label() + " (" +
                           why + "): " + std::strerror(err));
        }
    }
    if (u.out.aside()) {
        // The file written aside may have the name of an earlier output that
        // does not exist yet (SUMMARY=OUT.lock): it would take that output's
        // place when the run ends.
        const std::string aside = named_in_its_folder(u.out.aside_path());
        for (const auto& [target, label] : targets_)
            if (target == aside) {
                const std::string named = u.out.aside_path();
                u.out.finish(false);
                keep_nothing_ = true;
                throw RunError(program_ + ": " + label + " is " + named + ", the file in which " + u.label() +
                               " is written until the run ends: refusing to overwrite it");
            }
        targets_.emplace_back(named_in_its_folder(u.out.target()), u.label());
    }
    outputs_.hold(unit, u.out);
    const struct stat& st = u.out.identity();
    if (S_ISREG(st.st_mode)) files_.push_back({st.st_dev, st.st_ino, u.label(), true});
}

std::string Units::close_unit(Unit& u, bool keep) {
    if (!u.is_open()) return {};
    if (!u.output) {
        u.in.close();
        return {};
    }
    if (u.discarded) {
        u.discarded = false;
        return {};
    }
    if (u.memory) {
        if (keep && u.carriage && u.wrote) *u.memory += "\r\n";
        if (!keep) u.memory->clear();
        u.memory = nullptr;
        u.kept = keep;
        return {};
    }
    if (keep && u.carriage && u.wrote) u.out.put("\r\n");
    const OutputSet::Outcome o = outputs_.end(u.number, keep);
    u.kept = keep && o.error == 0;
    if (o.error == 0 || u.reported) return {};
    return write_failure(u, o.error, o.aside);
}

std::string Units::write_failure(const Unit& u, int err, bool aside) const {
    // A file written aside that failed is not put in place: a report stays
    // as it was, a plot file goes the way of every plot file this run did
    // not write.
    return program_ + ": cannot write " + u.label() + ": " + std::strerror(err) +
           (aside ? " (none of this run's records are kept in it)" : "");
}

Units::Unit* Units::existing(int unit) const {
    return unit < 0 || unit > kMaxUnit ? nullptr : units_[unit].get();
}

void Units::close(int unit) {
    Unit* u = existing(unit);
    if (!u) return;
    std::string problem = close_unit(*u, true);
    if (!problem.empty()) throw RunError(problem);
}

void Units::flush_output(int unit) {
    Unit* u = existing(unit);
    if (u && u->is_open() && u->output && !u->memory && !u->discarded && !u->out.flush()) write_failed(*u);
}

void Units::abandon(int unit) {
    Unit* u = existing(unit);
    if (!u) return;
    u->reported = true;
    close_unit(*u, false);
}

// Every record written or read comes here first.  A unit, once made, is
// never freed (closing it keeps it), so `u` stays good across the opening.
Units::Unit& Units::connected(int unit, bool output) {
    Unit& u = get(unit);
    if (!u.is_open()) [[unlikely]] {
        if (output)
            open_output(unit);
        else
            open_input(unit);
    }
    if (u.output != output) [[unlikely]]
        throw RunError(program_ + ": " + u.label() + " is used for both reading and writing");
    return u;
}

void Units::error_at(const Unit& u, const std::string& what) const {
    std::string report = program_ + ": " + u.label() + ", " + what;
    if (!u.hint.empty()) report += "\n" + program_ + ": " + u.hint;
    throw RunError(report);
}

void Units::warn(int unit, const std::string& what) { diag_.warning(get(unit).label() + ", " + what); }

unsigned Units::notes_of_last_read(int unit) const {
    const Unit* u = existing(unit);
    return u ? u->noted : 0;
}

void Units::suspect(int unit, std::string hint) { get(unit).hint = std::move(hint); }

void Units::invalid(int unit, const std::string& why) {
    const Unit& u = get(unit);
    error_at(u, "record " + std::to_string(u.recno) + ": " + why);
}

void Units::invalid_at(int unit, long long record, const std::string& why) {
    error_at(get(unit), "record " + std::to_string(record) + ": " + why);
}

long long Units::record_number(int unit) const {
    const Unit* u = existing(unit);
    return u ? u->recno : 0;
}

bool Units::read_record(Unit& u, std::string& rec) {
    switch (u.in.next(rec)) {
        case InFile::Read::Record: ++u.recno; return true;
        case InFile::Read::End: return false;
        case InFile::Read::TooLong:
            error_at(u, "record " + std::to_string(u.recno + 1) + ": longer than " +
                            std::to_string(InFile::kMaxRecord) + " characters, the most a record may hold");
        case InFile::Read::Failed: break;
    }
    throw RunError(program_ + ": cannot read " + u.label() + ", record " + std::to_string(u.recno + 1) + ": " +
                   std::strerror(u.in.error()));
}

bool Units::read_with(int unit, const std::string_view& what, bool end_ok,
                      FunctionRef<bool(RecordSource, NoteSink)> body, const NoteSink* blank_fields) {
    Unit& u = connected(unit, false);
    auto next = [&u, this](std::string& rec) { return read_record(u, rec); };
    // The notes of the read become warnings.  A data set typed without
    // decimal points would give one for every field, so of each kind only
    // the first few are shown one by one, and the rest in one line at the end.
    constexpr int kShown = 5;
    struct Tally {
        unsigned kinds;
        int decimals;
        int shown, more;
        long long first_hidden, last_hidden;
    };
    std::vector<Tally> tallies;
    u.noted = 0;
    auto notes = [&](const ReadNote& n) {
        if (n.kinds == ReadNote::kBlankField) {
            if (blank_fields) (*blank_fields)(n);
            return;
        }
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
    } catch (const std::bad_alloc&) {
        error_at(u, "record " + std::to_string(u.recno + 1) + ": out of memory while reading " + std::string(what));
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

bool Units::read_or_end(int unit, const Format& fmt, std::span<const InItem> items, std::string_view what,
                        Rows rows) {
    return read_with(unit, what, true,
                     [&](RecordSource next, NoteSink notes) { return format_read(fmt, items, next, notes, rows); });
}

bool Units::read_or_end(int unit, const Format& fmt, std::initializer_list<InItem> items,
                        std::string_view what, Rows rows) {
    return read_or_end(unit, fmt, std::span<const InItem>(items.begin(), items.size()), what, rows);
}

void Units::read(int unit, const Format& fmt, std::span<const InItem> items, std::string_view what, Rows rows) {
    read_with(unit, what, false,
              [&](RecordSource next, NoteSink notes) { return format_read(fmt, items, next, notes, rows); });
}

void Units::read(int unit, const Format& fmt, std::span<const InItem> items, std::string_view what, Rows rows,
                 NoteSink blank_fields) {
    read_with(
        unit, what, false,
        [&](RecordSource next, NoteSink notes) { return format_read(fmt, items, next, notes, rows); },
        &blank_fields);
}

void Units::read(int unit, const Format& fmt, std::initializer_list<InItem> items, std::string_view what,
                 Rows rows) {
    read(unit, fmt, std::span<const InItem>(items.begin(), items.size()), what, rows);
}

bool Units::read_list_or_end(int unit, std::initializer_list<InItem> items, std::string_view what) {
    std::span<const InItem> s(items.begin(), items.size());
    return read_with(unit, what, true, [&](RecordSource next, NoteSink notes) { return list_read(s, next, notes); });
}

void Units::read_list(int unit, std::span<const InItem> items, std::string_view what) {
    read_with(unit, what, false, [&](RecordSource next, NoteSink notes) { return list_read(items, next, notes); });
}

void Units::read_list_in_parts(int unit, std::span<const InItem> first, std::string_view first_what,
                               FunctionRef<std::span<const InItem>()> rest, std::string_view rest_what) {
    // The reports name the part being read: read_with looks at `what` anew
    // for each report.
    std::string_view what = first_what;
    read_with(unit, what, false, [&](RecordSource next, NoteSink notes) {
        ListReader list(next, &notes);
        if (!list.read(first)) return false;
        const std::span<const InItem> more = rest();
        what = rest_what;
        return list.read(more);
    });
}

void Units::read_list(int unit, std::initializer_list<InItem> items, std::string_view what) {
    read_list(unit, std::span<const InItem>(items.begin(), items.size()), what);
}

int Units::count_rest(int unit, int& first, int& last) {
    long long record = record_number(unit);
    int count = 0;
    first = last = 0;
    // A pipe or a terminal may not end for a long time, if ever: only a
    // regular file is read to its end.
    Unit& u = connected(unit, false);
    if (u.standard || !S_ISREG(u.in.identity().st_mode)) return 0;
    auto clamp = [](long long r) { return static_cast<int>(std::min<long long>(r, INT_MAX)); };
    read_with(unit, "the records after the last one read", true, [&](RecordSource next, NoteSink) {
        for (std::string rec; next(rec);) {
            ++record;
            if (rec.find_first_not_of(' ') == std::string::npos) continue;
            if (count < INT_MAX && count++ == 0) first = clamp(record);
            last = clamp(record);
        }
        return true;
    });
    return count;
}

void Units::write_failed(Unit& u) {
    u.reported = true;
    file_failed_ = true;
    throw RunError(write_failure(u, u.out.error(), u.out.aside()));
}

void Units::put(Unit& u, std::string_view bytes) {
    if (u.memory) {
        u.memory->append(bytes);
        return;
    }
    if (!u.out.put(bytes)) write_failed(u);
}

void Units::put_record(Unit& u, RecordInPlace rec) {
    u.wrote = true;
    // The line ends go into the room around the record, which then goes
    // to the file in one piece.
    char* first = rec.data;
    std::size_t size = rec.size;
    if (u.carriage) {
        std::string_view lead = "\r\n";
        if (size > 0) {
            switch (rec.data[0]) {
                case '0': lead = "\r\n\r\n"; break;
                case '1': lead = "\f\r"; break;
                case '+': lead = "\r"; break;
                default: break;
            }
            ++first;  // the carriage control itself is not written
            --size;
        }
        first -= lead.size();
        std::memcpy(first, lead.data(), lead.size());
        size += lead.size();
    } else {
        first[size++] = '\r';
        first[size++] = '\n';
    }
    put(u, std::string_view(first, size));
    if (u.out.flushes_every_record() && !u.out.flush()) write_failed(u);
}

void Units::write(int unit, const Format& fmt, std::span<const Item> items) {
    Unit& u = connected(unit, true);
    if (u.discarded) return;
    format_write_in_place(fmt, items, [&](RecordInPlace rec) { put_record(u, rec); });
}

void Units::write_text(int unit, std::string_view text) {
    Unit& u = connected(unit, true);
    if (u.discarded) return;
    u.wrote = true;
    put(u, text);
}

void Units::write(int unit, const Format& fmt, std::initializer_list<Item> items) {
    write(unit, fmt, std::span<const Item>(items.begin(), items.size()));
}

void Units::write_both(int first, int second, const Format& fmt, std::initializer_list<Item> items) {
    write(first, fmt, items);
    write(second, fmt, items);
}

std::vector<std::string> Units::end_run(bool keep) {
    std::vector<std::string> problems;
    if (memory_) {
        // Nothing to put in place: the outputs are kept, or emptied.
        for (auto& u : units_)
            if (u) {
                close_unit(*u, keep);
                u->kept = false;
            }
        return problems;
    }
    SignalsHeld hold;  // no signal between the outputs and the stale plot files
    for (auto& u : units_) {
        if (!u || !u->is_open()) continue;
        if (!u->output)
            u->in.close();
        else if (keep && u->carriage && u->wrote)
            u->out.put("\r\n");  // the line end of the last record
    }
    bool kept = keep, aside = false;
    for (const OutputSet::Outcome& o : keep ? outputs_.commit() : outputs_.rollback()) {
        Unit& u = *units_[o.key];
        u.kept = o.kept;
        kept = kept && o.kept;
        aside = aside || o.aside;
        if (o.error != 0 && !u.reported) problems.push_back(write_failure(u, o.error, o.aside));
    }
    if (keep && outputs_.journal_error() != 0)
        problems.push_back(program_ + ": cannot write " + outputs_.journal() +
                           ", the journal with which the run puts its files in place: " +
                           std::strerror(outputs_.journal_error()));
    // A file that could not be written keeps the whole earlier set, reports,
    // plot files and tables alike: the run's files go together or not at all.
    if (kept)
        remove_stale_plot_files(problems);
    else if (aside && (keep || file_failed_))
        problems.push_back(program_ + ": none of this run's files is put in place; the earlier ones are left as "
                                      "they were");
    // What the run has done is done: a later end (the destructor's) finds
    // nothing left to put in place or remove.
    for (auto& u : units_)
        if (u) u->kept = false;
    for (auto& p : plots_) p.noted = false;
    plots_noted_ = false;
    files_.clear();
    targets_.clear();
    return problems;
}

// Notes the plot files as they are before the run writes anything: one that
// is still the same file, unchanged, when the run ends is an earlier run's.
void Units::note_plot_files() {
    if (plots_noted_) return;
    plots_noted_ = true;
    for (auto& p : plots_) {
        const std::string path = path_for(p.unit, {}, true);
        p.existed = ::lstat(path.c_str(), &p.st) == 0 && S_ISREG(p.st.st_mode);
        p.aside_existed = ::lstat((path + ".lock").c_str(), &p.aside_st) == 0 && S_ISREG(p.aside_st.st_mode);
        p.noted = true;
    }
}

namespace {

// A file written aside that a killed run left beside a plot file is taken
// over only by a run that writes that plot file; one that does not would
// leave it for good.  It is removed if it is still the file that was there
// when the run began and no live run holds its lock.
void remove_left_aside(const std::string& path, const struct stat& was) {
    struct stat now {};
    if (::lstat(path.c_str(), &now) != 0 || !S_ISREG(now.st_mode) || !same_file(now, was)) return;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return;
    struct stat held {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && same_file(held, was)) ::unlink(path.c_str());
    ::close(fd);
}

}  // namespace

void Units::remove_stale_plot_files(std::vector<std::string>& problems) {
    auto same = [](const struct timespec& a, const struct timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    for (auto& p : plots_) {
        if (!p.noted) continue;
        const std::string path = path_for(p.unit, {}, true);
        if (p.aside_existed) remove_left_aside(path + ".lock", p.aside_st);
        if (!p.existed) continue;
        if (units_[p.unit] && units_[p.unit]->kept) continue;  // written by this run
        struct stat now {};
        if (::lstat(path.c_str(), &now) != 0 || !same_file(now, p.st) ||
            now.st_size != p.st.st_size || !same(now.st_mtim, p.st.st_mtim) || !same(now.st_ctim, p.st.st_ctim))
            continue;  // changed or replaced meanwhile: not ours to remove
        bool used = false;
        for (const auto& k : files_) used = used || (k.dev == now.st_dev && k.ino == now.st_ino);
        if (used) continue;  // one of this run's own files under another name
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            std::string label = default_file_name(p.unit);
            if (path != label) label += " (redirected to " + path + ")";
            problems.push_back(program_ + ": cannot remove the plot file " + label +
                               " of an earlier run: " + std::strerror(errno));
        }
    }
}

void Units::file_failed(std::string report) {
    file_failed_ = true;
    failed_files_.push_back(std::move(report));
}

int Units::stop(int code) {
    std::vector<std::string> problems = end_run(!file_failed_);
    if (file_failed_) problems.insert(problems.begin(), failed_files_.begin(), failed_files_.end());
    file_failed_ = false;
    failed_files_.clear();
    for (const auto& p : problems) diag_.error(p);
    if (!problems.empty()) {
        diag_.flush();
        return 1;
    }
    if (end_note_) diag_.note("\r\nExecution terminated : " + std::to_string(code) + "\r\n");
    return code;
}

int Units::fail(const std::exception& e, int status) {
    bool wrote = false;
    for (const auto& u : units_) wrote = wrote || (u && u->output && u->wrote);
    std::vector<std::string> problems = end_run(wrote && !keep_nothing_ && !file_failed_);
    keep_nothing_ = false;
    file_failed_ = false;
    // The files that failed before, in the order they failed, then what
    // ended the run (unless it is one of them).
    bool named = false;
    for (const auto& f : failed_files_) {
        diag_.error(f);
        named = named || f == e.what();
    }
    failed_files_.clear();
    if (!named) diag_.error(e.what());
    for (const auto& p : problems) diag_.error(p);
    diag_.flush();
    // A file that could not be completed is an error, whatever else ended
    // the run.
    return problems.empty() ? status : 1;
}

}  // namespace rt
