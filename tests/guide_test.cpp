// The excerpts of the user's guide, docs/guide.md, against fresh runs of the
// examples they come from, so that they cannot go stale.
//
// An excerpt is the fenced block that follows a comment line
//   <!-- excerpt: <study>/<program> <file>[; <change>]... -->
// where <file> is a file of the run folder (SUMMARY, OUT, fort4, fort1, ...)
// or stdout or stderr.  The run copies examples/<study>/fort1 (or
// examples/<study>/<program>/fort1) and examples/<study>/<program>/fort2 into
// a new folder, makes the changes, in order, and runs the program there:
//   <input> line <n> = "<text>"   replaces line n (from 1) of an input file
//   <input> ends after line <n>   drops the lines after line n
//   <input> line <n> removed      drops line n
//   <input> line <n> inserted = "<text>"   puts a line before line n (n may
//                                 be one past the last line)
//   env <NAME>=<value>            adds a variable to the environment
//   remove <input>                removes an input file
//   args <argument>...            runs the program with these arguments
// The study "examples" stands for all of them as study folders: the run
// folder then holds a folder <study> for each, with the two input files in
// it, and <file> and <input> are named from the run folder (sunflower/OUT).
// A study of the guide's own, docs/<study>/ with a study.toml (a table and
// its study file), is run from a copy of its tables and study files (*.csv,
// *.tsv, *.toml; not the reports of a run left there), so that they are
// inputs to change like the classic files.
// The README's excerpts are checked in the same way.
// The lines of the excerpt must appear one after another in the file, each
// compared without its trailing blanks; a line "..." in an excerpt stands
// for lines left out, and the parts around it must appear in that order.
// In the reports a form feed counts as the start of a line, as in a
// listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <sstream>

#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

const fs::path kSource = GROWTH_SOURCE_DIR;
const fs::path kGuide = kSource / "docs" / "guide.md";
const fs::path kReadme = kSource / "README.md";

struct Excerpt {
    std::string file;  // docs/guide.md or README.md
    int line = 0;      // of the marker
    std::string source;  // what follows "excerpt:"
    std::vector<std::string> text;
};

std::string rstrip(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
    return s;
}

// What follows `prefix` in `s`, if `s` starts with it.
std::optional<std::string> after(const std::string& s, std::string_view prefix) {
    if (s.rfind(prefix, 0) != 0) return std::nullopt;
    return s.substr(prefix.size());
}

// The excerpts of one document.
std::vector<Excerpt> excerpts_of(const fs::path& doc) {
    std::vector<Excerpt> all;
    if (!fs::exists(doc)) return all;
    std::stringstream in(read_file(doc));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string l = lines[i];
        while (!l.empty() && std::isspace(static_cast<unsigned char>(l.back()))) l.pop_back();
        auto inner = after(l, "<!-- excerpt: ");
        if (!inner || !inner->ends_with(" -->")) continue;
        Excerpt e;
        e.file = fs::relative(doc, kSource).string();
        e.line = static_cast<int>(i) + 1;
        e.source = rstrip(inner->substr(0, inner->size() - 4));
        std::size_t j = i + 1;
        while (j < lines.size() && rstrip(lines[j]).empty()) ++j;
        if (j < lines.size() && lines[j].rfind("```", 0) == 0) {
            for (++j; j < lines.size() && lines[j].rfind("```", 0) != 0; ++j) e.text.push_back(rstrip(lines[j]));
        }
        all.push_back(e);
    }
    return all;
}

std::vector<Excerpt> excerpts() {
    std::vector<Excerpt> all = excerpts_of(kGuide), readme = excerpts_of(kReadme);
    all.insert(all.end(), readme.begin(), readme.end());
    return all;
}

