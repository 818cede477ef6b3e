/*
 * Turns a classic study into a table and a study file. write_study() first refuses inputs whose
 * names show the new form, then has a Converter read the data set and the problem file into a
 * Study and build a StudySpec from it. Both output texts are made in memory before the folder is
 * touched, so a refusal during the conversion leaves no file behind. Refusals are thrown as
 * rt::RunError and end in the catch of write_study(), which turns them into an exit status.
 */
#include "common/convert_study.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <set>

#include "common/format.h"
#include "common/run_error.h"
#include "common/units.h"

namespace growth {
namespace {

namespace fs = std::filesystem;

// A text without its blanks at the end; one that is all blanks as one blank,
// so that it stands for the blank text it is rather than for a key not given
// (whose default would be another text).
std::string kept(std::string_view s) {
    std::string t = trimmed(s);
    return t.empty() ? std::string(" ") : t;
}

// The first byte at which `s` stops being UTF-8 text, or npos.
std::size_t not_utf8_at(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The high bits of the first byte give the length: 0xC3 >> 5 is 6, so two bytes. A
        // continuation byte (0x80 to 0xBF), or one from 0xF8 up, matches no pattern and gives 0.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // The length is held against the end of the text before s[i + k] is read. 0xC0 and 0xC1
        // could only start an overlong form of an ASCII character.
        if (n == 0 || i + n > s.size() || (n == 2 && c < 0xC2)) return i;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return i;
        // The second byte settles what the bit patterns let through: overlong forms after 0xE0 and
        // 0xF0, surrogates after 0xED, and code points above U+10FFFF after 0xF4.
        const unsigned char d = n > 1 ? static_cast<unsigned char>(s[i + 1]) : 0;
        if ((n == 3 && ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0))) ||
            (n == 4 && ((c == 0xF0 && d < 0x90) || c > 0xF4 || (c == 0xF4 && d >= 0x90))))
            return i;
        i += n;
    }
    return std::string_view::npos;
}

// What a study file cannot say: the message, after the program's name.
[[noreturn]] void cannot(const std::string& program, const std::string& what) {
    throw rt::RunError(program + ": " + what + "; nothing was written");
}

// One conversion of one study. It holds the Units by reference, so they must outlive it; data_ and
// problem_ are the openings of its messages.
class Converter {
public:
    Converter(rt::Units& io, const char* program, StudyKeys keys, bool sound)
        : io_(io), program_(program), keys_(keys), sound_stepwise_(sound),
          data_("data set " + io.path_for(kDataUnit, {}, false)),
          problem_("problem file " + io.path_for(kProblemUnit, {}, false)) {}

    // Reads the classic study and makes the description its study file holds; the
    // table's names in `names`.
    StudySpec convert(Study& study, ReadTail tail, std::vector<std::string>& names) {
        // The data set is read before the problem file: the sub-problems give their columns by
        // number, and analysis() needs the names to translate them.
        read_data_and_connect(io_, study);
        const DataSet& ds = study.ds;
        if (ds.NPLANT > kMaxPlants)
            cannot(program_, data_ + " holds " + std::to_string(ds.NPLANT) + " plants, more than the " +
                                 std::to_string(kMaxPlants) +
                                 " a run can analyse: a run declines every sub-problem of it, which a study file "
                                 "cannot say");
        check_text(ds.TITLE, data_ + ", record 1 (TITLE, the title of the data set)");
        for (int i = 1; i <= ds.NPLANT; ++i)
            for (int j = 1; j <= 10; ++j)
                if (!std::isfinite(ds.DATA(i, j)))
                    cannot(program_, data_ + ", record " + std::to_string(i + 3) + ", value " + std::to_string(j) +
                                         ": " + rt::shortest(ds.DATA(i, j)) + ", which a table cannot hold");
        names = column_names(ds);

        StudySpec spec;
        read_problem_records(io_, study);
        reach(io_, study, study.problem_records);
        if (study.ended)
            cannot(program_, problem_ + " ends before its title and sub-problem count: a run of it writes empty "
                                        "reports, which a study file (with at least one [[analysis]]) cannot say");
        if (study.problem.NSUB < 1)
            cannot(program_, problem_ + " asks for " + std::to_string(study.problem.NSUB) +
                                 " sub-problems: a study file has at least one [[analysis]]");
        check_text(study.problem.PTITLE, problem_ + ", record 1 (PTITLE, the title of the problem)");
        // A blank problem title becomes an empty string here, while a blank data title goes
        // through kept() and stays one blank.
        spec.title = trimmed(study.problem.PTITLE);
        spec.data = "data.csv";
        spec.data_title = kept(ds.TITLE);
        spec.time = names[0];
        if (sound_stepwise_) spec.stepwise = "sound";
        // study.sub holds one sub-problem at a time, so each is turned into its AnalysisSpec
        // before the next is read.
        for (int k = 1; k <= study.problem.NSUB; ++k) {
            read_next_sub_problem(io_, study, tail);
            spec.analyses.push_back(analysis(study, k, names));
        }
        return spec;
    }

private:
    void check_text(std::string_view text, const std::string& where) const {
        if (not_utf8_at(text) != std::string_view::npos)
            cannot(program_, where + ": " + rt::quoted(trimmed(text)) +
                                 " holds bytes that are not UTF-8 text, which a study file cannot hold: save the "
                                 "file as UTF-8 first");
    }

