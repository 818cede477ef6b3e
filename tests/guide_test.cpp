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
// The lines of the excerpt must appear one after another in the file, each
// compared without its trailing blanks; a line "..." in an excerpt stands
// for lines left out, and the parts around it must appear in that order.
// In the reports a form feed counts as the start of a line, as in a
// listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>
#include <sstream>

#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

const fs::path kSource = GROWTH_SOURCE_DIR;
const fs::path kGuide = kSource / "docs" / "guide.md";

struct Excerpt {
    int line = 0;      // of the marker in the guide
    std::string source;  // what follows "excerpt:"
    std::vector<std::string> text;
};

std::string rstrip(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
    return s;
}

std::vector<Excerpt> excerpts() {
    std::vector<Excerpt> all;
    if (!fs::exists(kGuide)) return all;
    std::stringstream in(read_file(kGuide));
    static const std::regex marker(R"(^<!-- excerpt: (.*\S) -->\s*$)");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        if (!std::regex_match(lines[i], m, marker)) continue;
        Excerpt e;
        e.line = static_cast<int>(i) + 1;
        e.source = m[1];
        std::size_t j = i + 1;
        while (j < lines.size() && rstrip(lines[j]).empty()) ++j;
        if (j < lines.size() && lines[j].rfind("```", 0) == 0) {
            for (++j; j < lines.size() && lines[j].rfind("```", 0) != 0; ++j) e.text.push_back(rstrip(lines[j]));
        }
        all.push_back(e);
    }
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

// Runs the example of a marker and returns the named file's content; empty
// with a failure when the marker cannot be followed.
std::string run_for(const std::string& source, const TempDir& top) {
    std::vector<std::string> parts;
    std::stringstream ss(source);
    for (std::string p; std::getline(ss, p, ';');) {
        while (!p.empty() && p.front() == ' ') p.erase(0, 1);
        parts.push_back(rstrip(p));
    }
    std::smatch m;
    static const std::regex head(R"(^(\w+)/(tavo30|rgr) (\S+)$)");
    if (parts.empty() || !std::regex_match(parts[0], m, head)) {
        ADD_FAILURE() << "a marker names <study>/<tavo30|rgr> <file>: " << source;
        return {};
    }
    const std::string study = m[1], prog = m[2], file = m[3];
    fs::path ex = kSource / "examples" / study;
    if (!fs::exists(ex / prog / "fort2")) {
        ADD_FAILURE() << "no example " << ex / prog;
        return {};
    }
    fs::path dir = top.path() / "run";
    fs::create_directories(dir);
    fs::copy_file(fs::exists(ex / prog / "fort1") ? ex / prog / "fort1" : ex / "fort1", dir / "fort1");
    fs::copy_file(ex / prog / "fort2", dir / "fort2");

    std::vector<std::pair<std::string, std::string>> env;
    static const std::regex replace(R"raw(^(\S+) line (\d+) = "(.*)"$)raw");
    static const std::regex ends(R"(^(\S+) ends after line (\d+)$)");
    static const std::regex removed(R"(^(\S+) line (\d+) removed$)");
    static const std::regex inserted(R"raw(^(\S+) line (\d+) inserted = "(.*)"$)raw");
    static const std::regex var(R"(^env (\w+)=(.*)$)");
    static const std::regex remove(R"(^remove (\S+)$)");
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string& c = parts[i];
        if (std::regex_match(c, m, replace)) {
            auto lines = split_lines(read_file(dir / m[1].str()));
            std::size_t n = std::stoul(m[2]);
            if (n < 1 || n > lines.size()) {
                ADD_FAILURE() << "no line " << n << " in " << m[1];
                return {};
            }
            lines[n - 1] = m[3];
            write_lines(dir / m[1].str(), lines);
        } else if (std::regex_match(c, m, removed) || std::regex_match(c, m, inserted)) {
            auto lines = split_lines(read_file(dir / m[1].str()));
            std::size_t n = std::stoul(m[2]);
            bool insert = m.size() > 3 && m[3].matched;
            if (n < 1 || n > lines.size() + (insert ? 1 : 0)) {
                ADD_FAILURE() << "no line " << n << " in " << m[1];
                return {};
            }
            if (insert)
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(n - 1), m[3].str());
            else
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(n - 1));
            write_lines(dir / m[1].str(), lines);
        } else if (std::regex_match(c, m, ends)) {
            auto lines = split_lines(read_file(dir / m[1].str()));
            lines.resize(std::min<std::size_t>(lines.size(), std::stoul(m[2])));
            write_lines(dir / m[1].str(), lines);
        } else if (std::regex_match(c, m, var)) {
            env.emplace_back(m[1], m[2]);
        } else if (std::regex_match(c, m, remove)) {
            fs::remove(dir / m[1].str());
        } else {
            ADD_FAILURE() << "unknown change \"" << c << "\" in " << source;
            return {};
        }
    }
    RunResult r = run_in(program(prog == "tavo30" ? "TAVO30" : "RGR"), dir, env);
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
        EXPECT_FALSE(e.text.empty()) << "guide line " << e.line << ": no fenced block after the marker";
        seen.insert(e.source.substr(0, e.source.find(' ')));
    }
    for (const char* ex : {"sunflower/tavo30", "sunflower/rgr", "radish/tavo30", "radish/rgr", "maize/tavo30"})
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

void PrintTo(const Excerpt& e, std::ostream* os) { *os << "docs/guide.md line " << e.line << ": " << e.source; }

class GuideExcerpt : public testing::TestWithParam<Excerpt> {};

TEST_P(GuideExcerpt, MatchesARunOfItsExample) {
    const Excerpt& e = GetParam();
    TempDir top("guide");
    std::string content = run_for(e.source, top);
    if (HasFailure()) return;
    std::string why = mismatch(e.text, listing(content));
    EXPECT_EQ(why, "") << "docs/guide.md line " << e.line << " (" << e.source << ")";
}

INSTANTIATE_TEST_SUITE_P(Guide, GuideExcerpt, testing::ValuesIn(excerpts()),
                         [](const testing::TestParamInfo<Excerpt>& i) {
                             std::string n = "line" + std::to_string(i.param.line) + "_";
                             for (char c : i.param.source.substr(0, i.param.source.find(';')))
                                 n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return n;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GuideExcerpt);

}  // namespace
