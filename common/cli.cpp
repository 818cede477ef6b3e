#include "common/cli.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// CLI11 includes <iostream>.  With the GNU C++ library of g++ 12 that
// plants a static object in this file which builds the standard streams and
// the classic locale before main(), on every run, with or without
// arguments: about 0.3 MiB more peak memory (a run of the radish example,
// TAVO30: 2.1 to 2.4 MiB) and some 45,000 instructions (of 1.8 million).
// That is paid rather than keeping the header out by defining the library's
// own include guard.
#include <CLI/CLI.hpp>

#include "common/dataset.h"
#include "common/diagnostics.h"
#include "common/init_study.h"
#include "common/version.h"

namespace growth {
namespace {

namespace fs = std::filesystem;

// What the command line holds once parsed.
struct CommandLine {
    RunOptions options;
    std::string data, problem, output_dir;
    int jobs = 1;
    std::vector<std::string> studies;
    bool help = false, version = false;
};

// The exit statuses, in the help text.
constexpr const char* kExitStatuses =
    "Exit status:\n"
    "  0  every run ended normally\n"
    "  1  an input or file error ended a run (of any STUDY; the others still ran)\n"
    "  2  the command line was wrong: nothing ran and no file was touched\n"
    "  3  with --strict: a run finished, its reports complete, with warnings,\n"
    "     analyses not fitted or math errors\n";

// The help text with the usage first, as a Unix tool writes it, then what
// the program does and its files, then the options.
class HelpLayout : public CLI::Formatter {
public:
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
        if (mode == CLI::AppFormatMode::Sub) return make_expanded(app);
        return make_usage(app, name) + make_description(app) + make_positionals(app) + make_groups(app, mode) +
               "\n" + make_footer(app);
    }
};

std::string version_text(const ProgramInfo& program) {
    std::string v = std::string(program.name) + " " + kVersion;
    if (*kGitDescription) v += std::string(" (git ") + kGitDescription + ")";
    return v;
}

// A path option must name something, and not what looks like an option:
// `--csv -o s1` is an option left without its value, not a folder "-o".  A
// file whose name starts with a dash is still reached as ./-o.  (Made when
// the parser is, not when the program starts.)
CLI::Validator not_empty() {
    return CLI::Validator(
        [](std::string& s) {
            if (s.empty()) return std::string("an empty name");
            if (s[0] == '-')
                return "found " + s + ", which looks like an option, for the name (write ./" + s +
                       " for a file or folder of that name)";
            return std::string();
        },
        "");
}

// A count: digits only, so that a word or a fraction is named as what it is
// rather than as a number out of range.
CLI::Validator whole_number() {
    return CLI::Validator(
        [](std::string& s) {
            return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos
                       ? std::string()
                       : "a whole number is needed, found " + s;
        },
        "");
}

// The status of a run that only writes a text to the standard output (the
// help, the version): 1 when it could not be written.
int written(const ProgramInfo& program, const char* what) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return kStatusDone;
    const int err = errno;
    std::fprintf(stderr, "%s: cannot write %s to the standard output: %s\n", program.name, what,
                 std::strerror(err ? err : EIO));
    return 1;
}

