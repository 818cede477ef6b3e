#include "common/study_run.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/study_file.h"
#include "common/table_input.h"
#include "common/tidy.h"
#include "common/file_places.h"
#include "common/units.h"

namespace growth {

void TableSource::read_data(rt::Units& io, Study& study) {
    study.built = &study_;
    study.group = &group_;
    study.ds = group_.ds;
    // The classic data set warns as it is read, before the reports are
    // connected: so do the table's.
    for (const std::string& w : group_.warnings) io.diagnostics().warning(w);
}

void TableSource::read_problem(rt::Units&, Study& study) {
    study.problem = study_.problem;
    study.ended = false;
}

bool TableSource::read_next(rt::Units& io, Study& study) {
    const BuiltSubProblem& b = group_.subs.at(next_++);
    study.sub = b.sub;
    study.built_sub = &b;
    study.ds = subset(group_.ds, b.plants);
    // Given with the sub-problem's title, where its reading starts.
    return hold(io, study, study.sub.title, [&] {
        for (const std::string& w : b.warnings) io.diagnostics().warning(w);
    });
}

namespace {

namespace fs = std::filesystem;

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
        if (ec || !fs::is_directory(dir))
            throw rt::RunError(std::string(program) + ": cannot make the folder " + dir + " for the tidy tables: " +
                               (ec ? ec : std::make_error_code(std::errc::not_a_directory)).message());
        std::string folder = dir.back() == '/' ? dir : dir + "/";
        int unit = 40;
        for (const TidyGathered& t : tables) {
            io.open_output(unit, folder + t.file, "table");
            io.write_text(unit, t.text);
            ++unit;
        }
    });
}

}  // namespace

bool ends_with(std::string_view name, std::string_view ending) {
    if (name.size() < ending.size()) return false;
    for (std::size_t i = 0; i < ending.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - ending.size() + i])) != ending[i]) return false;
    return true;
}

int run_study_file(const RunOptions& options, const std::string& file, const char* program, StudyProgram which,
                   const RunFrom& run) {
    StudySpec spec;
    ColumnTable table;
    std::string data;
    RunOptions o = options;
    try {
        spec = read_study_file(file, program);
        // The study's data is found from the study file's folder; --data,
        // like every path of the command line, from the current folder.
        if (auto given = o.files.unit_paths.find(kDataUnit); given != o.files.unit_paths.end()) {
            data = given->second;
        } else if (!spec.data.empty()) {
            const fs::path p(spec.data);
            data = p.is_absolute() ? spec.data : (fs::path(file).parent_path() / p).lexically_normal().string();
        } else {
            return refused(program, file + " names no data: add data = \"FILE.csv\" to it, or give --data FILE.csv");
        }
        table = read_table(data, program);
    } catch (const rt::RunError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return kStatusError;
    }
    const BuiltStudy built = build_study(table, spec, which);
    if (!built.error.empty()) return refused(program, built.error);

    // The classic files are not read.
    o.files.unit_paths.erase(kDataUnit);
    o.files.unit_paths.erase(kProblemUnit);
    o.sound_stepwise = options.sound_stepwise || spec.stepwise == "sound";
    // The reports go to -o, else beside the study file.
    if (o.files.output_dir.empty()) {
        const std::string folder = fs::path(file).parent_path().string();
        if (!folder.empty()) o.files.output_dir = folder;
    }
    if (spec.by.empty()) {
        TableSource source(built, 0);
        return run(o, &source);
    }
    // Each group a study of its own, its reports in a folder of its own;
    // the tables of all of them one set.
    const std::string output = o.files.output_dir;
    std::vector<TidyGathered> gathered;
    int worst = kStatusDone;
    for (std::size_t g = 0; g < built.groups.size(); ++g) {
        RunOptions og = o;
        og.files.output_dir = (fs::path(output.empty() ? "." : output) / built.groups[g].folder).string();
        TidyLead lead{spec.by, built.groups[g].by_values, &gathered};
        if (!o.csv_dir.empty()) og.tidy_lead = &lead;
        std::error_code ec;
        fs::create_directories(og.files.output_dir, ec);
        if (ec || !fs::is_directory(og.files.output_dir))
            return refused(program, "cannot make the output folder " + og.files.output_dir + " of group " +
                                        built.groups[g].folder + ": " +
                                        (ec ? ec : std::make_error_code(std::errc::not_a_directory)).message());
        TableSource source(built, g);
        worst = worst_status(worst, run(og, &source));
    }
    if (!o.csv_dir.empty() && worst != kStatusError)
        worst = worst_status(worst, write_gathered_tables(program, o.csv_dir, gathered));
    return worst;
}

std::string study_file_for(const RunOptions& options) {
    const auto& paths = options.files.unit_paths;
    if (auto given = paths.find(kProblemUnit); given != paths.end())
        return ends_with(given->second, ".toml") ? given->second : std::string();
    // FORT2 set, or a fort2 here: the classic files.
    const std::string problem = rt::place_of(options.files, kProblemUnit, {}, false);
    if (problem != rt::default_file_name(kProblemUnit)) return ends_with(problem, ".toml") ? problem : std::string();
    std::error_code ec;
    if (fs::exists(problem, ec)) return {};
    return fs::exists("study.toml", ec) ? "study.toml" : std::string();
}

int run_program(const RunOptions& options, const char* program, StudyProgram which, const RunFrom& run) {
    const std::string study = study_file_for(options);
    if (!study.empty()) return run_study_file(options, study, program, which, run);
    const auto& paths = options.files.unit_paths;
    if (auto data = paths.find(kDataUnit);
        data != paths.end() && (ends_with(data->second, ".csv") || ends_with(data->second, ".tsv"))) {
        std::string command = program;
        for (char& c : command) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return refused(program, "--data " + data->second +
                                    ": a table is read by the column names a study file gives, and there is no "
                                    "study file (study.toml here, or --problem FILE.toml): write one with \"" +
                                    command + " --init " + data->second + "\", then run again");
    }
    return run(options, nullptr);
}

}  // namespace growth