    std::string sub_problem(int k) const { return problem_ + ", sub-problem " + std::to_string(k); }

    double factor(double v, int k, const char* name, const char* key) const {
        // Written as !(v > 0) so that a NaN is refused too; v <= 0 would let it pass.
        if (!(v > 0))
            cannot(program_, sub_problem(k) + ": " + name + " is " + rt::shortest(v) + ", and a study file's " + key +
                                 " is above 0");
        return v;
    }

    // The name of Y or Z: given when the reports would otherwise show
    // another than the classic run's (a sum's name is read, not made).
    std::string name_of(const Name& classic, int terms, const std::string& column, int k, const char* what) const {
        check_text(classic, sub_problem(k) + " (" + what + ")");
        // With one term, an empty result leaves the name to the column. If the column "A,B" became
        // "A_B" in the table, the two no longer match, and the classic "A,B" is given explicitly.
        // A sum's name is given in any case.
        if (terms == 1 && Name(column) == classic) return {};
        return kept(classic);
    }

    // A value of 0 becomes an empty entry rather than being dropped, so the others keep their
    // places: 3, 0, 7 gives 3, none, 7.
    KnotSpec knots(int count, const KnotValues& read, int k, const char* name) const {
        KnotSpec spec;
        if (count > kMaxKnotRecords)
            cannot(program_, sub_problem(k) + ": " + name + " is " + std::to_string(count) +
                                 ", above the 5 knots a study file's knot list holds");
        // A count below 0 asks for the stepwise fit, as 0 does.
        for (int i = 1; i <= read.count; ++i)
            spec.knots.push_back(read.value(i) == 0 ? std::nullopt : std::optional<double>(read.value(i)));
        return spec;
    }