void describe(CLI::App& app, const ProgramInfo& program, CommandLine& cl) {
    auto layout = std::make_shared<HelpLayout>();
    layout->column_width(24);
    app.formatter(layout);
    // The program's texts end in a line end, which the layout adds again.
    std::string about = std::string("\n") + program.about + "\n" + program.files;
    about.pop_back();
    app.description(about);
    app.footer(std::string(kExitStatuses) + "\n" +
               "The user's guide, docs/guide.md in the source of the programs, shows every\n"
               "file, report and message by example; its section 10 is on the command line.");
    // Plain flags, answered once the whole command line has been read, so
    // that a wrong option anywhere on it is refused even beside them.
    app.set_help_flag();
    app.add_flag("-h,--help", cl.help, "Show this help and exit");
    app.add_flag("-V,--version", cl.version, "Show the program's version and exit");
    // An option that names a file or a folder, FILE or DIR in the help.
    auto path = [&app](const char* names, std::string& into, const char* help, const char* type) {
        app.add_option(names, into, help)->type_name(type)->check(not_empty());
    };
    path("--data", cl.data, "The data set (unit 1), used over FORT1", "FILE");
    path("--problem", cl.problem, "The problem file (unit 2), used over FORT2", "FILE");
    path("-o,--output-dir", cl.output_dir,
         "Write the reports and plot files into DIR, made\n"
         "if missing; an output named by an environment\n"
         "variable goes where that says",
         "DIR");
    path("--csv", cl.options.csv_dir,
         "Write tidy tables of every result into DIR,\n"
         "made if missing, beside the reports: CSV for\n"
         "R, Python and spreadsheets",
         "DIR");
    path("--write-study", cl.options.write_study,
         "Analyse nothing: write the data set and problem\n"
         "file as DIR/data.csv and DIR/study.toml, a table\n"
         "and a study file by column names (never over\n"
         "a file)",
         "DIR");
    path("--write-classic", cl.options.write_classic,
         "Write the study of the study file as the classic\n"
         "files fort1 and fort2 into DIR (one pair per\n"
         "group, in DIR/GROUP), instead of running it",
         "DIR");
    app.add_flag("--strict", cl.options.strict,
                 "Make every warning, analysis not fitted and\n"
                 "math error an error once the reports are\n"
                 "written: exit status 3");
    if (program.stepwise)
        app.add_flag("--sound-stepwise", cl.options.sound_stepwise,
                     "Compute every stepwise fit soundly (centred,\n"
                     "scaled times, extended-precision sums) rather\n"
                     "than as the classic reports did: the last digits\n"
                     "of S.E.s may differ, rarely the degree");
    path("--init", cl.options.init_table,
         "Write a starter study.toml beside TABLE (a CSV\n"
         "file), from its columns, and run nothing",
         "TABLE");
    app.add_option("-j,--jobs", cl.jobs, "Run up to N studies at once, N from 1 to\n256 (default 1)")
        ->option_text("N")
        ->check(whole_number())
        ->check(CLI::Range(1, 256));
    app.add_option("STUDY", cl.studies,
                   "Run in each folder STUDY in turn, as\n"
                   "'cd STUDY && " + std::string(program.command) + "' would, with the same options\n"
                   "(a relative FILE or DIR is taken from STUDY).\n"
                   "As each ends, a line on standard error:\n"
                   "'STUDY: ok', 'STUDY: finished with warnings\n"
                   "(2 analyses not fitted, 1 warning)', or\n"
                   "'STUDY: error: ' and the first line of its\n"
                   "report; then its other\n"
                   "messages, each line after 'STUDY: ' (what it\n"
                   "writes to standard output on standard output);\n"
                   "last, a line with the counts")
        ->type_name("");
}

[[nodiscard]] int usage_error(const CLI::App& app, const ProgramInfo& program, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n%sRun \"%s --help\" for the options.\n", program.name, what.c_str(),
                 HelpLayout().make_usage(&app, program.command).c_str(), program.command);
    return kStatusUsage;
}

bool control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

bool has_control(const std::string& name) { return std::any_of(name.begin(), name.end(), control); }

// A name as messages show it: in quotes when it is empty or holds blanks or
// quotes, which would otherwise blur where it begins and ends, as a shell
// takes it back; a line end or other control character is written as the
// shell's $'\n', so that it cannot split the message's line.
std::string shown(const std::string& name) {
    if (!name.empty() && name.find_first_of(" \t\n'\"") == std::string::npos && !has_control(name)) return name;
    std::string q = "'";
    for (char c : name) {
        if (c == '\'') {
            q += "'\\''";
        } else if (control(c)) {
            char code[8];
            std::snprintf(code, sizeof code, "\\%03o", static_cast<unsigned char>(c));
            q += std::string("'$'") + (c == '\n' ? "\\n" : c == '\t' ? "\\t" : c == '\r' ? "\\r" : code) + "''";
        } else {
            q += c;
        }
    }
    return q + "'";
}


