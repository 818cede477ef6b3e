// The command line of both programs, run end to end: --help and --version,
// the options that place the files, wrong command lines, and the example
// studies run side by side as study folders, against separate plain runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <thread>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "common/cli.h"
#include "tests/support/run_program.h"
#include "tests/support/text.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

const fs::path kSource = GROWTH_SOURCE_DIR;
const char* const kPrograms[] = {"TAVO30", "RGR"};
const char* const kStudies[] = {"sunflower", "radish", "maize"};

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Every file under a folder with its bytes and time of change.
struct Entry {
    std::string bytes;
    fs::file_time_type changed;
    bool operator==(const Entry&) const = default;
};
using Snapshot = std::map<std::string, Entry>;

Snapshot snapshot(const fs::path& dir) {
    Snapshot s;
    // A folder's time changes when a file is made in it, even one removed
    // again (a .lock beside a report).
    s["."] = Entry{"(folder)", fs::last_write_time(dir)};
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        std::string rel = fs::relative(e.path(), dir).string();
        s[rel] = Entry{e.is_regular_file() ? read_file(e.path()) : "(folder)", e.last_write_time()};
    }
    return s;
}

// The files a run wrote into a folder, by name, with their bytes; the
// input files fort1 and fort2 left out.
std::map<std::string, std::string> outputs(const fs::path& dir) {
    std::map<std::string, std::string> m;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file() && e.path().filename() != "fort1" && e.path().filename() != "fort2")
            m[e.path().filename().string()] = read_file(e.path());
    return m;
}

// A study folder `dir` with the example's data set and the program's problem file.
void lay_out(const std::string& study, const std::string& prog, const fs::path& dir) {
    fs::create_directories(dir);
    fs::copy_file(kSource / "examples" / study / "fort1", dir / "fort1");
    fs::copy_file(kSource / "examples" / study / lower(prog) / "fort2", dir / "fort2");
}

// What a plain run, with no arguments, writes for a study: its files, and
// its standard output in `out` when asked for.
std::map<std::string, std::string> plain_run(const std::string& study, const std::string& prog,
                                             std::string* out = nullptr) {
    TempDir tmp("plain");
    lay_out(study, prog, tmp.path() / "run");
    RunResult r = run_in(program(prog), tmp.path() / "run");
    EXPECT_EQ(r.status, 0) << r.err;
    if (out) *out = r.out;
    return outputs(tmp.path() / "run");
}

TEST(CommandLine, HelpAndVersionTouchNothing) {
    for (const char* prog : kPrograms) {
        TempDir tmp("help");
        fs::path empty = tmp.path() / "empty", study = tmp.path() / "study";
        fs::create_directory(empty);
        lay_out("sunflower", prog, study);
        ASSERT_EQ(run_in(program(prog), study).status, 0);  // the study's reports are there
        for (const fs::path& dir : {empty, study}) {
            Snapshot before = snapshot(dir);
            for (std::string arg : {"--help", "-h", "--version", "-V"}) {
                SCOPED_TRACE(std::string(prog) + " " + arg + " in " + dir.filename().string());
                RunResult r = run_in(program(prog), dir, {}, {arg});
                EXPECT_EQ(r.status, 0);
                EXPECT_EQ(r.err, "");
                if (arg == "--help" || arg == "-h") {
                    EXPECT_EQ(r.out.rfind("Usage: " + lower(prog) + " [OPTIONS] [STUDY...]\n", 0), 0u) << r.out;
                    for (const char* part : {"--data FILE", "--problem FILE", "-o,--output-dir DIR", "-j,--jobs N",
                                             "unit 16", "Exit status:", "docs/guide.md"})
                        EXPECT_NE(r.out.find(part), std::string::npos) << part << " is not in\n" << r.out;
                } else {
                    EXPECT_EQ(r.out.rfind(std::string(prog) + " " + GROWTH_VERSION, 0), 0u) << r.out;
                    EXPECT_EQ(count(r.out, "\n"), 1) << r.out;
                }
            }
            EXPECT_TRUE(snapshot(dir) == before) << "files changed in " << dir;
        }
        // A text that cannot be written is a failure, not a success.
        if (fs::exists("/dev/full")) {
            for (std::string arg : {"--help", "--version"}) {
                const fs::path err = tmp.path() / "err";
                const std::string cmd = "'" + program(prog).string() + "' " + arg + " >/dev/full 2>'" + err.string() + "'";
                const int w = std::system(cmd.c_str());
                EXPECT_TRUE(WIFEXITED(w) && WEXITSTATUS(w) == 1) << prog << " " << arg;
                EXPECT_NE(read_file(err).find("cannot write the "), std::string::npos) << read_file(err);
            }
        }
    }
}