// The lines of a file as the excerpts show them.
std::vector<std::string> listing(const std::string& content) {
    std::vector<std::string> lines;
    std::string cur;
    for (std::size_t i = 0; i < content.size(); ++i) {
        char c = content[i];
        if (c == '\n' || c == '\f') {
            lines.push_back(rstrip(cur));
            cur.clear();
        } else if (c != '\r') {
            cur += c;
        }
    }
    lines.push_back(rstrip(cur));
    return lines;
}

std::vector<std::string> split_lines(const std::string& s) {
    std::vector<std::string> lines;
    std::string cur;
    for (char c : s) {
        if (c == '\n') {
            if (!cur.empty() && cur.back() == '\r') cur.pop_back();
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

void write_lines(const fs::path& f, const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    write_file(f, s);
}

// The words of a text between blanks.
std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> w;
    std::istringstream in(s);
    for (std::string x; in >> x;) w.push_back(x);
    return w;
}

bool is_number(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Copies the input files of an example into `dir`.
void lay_out(const fs::path& ex, const std::string& prog, const fs::path& dir) {
    fs::create_directories(dir);
    fs::copy_file(fs::exists(ex / prog / "fort1") ? ex / prog / "fort1" : ex / "fort1", dir / "fort1");
    fs::copy_file(ex / prog / "fort2", dir / "fort2");
}

// Runs the example of a marker and returns the named file's content; empty
// with a failure when the marker cannot be followed.
std::string run_for(const std::string& source, const TempDir& top) {
    std::vector<std::string> parts;
    std::stringstream ss(source);
    for (std::string p; std::getline(ss, p, ';');) {
        while (!p.empty() && p.front() == ' ') p.erase(0, 1);
        parts.push_back(rstrip(p));
    }
    // <study>/<program> <file>
    std::vector<std::string> head = parts.empty() ? std::vector<std::string>{} : words(parts[0]);
    std::size_t slash = head.empty() ? std::string::npos : head[0].find('/');
    const std::string study = slash == std::string::npos ? "" : head[0].substr(0, slash);
    const std::string prog = slash == std::string::npos ? "" : head[0].substr(slash + 1);
    if (head.size() != 2 || study.empty() || (prog != "tavo30" && prog != "rgr")) {
        ADD_FAILURE() << "a marker names <study>/<tavo30|rgr> <file>: " << source;
        return {};
    }
    const std::string file = head[1];
    fs::path dir = top.path() / "run";
    if (study == "examples") {
        for (const auto& e : fs::directory_iterator(kSource / "examples"))
            if (fs::exists(e.path() / prog / "fort2")) lay_out(e.path(), prog, dir / e.path().filename());
    } else if (fs::exists(kSource / "examples" / study / prog / "fort2")) {
        lay_out(kSource / "examples" / study, prog, dir);
    } else if (fs::exists(kSource / "docs" / study / "study.toml")) {
        fs::create_directories(dir);
        for (const auto& f : fs::directory_iterator(kSource / "docs" / study))
            if (const std::string ext = f.path().extension().string();
                f.is_regular_file() && (ext == ".csv" || ext == ".tsv" || ext == ".toml"))
                fs::copy_file(f.path(), dir / f.path().filename());
    } else {
        ADD_FAILURE() << "no example " << study << "/" << prog;
        return {};
    }

    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> args;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string& c = parts[i];
        std::vector<std::string> w = words(c);
        if (w.size() >= 4 && w[1] == "line" && is_number(w[2]) && w[3] == "=") {
            // <input> line <n> = "<text>"
            std::size_t q = c.find(" = \"");
            if (q == std::string::npos || c.back() != '"') {
                ADD_FAILURE() << "the text of a line stands in double quotes: " << c;
                return {};
            }
            auto lines = split_lines(read_file(dir / w[0]));
            std::size_t n = std::stoul(w[2]);
            if (n < 1 || n > lines.size()) {
                ADD_FAILURE() << "no line " << n << " in " << w[0];
                return {};
            }
            lines[n - 1] = c.substr(q + 4, c.size() - q - 5);
            write_lines(dir / w[0], lines);
        } else if ((w.size() == 4 && w[1] == "line" && is_number(w[2]) && w[3] == "removed") ||
                   (w.size() >= 5 && w[1] == "line" && is_number(w[2]) && w[3] == "inserted" && w[4] == "=")) {
            // <input> line <n> removed, <input> line <n> inserted = "<text>"
            const bool insert = w[3] == "inserted";
            std::size_t q = c.find(" = \"");
            if (insert && (q == std::string::npos || c.back() != '"')) {
                ADD_FAILURE() << "the text of a line stands in double quotes: " << c;
                return {};
            }
            auto lines = split_lines(read_file(dir / w[0]));
            std::size_t n = std::stoul(w[2]);
            if (n < 1 || n > lines.size() + (insert ? 1 : 0)) {
                ADD_FAILURE() << "no line " << n << " in " << w[0];
                return {};
            }
            if (insert)
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(n - 1), c.substr(q + 4, c.size() - q - 5));
            else
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(n - 1));
            write_lines(dir / w[0], lines);
        } else if (w.size() == 5 && w[1] == "ends" && w[2] == "after" && w[3] == "line" && is_number(w[4])) {
            auto lines = split_lines(read_file(dir / w[0]));
            lines.resize(std::min<std::size_t>(lines.size(), std::stoul(w[4])));
            write_lines(dir / w[0], lines);
        } else if (auto var = after(c, "env "); var && var->find('=') != std::string::npos) {
            env.emplace_back(var->substr(0, var->find('=')), var->substr(var->find('=') + 1));
        } else if (w.size() == 2 && w[0] == "remove") {
            fs::remove(dir / w[1]);
        } else if (w.size() >= 1 && w[0] == "args") {
            args.insert(args.end(), w.begin() + 1, w.end());
        } else {
            ADD_FAILURE() << "unknown change \"" << c << "\" in " << source;
            return {};
        }
    }
    RunResult r = run_in(program(prog == "tavo30" ? "TAVO30" : "RGR"), dir, env, args);
    if (file == "stdout") return r.out;
    if (file == "stderr") return r.err;
    if (!fs::exists(dir / file)) {
        ADD_FAILURE() << "the run wrote no " << file << "; standard error:\n" << r.err;
        return {};
    }
    return read_file(dir / file);
}

