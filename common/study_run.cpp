/*
 * Decides whether a run is described by a study file or by the classic files, and carries out the
 * first kind. The file is read into a spec, joined with its table into a built study, and handed
 * to the caller's run function through a source that feeds it the data, the problem and then one
 * sub-problem per call. A study split into groups runs as one job per group. Tidy tables then pass
 * through a temporary folder, from which they are joined group after group. With --write-classic,
 * the built study is written out as classic files and no analysis runs.
 */
#include "common/study_run.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdlib.h>
#include <vector>

#include "common/study_file.h"
#include "common/table_input.h"
#include "common/tidy.h"
#include "common/classic_writer.h"
#include "common/file_places.h"
#include "common/units.h"

namespace growth {

// The Study gets pointers to the built study and its group, not copies, so both must stay in place
// for as long as the Study is used.
void TableSource::read_data(rt::Units& io, Study& study) {
    study.built = &study_;
    study.group = &group_;
    study.ds = group_.ds;
    // The classic data set warns as it is read, before the reports are
    // connected: so do the table's.
    for (const std::string& w : group_.warnings) io.diagnostics().warning(w);
}

// The problem belongs to the whole built study, so groups share it, while the data set given in
// read_data is the group's own.
void TableSource::read_problem(rt::Units&, Study& study) {
    study.problem = study_.problem;
    study.ended = false;
}

bool TableSource::read_next(rt::Units& io, Study& study) {
    // The counter moves on with each call, so sub-problems come in their stored order; at() throws
    // if a call goes past the last one.
    const BuiltSubProblem& b = group_.subs.at(next_++);
    study.sub = b.sub;
    study.built_sub = &b;
    // Cut from the group's full data set each time, not from study.ds, which still holds the
    // previous sub-problem's plants.
    study.ds = subset(group_.ds, b.plants);
    // Given with the sub-problem's title, where its reading starts.
    return hold(io, study, study.sub.title, [&] {
        for (const std::string& w : b.warnings) io.diagnostics().warning(w);
    });
}

namespace {

namespace fs = std::filesystem;

// Returns the error status so that a caller can report and leave in one statement.
int refused(const char* program, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", program, what.c_str());
    std::fflush(stderr);
    return kStatusError;
}

// The tables of every group, gathered as the groups run, written as one
// set once all have: each group's rows after the header of the first.
int write_gathered_tables(const char* program, const std::string& dir, const std::vector<TidyGathered>& tables) {
    rt::Units io(program);
    return io.run([&] {
        std::error_code ec;
        fs::create_directories(dir, ec);
        // The second test catches a path that is there but is no folder when no error code was
        // set; the message then falls back on not_a_directory. The folder name must not be empty,
        // as back() is used below; the caller comes here only with a csv_dir.
        if (ec || !fs::is_directory(dir))
            throw rt::RunError(std::string(program) + ": cannot make the folder " + dir + " for the tidy tables: " +
                               (ec ? ec : std::make_error_code(std::errc::not_a_directory)).message());
        std::string folder = dir.back() == '/' ? dir : dir + "/";
        // Each table gets a unit number of its own: three tables use 40, 41 and 42.
        int unit = 40;
        for (const TidyGathered& t : tables) {
            io.open_output(unit, folder + t.file, "table");
            io.write_text(unit, t.text);
            ++unit;
        }
    });
}

// A group's tables kept in `aside`/<group>/<k>, table k's file name on its
// first line, its text after.
bool keep_aside(const std::string& aside, std::size_t group, const std::vector<TidyGathered>& gathered) {
    const fs::path dir = fs::path(aside) / std::to_string(group);
    std::error_code ec;
    // create_directory also gives false when the folder is already there, so a group's tables
    // cannot mix with older ones. It makes one level only: `aside` must exist.
    if (!fs::create_directory(dir, ec)) return false;
    for (std::size_t k = 0; k < gathered.size(); ++k) {
        std::FILE* f = std::fopen((dir / std::to_string(k)).c_str(), "wb");
        if (!f) return false;
        const std::string text = gathered[k].file + "\n" + gathered[k].text;
        const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        // fclose stands first so that the file is closed even after a short write, and because
        // buffered bytes may fail only at closing.
        if (std::fclose(f) != 0 || !ok) return false;
    }
    return true;
}

// Adds a group's kept tables to `tables`: after the first group's, each
// without its header.
bool take_aside(const std::string& aside, std::size_t group, std::vector<TidyGathered>& tables) {
    const fs::path dir = fs::path(aside) / std::to_string(group);
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return false;
    // Files are numbered from 0 without gaps, so the first missing number ends the group. A group
    // that kept no tables adds nothing and still succeeds.
    for (std::size_t k = 0;; ++k) {
        if (!fs::exists(dir / std::to_string(k), ec)) return true;
        std::FILE* f = std::fopen((dir / std::to_string(k)).c_str(), "rb");
        if (!f) return false;
        std::string text;
        char buf[65536];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        std::fclose(f);
        const std::size_t end = text.find('\n');
        if (end == std::string::npos) return false;
        const std::string file = text.substr(0, end);
        text.erase(0, end + 1);
        // Tables are matched by position, not by name, so groups must gather theirs in the same
        // order. The first group's table is taken whole, header included.
        if (k >= tables.size()) {
            tables.push_back({file, std::move(text)});
        } else {
            // A later group's kept file "t.csv\nid,x\n1,2\n" has lost its name line above and
            // loses "id,x\n" here, so only "1,2\n" is appended.
            text.erase(0, text.find('\n') + 1);
            tables[k].text += text;
        }
    }
}

// Only `name` is lowered, so `ending` must be given in lower case: "Study.TOML" ends with ".toml".
// The length test keeps the unsigned subtraction below from wrapping.
bool ends_with(std::string_view name, std::string_view ending) {
    if (name.size() < ending.size()) return false;
    for (std::size_t i = 0; i < ending.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - ending.size() + i])) != ending[i]) return false;
    return true;
}