// A wrong command line: status 2, what was wrong on standard error, and the
// study in the folder not run.
TEST(CommandLine, UsageErrorsRunNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{"--bogus"}, "The following argument was not expected: --bogus"},
        {{"--data"}, "--data: 1 required FILE missing"},
        {{"-j"}, "--jobs: the number of studies to run at once is missing: a whole number from 1 to 256"},
        {{"-j", "2", "--jobs"}, "--jobs: the number of studies to run at once is missing"},
        // A value that looks like an option is an option left without one.
        {{"--csv", "-o", "a"}, "--csv: found -o, which looks like an option, for the name (write ./-o for a file"},
        {{"-o", "--strict"}, "--output-dir: found --strict, which looks like an option"},
        {{"--data=-x"}, "--data: found -x, which looks like an option"},
        // A wrong option anywhere, even beside --help or --version.
        {{"--bogus", "-V"}, "The following argument was not expected: --bogus"},
        {{"--help", "--bogus"}, "The following argument was not expected: --bogus"},
        {{"-V", "-j", "0"}, "--jobs: Value 0 not in range 1 to 256"},
        {{"--problem", ""}, "--problem: an empty name"},
        {{"-j", "0", "a"}, "--jobs: Value 0 not in range 1 to 256"},
        {{"-j", "1.5", "a"}, "--jobs: a whole number is needed, found 1.5"},
        {{"a", ""}, "study folder '' does not exist"},
        {{"a", "no where"}, "study folder 'no where' does not exist"},
        {{"--data", "a", "--data", "b"}, "--data"},
        {{"a", "nothere", "b"}, "study folder nothere does not exist"},
        {{"fort1"}, "study fort1 is not a folder"},
        {{"a", "./a/"}, "study folders a and ./a/ are the same folder"},
        {{"-o", "../reports", "a", "b"}, "studies a and b would both write their reports into"},
        {{"--csv", "/tmp/tables", "a", "b"}, "studies a and b would both write their tables into"},
    };
    for (const char* prog : kPrograms) {
        TempDir tmp("usage");
        fs::path dir = tmp.path() / "study";
        lay_out("radish", prog, dir);
        fs::create_directory(dir / "a");
        fs::create_directory(dir / "b");
        Snapshot before = snapshot(dir);
        for (const Case& c : cases) {
            std::string shown;
            for (const auto& a : c.args) shown += " '" + a + "'";
            SCOPED_TRACE(prog + shown);
            RunResult r = run_in(program(prog), dir, {}, c.args);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            auto err = lines(r.err);
            ASSERT_EQ(err.size(), 3u) << r.err;
            EXPECT_EQ(err[0].rfind(std::string(prog) + ": " + c.says, 0), 0u) << r.err;
            EXPECT_EQ(err[1], "Usage: " + lower(prog) + " [OPTIONS] [STUDY...]");
            EXPECT_EQ(err[2], "Run \"" + lower(prog) + " --help\" for the options.");
        }
        EXPECT_TRUE(snapshot(dir) == before) << "a wrong command line touched the folder";
    }
}

// --data and --problem over FORT1 and FORT2; -o for the outputs, except one
// that the environment redirects, which goes where the environment says.
TEST(CommandLine, OptionsPlaceTheFiles) {
    for (const char* prog : kPrograms) {
        SCOPED_TRACE(prog);
        const auto want = plain_run("maize", prog);
        TempDir tmp("options");
        fs::path dir = tmp.path() / "run";
        lay_out("maize", prog, tmp.path() / "inputs");
        fs::create_directory(dir);
        RunResult r = run_in(program(prog), dir, {{"FORT1", "nothere"}, {"fort2", "nothere"}, {"OUT", "detail.txt"}},
                             {"--data", "../inputs/fort1", "--problem", "../inputs/fort2", "-o", "reports/trial 3"});
        EXPECT_EQ(r.status, 0) << r.err;
        auto got = outputs(dir / "reports" / "trial 3");
        got["OUT"] = read_file(dir / "detail.txt");
        EXPECT_TRUE(got == want) << "the reports differ from a plain run's";
        std::set<std::string> here;
        for (const auto& e : fs::directory_iterator(dir)) here.insert(e.path().filename().string());
        EXPECT_EQ(here, (std::set<std::string>{"detail.txt", "reports"}));
    }
}