// The study folders, checked before anything runs: each must be a folder,
// named once, and with -o no two may write into the same folder.  Returns
// what is wrong, or nothing.
std::string check_studies(const CommandLine& cl) {
    std::map<fs::path, std::string> folders, outputs;
    for (const std::string& s : cl.studies) {
        std::error_code ec;
        if (!fs::exists(s, ec)) return "study folder " + shown(s) + " does not exist";
        if (!fs::is_directory(s, ec)) return "study " + shown(s) + " is not a folder";
        fs::path folder = fs::weakly_canonical(s, ec);
        if (auto [at, fresh] = folders.emplace(folder, s); !fresh)
            return "study folders " + shown(at->second) + " and " + shown(s) + " are the same folder";
        for (const std::string* dir : {&cl.output_dir, &cl.options.csv_dir}) {
            if (dir->empty()) continue;
            fs::path out = fs::weakly_canonical(folder / *dir, ec);
            if (auto [at, fresh] = outputs.emplace(out, s); !fresh)
                return "studies " + shown(at->second) + " and " + shown(s) + " would both write their " +
                       (dir == &cl.output_dir ? "reports" : "tables") + " into " + out.string();
        }
    }
    return {};
}

// One run in the current folder, after making the output folder.
int run_here(const ProgramInfo& program, const RunOptions& options) {
    const std::string& dir = options.files.output_dir;
    if (!dir.empty()) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec || !fs::is_directory(dir)) {
            std::fprintf(stderr, "%s: cannot make the output folder %s: %s\n", program.name, dir.c_str(),
                         (ec ? ec : std::make_error_code(std::errc::not_a_directory)).message().c_str());
            return kStatusError;
        }
    }
    return program.run(options);
}

}  // namespace

std::string study_label(const std::string& folder) { return has_control(folder) ? shown(folder) : folder; }

namespace {

// Runs every study folder, up to -j at once, each as 'cd STUDY && program'.
int run_studies(const ProgramInfo& program, const CommandLine& cl) {
    return run_jobs(program.name, cl.studies, cl.jobs, [&](std::size_t i) {
        const std::string& folder = cl.studies[i];
        if (chdir(folder.c_str()) == 0) return run_here(program, cl.options);
        std::fprintf(stderr, "%s: cannot enter the study folder %s: %s\n", program.name, shown(folder).c_str(),
                     std::strerror(errno));
        return kStatusError;
    });
}

}  // namespace


int command_line(int argc, char** argv, const ProgramInfo& program) {
    CommandLine cl;
    CLI::App app{"", program.command};
    describe(app, program, cl);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        std::string what = e.what();
        // CLI11 would name the value by its checks ("INT:INT in [1 - 256]").
        if (what.rfind("--jobs: 1 required ", 0) == 0)
            what = "--jobs: the number of studies to run at once is missing: a whole number from 1 to 256";
        return usage_error(app, program, what);
    }
    if (cl.help) {
        std::fputs(app.help().c_str(), stdout);
        return written(program, "the help text");
    }
    if (cl.version) {
        std::printf("%s\n", version_text(program).c_str());
        return written(program, "the version");
    }
    if (std::string why = check_studies(cl); !why.empty()) return usage_error(app, program, why);
    if (!cl.options.init_table.empty()) {
        if (!cl.studies.empty())
            return usage_error(app, program,
                               "--init writes one study file beside its table and runs nothing: give it no STUDY");
        return write_starter_study(cl.options.init_table, program.name, program.command);
    }

    rt::FilePlaces& files = cl.options.files;
    if (!cl.data.empty()) files.unit_paths[kDataUnit] = cl.data;
    if (!cl.problem.empty()) files.unit_paths[kProblemUnit] = cl.problem;
    files.output_dir = cl.output_dir;
    if (cl.studies.empty()) {
        cl.options.jobs = cl.jobs;
        return run_here(program, cl.options);
    }
    return run_studies(program, cl);
}

}  // namespace growth