// Reads the study file and its table and builds the study: false, with the
// error written, when any of it fails.
bool load_study(const RunOptions& options, const std::string& file, const char* program, StudyProgram which,
                StudySpec& spec, BuiltStudy& built) {
    ColumnTable table;
    try {
        spec = read_study_file(file, program);
        // The study's data is found from the study file's folder; --data,
        // like every path of the command line, from the current folder.
        std::string data;
        // --data wins over the file's own `data` key.
        if (auto given = options.files.unit_paths.find(kDataUnit); given != options.files.unit_paths.end()) {
            data = given->second;
        } else if (!spec.data.empty()) {
            const fs::path p(spec.data);
            // For file "trials/study.toml" and data "../data/a.csv" the joined path
            // "trials/../data/a.csv" becomes "data/a.csv".
            data = p.is_absolute() ? spec.data : (fs::path(file).parent_path() / p).lexically_normal().string();
        } else {
            refused(program, file + " names no data: add data = \"FILE.csv\" to it, or give --data FILE.csv");
            return false;
        }
        table = read_table(data, program);
    } catch (const rt::RunError& e) {
        // The error's text already begins with the program's name, so it is printed as it is;
        // refused() would put the name there twice.
        std::fprintf(stderr, "%s\n", e.what());
        return false;
    }
    // build_study reports trouble in `error` rather than by the exception caught above, so it is
    // tested separately.
    built = build_study(table, spec, which);
    if (!built.error.empty()) {
        refused(program, built.error);
        return false;
    }
    return true;
}