// Runs that the options send wrong end as any failed run does, with status
// 1 and the report naming the file.
TEST(CommandLine, OptionsThatNameWrongFiles) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> says;  // lines of standard error, in order
    };
    const std::vector<Case> cases = {
        {{"--data", "nothere.dat"},
         {"cannot open data set fort1 (redirected to nothere.dat) for reading: No such file or directory",
          "the run looked for its data set at nothere.dat and its problem file at fort2, in the folder "}},
        {{"--problem", "../nothere/fort2"}, {"cannot open problem file fort2 (redirected to ../nothere/fort2)"}},
        {{"-o", "fort1"}, {"cannot make the output folder fort1: Not a directory"}},
    };
    for (const char* prog : kPrograms) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(prog) + " " + c.args[0] + " " + c.args[1]);
            TempDir tmp("wrong");
            fs::path dir = tmp.path() / "run";
            lay_out("sunflower", prog, dir);
            const std::string fort1 = read_file(dir / "fort1");
            RunResult r = run_in(program(prog), dir, {}, c.args);
            EXPECT_EQ(r.status, 1);
            auto err = lines(r.err);
            std::size_t at = 0;
            for (const auto& s : c.says) {
                while (at < err.size() && err[at].rfind(std::string(prog) + ": " + s, 0) != 0) ++at;
                EXPECT_LT(at, err.size()) << "no line " << s << " in order in\n" << r.err;
            }
            EXPECT_EQ(read_file(dir / "fort1"), fort1);
        }
    }
}

// The three examples as study folders, three at once, one of them broken:
// the others' folders end as separate plain runs leave theirs, and the
// broken one is named with the first line of its error report.
TEST(CommandLine, StudiesRunSideBySide) {
    struct Case {
        std::string prog;
        std::function<void(const fs::path&)> do_break;  // radish's folder
        std::vector<std::string> radish;                 // its lines, in order, after "radish: "
        std::size_t lines;                               // of standard error, all told
    };
    const std::vector<Case> cases = {
        {"TAVO30", [](const fs::path& d) { fs::remove(d / "fort1"); },
         {"error: TAVO30: cannot open data set fort1 for reading: No such file or directory",
          "TAVO30: the run looked for its data set at fort1 and its problem file at fort2, in the folder "},
         6},  // three results, the error's two more lines, the counts
        // Its first sub-problem is reported, with math errors, before the
        // problem file ends in the second.
        {"RGR",
         [](const fs::path& d) {
             auto l = lines(read_file(d / "fort2"));
             l.resize(13);
             std::string s;
             for (const auto& x : l) s += x + "\r\n";
             write_file(d / "fort2", s);
         },
         {"error: RGR: problem file fort2, end of file after record 13 while reading TDIV, the time divisor",
          "math error: sqrt("},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prog);
        TempDir tmp("studies");
        for (const char* s : kStudies) lay_out(s, c.prog, tmp.path() / s);
        c.do_break(tmp.path() / "radish");
        RunResult r = run_in(program(c.prog), tmp.path(), {}, {"-j", "3", "sunflower", "radish", "maize"});
        EXPECT_EQ(r.status, 1);
        auto err = lines(r.err);
        for (const char* ok : {"sunflower: ok", "maize: ok"})
            EXPECT_EQ(std::count(err.begin(), err.end(), ok), 1) << ok << " is not in\n" << r.err;
        std::size_t at = 0;
        for (const auto& l : c.radish) {
            while (at < err.size() && err[at].rfind("radish: " + l, 0) != 0) ++at;
            EXPECT_LT(at, err.size()) << "radish: " << l << "... is not in order in\n" << r.err;
        }
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err.back(), "3 studies: 2 ok, 1 failed");
        if (c.lines) {
            EXPECT_EQ(err.size(), c.lines) << r.err;
        }
        for (const char* s : {"sunflower", "maize"})
            EXPECT_TRUE(outputs(tmp.path() / s) == plain_run(s, c.prog)) << s << " differs from a plain run";
        // The broken study's folder holds what a plain run in it leaves.
        TempDir alone("alone");
        lay_out("radish", c.prog, alone.path() / "radish");
        c.do_break(alone.path() / "radish");
        EXPECT_EQ(run_in(program(c.prog), alone.path() / "radish").status, 1);
        EXPECT_TRUE(outputs(tmp.path() / "radish") == outputs(alone.path() / "radish"));
    }
}