// Where the parts of an excerpt fail to appear in order; empty when they all do.
std::string mismatch(const std::vector<std::string>& excerpt, const std::vector<std::string>& file) {
    std::vector<std::vector<std::string>> chunks(1);
    for (const auto& l : excerpt) {
        if (l == "...") chunks.emplace_back();
        else chunks.back().push_back(l);
    }
    std::size_t from = 0;
    for (const auto& chunk : chunks) {
        if (chunk.empty()) continue;
        bool found = false;
        for (std::size_t at = from; at + chunk.size() <= file.size() && !found; ++at) {
            if (std::equal(chunk.begin(), chunk.end(), file.begin() + at)) {
                found = true;
                from = at + chunk.size();
            }
        }
        if (found) continue;
        // Say which line of the part is the first that cannot be matched.
        std::string msg = "this part does not appear (after the parts before it):\n";
        for (const auto& l : chunk) msg += "  |" + l + "\n";
        for (std::size_t k = chunk.size(); k > 0; --k) {
            for (std::size_t at = from; at + k <= file.size(); ++at)
                if (std::equal(chunk.begin(), chunk.begin() + k, file.begin() + at)) {
                    msg += "its first " + std::to_string(k) + " line(s) do, at line " + std::to_string(at + 1) +
                           "; the file goes on with:\n  |" + (at + k < file.size() ? file[at + k] : "(end)") + "\n";
                    return msg;
                }
        }
        return msg + "not even its first line does\n";
    }
    return {};
}