// --write-classic: the classic files of every group, or the reasons they
// cannot be written; nothing is written unless all can be, and no file is
// overwritten.
int write_classic(const RunOptions& options, const std::string& file, const char* program, StudyProgram which) {
    StudySpec spec;
    BuiltStudy built;
    if (!load_study(options, file, program, which, spec, built)) return kStatusError;
    std::vector<std::string> why;
    const std::vector<ClassicFiles> files = classic_files(built, which, why);
    if (!why.empty()) {
        std::string m = "--write-classic: the study cannot be written as classic files without changing it:";
        for (const std::string& w : why) m += "\n" + std::string(program) + ":   " + w;
        return refused(program, m);
    }
    const fs::path dir(options.write_classic);
    std::error_code ec;
    // A first pass over every group's files, before any folder is made, so that a clash in the
    // last group leaves nothing half written. is_symlink is asked as well because exists() follows
    // links and calls a dangling one absent.
    for (const ClassicFiles& f : files)
        for (const char* name : {"fort1", "fort2"})
            if (fs::exists(dir / f.folder / name, ec) || fs::is_symlink(dir / f.folder / name, ec))
                return refused(program, "--write-classic: " + (dir / f.folder / name).string() +
                                            " is there already, and is not overwritten: write into another folder, "
                                            "or move it away");
    for (const ClassicFiles& f : files) {
        const fs::path folder = dir / f.folder;
        fs::create_directories(folder, ec);
        if (ec || !fs::is_directory(folder))
            return refused(program, "--write-classic: cannot make the folder " + folder.string() + ": " +
                                        (ec ? ec : std::make_error_code(std::errc::not_a_directory)).message());
        for (const auto& [name, text] : {std::pair{"fort1", &f.fort1}, std::pair{"fort2", &f.fort2}}) {
            const fs::path path = folder / name;
            // The x mode makes fopen fail if the file has appeared since the check above.
            std::FILE* out = std::fopen(path.c_str(), "wx");
            const bool ok = out && std::fwrite(text->data(), 1, text->size(), out) == text->size();
            // Kept before fclose, which may change errno.
            const int err = errno;
            // The file is closed whether or not the write succeeded; a failed close is reported
            // here only after a full write, and a failed write by the next line.
            if (out && std::fclose(out) != 0 && ok) return refused(program, "cannot write " + path.string());
            if (!ok) return refused(program, "cannot write " + path.string() + ": " + std::strerror(err));
        }
    }
    return kStatusDone;
}

int run_study_file(const RunOptions& options, const std::string& file, const char* program, StudyProgram which,
                   const RunFrom& run) {
    StudySpec spec;
    BuiltStudy built;
    if (!load_study(options, file, program, which, spec, built)) return kStatusError;
    RunOptions o = options;

    // The classic files are not read.
    o.files.unit_paths.erase(kDataUnit);
    o.files.unit_paths.erase(kProblemUnit);
    // Either place can ask for the sound form; "classic" in the file does not undo the command
    // line's choice.
    o.sound_stepwise = options.sound_stepwise || spec.stepwise == "sound";
    // The reports go to -o, else beside the study file.
    if (o.files.output_dir.empty()) {
        // A bare "study.toml" has no parent folder, so output_dir stays empty and group folders
        // are then made in the current folder.
        const std::string folder = fs::path(file).parent_path().string();
        if (!folder.empty()) o.files.output_dir = folder;
    }
    if (spec.by.empty()) {
        TableSource source(built, 0);
        return run(o, &source);
    }
    // Each group a study of its own, its reports in a folder of its own,
    // run as the study folders of the command line are: each in a process
    // of its own, up to -j at once, its messages after its name.  Its
    // tables are kept aside, and all groups' become one set once all have
    // run.
    const std::string output = o.files.output_dir;
    std::vector<std::string> labels;
    // Every group's folder is made before the first job starts, so a folder that cannot be made
    // stops the study before any group has run.
    for (const BuiltGroup& g : built.groups) {
        labels.push_back(g.folder);
        const std::string dir = output.empty() ? g.folder : (fs::path(output) / g.folder).string();
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec || !fs::is_directory(dir))
            return refused(program, "cannot make the output folder " + dir + " of group " + g.folder + ": " +
                                        (ec ? ec : std::make_error_code(std::errc::not_a_directory)).message());
    }
    std::string aside;
    if (!o.csv_dir.empty()) {
        std::string pattern = (fs::temp_directory_path() / "growth-groups-XXXXXX").string();
        // mkdtemp replaces the X's in `pattern` itself, which then holds the new folder's name.
        if (!::mkdtemp(pattern.data()))
            return refused(program, "cannot make a folder for the groups' tables: " + std::string(std::strerror(errno)));
        aside = pattern;
    }
    int worst = run_jobs(program, labels, o.jobs, [&](std::size_t g) {
        RunOptions og = o;
        og.files.output_dir = output.empty() ? built.groups[g].folder : (fs::path(output) / built.groups[g].folder).string();
        // Filled in the job's own process, where the parent cannot see it; that is why the tables
        // go through files. `lead` points to it, so both must live until run returns.
        std::vector<TidyGathered> gathered;
        TidyLead lead{spec.by, built.groups[g].by_values, &gathered};
        if (!aside.empty()) og.tidy_lead = &lead;
        TableSource source(built, g);
        const int status = run(og, &source);
        if (!aside.empty() && !keep_aside(aside, g, gathered))
            return worst_status(status, refused(program, "cannot keep the tables of group " + built.groups[g].folder +
                                                             " in " + aside + ": " + std::strerror(errno)));
        return status;
    }, "group", "groups");
    if (!aside.empty()) {
        std::vector<TidyGathered> tables;
        // After a group ends in error no joined set is written, as it would lack rows, but the
        // temporary folder is still removed.
        if (worst != kStatusError) {
            for (std::size_t g = 0; g < built.groups.size(); ++g) {
                if (!take_aside(aside, g, tables)) {
                    worst = refused(program, "the tables of group " + built.groups[g].folder + " are lost from " + aside);
                    break;
                }
            }
        }
        std::error_code ec;
        // The tables are in memory by now, so the folder can go before they are written to
        // csv_dir.
        fs::remove_all(aside, ec);
        if (worst != kStatusError) worst = worst_status(worst, write_gathered_tables(program, o.csv_dir, tables));
    }
    return worst;
}

}  // namespace

