// What a run does to the files around it when it is interrupted, runs beside
// another, meets a full disk, starts without its standard streams or reads
// an endless input: the real programs, run end to end.  Every run leaves
// each output either as it was or holding exactly its own records, and no
// plot file of an earlier run beside its reports.
//
// A run is held in the middle by giving it a FIFO for its problem file: it
// has read and written what the test fed it and waits for more, so the test
// acts on it at a known point without timing anything.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "tests/support/run_program.h"
#include "tests/support/text.h"

namespace {

using namespace testing_support;
using namespace std::chrono_literals;

const fs::path kExamples = fs::path(GROWTH_SOURCE_DIR) / "examples";

// The sunflower study's problem for TAVO30 with its three sub-problems
// repeated `blocks` times, declaring `nsub` sub-problems.
std::string tavo30_problem(int blocks, int nsub) {
    auto all = lines(read_file(kExamples / "sunflower/tavo30/fort2"));
    std::string s = all[0] + "\r\n" + std::to_string(nsub) + "\r\n";
    for (int b = 0; b < blocks; ++b)
        for (std::size_t i = 2; i < all.size(); ++i) s += all[i] + "\r\n";
    return s;
}

// A folder holding the sunflower data set and `problem` as fort2.
fs::path study(const TempDir& top, const std::string& name, const std::string& problem,
               const std::string& program = "tavo30") {
    fs::path d = top.path() / name;
    fs::create_directories(d);
    fs::copy_file(kExamples / "sunflower/fort1", d / "fort1");
    write_file(d / "fort2", problem.empty() ? read_file(kExamples / "sunflower" / program / "fort2") : problem);
    return d;
}

// A file written aside ("OUT.lock"), or a run's list of them or journal of
// its commit (".growth-...").
bool written_aside(const std::string& name) {
    return (name.size() > 5 && name.substr(name.size() - 5) == ".lock") || name.rfind(".growth-", 0) == 0;
}

// The regular files of a folder, by name, with their contents; the files a
// live run writes aside are its own business.
std::map<std::string, std::string> contents(const fs::path& dir) {
    std::map<std::string, std::string> m;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (e.is_regular_file() && !written_aside(name)) m[name] = read_file(e.path());
    }
    return m;
}

// The files written aside and left there (what else holds such a name is
// not a run's).
std::set<std::string> aside_files(const fs::path& dir) {
    std::set<std::string> s;
    for (const auto& e : fs::directory_iterator(dir))
        if (written_aside(e.path().filename().string()) && fs::is_regular_file(e.symlink_status()))
            s.insert(e.path().filename().string());
    return s;
}

// Waits for a condition that a live run brings about; false only if it never
// comes (a hang), far beyond any run's time.
bool eventually(const std::function<bool()>& ready) {
    for (auto end = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < end;) {
        if (ready()) return true;
        usleep(2000);
    }
    return false;
}

std::uintmax_t size_of(const fs::path& p) {
    std::error_code ec;
    auto n = fs::file_size(p, ec);
    return ec ? 0 : n;
}