    // Describes the sub-problem now in study.sub; k serves only the messages. Column numbers must
    // lie within 1 to 10, and NY and NZ be at least 1, as they index names and a.y[0] and a.z[0]
    // are read below.
    AnalysisSpec analysis(Study& study, int k, const std::vector<std::string>& names) {
        StudySubProblem& sub = study.sub;
        for (const HeldReads* held : {&sub.title, &sub.records, &sub.knots.counts, &sub.knots.of_Y, &sub.knots.of_Z,
                                      &sub.joinery.held})
            reach(io_, study, *held);
        const SubProblem& sp = sub.sp;
        check_text(sp.STITLE, sub_problem(k) + " (STITLE, its title)");
        AnalysisSpec a;
        a.title = trimmed(sp.STITLE);
        for (int j = 1; j <= sp.NY; ++j) a.y.push_back(names[static_cast<std::size_t>(sp.IY(j) - 1)]);
        for (int j = 1; j <= sp.NZ; ++j) a.z.push_back(names[static_cast<std::size_t>(sp.IZ(j) - 1)]);
        a.y_name = name_of(sp.YNAME, sp.NY, a.y[0], k, "YNAME, the name of Y");
        a.z_name = name_of(sp.ZNAME, sp.NZ, a.z[0], k, "ZNAME, the name of Z");
        a.time_divisor = factor(sp.TDIV, k, "TDIV, the time divisor,", "time_divisor");
        a.y_scale = factor(sp.YMULT, k, "YMULT, the multiplier of Y,", "y_scale");
        a.z_scale = factor(sp.ZMULT, k, "ZMULT, the multiplier of Z,", "z_scale");
        a.rate_scale = factor(sp.RMULT, k, "RMULT, the multiplier of the growth rates,", "rate_scale");
        if (keys_ == StudyKeys::tavo30) {
            a.y_knots = knots(sub.knots.KNOTY, sub.knots.Y, k, "KNOTY, the knot count of Y,");
            a.z_knots = knots(sub.knots.KNOTZ, sub.knots.Z, k, "KNOTZ, the knot count of Z,");
        } else {
            const JoineryRecord& j = sub.joinery;
            a.span = j.ISMOOTH;
            // The boundaries stand in IBOUND(2) to IBOUND(NBOUND + 1). The first must be above 0
            // and each later one above its predecessor: 4, 8, 8 is refused at b = 4, since 8 is
            // not above 8.
            for (int b = 2; b <= j.NBOUND + 1; ++b) {
                if (j.IBOUND(b) <= (b == 2 ? 0 : j.IBOUND(b - 1))) {
                    std::string list;
                    for (int c = 2; c <= j.NBOUND + 1; ++c) list += " " + std::to_string(j.IBOUND(c));
                    cannot(program_, sub_problem(k) + ": the segment boundaries" + list +
                                         " do not rise from 1, as a study file's boundaries do (and a run refuses "
                                         "them too)");
                }
                a.boundaries.push_back(j.IBOUND(b));
            }
        }
        return a;
    }

    rt::Units& io_;
    std::string program_;
    StudyKeys keys_;
    bool sound_stepwise_;  // --sound-stepwise: the study file asks for it
    std::string data_, problem_;
};

// Creates `path` holding `text`, failing if it exists.
std::string create_file(const std::string& path, const std::string& text) {
    // O_EXCL makes the test for an existing file and the creation one step, so a file that appears
    // after the check in write_study() is not overwritten. The function returns the reason of a
    // failure, or an empty string on success.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return std::strerror(errno);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 is made an error, EIO, as it sets no errno and retrying it might never
        // end.
        if (n <= 0) {
            // errno is saved first, as close() and unlink() may change it. The path can be removed
            // because O_EXCL means that this call created the file.
            const int err = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(path.c_str());
            return std::strerror(err);
        }
        done += static_cast<std::size_t>(n);
    }
    // close() can be the first to report a failed write, on a network file system for instance, so
    // the file is removed then too.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(path.c_str());
        return std::strerror(err);
    }
    return {};
}

}  // namespace

std::vector<std::string> column_names(const DataSet& ds) {
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (int j = 1; j <= 10; ++j) {
        std::string_view v = ds.VNAME(j).view();
        while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
        while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
        // Judged over the whole name: one bad byte turns each byte from 0x80 up into "_", those of
        // well-formed characters included. "Caf" followed by a lone 0xE9 gives "Caf_".
        const bool utf8 = not_utf8_at(v) == std::string_view::npos;
        std::string n;
        for (char c : v) {
            const unsigned char u = static_cast<unsigned char>(c);
            const bool plain = u >= 0x20 && u != 0x7f && (utf8 || u < 0x80) && c != ',' && c != ';' && c != '"';
            n += plain ? c : '_';
        }
        if (n.empty()) n = "V" + std::to_string(j);
        const std::string base = n;
        // The number goes onto base, not onto the last try, and counts up until the name is free:
        // A, A_2, A gives A, A_2, A_3.
        for (int again = 2; taken.count(n); ++again) n = base + "_" + std::to_string(again);
        taken.insert(n);
        names.push_back(n);
    }
    return names;
}