// The processes a program has started and not yet seen end.
std::vector<pid_t> children_of(pid_t parent) {
    std::vector<pid_t> pids;
    std::istringstream in(read_file("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                                    "/children"));
    for (pid_t p; in >> p;) pids.push_back(p);
    return pids;
}

// The processes of the studies a program runs under -j: each started by
// one of its worker processes.
std::vector<pid_t> studies_of(pid_t program) {
    std::vector<pid_t> pids;
    for (pid_t worker : children_of(program))
        for (pid_t p : children_of(worker)) pids.push_back(p);
    return pids;
}

// What a process's descriptors name.
std::vector<std::string> descriptors_of(pid_t pid) {
    std::vector<std::string> named;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
        named.push_back(fs::read_symlink(e.path(), ec).string());
    return named;
}

// Makes the study's problem file a pipe that never gets past its title, so
// that the study waits at its second record until a signal ends it; returns
// the end the test holds open (-1 if it could not be made).
int hold_at_problem_title(const fs::path& study) {
    const fs::path fifo = study / "fort2";
    fs::remove(fifo);
    if (mkfifo(fifo.c_str(), 0644) != 0) return -1;
    const int feed = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    if (feed >= 0 && ::write(feed, "P\r\n", 3) != 3) {
        ::close(feed);
        return -1;
    }
    return feed;
}

bool eventually(const std::function<bool()>& ready) {
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         std::chrono::steady_clock::now() < end;) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Studies stopped by a signal to the program that runs them: it is passed
// on to every study running, each is waited for and its lines written, and
// the program ends by the signal, leaving none running.  Meanwhile each
// study holds its own capture files and none of its siblings'.
TEST(CommandLine, StudiesStoppedBySignalEndWithIt) {
    struct Case {
        const char* prog;
        int sig;
    };
    for (const Case& c : {Case{"TAVO30", SIGTERM}, Case{"RGR", SIGINT}, Case{"TAVO30", SIGHUP}}) {
        SCOPED_TRACE(std::string(c.prog) + " " + strsignal(c.sig));
        TempDir tmp("stopped");
        for (const char* s : {"a", "b", "c", "d", "e"}) lay_out("radish", c.prog, tmp.path() / s);
        // b, c and d read a problem file that never gets past its title: a
        // ends, d takes its place, and e waits.
        std::vector<int> feeds;
        for (const char* s : {"b", "c", "d"}) {
            feeds.push_back(hold_at_problem_title(tmp.path() / s));
            ASSERT_GE(feeds.back(), 0);
        }
        RunOptions options;
        options.args = {"-j", "3", "a", "b", "c", "d", "e"};
        Running run(program(c.prog), tmp.path(), options);
        std::vector<pid_t> held;
        ASSERT_TRUE(eventually([&] {
            held.clear();
            for (pid_t p : studies_of(run.pid())) {
                auto fds = descriptors_of(p);
                if (std::any_of(fds.begin(), fds.end(), [](const std::string& f) {
                        return f.ends_with("/fort2") && !f.ends_with("/a/fort2");  // held, not a
                    }))
                    held.push_back(p);
            }
            return held.size() == 3 && studies_of(run.pid()).size() == 3;
        }));
        for (pid_t p : held) {
            auto fds = descriptors_of(p);
            EXPECT_EQ(std::count_if(fds.begin(), fds.end(),
                                    [](const std::string& f) { return f.ends_with(" (deleted)"); }),
                      2)
                << "a study holds capture files other than its own two";
        }
        run.signal(c.sig);
        RunResult r = run.wait();
        EXPECT_EQ(r.signal, c.sig) << r.err;
        auto err = lines(r.err);
        const std::string stopped = "error: stopped by signal " + std::to_string(c.sig) + " (" + strsignal(c.sig) + ")";
        const std::string not_run = std::string("e: not run: ") + c.prog + " was stopped by signal " +
                                    std::to_string(c.sig) + " (" + strsignal(c.sig) + ")";
        // a ends as it would alone: radish gives RGR math errors, which
        // make it a study that finished with warnings.
        const bool a_warned = std::string(c.prog) == "RGR";
        const std::string a_line = a_warned ? "a: finished with warnings (" : "a: ok";
        for (const std::string& l : {a_line, "b: " + stopped, "c: " + stopped, "d: " + stopped, not_run})
            EXPECT_EQ(std::count_if(err.begin(), err.end(), [&](const std::string& e) { return e.rfind(l, 0) == 0; }),
                      1)
                << l << " is not in\n" << r.err;
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err.back(), a_warned ? "5 studies: 0 ok, 1 with warnings, 4 failed" : "5 studies: 1 ok, 4 failed");
        // Waited for by the program, so gone now (an orphan's end might
        // never be waited for: it is alive until it is a zombie).
        for (pid_t p : held) {
            std::string stat;
            std::getline(std::ifstream("/proc/" + std::to_string(p) + "/stat"), stat);
            const bool alive = !stat.empty() && stat.find(") Z") == std::string::npos;
            EXPECT_FALSE(alive) << "study process " << p << " still runs";
            if (alive) ::kill(p, SIGKILL);
        }
        for (int fd : feeds) ::close(fd);
        EXPECT_TRUE(outputs(tmp.path() / "a") == plain_run("radish", c.prog));
        EXPECT_TRUE(outputs(tmp.path() / "e").empty()) << "a study not started wrote files";
    }
}

// A process alive, and not a zombie waiting to be waited for.
bool alive(pid_t p) {
    std::string stat;
    std::getline(std::ifstream("/proc/" + std::to_string(p) + "/stat"), stat);
    return !stat.empty() && stat.find(") Z") == std::string::npos;
}

// A worker process killed while its study runs (by SIGKILL, which nothing
// can catch): the run does not wait for it forever.  That study is an
// error that says what happened, its process ends with its worker rather
// than write reports after the run, and the other studies run as they
// would have, with nothing left running at the end.
TEST(CommandLine, StudiesGoOnWhenAWorkerIsKilled) {
    TempDir tmp("worker");
    for (const char* s : {"a", "b", "c", "d"}) lay_out("radish", "TAVO30", tmp.path() / s);
    // b reads a problem file that never gets past its title.
    const int feed = hold_at_problem_title(tmp.path() / "b");
    ASSERT_GE(feed, 0);
    RunOptions options;
    options.args = {"-j", "2", "a", "b", "c", "d"};
    Running run(program("TAVO30"), tmp.path(), options);
    pid_t worker = -1, study = -1;
    std::vector<pid_t> workers;
    ASSERT_TRUE(eventually([&] {
        for (pid_t w : children_of(run.pid()))
            for (pid_t p : children_of(w)) {
                auto fds = descriptors_of(p);
                if (std::any_of(fds.begin(), fds.end(), [](const std::string& f) { return f.ends_with("/b/fort2"); }))
                    worker = w, study = p, workers = children_of(run.pid());
            }
        return study > 0;
    }));
    ASSERT_EQ(::kill(worker, SIGKILL), 0);
    RunResult r = run.wait();
    EXPECT_EQ(r.status, 1) << r.err;
    auto err = lines(r.err);
    for (const std::string& l :
         {std::string("a: ok"), std::string("c: ok"), std::string("d: ok"),
          std::string("b: error: TAVO30: the worker process that ran it was stopped by signal 9 (Killed): the study "
                      "was stopped and its messages are lost; run it again")})
        EXPECT_EQ(std::count(err.begin(), err.end(), l), 1) << l << " is not in\n" << r.err;
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(), "4 studies: 3 ok, 1 failed");
    // (While b's problem file is open for writing here, only a signal ends its study.)
    EXPECT_TRUE(eventually([&] { return !alive(study); })) << "the study of the killed worker still runs";
    ::close(feed);
    for (pid_t w : workers) EXPECT_FALSE(alive(w)) << "worker process " << w << " still runs";
    const auto plain = plain_run("radish", "TAVO30");
    for (const char* s : {"a", "c", "d"}) EXPECT_TRUE(outputs(tmp.path() / s) == plain) << s;
}