// The problem file as a FIFO that the test writes into while the run reads.
class Feed {
public:
    explicit Feed(const fs::path& fifo) {
        std::signal(SIGPIPE, SIG_IGN);  // a run that ends early must not end the test
        fs::remove(fifo);
        if (mkfifo(fifo.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
        path_ = fifo;
    }
    ~Feed() { close(); }
    // Opens the writing end once the run has opened the reading end.
    bool connect() {
        return eventually([&] { return (fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; });
    }
    void send(const std::string& s) {
        ASSERT_EQ(::write(fd_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    fs::path path_;
    int fd_ = -1;
};

const char* const kOutputs[] = {"SUMMARY", "OUT", "fort4"};

// ---------------------------------------------------------------------------
// A run stopped by a signal while it writes, after a longer earlier run: the
// earlier reports stay byte for byte, and nothing is left behind but, after
// SIGKILL, the files written aside, which the next run takes over.

class Interrupted : public ::testing::TestWithParam<int> {};

TEST_P(Interrupted, LeavesTheEarlierFilesAsTheyWere) {
    const int sig = GetParam();
    TempDir top("signal");
    fs::path dir = study(top, "run", tavo30_problem(6, 18));
    ASSERT_EQ(run_in(program("TAVO30"), dir).status, 0);
    auto earlier = contents(dir);

    Feed feed(dir / "fort2");
    Running run(program("TAVO30"), dir);
    ASSERT_TRUE(feed.connect());
    feed.send(tavo30_problem(4, 300));
    // Part of this run's OUT has gone to the file written aside.
    ASSERT_TRUE(eventually([&] { return size_of(dir / "OUT.lock") >= 65536; }));
    run.signal(sig);
    RunResult r = run.wait();
    feed.close();
    EXPECT_EQ(r.signal, sig) << r.err;

    for (const char* f : kOutputs) EXPECT_TRUE(read_file(dir / f) == earlier[f]) << f << " was changed";
    std::set<std::string> aside = aside_files(dir);
    if (sig == SIGKILL) {
        // And the run's list of them.
        std::set<std::string> lists;
        for (const std::string& n : aside)
            if (n.rfind(".growth-asides.", 0) == 0) lists.insert(n);
        for (const std::string& n : lists) aside.erase(n);
        EXPECT_EQ(aside, (std::set<std::string>{"OUT.lock", "SUMMARY.lock", "fort4.lock"}));
        EXPECT_EQ(lists.size(), 1u);
        // The next run takes them over and leaves none.
        fs::remove(dir / "fort2");
        write_file(dir / "fort2", tavo30_problem(1, 3));
        fs::path ref = study(top, "reference", tavo30_problem(1, 3));
        ASSERT_EQ(run_in(program("TAVO30"), ref).status, 0);
        RunResult next = run_in(program("TAVO30"), dir);
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_TRUE(aside_files(dir).empty());
        for (const char* f : kOutputs) EXPECT_TRUE(read_file(dir / f) == read_file(ref / f)) << f;
    } else {
        EXPECT_TRUE(aside.empty()) << *aside.begin();
        // One line, naming the signal.
        EXPECT_EQ(count(r.err, "\n"), 1) << r.err;
        EXPECT_EQ(r.err.rfind("TAVO30: stopped by SIG" + std::string(sigabbrev_np(sig)) + "; ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("earlier ones are left as they were"), std::string::npos) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, ::testing::Values(SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGKILL),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// ---------------------------------------------------------------------------
// A kill at every step of the commit that puts a run's files in place (the
// test hook GROWTH_KILL_AT_COMMIT_STEP=k raises SIGKILL at its k-th step):
// once the next run has started, the set in the folder is wholly the earlier
// run's or wholly the killed run's, tables included, and no journal is left.
// The next run here is one that stops at its problem file's second record,
// before it writes anything, so that what it leaves is what it found.

// Every regular file under a folder, by its path there, with its contents;
// the files written aside are left out (a later run writing them takes them
// over).
std::map<std::string, std::string> tree(const fs::path& dir) {
    std::map<std::string, std::string> m;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file() && !written_aside(name))
            m[fs::relative(e.path(), dir).string()] = read_file(e.path());
    }
    return m;
}

struct Killed {
    const char* program;
    bool csv;
};

void PrintTo(const Killed& k, std::ostream* os) { *os << k.program << (k.csv ? " --csv" : ""); }

class KilledInTheCommit : public ::testing::TestWithParam<Killed> {};

TEST_P(KilledInTheCommit, LeavesTheOldSetOrTheNewOnceTheNextRunStarts) {
    const Killed& c = GetParam();
    const std::string name = c.program;
    const std::string lower = name == "TAVO30" ? "tavo30" : "rgr";
    TempDir top("commit");
    const std::string problem = read_file(kExamples / "sunflower" / lower / "fort2");
    std::string earlier = problem;
    earlier.replace(0, 9, "EARLIER  ");  // another title: other reports and tables
    const std::vector<std::string> args = c.csv ? std::vector<std::string>{"--csv", "csv"} : std::vector<std::string>{};
    const fs::path old_dir = study(top, "old", earlier, lower);
    ASSERT_EQ(run_in(program(name), old_dir, {}, args).status, 0);
    const fs::path new_dir = study(top, "new", problem, lower);
    ASSERT_EQ(run_in(program(name), new_dir, {}, args).status, 0);
    const auto old_set = tree(old_dir), new_set = tree(new_dir);
    ASSERT_NE(old_set, new_set);
    int olds = 0, news = 0, k = 1;
    for (;; ++k) {
        SCOPED_TRACE("killed at step " + std::to_string(k));
        const fs::path dir = top.path() / ("run" + std::to_string(k));
        fs::copy(old_dir, dir, fs::copy_options::recursive);
        write_file(dir / "fort2", problem);
        RunResult r = run_in(program(name), dir, {{"GROWTH_KILL_AT_COMMIT_STEP", std::to_string(k)}}, args);
        if (r.status == 0) break;  // past the last step
        ASSERT_EQ(r.signal, SIGKILL) << r.err;
        // The next run.
        write_file(dir / "stop", "STOPS AT ITS SECOND RECORD\r\nXX\r\n");
        RunResult next = run_in(program(name), dir, {{"FORT2", "stop"}}, args);
        ASSERT_EQ(next.status, 1) << next.err;
        fs::remove(dir / "stop");
        write_file(dir / "fort2", earlier);  // as in the old folder, for the comparison
        auto got = tree(dir);
        if (got == old_set) {
            ++olds;
        } else {
            write_file(dir / "fort2", problem);
            got = tree(dir);
            EXPECT_EQ(got, new_set) << "neither the old set nor the new one";
            ++news;
        }
        EXPECT_FALSE(fs::exists(dir / ".growth-journal"));
        EXPECT_FALSE(fs::exists(dir / ".growth-journal.tmp"));
        fs::remove_all(dir);
        ASSERT_LT(k, 200) << "the commit never ends";
    }
    // Kills before the journal, and after it.
    EXPECT_GT(olds, 0);
    EXPECT_GT(news, 0);
    EXPECT_EQ(olds + news, k - 1);
}

INSTANTIATE_TEST_SUITE_P(Table, KilledInTheCommit,
                         ::testing::Values(Killed{"TAVO30", false}, Killed{"TAVO30", true}, Killed{"RGR", false},
                                           Killed{"RGR", true}),
                         [](const auto& info) {
                             return std::string(info.param.program) + (info.param.csv ? "_with_tables" : "");
                         });

// A run killed with kill -9 while it writes its tables, then a run without
// --csv and with OUT elsewhere: it writes none of the files the killed run
// had written aside, and removes them all the same, through the killed run's
// list of them beside its summary.
TEST(KilledWithTables, LeavesNoFileAsideOnceTheNextRunEnds) {
    TempDir top("killed-tables");
    const fs::path dir = study(top, "run", "");
    ASSERT_EQ(run_in(program("TAVO30"), dir, {}, {"--csv", "csv"}).status, 0);
    const auto tables = tree(dir / "csv");
    const std::string problem = tavo30_problem(2, 6);
    {
        Feed feed(dir / "fort2");
        Running run(program("TAVO30"), dir, [] {
            RunOptions o;
            o.args = {"--csv", "csv"};
            return o;
        }());
        ASSERT_TRUE(feed.connect());
        feed.send(problem.substr(0, problem.size() / 2));
        ASSERT_TRUE(eventually([&] { return fs::exists(dir / "csv/tavo30-results.csv.lock"); }));
        run.signal(SIGKILL);
        EXPECT_EQ(run.wait().signal, SIGKILL);
    }
    ASSERT_FALSE(aside_files(dir / "csv").empty());
    fs::remove(dir / "fort2");
    write_file(dir / "fort2", problem);
    fs::create_directories(dir / "elsewhere");
    RunResult next = run_in(program("TAVO30"), dir, {{"OUT", "elsewhere/OUT"}});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_TRUE(aside_files(dir).empty()) << *aside_files(dir).begin();
    EXPECT_TRUE(aside_files(dir / "csv").empty()) << *aside_files(dir / "csv").begin();
    EXPECT_TRUE(aside_files(dir / "elsewhere").empty());
    EXPECT_TRUE(tree(dir / "csv") == tables);
}

// ---------------------------------------------------------------------------
// A file error (an output that cannot be written, closed or put in place)
// keeps the whole earlier set, reports, plot file and tables alike, and names
// every file that failed, in the order they failed.  The earlier set is a
// three-sub-problem run's with its tables; the new run's problem differs.

struct FileFault {
    const char* name;
    int blocks, nsub;  // the new run's problem
    std::function<void(const fs::path&, RunOptions&)> setup;
    std::vector<std::string> says;  // in this order
};

void PrintTo(const FileFault& f, std::ostream* os) { *os << f.name; }

class FileErrors : public ::testing::TestWithParam<FileFault> {};

TEST_P(FileErrors, KeepTheWholeEarlierSetAndNameEveryFailure) {
    const FileFault& c = GetParam();
    TempDir top("file-errors");
    const fs::path dir = study(top, "run", tavo30_problem(1, 3));
    ASSERT_EQ(run_in(program("TAVO30"), dir, {}, {"--csv", "csv"}).status, 0);
    write_file(dir / "fort2", tavo30_problem(c.blocks, c.nsub));
    RunOptions options;
    options.args = {"--csv", "csv"};
    c.setup(dir, options);
    if (options.args.front() == "strace" && !fs::exists("/usr/bin/strace")) GTEST_SKIP() << "no strace here";
    const auto before = tree(dir);
    RunResult r = options.args.front() == "strace"
                      ? run_with("/usr/bin/strace", dir, [&] {
                            RunOptions o = options;
                            o.args.erase(o.args.begin());
                            // The leak checker of a sanitizers' build cannot
                            // work under a tracer, and would end the run.
                            o.env.emplace_back("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1");
                            return o;
                        }())
                      : run_with(program("TAVO30"), dir, options);
    EXPECT_EQ(r.status, 1) << r.err;
    std::size_t at = 0;
    for (const std::string& s : c.says) {
        const std::size_t found = r.err.find(s, at);
        EXPECT_NE(found, std::string::npos) << "\"" << s << "\", in order, in:\n" << r.err;
        if (found != std::string::npos) at = found + s.size();
    }
    EXPECT_NE(r.err.find("TAVO30: none of this run's files is put in place; the earlier ones are left as they "
                         "were\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(tree(dir) == before) << "the earlier set is not whole";
    EXPECT_TRUE(aside_files(dir).empty());
    EXPECT_TRUE(aside_files(dir / "csv").empty());
    EXPECT_FALSE(fs::exists(dir / ".growth-journal"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileErrors,
    ::testing::Values(
        // A table whose aside file fails to close (as on NFS, or a disk
        // under a quota), while the others close well.
        FileFault{"a_table_that_fails_to_close", 1, 1,
                  [](const fs::path& d, RunOptions& o) {
                      o.args = {"strace", "-f", "-o", "/dev/null", "-P", (d / "csv/tavo30-fits.csv.lock").string(),
                                "-e", "trace=close", "-e", "inject=close:error=EIO", program("TAVO30").string(),
                                "--csv", "csv"};
                  },
                  {"TAVO30: cannot write table csv/tavo30-fits.csv: Input/output error"}},
        // The curves table meets the limit at the first sub-problem, the
        // detailed report some sub-problems later.
        FileFault{"a_limit_met_by_a_table_then_a_report", 2, 6,
                  [](const fs::path&, RunOptions& o) { o.file_size = 60000; },
                  {"TAVO30: cannot write table csv/tavo30-curves.csv: File too large",
                   "TAVO30: cannot write report OUT: File too large"}},
        // Found only when the plot file is first written, reports begun.
        FileFault{"the_plot_file_a_link_into_a_missing_folder", 1, 1,
                  [](const fs::path& d, RunOptions&) {
                      fs::remove(d / "fort4");
                      fs::create_symlink("missing/fort4", d / "fort4");
                  },
                  {"TAVO30: cannot create file fort4: No such file or directory"}},
        // A report written directly to a device that fails only as the run
        // ends, when it is written out.
        FileFault{"a_report_on_a_full_device", 1, 1,
                  [](const fs::path&, RunOptions& o) { o.env = {{"SUMMARY", "/dev/full"}}; },
                  {"No space left on device"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Two runs writing the same file at once: the one that came second stops
// before it changes anything, and the first completes its reports unmixed.
// The file they share is a report of one folder, a report redirected from
// two folders, or a tidy table of two runs whose --csv names one folder
// (the second run meets it only after its first sub-problem).

enum class Shared { Folder, Out, Tables };

struct Pair {
    const char* name;
    Shared shared;
};

void PrintTo(const Pair& p, std::ostream* os) { *os << p.name; }

class Concurrent : public ::testing::TestWithParam<Pair> {};

const char* const kTavo30Tables[] = {"tavo30-results.csv", "tavo30-fits.csv", "tavo30-terms.csv",
                                     "tavo30-curves.csv"};

TEST_P(Concurrent, TheSecondRunIsRefusedAndTheFirstCompletes) {
    const Pair& c = GetParam();
    const bool same_folder = c.shared == Shared::Folder;
    TempDir top("concurrent");
    const std::string problem = tavo30_problem(2, 6);
    fs::path ref = study(top, "reference", problem);
    ASSERT_EQ(run_in(program("TAVO30"), ref, {}, {"--csv", "tables"}).status, 0);

    fs::path first = study(top, "first", tavo30_problem(1, 3));
    fs::path shared = top.path() / "shared";
    fs::create_directories(shared);
    RunOptions options;
    if (c.shared == Shared::Out) options.env = {{"OUT", (shared / "OUT").string()}};
    if (c.shared == Shared::Tables) options.args = {"--csv", shared.string()};
    ASSERT_EQ(run_with(program("TAVO30"), first, options).status, 0);
    fs::path second = same_folder ? first : study(top, "second", problem);
    if (!same_folder) {
        ASSERT_EQ(run_with(program("TAVO30"), second, options).status, 0);
    }

    Feed feed(first / "fort2");
    auto before_second = contents(second), before_shared = contents(shared);
    Running one(program("TAVO30"), first, options);
    ASSERT_TRUE(feed.connect());
    feed.send(problem.substr(0, problem.size() / 2));
    fs::path out = c.shared == Shared::Out ? shared / "OUT" : first / "OUT";
    fs::path held = c.shared == Shared::Tables ? shared / kTavo30Tables[0] : out;
    ASSERT_TRUE(eventually([&] { return fs::exists(held.string() + ".lock"); }));

    fs::path other_problem = top.path() / "problem";
    write_file(other_problem, problem);
    options.env.emplace_back("FORT2", other_problem.string());
    RunResult two = run_with(program("TAVO30"), second, options);
    EXPECT_EQ(two.status, 1);
    const std::string file = same_folder                  ? "report SUMMARY"
                             : c.shared == Shared::Out ? "report OUT (redirected to " + out.string() + ")"
                                                          : "table " + held.string();
    const std::string lock = same_folder ? "SUMMARY.lock" : held.string() + ".lock";
    EXPECT_EQ(two.err, "TAVO30: another run is writing " + file + " (it holds " + lock +
                           "); this run stops without changing any file\n")
        << two.err;
    EXPECT_TRUE(contents(second) == before_second);
    EXPECT_TRUE(contents(shared) == before_shared);
    if (!same_folder) {
        EXPECT_TRUE(aside_files(second).empty());
    }

    feed.send(problem.substr(problem.size() / 2));
    feed.close();
    RunResult r = one.wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read_file(first / "SUMMARY") == read_file(ref / "SUMMARY"));
    EXPECT_TRUE(read_file(out) == read_file(ref / "OUT"));
    EXPECT_TRUE(read_file(first / "fort4") == read_file(ref / "fort4"));
    if (c.shared == Shared::Tables) {
        for (const char* t : kTavo30Tables) EXPECT_TRUE(read_file(shared / t) == read_file(ref / "tables" / t)) << t;
    }
    EXPECT_TRUE(aside_files(first).empty());
    EXPECT_TRUE(aside_files(shared).empty());
}

INSTANTIATE_TEST_SUITE_P(Table, Concurrent,
                         ::testing::Values(Pair{"one_folder", Shared::Folder},
                                           Pair{"one_OUT_for_two_folders", Shared::Out},
                                           Pair{"one_table_folder_for_two_folders", Shared::Tables}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// An output named like the file another output is written in until the run
// ends ("OUT.lock"): it would take that output's place, and the output's own
// records would be lost.  Refused before any file is changed, whichever name
// leads there.

struct AsideName {
    const char* name;
    std::function<void(const fs::path&, RunOptions&)> setup;
    const char* says;
};

void PrintTo(const AsideName& a, std::ostream* os) { *os << a.name; }

class NamedLikeAnAsideFile : public ::testing::TestWithParam<AsideName> {};

TEST_P(NamedLikeAnAsideFile, IsRefusedAndNoFileChanges) {
    const AsideName& c = GetParam();
    TempDir top("aside-name");
    const fs::path dir = study(top, "run", "");
    ASSERT_EQ(run_in(program("TAVO30"), dir, {}, {"--csv", "csv"}).status, 0);
    RunOptions options;
    c.setup(dir, options);
    const auto before = tree(dir);
    RunResult r = run_with(program("TAVO30"), dir, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string(c.says) + ": refusing to overwrite it\n");
    EXPECT_TRUE(tree(dir) == before);
    EXPECT_TRUE(aside_files(dir).empty());
    EXPECT_TRUE(aside_files(dir / "csv").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, NamedLikeAnAsideFile,
    ::testing::Values(
        AsideName{"by_its_name", [](const fs::path&, RunOptions& o) { o.env = {{"SUMMARY", "OUT.lock"}}; },
                  "TAVO30: report SUMMARY (redirected to OUT.lock) is OUT.lock, the file in which report OUT is "
                  "written until the run ends"},
        AsideName{"through_a_link",
                  [](const fs::path& d, RunOptions& o) {
                      fs::create_symlink("OUT.lock", d / "S");
                      o.env = {{"SUMMARY", "S"}};
                  },
                  "TAVO30: report SUMMARY (redirected to S) is OUT.lock, the file in which report OUT is written "
                  "until the run ends"},
        AsideName{"a_table_s", [](const fs::path&, RunOptions& o) {
                      o.env = {{"SUMMARY", "csv/tavo30-terms.csv.lock"}};
                      o.args = {"--csv", "csv"};
                  },
                  "TAVO30: report SUMMARY (redirected to csv/tavo30-terms.csv.lock) is csv/tavo30-terms.csv.lock, "
                  "the file in which table csv/tavo30-terms.csv is written until the run ends"}),
    [](const auto& info) { return std::string(info.param.name); });

// The same across runs: an output that is the file a live run in another
// folder writes its summary in.  That run holds it, as it holds its own.
TEST(NamedLikeAnAsideFile, OfAnotherRunIsRefusedAndThatRunCompletes) {
    TempDir top("aside-name-of-another");
    const std::string problem = tavo30_problem(2, 6);
    const fs::path ref = study(top, "reference", problem);
    ASSERT_EQ(run_in(program("TAVO30"), ref).status, 0);
    const fs::path held = study(top, "F", "");
    const fs::path other = study(top, "other", "");
    ASSERT_EQ(run_in(program("TAVO30"), other).status, 0);
    const auto other_before = tree(other);
    Feed feed(held / "fort2");
    Running one(program("TAVO30"), held);
    ASSERT_TRUE(feed.connect());
    feed.send(problem.substr(0, problem.size() / 2));
    ASSERT_TRUE(eventually([&] { return fs::exists(held / "SUMMARY.lock"); }));
    RunResult two = run_in(program("TAVO30"), other, {{"OUT", "../F/SUMMARY.lock"}});
    EXPECT_EQ(two.status, 1);
    EXPECT_EQ(two.err, "TAVO30: another run is writing report OUT (redirected to ../F/SUMMARY.lock) (it holds "
                         "../F/SUMMARY.lock); this run stops without changing any file\n")
        << two.err;
    EXPECT_TRUE(tree(other) == other_before);
    feed.send(problem.substr(problem.size() / 2));
    feed.close();
    RunResult r = one.wait();
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* f : kOutputs) EXPECT_TRUE(read_file(held / f) == read_file(ref / f)) << f;
}

// ---------------------------------------------------------------------------
// A full disk, or a limit on the size of a file (ulimit -f): every file
// that could not be written is named, and none of the run's files is put in
// place: the earlier ones stay, all of them.

struct Full {
    const char* name;
    bool small_disk;  // or a limit on file sizes
    const char* error;
};

void PrintTo(const Full& f, std::ostream* os) { *os << f.name; }

class NoRoom : public ::testing::TestWithParam<Full> {};

TEST_P(NoRoom, EveryFailedFileIsNamedAndNoneIsPutInPlace) {
    const Full& c = GetParam();
    TempDir top("full");
    fs::path ref = study(top, "reference", "");
    ASSERT_EQ(run_in(program("TAVO30"), ref).status, 0);
    fs::path disk = top.path() / "disk";
    fs::create_directories(disk);
    // 24 KiB of disk, or 16 KiB a file: room for the summary (11 KB) but not
    // for OUT (58 KB) or fort4 (22 KB).
    struct Unmount {
        fs::path p;
        ~Unmount() {
            if (!p.empty()) umount2(p.c_str(), MNT_DETACH);
        }
    } unmount;
    RunOptions options;
    if (c.small_disk) {
        if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=24k") != 0) {
            GTEST_SKIP() << "cannot mount a small file system here (" << std::strerror(errno)
                         << "); the test needs root in a sandbox that allows mounts";
        }
        unmount.p = disk;
    } else {
        options.file_size = 16 << 10;
    }
    for (const char* f : kOutputs) write_file(disk / f, std::string("earlier ") + f + "\r\n");
    options.env = {{"FORT1", (ref / "fort1").string()}, {"FORT2", (ref / "fort2").string()}};
    RunResult r = run_with(program("TAVO30"), disk, options);
    EXPECT_EQ(r.status, 1) << r.err;
    // OUT and fort4 cannot be written: both are named, and the whole earlier
    // set stays, the summary included.
    EXPECT_NE(r.err.find("cannot write report OUT: " + std::string(c.error)), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cannot write file fort4: " + std::string(c.error)), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("none of this run's files is put in place"), std::string::npos) << r.err;
    for (const char* f : kOutputs) EXPECT_EQ(read_file(disk / f), std::string("earlier ") + f + "\r\n") << f;
    EXPECT_TRUE(aside_files(disk).empty());
}

INSTANTIATE_TEST_SUITE_P(Table, NoRoom,
                         ::testing::Values(Full{"a_full_disk", true, "No space left on device"},
                                           Full{"a_limit_on_file_sizes", false, "File too large"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// An output that is a symbolic link to a file not made yet, directly or
// through further links, each relative to its own folder: the file is made
// where the links lead, and the links stay.

TEST(DanglingLinks, StayAndTheFileTheyNameIsMade) {
    TempDir top("links");
    fs::path ref = study(top, "reference", "");
    ASSERT_EQ(run_in(program("TAVO30"), ref).status, 0);
    fs::path dir = study(top, "run", "");
    fs::create_directories(dir / "reports");
    fs::create_directories(dir / "plots");
    fs::create_symlink("reports/OUT.txt", dir / "OUT");
    fs::create_symlink("plots/link", dir / "fort4");
    fs::create_symlink("fort4.dat", dir / "plots/link");
    RunResult r = run_in(program("TAVO30"), dir);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const fs::path& link : {dir / "OUT", dir / "fort4", dir / "plots/link"})
        EXPECT_TRUE(fs::is_symlink(link)) << link;
    EXPECT_TRUE(read_file(dir / "reports/OUT.txt") == read_file(ref / "OUT"));
    EXPECT_TRUE(read_file(dir / "plots/fort4.dat") == read_file(ref / "fort4"));
    for (const fs::path& d : {dir, dir / "reports", dir / "plots"}) EXPECT_TRUE(aside_files(d).empty()) << d;
}

// ---------------------------------------------------------------------------
// Started with its standard output and error closed, a run writes exactly
// the reports of a normal run; the diagnostics go nowhere.

class ClosedStreams : public ::testing::TestWithParam<std::string> {};

TEST_P(ClosedStreams, LeaveTheReportsAsInANormalRun) {
    fs::path fixture_dir = fixture(GetParam());
    TempDir top("closed");
    fs::path dir = top.path() / "run";
    fs::create_directories(dir);
    for (const auto& e : fs::directory_iterator(fixture_dir))
        if (e.is_regular_file()) fs::copy_file(e.path(), dir / e.path().filename());
    RunOptions closed;
    closed.close_outputs = true;
    RunResult r = run_with(program(GetParam().rfind("rgr", 0) == 0 ? "RGR" : "TAVO30"), dir, closed);
    EXPECT_EQ(r.status, 0);
    for (const auto& e : fs::directory_iterator(fixture_dir / "expected")) {
        std::string f = e.path().filename().string();
        if (f == "status" || f == "stdout" || f == "stderr.contains") continue;
        EXPECT_TRUE(read_file(dir / f) == read_file(e.path())) << f;
    }
}

// exactfit writes math-error reports on the standard error stream; edges
// writes TVALUE's message on the standard output.
INSTANTIATE_TEST_SUITE_P(Fixtures, ClosedStreams, ::testing::Values("tavo30/exactfit", "rgr/edges"),
                         [](const auto& info) {
                             std::string n = info.param;
                             for (char& ch : n)
                                 if (ch == '/') ch = '_';
                             return n;
                         });

// ---------------------------------------------------------------------------
// Inputs without end or with records beyond the limit end the run with a
// clear error, under a memory limit far below what reading them whole would
// take, and well within the time limit.

struct Huge {
    const char* name;
    const char* program;
    std::function<void(const fs::path&)> prepare;
    Env env;
    std::string fragment;
};

void PrintTo(const Huge& h, std::ostream* os) { *os << h.name; }

class HugeInput : public ::testing::TestWithParam<Huge> {};

TEST_P(HugeInput, EndsWithAClearErrorInBoundedMemory) {
    const Huge& h = GetParam();
    TempDir top("huge");
    fs::path dir = study(top, "run", "", h.program == std::string("RGR") ? "rgr" : "tavo30");
    if (h.prepare) h.prepare(dir);
    RunOptions options;
    options.env = h.env;
#if !defined(__SANITIZE_ADDRESS__)
    options.address_space = 64 << 20;  // the sanitizers' run-time maps far more than this
#endif
    RunResult r = run_with(program(h.program), dir, options);
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(h.fragment), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HugeInput,
    ::testing::Values(
        Huge{"dev_zero_as_the_data_set", "TAVO30", {}, {{"FORT1", "/dev/zero"}},
             "TAVO30: data set fort1 (redirected to /dev/zero), record 1: longer than 1048576 characters, the most "
             "a record may hold"},
        Huge{"dev_zero_as_the_problem_file", "RGR", {}, {{"FORT2", "/dev/zero"}},
             "RGR: problem file fort2 (redirected to /dev/zero), record 1: longer than 1048576 characters"},
        Huge{"a_sparse_data_set_of_4_GiB",
             "TAVO30",
             [](const fs::path& d) {
                 write_file(d / "fort1", "");
                 fs::resize_file(d / "fort1", std::uintmax_t{4} << 30);
             },
             {},
             "data set fort1, record 1: longer than 1048576 characters"},
        Huge{"a_problem_record_of_64_MiB_after_the_title",
             "TAVO30",
             [](const fs::path& d) {
                 write_file(d / "fort2", "P\r\n" + std::string(64 << 20, '7') + "\r\n");
             },
             {},
             "problem file fort2, record 2: longer than 1048576 characters"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Plot files of an earlier run that this run did not write are removed when
// it ends; what this run did not own, or did not get to write anything
// beside, stays, and so does every earlier file of a run refused one of its
// outputs, whose message says why.  No run leaves a file written aside.

struct Stale {
    const char* name;
    const char* program;
    std::string problem;  // of the second run
    Env env;
    int status;
    std::vector<std::string> gone, same, changed;
    std::function<void(const fs::path&)> prepare = {};
    std::string says = {};  // in the standard error stream
    bool within_permissions = false;  // a run as root held to the permissions
};

void PrintTo(const Stale& s, std::ostream* os) { *os << s.name; }

class StalePlotFiles : public ::testing::TestWithParam<Stale> {};

TEST_P(StalePlotFiles, AreRemovedWhenTheRunEnds) {
    const Stale& s = GetParam();
    TempDir top("stale");
    const std::string folder = s.program == std::string("RGR") ? "rgr" : "tavo30";
    fs::path dir = study(top, "run", "", folder);
    ASSERT_EQ(run_in(program(s.program), dir).status, 0);
    auto earlier = contents(dir);
    write_file(dir / "fort2", s.problem);
    if (s.prepare) s.prepare(dir);
    RunOptions options;
    options.env = s.env;
    options.within_permissions = s.within_permissions;
    RunResult r = run_with(program(s.program), dir, options);
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    if (r.status == 125) GTEST_SKIP() << "cannot run as root held to the permissions here";
    EXPECT_EQ(r.status, s.status) << r.err;
    for (const auto& f : s.gone) EXPECT_FALSE(fs::exists(dir / f)) << f;
    for (const auto& f : s.same) EXPECT_TRUE(read_file(dir / f) == earlier[f]) << f;
    for (const auto& f : s.changed) EXPECT_FALSE(read_file(dir / f) == earlier[f]) << f;
    EXPECT_TRUE(aside_files(dir).empty()) << *aside_files(dir).begin();
    EXPECT_NE(r.err.find(s.says), std::string::npos) << r.err;
}

std::string rgr_first_joinery_bad() {
    auto all = lines(read_file(kExamples / "sunflower/rgr/fort2"));
    all[9] = "1 0";  // ISMOOTH of 1 in the first sub-problem
    std::string s;
    for (const auto& l : all) s += l + "\r\n";
    return s;
}

// An RGR run killed by SIGKILL once it has begun every plot file, leaving
// their files aside; the problem file then becomes `next`.
void killed_rgr_run(const fs::path& dir, const std::string& next) {
    auto all = lines(read_file(kExamples / "sunflower/rgr/fort2"));
    std::string first;  // the title, NSUB and the first sub-problem
    for (std::size_t i = 0; i < 10; ++i) first += all[i] + "\r\n";
    {
        Feed feed(dir / "fort2");
        Running run(program("RGR"), dir);
        ASSERT_TRUE(feed.connect());
        feed.send(first);
        ASSERT_TRUE(eventually([&] { return fs::exists(dir / "fort14.lock"); }));
        run.signal(SIGKILL);
        EXPECT_EQ(run.wait().signal, SIGKILL);
    }
    ASSERT_EQ(aside_files(dir).size(), 7u);  // the six files and the run's list of them
    fs::remove(dir / "fort2");
    write_file(dir / "fort2", next);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StalePlotFiles,
    ::testing::Values(
        Stale{"tavo30_with_no_sub_problems", "TAVO30", "P\r\n0\r\n", {}, 0, {"fort4"}, {}, {"SUMMARY", "OUT"}},
        Stale{"rgr_stopped_at_its_first_joinery_record",
              "RGR",
              rgr_first_joinery_bad(),
              {},
              1,
              {"fort13", "fort14"},
              {},
              {"SUMMARY", "OUT", "fort11", "fort15"}},
        // The files a killed run left aside beside the plot files this run
        // does not write go too.
        Stale{"rgr_stopped_at_its_first_joinery_record_after_a_kill_9",
              "RGR",
              rgr_first_joinery_bad(),
              {},
              1,
              {"fort13", "fort14"},
              {},
              {"SUMMARY", "OUT", "fort11", "fort15"},
              [](const fs::path& d) { killed_rgr_run(d, rgr_first_joinery_bad()); }},
        Stale{"a_plot_file_redirected_onto_the_data_set", "TAVO30", "P\r\n0\r\n", {{"FORT4", "fort1"}}, 0, {},
              {"fort1", "fort4"}, {}},
        // A run that stops before its first record changes nothing.
        Stale{"OUT_that_cannot_be_created",
              "TAVO30",
              "P\r\n0\r\n",
              {{"OUT", "folder"}},
              1,
              {},
              {"SUMMARY", "OUT", "fort4"},
              {},
              [](const fs::path& d) { fs::create_directory(d / "folder"); }},
        Stale{"a_problem_file_that_cannot_be_read", "RGR", "", {{"FORT2", "/proc/self/mem"}}, 1, {},
              {"SUMMARY", "OUT", "fort11", "fort13", "fort14", "fort15"}, {}},
        // Refused only at its first record, when the reports hold part of
        // the run: the complete earlier ones stay.
        Stale{"a_plot_file_redirected_onto_OUT", "TAVO30", read_file(kExamples / "sunflower/tavo30/fort2"),
              {{"FORT4", "OUT"}}, 1, {}, {"SUMMARY", "OUT", "fort4"}, {}, {},
              "TAVO30: file fort4 (redirected to OUT) is the same file as report OUT, which this run writes too: "
              "refusing to overwrite it\n"},
        Stale{"a_plot_file_redirected_onto_the_problem_file", "RGR", read_file(kExamples / "sunflower/rgr/fort2"),
              {{"FORT11", "fort2"}}, 1, {}, {"SUMMARY", "OUT", "fort2", "fort11", "fort13", "fort14", "fort15"}, {},
              {}, "RGR: file fort11 (redirected to fort2) is the same file as problem file fort2, which this run reads"},
        // The file written aside cannot be made: it is named, with why.
        Stale{"a_folder_that_cannot_be_written_to", "TAVO30", read_file(kExamples / "sunflower/tavo30/fort2"), {},
              1, {}, {"SUMMARY", "OUT", "fort4"}, {},
              [](const fs::path& d) { fs::permissions(d, fs::perms::owner_write, fs::perm_options::remove); },
              "TAVO30: cannot create SUMMARY.lock beside report SUMMARY (each output is written aside and put in "
              "place when the run ends; the folder must be writable): Permission denied\n",
              true},
        Stale{"SUMMARY_lock_a_folder", "TAVO30", read_file(kExamples / "sunflower/tavo30/fort2"), {}, 1, {},
              {"SUMMARY", "OUT", "fort4"}, {}, [](const fs::path& d) { fs::create_directory(d / "SUMMARY.lock"); },
              "TAVO30: cannot create SUMMARY.lock beside report SUMMARY (each output is written aside and put in "
              "place when the run ends; that name is taken by something that is not a file): Is a directory\n"},
        Stale{"OUT_lock_a_symbolic_link", "RGR", read_file(kExamples / "sunflower/rgr/fort2"), {}, 1, {},
              {"SUMMARY", "OUT", "fort11", "fort13", "fort14", "fort15"}, {},
              [](const fs::path& d) { fs::create_symlink("OUT", d / "OUT.lock"); },
              "RGR: cannot create OUT.lock beside report OUT (each output is written aside and put in place "
              "when the run ends; that name is taken by something that is not a file): Too many levels of "
              "symbolic links\n"},
        // A folder that is there but takes no new files is not a missing
        // folder ("No such file or directory", as the kernel has it).
        Stale{"OUT_a_link_to_a_kernel_file", "TAVO30", read_file(kExamples / "sunflower/tavo30/fort2"), {}, 1, {},
              {"SUMMARY", "fort4"}, {},
              [](const fs::path& d) {
                  fs::remove(d / "OUT");
                  fs::create_symlink("/proc/version", d / "OUT");
              },
              "TAVO30: cannot create /proc/version.lock beside report OUT (each output is written aside and put in "
              "place when the run ends; the folder must be writable): Operation not permitted\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A plot file that someone else writes while the run goes on is not the
// earlier run's, and stays.
TEST(StalePlotFile, ReplacedDuringTheRunStays) {
    TempDir top("stale-live");
    fs::path dir = study(top, "run", "");
    ASSERT_EQ(run_in(program("TAVO30"), dir).status, 0);
    Feed feed(dir / "fort2");
    Running run(program("TAVO30"), dir);
    ASSERT_TRUE(feed.connect());
    ASSERT_TRUE(eventually([&] { return fs::exists(dir / "OUT.lock"); }));
    write_file(dir / "fort4.new", "written meanwhile\r\n");
    fs::rename(dir / "fort4.new", dir / "fort4");
    feed.send("P\r\n0\r\n");
    feed.close();
    RunResult r = run.wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "fort4"), "written meanwhile\r\n");
}

}  // namespace

namespace {

// Under any limit on its memory, a run that cannot hold a record says so,
// naming the file and the record, and is never misled into an end of file
// or a normal end: from the lowest limit at which it starts at all to one
// where the record fits, it ends with that report or with the error this
// input really holds.
TEST(OutOfMemory, IsReportedWithTheFileAndRecord) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' run-time needs far more memory than the limits tried here";
#endif
    TempDir top("oom");
    fs::path dir = top.path() / "run";
    fs::create_directories(dir);
    write_file(dir / "fort1", std::string(1000000, 'T') + "\r\n");  // a title, and nothing after it
    write_file(dir / "fort2", "P\r\n0\r\n");
    const std::string oom = "TAVO30: data set fort1, record 1: out of memory while reading TITLE";
    const std::string real = "TAVO30: data set fort1, end of file after record 1 while reading NPLANT";
    bool started = false, reported = false, fitted = false;
    for (std::size_t kib = 1024; kib <= 32768 && !fitted; kib += 256) {
        RunOptions options;
        options.address_space = kib << 10;
        RunResult r = run_with(program("TAVO30"), dir, options);
        // The title cut to its 60 columns is warned of before the error.
        std::string report = r.err;
        while (report.rfind("TAVO30: warning: ", 0) == 0) report.erase(0, report.find('\n') + 1);
        const bool out_of_memory = r.status == 1 && report.rfind(oom, 0) == 0;
        fitted = r.status == 1 && report.rfind(real, 0) == 0;
        if (!started && !out_of_memory && !fitted) continue;  // too little to start the program at all
        started = true;
        reported = reported || out_of_memory;
        EXPECT_TRUE(out_of_memory || fitted) << kib << " KiB: status " << r.status << ", signal " << r.signal
                                             << "\n" << r.err;
    }
    EXPECT_TRUE(reported) << "no limit gave the out-of-memory report";
    EXPECT_TRUE(fitted) << "the record never fitted";
}

// Memory that runs out before the run has begun, for the program's own
// state, is reported as out of memory too: from the lowest limit at which
// the program starts at all, no run ends by abort().
TEST(OutOfMemory, AtTheStartIsReported) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' run-time needs far more memory than the limits tried here";
#endif
    for (const char* prog : {"TAVO30", "RGR"}) {
        SCOPED_TRACE(prog);
        TempDir top("oom-start");
        fs::path dir = study(top, "run", "P\r\n0\r\n", prog == std::string("RGR") ? "rgr" : "tavo30");
        bool reported = false, ran = false;
        for (std::size_t kib = 2048; kib <= 8192 && !ran; kib += 64) {
            RunOptions options;
            options.address_space = kib << 10;
            RunResult r = run_with(program(prog), dir, options);
            EXPECT_NE(r.signal, SIGABRT) << kib << " KiB:\n" << r.err;
            reported = reported || (r.status == 1 && r.err == std::string(prog) + ": out of memory\n");
            ran = r.status == 0;
        }
        EXPECT_TRUE(reported) << "no limit gave the out-of-memory report";
        EXPECT_TRUE(ran) << "the run never fitted";
    }
}

// A time beyond any the arithmetic can take (1.0E+308) makes each standard
// error of a fitted value the square root of not-a-number: 78 math errors,
// and no fitted value of sub-problem 1 is a number.  The first ten are written in their place, then the analyses that fitted
// nothing, then one line with the total before the last line.  Math errors
// count for --strict: the reports are the same, the status 3 and the last
// report says what --strict made an error of.
TEST(MathErrors, AreCutAfterTenAndCountForStrict) {
    TempDir top("math_errors");
    std::string data = read_file(kExamples / "sunflower/fort1");
    std::size_t record4 = 0;
    for (int i = 0; i < 3; ++i) record4 = data.find('\n', record4) + 1;
    data.replace(record4, 10, "  1.0E+308");
    std::string expected;
    for (int i = 0; i < 10; ++i) expected += "math error: sqrt(nan): argument out of range, result NaN\n";
    for (const char* line :
         {"sub-problem 1, the stepwise cubic of TOTALWT: not fitted: no fitted value is a finite number",
          "sub-problem 1, the stepwise cubic of LEAFAREA: not fitted: no fitted value is a finite number",
          "sub-problem 1, the stepwise cubic of TOTA/EAF: not fitted: no fitted value is a finite number",
          "sub-problem 2, the spline of LEAFWT: not fitted: the knots leave a b-spline without a data time of its own",
          "sub-problem 2, the spline of LEAFAREA: not fitted: the knots leave a b-spline without a data time of its own",
          "sub-problem 2, the derived quantities of LEAFWT and LEAFAREA: not computed: LEAFWT was not fitted",
          "sub-problem 2, the spline of LEAF/EAF: not fitted: the knots leave a b-spline without a data time of its own",
          "sub-problem 3, the spline of SHOOTWT: not fitted: the least-squares problem is singular",
          "sub-problem 3, the spline of ROOTWT: not fitted: the least-squares problem is singular",
          "sub-problem 3, the derived quantities of SHOOTWT and ROOTWT: not computed: SHOOTWT was not fitted",
          "sub-problem 3, the spline of SHOO/OOT: not fitted: the least-squares problem is singular"})
        expected += std::string("TAVO30: warning: ") + line + "\n";
    expected += "math error: 78 math errors in all, the first 10 shown\n";
    const std::string plain_end = "\r\nExecution terminated : 0\r\n";
    std::map<std::string, std::string> files[2];
    for (int strict = 0; strict < 2; ++strict) {
        fs::path d = study(top, strict ? "strict" : "plain", "");
        write_file(d / "fort1", data);
        RunResult r = run_in(program("TAVO30"), d, {}, strict ? std::vector<std::string>{"--strict"}
                                                              : std::vector<std::string>{});
        EXPECT_EQ(r.status, strict ? 3 : 0) << r.err;
        if (strict)
            EXPECT_EQ(r.err, expected + "TAVO30: the run finished with 11 analyses not fitted, 78 math errors, "
                                        "which --strict makes an error\n");
        else
            EXPECT_EQ(r.err, expected + plain_end);
        files[strict] = contents(d);
    }
    EXPECT_EQ(files[0], files[1]);
    EXPECT_EQ(files[0].count("SUMMARY"), 1u);
}

}  // namespace