std::string table_text(const DataSet& ds, const std::vector<std::string>& names) {
    std::string t;
    // The names are joined without quotes, so they must come from column_names(), which has
    // replaced commas, quotes and line ends.
    for (std::size_t j = 0; j < names.size(); ++j) t += (j ? "," : "") + names[j];
    t += '\n';
    for (int i = 1; i <= ds.stored(); ++i) {
        for (int j = 1; j <= 10; ++j) t += (j > 1 ? "," : "") + rt::shortest(ds.DATA(i, j));
        t += '\n';
    }
    return t;
}

int write_study(const RunOptions& options, const char* program, ReadTail tail, StudyKeys keys) {
    rt::Units io(program);
    io.place_files(options.files);
    const std::string name = program;
    try {
        // A study file or a table is the new form already.
        auto ends_in = [](std::string path, std::initializer_list<const char*> suffixes) {
            // path is a copy, so the test can ignore case (DATA.CSV is a table) while the messages
            // keep the spelling given.
            for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            for (std::string_view x : suffixes)
                if (path.size() >= x.size() && path.compare(path.size() - x.size(), x.size(), x) == 0) return true;
            return false;
        };
        const std::string data = io.path_for(kDataUnit, {}, false), problem = io.path_for(kProblemUnit, {}, false);
        if (ends_in(problem, {".toml"}))
            throw rt::RunError(name + ": --write-study turns a classic problem file into a study file, and " + problem +
                               " is a study file already; nothing was written");
        if (ends_in(data, {".csv", ".tsv"}))
            throw rt::RunError(name + ": --write-study turns a classic data set into a table, and " + data +
                               " is a table already; nothing was written");
        Study study;
        std::vector<std::string> names;
        const StudySpec spec = Converter(io, program, keys, options.sound_stepwise).convert(study, tail, names);
        const std::string table = table_text(study.ds, names);
        const std::string text = write_study_file(spec, keys);
        // What is written must read back as it was meant: a check of the
        // writer, which no classic file should fail.
        parse_study_file(text, "study.toml", program);

        const fs::path dir = options.write_study;
        std::error_code ec;
        // create_directories() also returns false for a folder that exists, so the error code and
        // is_directory() are tested instead. Without an error code, the message falls back to
        // not_a_directory.
        fs::create_directories(dir, ec);
        if (ec || !fs::is_directory(dir))
            throw rt::RunError(name + ": cannot make the folder " + dir.string() + " for --write-study: " +
                               (ec ? ec : std::make_error_code(std::errc::not_a_directory)).message());
        const std::string csv = (dir / "data.csv").string(), toml = (dir / "study.toml").string();
        // Both names are looked at before either file is created. symlink_status() does not follow
        // a link, so a link that points nowhere still counts as there.
        for (const std::string& f : {csv, toml})
            if (fs::symlink_status(f, ec).type() != fs::file_type::not_found)
                throw rt::RunError(name + ": " + f +
                                   " is there already, and --write-study never overwrites a file: remove it or "
                                   "name another folder; nothing was written");
        if (std::string why = create_file(csv, table); !why.empty())
            throw rt::RunError(name + ": cannot create " + csv + ": " + why + "; nothing was written");
        // The table is created first and removed again if the study file fails, so that no half of
        // a study remains.
        if (std::string why = create_file(toml, text); !why.empty()) {
            ::unlink(csv.c_str());
            throw rt::RunError(name + ": cannot create " + toml + ": " + why + "; nothing was written");
        }
        std::string command = name;
        for (char& c : command) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::printf("%s: wrote %s (%d plants) and %s (%zu %s); run it with: %s --problem %s\n", program, csv.c_str(),
                    study.ds.NPLANT, toml.c_str(), spec.analyses.size(),
                    spec.analyses.size() == 1 ? "analysis" : "analyses", command.c_str(), toml.c_str());
        std::fflush(stdout);
    } catch (const rt::RunError& e) {
        return io.fail(e);
    }
    // Under --strict the files stay in place; the warnings change only the exit status, and add a
    // message.
    if (options.strict && io.warnings() > 0) {
        std::fprintf(stderr, "%s: the files were written with %ld %s, which --strict makes an error\n", program,
                     io.warnings(), io.warnings() == 1 ? "warning" : "warnings");
        return kStatusWarnings;
    }
    return kStatusDone;
}

}  // namespace growth