// One study at a time (no -j) the runner starts each study itself: stopped
// by a signal while the second runs, it passes it on, runs no more, and
// ends by it.
TEST(CommandLine, StudiesOneAtATimeStoppedBySignalEndWithIt) {
    TempDir tmp("stopped1");
    for (const char* s : {"a", "b", "c"}) lay_out("radish", "TAVO30", tmp.path() / s);
    const int feed = hold_at_problem_title(tmp.path() / "b");
    ASSERT_GE(feed, 0);
    RunOptions options;
    options.args = {"a", "b", "c"};
    Running run(program("TAVO30"), tmp.path(), options);
    ASSERT_TRUE(eventually([&] {
        for (pid_t p : children_of(run.pid())) {
            auto fds = descriptors_of(p);
            if (std::any_of(fds.begin(), fds.end(), [](const std::string& f) { return f.ends_with("/b/fort2"); }))
                return true;
        }
        return false;
    }));
    run.signal(SIGTERM);
    RunResult r = run.wait();
    ::close(feed);
    EXPECT_EQ(r.signal, SIGTERM) << r.err;
    EXPECT_EQ(lines(r.err),
              (std::vector<std::string>{"a: ok",
                                        "b: error: stopped by signal 15 (Terminated) after: TAVO30: stopped by SIGTERM; "
                                        "the reports and plot files of this run are discarded, earlier ones are left "
                                        "as they were",
                                        "c: not run: TAVO30 was stopped by signal 15 (Terminated)",
                                        "3 studies: 1 ok, 2 failed"}))
        << r.err;
    EXPECT_TRUE(outputs(tmp.path() / "c").empty()) << "a study not started wrote files";
}