TEST(Guide, HasExcerptsOfEveryExample) {
    ASSERT_TRUE(fs::exists(kGuide));
    auto all = excerpts();
    EXPECT_GE(all.size(), 30u);
    std::set<std::string> seen;
    for (const auto& e : all) {
        EXPECT_FALSE(e.text.empty()) << e.file << " line " << e.line << ": no fenced block after the marker";
        seen.insert(e.source.substr(0, e.source.find(' ')));
    }
    for (const char* ex : {"sunflower/tavo30", "sunflower/rgr", "radish/tavo30", "radish/rgr", "maize/tavo30",
                           "trial/tavo30", "trial/rgr"})
        EXPECT_TRUE(seen.count(ex)) << "no excerpt of " << ex;
}

// The matcher itself: parts in order, trailing blanks ignored, a form feed
// starting a line.
TEST(Guide, ExcerptsMatchLinesInOrder) {
    auto file = listing("a  \r\nb\r\n\f\rc\r\nd\r\n");
    EXPECT_EQ(file, (std::vector<std::string>{"a", "b", "", "c", "d", ""}));
    EXPECT_EQ(mismatch({"b", "", "c"}, file), "");
    EXPECT_EQ(mismatch({"a", "...", "d"}, file), "");
    EXPECT_NE(mismatch({"a", "c"}, file), "");
    EXPECT_NE(mismatch({"d", "...", "a"}, file), "");
}

void PrintTo(const Excerpt& e, std::ostream* os) { *os << e.file << " line " << e.line << ": " << e.source; }

class GuideExcerpt : public testing::TestWithParam<Excerpt> {};

TEST_P(GuideExcerpt, MatchesARunOfItsExample) {
    const Excerpt& e = GetParam();
    TempDir top("guide");
    std::string content = run_for(e.source, top);
    if (HasFailure()) return;
    std::string why = mismatch(e.text, listing(content));
    EXPECT_EQ(why, "") << e.file << " line " << e.line << " (" << e.source << ")";
}

