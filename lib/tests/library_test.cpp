// The library against the programs: every classic study of the fixtures and
// the examples, run by the library in memory and by the built program in a
// folder, must give the same reports and plot files byte for byte, the same
// warnings, the same error report, and tables whose every value is the
// double that the program's CSV text reads back as (read here with strtod,
// apart from the library's own reader).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tavo/tavo.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Case {
    std::string program;  // "TAVO30" or "RGR"
    fs::path data_set, problem;
    std::string name;
};

// Every classic study of the fixtures and examples with both its files.
std::vector<Case> cases() {
    std::vector<Case> all;
    const fs::path source = GROWTH_SOURCE_DIR;
    for (const char* program : {"tavo30", "rgr"}) {
        const std::string upper = std::string(program) == "rgr" ? "RGR" : "TAVO30";
        for (const auto& d : fs::directory_iterator(source / "tests/fixtures" / program))
            if (fs::exists(d.path() / "fort1") && fs::exists(d.path() / "fort2"))
                all.push_back({upper, d.path() / "fort1", d.path() / "fort2", d.path().filename().string()});
        for (const auto& d : fs::directory_iterator(source / "examples"))
            if (fs::exists(d.path() / "fort1") && fs::exists(d.path() / program / "fort2"))
                all.push_back({upper, d.path() / "fort1", d.path() / program / "fort2",
                               "example_" + d.path().filename().string()});
    }
    return all;
}

struct CliRun {
    int status;
    std::map<std::string, std::string> files;   // every file the run left, but its inputs and tables
    std::map<std::string, std::string> tables;  // "results" -> CSV text
    std::string out, err;
};

CliRun run_cli(const Case& c, const fs::path& dir) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(c.data_set, dir / "fort1");
    fs::copy_file(c.problem, dir / "fort2");
    const std::string command = "cd '" + dir.string() + "' && '" + std::string(GROWTH_BIN_DIR) + "/" + c.program +
                                "' --csv tables >stdout.txt 2>stderr.txt";
    const int raw = std::system(command.c_str());
    CliRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_file(dir / "stdout.txt");
    r.err = read_file(dir / "stderr.txt");
    for (const auto& f : fs::directory_iterator(dir)) {
        const std::string name = f.path().filename().string();
        if (f.is_regular_file() && name != "fort1" && name != "fort2" && name != "stdout.txt" && name != "stderr.txt")
            r.files[name] = read_file(f.path());
    }
    if (fs::exists(dir / "tables"))
        for (const auto& f : fs::directory_iterator(dir / "tables")) {
            std::string name = f.path().stem().string();  // "tavo30-results"
            r.tables[name.substr(name.find('-') + 1)] = read_file(f.path());
        }
    if (!r.out.empty()) r.files["standard output"] = r.out;
    return r;
}

// The fields of a CSV line as the test reads them: quoted fields with
// doubled quotes, no line end inside a field (the programs' titles hold none).
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> f(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (quoted) {
            if (ch == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                f.back() += '"';
                ++i;
            } else if (ch == '"') {
                quoted = false;
            } else {
                f.back() += ch;
            }
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == ',') {
            f.emplace_back();
        } else {
            f.back() += ch;
        }
    }
    return f;
}