// Gives the study file's path, or an empty string for a classic run. A problem file named outright
// decides alone: one without the .toml ending means classic, even with a study.toml here.
std::string study_file_for(const RunOptions& options) {
    const auto& paths = options.files.unit_paths;
    if (auto given = paths.find(kProblemUnit); given != paths.end())
        return ends_with(given->second, ".toml") ? given->second : std::string();
    // FORT2 set, or a fort2 here: the classic files.
    const std::string problem = rt::place_of(options.files, kProblemUnit, {}, false);
    if (problem != rt::default_file_name(kProblemUnit)) return ends_with(problem, ".toml") ? problem : std::string();
    std::error_code ec;
    // With both fort2 and study.toml in the current folder, fort2 wins.
    if (fs::exists(problem, ec)) return {};
    return fs::exists("study.toml", ec) ? "study.toml" : std::string();
}

int run_program(const RunOptions& options, const char* program, StudyProgram which, const RunFrom& run) {
    const std::string study = study_file_for(options);
    // Tested first, since this option replaces the run and has no meaning without a study file.
    if (!options.write_classic.empty()) {
        if (study.empty())
            return refused(program, "--write-classic: there is no study file to write (study.toml here without "
                                    "fort2, or --problem FILE.toml)");
        return write_classic(options, study, program, which);
    }
    if (!study.empty()) return run_study_file(options, study, program, which, run);
    const auto& paths = options.files.unit_paths;
    // Without a study file, a .csv or .tsv table would go to the classic reader, so it is refused
    // with the command that writes one.
    if (auto data = paths.find(kDataUnit);
        data != paths.end() && (ends_with(data->second, ".csv") || ends_with(data->second, ".tsv"))) {
        std::string command = program;
        // The suggested command is the program's name in lower case: "TAVO30" gives "tavo30 --init
        // FILE.csv".
        for (char& c : command) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return refused(program, "--data " + data->second +
                                    ": a table is read by the column names a study file gives, and there is no "
                                    "study file (study.toml here, or --problem FILE.toml): write one with \"" +
                                    command + " --init " + data->second + "\", then run again");
    }
    // No source is passed: the run reads the classic files itself.
    return run(options, nullptr);
}

}  // namespace growth