INSTANTIATE_TEST_SUITE_P(Guide, GuideExcerpt, testing::ValuesIn(excerpts()),
                         [](const testing::TestParamInfo<Excerpt>& i) {
                             std::string n = (i.param.file == "README.md" ? "readme_line" : "line") +
                                             std::to_string(i.param.line) + "_";
                             for (char c : i.param.source.substr(0, i.param.source.find(';')))
                                 n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return n;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GuideExcerpt);

// The README's example of several studies at once runs as written, from the
// folder it names, laid out as scripts/run-examples.sh leaves it, and says
// what the README shows (a study's line as it ends, so in any order).
TEST(Readme, StudiesAtOnceRunAsWritten) {
    std::vector<std::string> lines = split_lines(read_file(kReadme));
    auto at = std::find(lines.begin(), lines.end(), "cd out/examples");
    ASSERT_NE(at, lines.end()) << "no line \"cd out/examples\" in README.md";
    ASSERT_EQ(*(at - 1), "```sh");
    std::string command = *(at + 1);
    command = rstrip(command.substr(0, command.find('#')));
    ASSERT_EQ(*(at + 2), "```");
    auto block = std::find(at + 3, lines.end(), "```text");
    ASSERT_NE(block, lines.end());
    std::string want;
    for (auto l = block + 1; l != lines.end() && *l != "```"; ++l) want += *l + "\n";

    std::istringstream words(command);
    std::string prog, w;
    words >> prog;
    std::vector<std::string> args;
    while (words >> w) args.push_back(w);
    ASSERT_TRUE(prog == "tavo30" || prog == "rgr") << command;
    TempDir top("readme");
    fs::path examples = top.path() / "out/examples";
    // out/examples/<study>/<program>/ with the input files of each run.
    for (const auto& study : fs::directory_iterator(kSource / "examples")) {
        for (const char* p : {"tavo30", "rgr"}) {
            fs::path ex = study.path() / p, run = examples / study.path().filename() / p;
            if (!fs::exists(ex / "fort2")) continue;
            fs::create_directories(run);
            fs::copy_file(fs::exists(ex / "fort1") ? ex / "fort1" : study.path() / "fort1", run / "fort1");
            fs::copy_file(ex / "fort2", run / "fort2");
        }
    }
    std::string exe = prog;
    std::transform(exe.begin(), exe.end(), exe.begin(), ::toupper);
    RunResult r = run_in(program(exe), examples, {}, args);
    EXPECT_EQ(r.status, 0);
    // A study's line comes as it ends, the counts last.
    auto in_order_of_ending = [](const std::string& text) {
        std::vector<std::string> l = split_lines(text);
        if (!l.empty()) std::sort(l.begin(), l.end() - 1);
        return l;
    };
    EXPECT_EQ(in_order_of_ending(r.err), in_order_of_ending(want)) << command << "\n" << r.err;
    EXPECT_EQ(r.err.size(), want.size()) << r.err;
}

// The README's commands for a table of one's own run as written, one after
// another in one shell, from the top of a copy of the repository's guide
// files, with the programs on the PATH as the install step puts them and an
// editor that leaves the file as it is; they print what the README shows,
// warn of the plant with a missing value, and leave the files it names.
TEST(Readme, OwnDataRunsAsWritten) {
    std::vector<std::string> lines = split_lines(read_file(kReadme));
    auto at = std::find(lines.begin(), lines.end(), "## Your own data");
    ASSERT_NE(at, lines.end()) << "no section \"## Your own data\" in README.md";
    auto block = std::find(at, lines.end(), "```sh");
    ASSERT_NE(block, lines.end());
    std::string script = "set -e\n";
    int commands = 0;
    auto l = block + 1;
    for (; l != lines.end() && *l != "```"; ++l) {
        script += *l + "\n";
        ++commands;
    }
    EXPECT_EQ(commands, 5) << "the README shows a table of one's own in five commands";
    auto shown = std::find(l, lines.end(), "```text");
    ASSERT_NE(shown, lines.end());
    std::string want;
    for (auto w = shown + 1; w != lines.end() && *w != "```"; ++w) want += *w + "\n";

    TempDir top("readme-own");
    fs::create_directories(top.path() / "repo/docs");
    fs::copy(kSource / "docs/trial", top.path() / "repo/docs/trial");
    fs::create_directories(top.path() / "editor");
    write_file(top.path() / "editor/sensible-editor", "#!/bin/sh\nexit 0\n");
    fs::permissions(top.path() / "editor/sensible-editor", fs::perms::owner_all);
    const fs::path bin = program("TAVO30").parent_path();
    ASSERT_TRUE(fs::exists(bin / "tavo30") && fs::exists(bin / "rgr")) << bin;
    RunResult r = run_in("/bin/sh", top.path() / "repo",
                         {{"PATH", bin.string() + ":" + (top.path() / "editor").string() + ":/usr/bin:/bin"}},
                         {"-c", script});
    EXPECT_EQ(r.status, 0) << script << r.err;
    EXPECT_EQ(r.out, want) << script;
    const fs::path trial = top.path() / "repo/trial";
    for (const char* f : {"study.toml", "SUMMARY", "OUT", "fort4", "tables/tavo30-results.csv", "rgr/SUMMARY",
                          "rgr/fort13", "rgr/tables/rgr-results.csv"})
        EXPECT_TRUE(fs::exists(trial / f)) << "the README's commands left no trial/" << f;
    for (const char* prog : {"TAVO30", "RGR"})
        EXPECT_NE(r.err.find(std::string(prog) + ": warning: data set growth.csv: analysis 1 (\"leaf_dw_g and "
                                                 "leaf_area_cm2\") leaves out 1 plant with a missing value: line 9 "
                                                 "(P08, time 14) has none in leaf_area_cm2\n"),
                  std::string::npos)
            << r.err;
    // What the README quotes of the warning.
    const std::string readme = read_file(kReadme);
    EXPECT_NE(readme.find("`line 9 (P08, time 14) has\nnone in leaf_area_cm2`"), std::string::npos);
}

}  // namespace