std::uint64_t bits(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The library's table against the program's CSV text, value for value.
void expect_table(const tavo::Table& t, const std::string& csv, const std::string& where) {
    std::istringstream in(csv);
    std::string line;
    ASSERT_TRUE(std::getline(in, line)) << where;
    const std::vector<std::string> header = split(line);
    ASSERT_EQ(header.size(), t.columns.size()) << where;
    for (std::size_t c = 0; c < header.size(); ++c) EXPECT_EQ(header[c], t.columns[c].name) << where;
    std::size_t row = 0;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = split(line);
        ASSERT_EQ(f.size(), t.columns.size()) << where << " row " << row;
        ASSERT_LT(row, t.rows) << where;
        for (std::size_t c = 0; c < f.size(); ++c) {
            const tavo::TableColumn& col = t.columns[c];
            const std::string at = where + " row " + std::to_string(row) + " column " + col.name;
            switch (col.kind) {
                case tavo::Kind::Text:
                    EXPECT_EQ(col.missing[row] != 0, f[c] == "NA") << at;
                    if (f[c] != "NA") {
                        EXPECT_EQ(col.text[row], f[c]) << at;
                    }
                    break;
                case tavo::Kind::Flag:
                    if (f[c] == "NA") {
                        EXPECT_TRUE(std::isnan(col.number[row])) << at;
                    } else {
                        EXPECT_EQ(col.number[row], f[c] == "TRUE" ? 1.0 : 0.0) << at;
                    }
                    break;
                case tavo::Kind::Number:
                case tavo::Kind::Count:
                    if (f[c] == "NA") {
                        EXPECT_TRUE(std::isnan(col.number[row])) << at;
                    } else {
                        const double want = f[c] == "Inf" ? INFINITY : f[c] == "-Inf" ? -INFINITY
                                                                                     : std::strtod(f[c].c_str(), nullptr);
                        EXPECT_EQ(bits(col.number[row]), bits(want)) << at << ": " << f[c];
                    }
                    break;
            }
        }
        ++row;
    }
    EXPECT_EQ(row, t.rows) << where;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

tavo::ClassicStudy study_of(const Case& c) { return {read_file(c.data_set), read_file(c.problem)}; }

tavo::Result run_library(const Case& c, const tavo::RunOptions& options = {}) {
    return c.program == "RGR" ? tavo::run_rgr(study_of(c), options) : tavo::run_tavo30(study_of(c), options);
}

TEST(Library, GivesWhatTheProgramsWriteForEveryClassicStudy) {
    const std::vector<Case> all = cases();
    ASSERT_GT(all.size(), 50u);
    const fs::path dir = fs::temp_directory_path() / ("library_test." + std::to_string(::getpid()));
    int errors = 0;
    for (const Case& c : all) {
        SCOPED_TRACE(c.program + " " + c.name);
        const CliRun cli = run_cli(c, dir);
        if (cli.status == 1) {
            ++errors;
            try {
                run_library(c);
                ADD_FAILURE() << "no error";
            } catch (const tavo::StudyError& e) {
                EXPECT_EQ(e.status(), 1);
                const std::string report = std::string(e.what()) + "\n";
                ASSERT_GE(cli.err.size(), report.size());
                EXPECT_EQ(cli.err.substr(cli.err.size() - report.size()), report);
                // The warnings before it, in order.
                std::vector<std::string> before = lines_of(cli.err.substr(0, cli.err.size() - report.size()));
                EXPECT_EQ(e.warnings(), before);
            }
            continue;
        }
        ASSERT_EQ(cli.status, 0);
        const tavo::Result r = run_library(c);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.diagnostics, cli.err);
        std::vector<std::string> warned;
        for (const std::string& line : lines_of(cli.err))
            if (line.find(": warning: ") != std::string::npos || line.rfind("math error: ", 0) == 0)
                warned.push_back(line);
        EXPECT_EQ(r.warnings, warned);
        EXPECT_EQ(r.reports, cli.files);
        ASSERT_EQ(r.tables.size(), c.program == "RGR" ? 2u : 4u);
        for (const tavo::Table& t : r.tables) {
            ASSERT_TRUE(cli.tables.count(t.name)) << t.name;
            expect_table(t, cli.tables.at(t.name), t.name);
        }
    }
    EXPECT_GT(errors, 5);
    fs::remove_all(dir);
}

Case example(const char* program, const char* name);

// Titles as the tables write them: quoted for a comma or a quote, a byte
// that starts no UTF-8 character as U+FFFD, trailing blanks dropped.  The
// library's texts must be what the program's CSV text holds, unquoted.
TEST(Library, KeepsTheTitlesAsTheTablesWriteThem) {
    const Case base = example("tavo30", "radish");
    const fs::path dir = fs::temp_directory_path() / ("library_titles." + std::to_string(::getpid()));
    for (const std::string title : {"RADISH, \"EARLY\" SOWING", "RADIS DE CAF\xE9 \xC0\xAF", "TRAILING   ",
                                    "\"\"", "A,B,\"C\",\xE2\x82"}) {
        SCOPED_TRACE(title);
        Case c = base;
        std::string problem = read_file(c.problem);
        problem.replace(0, problem.find('\n'), title);  // PTITLE, the first record
        fs::create_directories(dir);
        std::ofstream(dir / "fort2.in", std::ios::binary) << problem;
        c.problem = dir / "fort2.in";
        const CliRun cli = run_cli(c, dir / "run");
        ASSERT_EQ(cli.status, 0) << cli.err;
        const tavo::Result r = run_library(c);
        EXPECT_EQ(r.reports, cli.files);
        for (const tavo::Table& t : r.tables) expect_table(t, cli.tables.at(t.name), t.name);
    }
    fs::remove_all(dir);
}