// -j beyond what the limit on open files allows: lowered, with a word on
// it, and every study runs.
TEST(CommandLine, JobsStayWithinTheLimitOnOpenFiles) {
    TempDir tmp("nofile");
    std::vector<std::string> args = {"--nofile=64", program("TAVO30").string(), "-j", "64"};
    for (int i = 0; i < 100; ++i) {
        const std::string s = "s" + std::to_string(i);
        fs::create_directories(tmp.path() / s);
        fs::copy_file(kSource / "examples/radish/fort1", tmp.path() / s / "fort1");
        write_file(tmp.path() / s / "fort2", "P\r\n0\r\n");
        args.push_back(s);
    }
    RunResult r = run_in("/usr/bin/prlimit", tmp.path(), {}, args);
    EXPECT_EQ(r.status, 0) << r.err;
    auto err = lines(r.err);
    ASSERT_EQ(err.size(), 102u) << r.err;
    EXPECT_EQ(err[0].rfind("TAVO30: running ", 0), 0u) << err[0];
    EXPECT_NE(err[0].find(" studies at once, not 64: the limit on open files (ulimit -n) allows no more"),
              std::string::npos)
        << err[0];
    EXPECT_EQ(err.back(), "100 studies: 100 ok, 0 failed");
}

// Standard streams closed by whoever started the program: no file takes
// their place and the messages meant for them, and a study whose name
// holds a line end or a tab keeps each of its lines one line.
TEST(CommandLine, StudyLinesKeepToTheirStreams) {
    struct Case {
        std::string redirect;  // for the shell
        bool err_seen;
    };
    for (const char* prog : kPrograms) {
        TempDir tmp("streams");
        for (const char* s : {"a", "two\nlines", "tab\there"}) {
            lay_out("radish", prog, tmp.path() / s);
            write_file(tmp.path() / s / "fort2", "P\r\n0\r\n");  // no sub-problem: no messages
        }
        for (const Case& c : {Case{"", true}, Case{"2>&-", false}, Case{"0<&- 2>&-", false}, Case{"0<&-", true}}) {
            SCOPED_TRACE(std::string(prog) + " " + c.redirect);
            RunResult r = run_in("/bin/sh", tmp.path(), {},
                                 {"-c", "exec \"$0\" -j 1 a 'two\nlines' 'tab\there' " + c.redirect,
                                  program(prog).string()});
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, "");
            if (c.err_seen)
                EXPECT_EQ(r.err, "a: ok\n'two'$'\\n''lines': ok\n'tab'$'\\t''here': ok\n3 studies: 3 ok, 0 failed\n");
            else
                EXPECT_EQ(r.err, "");
        }
    }
}