// Every file a run left below `dir`, by its path from there, but `inputs`
// and the tables' folder.
std::map<std::string, std::string> files_below(const fs::path& dir, const std::vector<std::string>& inputs) {
    std::map<std::string, std::string> files;
    for (const auto& f : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(f.path(), dir).string();
        if (!f.is_regular_file() || name.rfind("tables/", 0) == 0 ||
            std::find(inputs.begin(), inputs.end(), name) != inputs.end())
            continue;
        files[name] = read_file(f.path());
    }
    return files;
}

// A study file and its table, run by the program in their folder and by
// the library: the same reports, plot files, warnings and tables.
void expect_study_file_run(const std::string& program, const fs::path& dir, bool grouped = false) {
    const std::string command = "cd '" + dir.string() + "' && '" + std::string(GROWTH_BIN_DIR) + "/" + program +
                                "' --problem study.toml --csv tables >stdout.txt 2>stderr.txt";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    const std::string err = read_file(dir / "stderr.txt");
    ASSERT_EQ(WEXITSTATUS(raw), 0) << err;
    const tavo::Result r = tavo::run_study_file((dir / "study.toml").string(), program);
    // The program runs the groups as it runs many studies, and says how
    // each went; the library gives each group's own diagnostics in turn.
    if (grouped)
        EXPECT_NE(err.find("2 groups: 2 ok, 0 failed\n"), std::string::npos) << err;
    else
        EXPECT_EQ(r.diagnostics, err);
    std::map<std::string, std::string> files =
        files_below(dir, {"study.toml", "data.csv", "stdout.txt", "stderr.txt"});
    const std::string out = read_file(dir / "stdout.txt");
    if (!out.empty()) files["standard output"] = out;
    EXPECT_EQ(r.reports, files);
    for (const tavo::Table& t : r.tables) {
        const fs::path csv = dir / "tables" / ((program == "RGR" ? "rgr-" : "tavo30-") + t.name + ".csv");
        ASSERT_TRUE(fs::exists(csv)) << csv;
        expect_table(t, read_file(csv), t.name);
    }
}

TEST(Library, RunsTheExamplesStudyFilesAsTheProgramsDo) {
    const fs::path source = GROWTH_SOURCE_DIR;
    const fs::path dir = fs::temp_directory_path() / ("library_study." + std::to_string(::getpid()));
    int runs = 0;
    for (const char* example : {"maize", "radish", "sunflower"})
        for (const char* program : {"tavo30", "rgr"}) {
            SCOPED_TRACE(std::string(example) + " " + program);
            const fs::path study = source / "examples" / example / program / "study.toml";
            if (!fs::exists(study)) continue;
            fs::remove_all(dir);
            fs::create_directories(dir);
            // The study file names its table as ../data.csv.
            std::string text = read_file(study);
            const std::string from = "data = \"../data.csv\"";
            ASSERT_NE(text.find(from), std::string::npos);
            text.replace(text.find(from), from.size(), "data = \"data.csv\"");
            std::ofstream(dir / "study.toml", std::ios::binary) << text;
            fs::copy_file(source / "examples" / example / "data.csv", dir / "data.csv");
            expect_study_file_run(std::string(program) == "rgr" ? "RGR" : "TAVO30", dir);
            ++runs;
        }
    EXPECT_EQ(runs, 6);
    fs::remove_all(dir);
}

// A study of groups: the sunflower table as two blocks (every other plant),
// the reports of each under its group's folder, one set of tables with the
// group's column first.
TEST(Library, RunsAStudyOfGroupsAsTheProgramsDo) {
    const fs::path source = GROWTH_SOURCE_DIR;
    const fs::path dir = fs::temp_directory_path() / ("library_groups." + std::to_string(::getpid()));
    for (const char* program : {"tavo30", "rgr"}) {
        SCOPED_TRACE(program);
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::istringstream table(read_file(source / "examples/sunflower/data.csv"));
        std::ofstream data(dir / "data.csv", std::ios::binary);
        std::string line;
        for (int row = 0; std::getline(table, line); ++row)
            data << (row == 0 ? "block" : row % 2 ? "north" : "\"south, east\"") << "," << line << "\n";
        data.close();
        std::string text = read_file(source / "examples/sunflower" / program / "study.toml");
        const std::string from = "data = \"../data.csv\"";
        text.replace(text.find(from), from.size(), "data = \"data.csv\"\nby = [\"block\"]");
        std::ofstream(dir / "study.toml", std::ios::binary) << text;
        expect_study_file_run(std::string(program) == "rgr" ? "RGR" : "TAVO30", dir, true);
        const tavo::Result r = tavo::run_study_file((dir / "study.toml").string(), program);
        EXPECT_EQ(r.diagnostics, "\r\nExecution terminated : 0\r\n\r\nExecution terminated : 0\r\n");
        EXPECT_EQ(r.tables.front().columns.front().name, "block");
        EXPECT_EQ(r.tables.front().columns.front().levels, (std::vector<std::string>{"north", "south, east"}));
    }
    fs::remove_all(dir);
}

// The tables of a result, each value's bits, and the reports: what two runs
// must agree on.
std::string fingerprint(const tavo::Result& r) {
    std::string s;
    for (const tavo::Table& t : r.tables)
        for (const tavo::TableColumn& c : t.columns) {
            s += c.name;
            for (double v : c.number) s += std::to_string(bits(v)) + ",";
            for (const std::string& v : c.text) s += v + ",";
        }
    for (const auto& [name, text] : r.reports) s += name + text;
    for (const std::string& w : r.warnings) s += w;
    return s;
}

Case example(const char* program, const char* name) {
    const fs::path source = GROWTH_SOURCE_DIR;
    return {std::string(program) == "rgr" ? "RGR" : "TAVO30", source / "examples" / name / "fort1",
            source / "examples" / name / program / "fort2", name};
}

#if defined(__x86_64__) || defined(__i386__)
std::uint16_t x87_control() {
    std::uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}
void set_x87_control(std::uint16_t cw) { asm volatile("fldcw %0" : : "m"(cw)); }
std::uint32_t sse_control() {
    std::uint32_t cw;
    asm volatile("stmxcsr %0" : "=m"(cw));
    return cw;
}
void set_sse_control(std::uint32_t cw) { asm volatile("ldmxcsr %0" : : "m"(cw)); }

TEST(Library, GivesTheSameBitsWhateverPrecisionAndRoundingTheHostSet) {
    const Case c = example("tavo30", "sunflower");
    const std::string expected = fingerprint(run_library(c));
    const std::uint16_t saved = x87_control();
    const std::uint32_t saved_sse = sse_control();
    // 53-bit precision and rounding toward zero, as a host may leave them,
    // and the SSE unit flushing subnormals to zero and rounding up.
    for (std::uint16_t changed : {std::uint16_t((saved & ~0x0F00) | 0x0200), std::uint16_t((saved & ~0x0F00) | 0x0E00)}) {
        set_x87_control(changed);
        set_sse_control((saved_sse & ~0x6000u) | 0x4000u | 0x8040u);
        const std::string got = fingerprint(run_library(c));
        const std::uint16_t after = x87_control();
        const std::uint32_t after_sse = sse_control();
        set_x87_control(saved);
        set_sse_control(saved_sse);
        EXPECT_TRUE(got == expected) << "control word " << std::hex << changed;
        EXPECT_EQ(after, changed) << "the control word is given back as the host had it";
        EXPECT_EQ(after_sse, (saved_sse & ~0x6000u) | 0x4000u | 0x8040u);
    }
    // A run that fails gives it back too.
    set_x87_control((saved & ~0x0F00) | 0x0200);
    EXPECT_THROW(tavo::run_tavo30({"not a data set", ""}), tavo::StudyError);
    const std::uint16_t after = x87_control();
    set_x87_control(saved);
    EXPECT_EQ(after, (saved & ~0x0F00) | 0x0200);
}
#endif

TEST(Library, TwoStudiesOnTwoThreadsGiveWhatEachGivesAlone) {
    const Case a = example("tavo30", "sunflower"), b = example("rgr", "maize");
    // One with warnings, so that each run's warnings must stay its own.
    const std::string alone_a = fingerprint(run_library(a)), alone_b = fingerprint(run_library(b));
    std::vector<std::string> got_a(20), got_b(20);
    std::thread ta([&] {
        for (auto& g : got_a) g = fingerprint(run_library(a));
    });
    std::thread tb([&] {
        for (auto& g : got_b) g = fingerprint(run_library(b));
    });
    ta.join();
    tb.join();
    for (const auto& g : got_a) EXPECT_TRUE(g == alone_a);
    for (const auto& g : got_b) EXPECT_TRUE(g == alone_b);
}

TEST(Library, KeepsNoReportsWhenNotAskedAndWritesNoFile) {
    const Case c = example("tavo30", "radish");
    const fs::path dir = fs::temp_directory_path() / ("library_test_cwd." + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path was = fs::current_path();
    fs::current_path(dir);
    tavo::RunOptions options;
    options.reports = false;
    const tavo::Result r = run_library(c, options);
    fs::current_path(was);
    EXPECT_TRUE(r.reports.empty());
    EXPECT_GT(r.table("results")->rows, 0u);
    EXPECT_TRUE(fs::is_empty(dir)) << "the run wrote into the folder it ran in";
    fs::remove_all(dir);
}

}  // namespace