// The options given with studies work inside each study: here the
// examples' own layout, the data set one folder up and the reports in a
// folder of each study.  What a study writes to standard output comes out
// on standard output, each line after the study's name.
TEST(CommandLine, StudyOptionsAreTakenFromTheStudy) {
    TempDir tmp("layout");
    for (const char* s : kStudies) {
        fs::create_directories(tmp.path() / s / "rgr");
        fs::copy_file(kSource / "examples" / s / "fort1", tmp.path() / s / "fort1");
        fs::copy_file(kSource / "examples" / s / "rgr" / "fort2", tmp.path() / s / "rgr" / "fort2");
    }
    RunResult r = run_in(program("RGR"), tmp.path(), {},
                         {"--data", "../fort1", "-o", "reports", "-j", "2", "sunflower/rgr", "radish/rgr",
                          "maize/rgr"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The radish run's single-plant harvest gives math errors: counted, and
    // no status without --strict.
    EXPECT_EQ(count(r.err, "radish/rgr: finished with warnings (8 math errors)\n"), 1) << r.err;
    EXPECT_EQ(lines(r.err).back(), "3 studies: 2 ok, 1 with warnings, 0 failed");
    // The radish run has a harvest of one plant, so it has messages.
    const std::string message = "ERROR IN DEGREES OF FREEDOM FOR TVALUE";
    int messages = 0;
    for (const char* s : kStudies) {
        std::string out;
        EXPECT_TRUE(outputs(tmp.path() / s / "rgr" / "reports") == plain_run(s, "RGR", &out)) << s;
        EXPECT_EQ(count(r.out, std::string(s) + "/rgr: " + message + "\n"), count(out, message)) << s;
        messages += count(out, message);
    }
    EXPECT_GT(messages, 0);
    EXPECT_EQ(count(r.out, "\n"), messages) << r.out;
}

// A study that warned and then failed is named by its error, not by the
// warning before it, which follows among its other messages.
TEST(CommandLine, AStudyThatFailedAfterAWarningShowsItsError) {
    TempDir tmp("warned_then_failed");
    lay_out("radish", "TAVO30", tmp.path() / "bad");
    auto fort2 = lines(read_file(tmp.path() / "bad" / "fort2"));
    fort2[5] = "     -1.0000";  // a negative TDIV: warned of
    fort2.resize(10);           // and the knot counts' record is the last: the run fails after it
    std::string text;
    for (const auto& l : fort2) text += l + "\r\n";
    write_file(tmp.path() / "bad" / "fort2", text);
    RunResult alone = run_in(program("TAVO30"), tmp.path() / "bad");
    ASSERT_EQ(alone.status, 1) << alone.err;
    const auto alone_err = lines(alone.err);
    ASSERT_GE(alone_err.size(), 2u);
    ASSERT_EQ(alone_err[0].rfind("TAVO30: warning: problem file fort2, record 6", 0), 0u) << alone.err;
    RunResult r = run_in(program("TAVO30"), tmp.path(), {}, {"bad"});
    EXPECT_EQ(r.status, 1) << r.err;
    const auto err = lines(r.err);
    ASSERT_GE(err.size(), 3u) << r.err;
    EXPECT_EQ(err[0], "bad: error: " + alone_err[1]) << r.err;
    EXPECT_EQ(err[1], "bad: " + alone_err[0]) << r.err;
    EXPECT_EQ(err.back(), "1 study: 0 ok, 1 failed");
}

// With studies, --csv writes a set of tables in each study's folder, the
// tables a run in that folder writes, and --strict names the study that
// warned and counts it apart.
TEST(CommandLine, TablesAndWarningsOfStudies) {
    TempDir tmp("tables");
    for (const char* s : kStudies) lay_out(s, "TAVO30", tmp.path() / s);
    auto fort2 = lines(read_file(tmp.path() / "radish" / "fort2"));
    fort2[5] = "     -1.0000";  // a negative TDIV: warned of
    std::string text;
    for (const auto& l : fort2) text += l + "\r\n";
    write_file(tmp.path() / "radish" / "fort2", text);
    RunResult r = run_in(program("TAVO30"), tmp.path(), {}, {"--csv", "tables", "--strict", "sunflower", "radish", "maize"});
    EXPECT_EQ(r.status, 3) << r.err;
    auto err = lines(r.err);
    EXPECT_EQ(std::count(err.begin(), err.end(), "radish: finished with warnings (1 warning)"), 1) << r.err;
    EXPECT_EQ(std::count_if(err.begin(), err.end(),
                            [](const std::string& l) {
                                return l.rfind("radish: TAVO30: warning: problem file fort2, record 6", 0) == 0;
                            }),
              1)
        << r.err;
    EXPECT_EQ(err.back(), "3 studies: 2 ok, 1 with warnings, 0 failed");
    for (const char* s : kStudies) {
        TempDir alone("alone");
        fs::create_directories(alone.path() / "run");
        for (const char* f : {"fort1", "fort2"}) fs::copy_file(tmp.path() / s / f, alone.path() / "run" / f);
        EXPECT_EQ(run_in(program("TAVO30"), alone.path() / "run", {}, {"--csv", "tables"}).status, 0);
        EXPECT_TRUE(outputs(tmp.path() / s / "tables") == outputs(alone.path() / "run" / "tables")) << s;
        EXPECT_EQ(outputs(tmp.path() / s / "tables").size(), 4u) << s;
    }
}

TEST(CommandLine, WorstStatusOfManyRuns) {
    struct Case {
        int a, b, worst;
    };
    for (Case c : {Case{0, 0, 0}, Case{0, 3, 3}, Case{3, 0, 3}, Case{3, 1, 1}, Case{1, 3, 1}, Case{0, 1, 1},
                   Case{1, 0, 1}, Case{0, 139, 139}})
        EXPECT_EQ(growth::worst_status(c.a, c.b), c.worst) << c.a << " and " << c.b;
}

// The man pages are made from --help; the ones checked in must not lag
// behind it.
// The words of a man page as it reads: requests and font changes dropped,
// in lower case, a heading's colon gone.
std::vector<std::string> page_words(const std::string& roff) {
    std::vector<std::string> words;
    std::istringstream in(roff);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(".\\\"", 0) == 0 || line.rfind(".TH", 0) == 0 || line == ".TP" || line == ".PP") continue;
        if (line.rfind(".SH ", 0) == 0 || line.rfind(".SS ", 0) == 0 || line.rfind(".B ", 0) == 0) line = line.substr(4);
        std::string text;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] != '\\' || i + 1 == line.size()) {
                text += line[i];
                continue;
            }
            const char c = line[++i];
            if (c == '-') text += '-';
            else if (c == 'f') ++i;  // \fB, \fR, \fI: the font
            // \& \, \/: nothing to read
        }
        std::istringstream ws(text);
        for (std::string w; ws >> w;) {
            std::erase(w, '"');
            if (!w.empty() && w.back() == ':') w.pop_back();
            std::transform(w.begin(), w.end(), w.begin(), [](unsigned char c) { return std::tolower(c); });
            if (!w.empty()) words.push_back(w);
        }
    }
    return words;
}

// The checked-in man pages say what --help says, word for word and in the
// same order (help2man adds its headings between), so that a page made on a
// machine with help2man does not fall behind a changed help text on one
// without it.
TEST(CommandLine, ManPagesSayWhatTheHelpSays) {
    for (const char* prog : kPrograms) {
        fs::path page = kSource / "docs" / "man" / (lower(prog) + ".1");
        ASSERT_TRUE(fs::exists(page)) << page;
        const std::vector<std::string> man = page_words(read_file(page));
        TempDir tmp("man");
        RunResult help = run_in(program(prog), tmp.path(), {}, {"--help"});
        // The usage line is the page's synopsis, laid out otherwise.
        const std::string text = help.out.substr(help.out.find('\n') + 1);
        std::vector<std::string> said;
        std::istringstream ws(text);
        for (std::string w; ws >> w;) {
            if (w.back() == ':') w.pop_back();
            std::transform(w.begin(), w.end(), w.begin(), [](unsigned char c) { return std::tolower(c); });
            said.push_back(w);
        }
        ASSERT_GT(said.size(), 100u);
        std::size_t at = 0;
        for (const std::string& w : said) {
            auto found = std::find(man.begin() + at, man.end(), w);
            ASSERT_NE(found, man.end()) << page << " does not say, after word " << at << ", what --help says: " << w;
            at = found - man.begin() + 1;
        }
    }
}

}  // namespace
