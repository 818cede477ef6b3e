// The runner of many studies at once (-j): run_jobs.
//
// Every study runs in a fresh process of its own, its standard output and
// error caught in capture files until it ends, and then the runner writes
// its lines.  The runner does not start those processes itself: forking a
// copy of a process costs its page tables and the copy-on-write faults that
// follow in both, and the capture files cost more, all of it serial work
// that bounded how many studies ran side by side (at -j 15 on 15 cores,
// three fifths of the ideal).  Instead it forks a few worker processes
// once, one for each study it runs at a time, each joined to it by a
// socket.  It hands a worker one study at a time; the worker makes the
// capture files, forks the study's process, waits for it, and answers with
// how it ended and the two capture files (passed as descriptors).  The
// runner then only writes the study's lines.  One study at a time (-j 1,
// the default), the runner starts each itself: with nothing beside it, a
// worker would only lengthen each study's way.
//
// Stop signals go from the runner to the workers and from each worker to
// its study, by the one handler: each process's table holds the processes
// it passes a signal on to (the runner's its workers, a worker's its
// study).
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/cli.h"
#include "common/diagnostics.h"

namespace growth {
namespace {

// A study and what is known of it once it has ended: its capture files.
struct Study {
    std::string folder;  // its label: the folder, or the group
    std::size_t index = 0;
    std::FILE* out = nullptr;
    std::FILE* err = nullptr;
};

void close_captures(std::FILE*& out, std::FILE*& err) {
    if (out) std::fclose(out);
    if (err) std::fclose(err);
    out = err = nullptr;
}

// The signals that stop a run of many studies: each is passed on to every
// study running, whose lines are then written as each ends, and the run
// ends by the signal.  The handler reads a fixed table of processes,
// without locks or allocation: in the runner its workers, in a worker the
// study it runs.
constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr std::size_t kMaxRunning = 256;  // the most -j allows
std::atomic<pid_t> g_running[kMaxRunning];
volatile std::sig_atomic_t g_stopped_by = 0;
struct sigaction g_before[3];

extern "C" void pass_on(int sig) {
    const int saved = errno;
    g_stopped_by = sig;
    for (auto& p : g_running)
        if (const pid_t pid = p.load(); pid > 0) ::kill(pid, sig);
    errno = saved;
}

sigset_t stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kStopSignals) sigaddset(&set, sig);
    return set;
}

// Without SA_RESTART, so that the waits for the studies see the signal.  A
// signal ignored by whoever started the run stays ignored.
void pass_on_stop_signals() {
    struct sigaction mine {};
    mine.sa_handler = pass_on;
    sigemptyset(&mine.sa_mask);
    for (std::size_t k = 0; k < std::size(kStopSignals); ++k) {
        ::sigaction(kStopSignals[k], nullptr, &g_before[k]);
        if (g_before[k].sa_handler != SIG_IGN) ::sigaction(kStopSignals[k], &mine, nullptr);
    }
}

void restore_stop_signals() {
    for (std::size_t k = 0; k < std::size(kStopSignals); ++k) ::sigaction(kStopSignals[k], &g_before[k], nullptr);
}

// Forks with the stop signals held until the new process is in slot `slot`
// of the table (and in the new process, until `in_child` has run, which
// sets its signals up).  The child runs `in_child`, which does not return.
template <class Child>
pid_t fork_held(std::size_t slot, Child&& in_child) {
    sigset_t set = stop_signals(), old;
    ::sigprocmask(SIG_BLOCK, &set, &old);
    const pid_t pid = fork();
    if (pid == 0) in_child(old);
    const int err = errno;
    if (pid > 0) {
        g_running[slot].store(pid);
        if (const int sig = g_stopped_by) ::kill(pid, sig);
    }
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    errno = err;
    return pid;
}

// A capture file, not inherited by what a study might start.  A file in
// memory (memfd_create) where the system has them, which costs half of
// what an unnamed file on disk does (tmpfile).
std::FILE* capture_file() {
    if (const int fd = ::memfd_create("study messages", MFD_CLOEXEC); fd >= 0) {
        if (std::FILE* f = ::fdopen(fd, "w+")) return f;
        ::close(fd);
    }
    std::FILE* f = std::tmpfile();
    if (f) ::fcntl(fileno(f), F_SETFD, FD_CLOEXEC);
    return f;
}

// What a worker is asked, and what it answers: one packet each.
struct Order {
    std::size_t index;
};
enum class Outcome : int { kEnded, kNoCaptureFile, kNotStarted };
struct Answer {
    std::size_t index;
    Outcome outcome;
    int wstatus;  // kEnded: how its process ended (its two capture files come with it)
    int error;    // otherwise: the errno of what failed
};

// Sends `a`, and with it the descriptors `fds` when `with_fds`.
bool send_answer(int sock, const Answer& a, const int (&fds)[2], bool with_fds) {
    iovec io{const_cast<Answer*>(&a), sizeof a};
    msghdr m{};
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof fds)] = {};
    if (with_fds) {
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&m);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof fds);
        std::memcpy(CMSG_DATA(c), fds, sizeof fds);
    }
    ssize_t n;
    while ((n = ::sendmsg(sock, &m, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    return n == static_cast<ssize_t>(sizeof a);
}

// A study's own process: its standard output and error on the capture
// files, and nothing else of its parent's.
[[noreturn]] void run_study(std::FILE* out, std::FILE* err, std::size_t index, const Job& job, pid_t worker,
                            const sigset_t& mask) {
    restore_stop_signals();
    ::sigprocmask(SIG_SETMASK, &mask, nullptr);
    // Started by a worker, it ends with it: a study whose worker is gone has
    // been reported as lost, and must not go on writing its reports after
    // the run.
    if (worker > 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != worker) std::quick_exit(kStatusError);
    }
    dup2(fileno(out), STDOUT_FILENO);
    dup2(fileno(err), STDERR_FILENO);
    // A worker's socket and the capture files are not the study's.
    ::close_range(3, ~0U, 0);
    const int status = job(index);
    std::fflush(nullptr);
    // Ends the study's process without the parent's exit handlers and
    // static destructors, as _exit would; quick_exit is the standard C++
    // way, and a host that embeds the library (R, whose checks refuse code
    // that calls _exit) never comes here.
    std::quick_exit(status);
}

// Runs study `index` in a fresh process, with its capture files in `out`
// and `err` (left open when there are both), and waits for its end: how it
// went.  `worker`: the process of the worker that runs it, or 0 for the
// runner itself.
Answer run_one(std::size_t index, const Job& job, std::FILE*& out, std::FILE*& err, pid_t worker) {
    Answer a{index, Outcome::kEnded, 0, 0};
    out = capture_file();
    err = capture_file();
    if (!out || !err) {
        a.outcome = Outcome::kNoCaptureFile;
        a.error = errno;
        close_captures(out, err);
        return a;
    }
    std::fflush(nullptr);
    const pid_t pid = fork_held(0, [&](const sigset_t& mask) { run_study(out, err, index, job, worker, mask); });
    if (pid < 0) {
        a.outcome = Outcome::kNotStarted;
        a.error = errno;
        return a;
    }
    while (::waitpid(pid, &a.wstatus, 0) < 0 && errno == EINTR) {
    }
    g_running[0].store(0);
    return a;
}

// Runs one study for the runner and answers how it went; false when the
// runner is gone.  The study's capture files are left open in `out` and
// `err`, for the worker to close once the runner has read and closed its
// copies: the last close frees a file's memory, which is then the worker's
// work, not the runner's.
bool serve(int sock, std::size_t index, const Job& job, std::FILE*& out, std::FILE*& err) {
    const Answer a = run_one(index, job, out, err, ::getpid());
    return a.outcome == Outcome::kEnded ? send_answer(sock, a, {fileno(out), fileno(err)}, true)
                                        : send_answer(sock, a, {-1, -1}, false);
}

// A worker's life: a study at a time, as the runner hands them out, until
// the runner closes its end of the socket (or is gone), or a stop signal
// has come and its study has been answered for.
[[noreturn]] void work(int sock, const Job& job, const sigset_t& mask) {
    // Its table is its study's alone; its signals, the runner's handler.
    for (auto& p : g_running) p.store(0);
    ::close_range(3, static_cast<unsigned>(sock) - 1, 0);
    ::close_range(static_cast<unsigned>(sock) + 1, ~0U, 0);
    ::sigprocmask(SIG_SETMASK, &mask, nullptr);
    std::FILE* out = nullptr;
    std::FILE* err = nullptr;
    for (;;) {
        Order o{};
        const ssize_t n = ::recv(sock, &o, sizeof o, 0);
        if (n < 0 && errno == EINTR) continue;
        // Whatever comes, the runner is done with the last study's lines.
        close_captures(out, err);
        if (n != static_cast<ssize_t>(sizeof o) || !serve(sock, o.index, job, out, err) || g_stopped_by) break;
    }
    std::quick_exit(kStatusDone);
}

// A worker as the runner knows it.
struct Worker {
    pid_t pid = -1;
    int sock = -1;
    bool busy = false;
    std::size_t study = 0;  // while busy
};

// Starts a worker in slot `slot`; false (with errno) if it could not be.
bool start_worker(Worker& w, std::size_t slot, const Job& job) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
    std::fflush(nullptr);
    w.pid = fork_held(slot, [&](const sigset_t& mask) { work(ends[1], job, mask); });
    const int err = errno;
    ::close(ends[1]);
    if (w.pid < 0) {
        ::close(ends[0]);
        errno = err;
        return false;
    }
    w.sock = ends[0];
    return true;
}

// Ends a worker: its socket closed (an idle worker then exits) and its end
// waited for.  Returns its wait status.
int end_worker(Worker& w, std::size_t slot) {
    int wstatus = 0;
    if (w.sock >= 0) ::close(w.sock);
    if (w.pid > 0)
        while (::waitpid(w.pid, &wstatus, 0) < 0 && errno == EINTR) {
        }
    g_running[slot].store(0);
    w = Worker{};
    return wstatus;
}

// Hands study `index` to the worker in `slot`, starting one there first if
// there is none (or the one there has gone).  False, with the reason, if
// the study cannot be started.
bool hand_out(Worker& w, std::size_t slot, std::size_t index, const Job& job, std::string& why) {
    const Order o{index};
    int err = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (w.pid < 0 && !start_worker(w, slot, job)) {
            err = errno;
            break;
        }
        ssize_t n;
        while ((n = ::send(w.sock, &o, sizeof o, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
        }
        if (n == static_cast<ssize_t>(sizeof o)) {
            w.busy = true;
            w.study = index;
            return true;
        }
        err = n < 0 ? errno : EPIPE;
        end_worker(w, slot);  // gone while it waited for a study: another takes its place
    }
    why = std::string("cannot start it: ") + std::strerror(err);
    return false;
}

// Takes a worker's answer.  False if the worker is gone instead.
bool take_answer(const Worker& w, Answer& a, int (&fds)[2]) {
    iovec io{&a, sizeof a};
    msghdr m{};
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof fds)];
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    fds[0] = fds[1] = -1;
    ssize_t n;
    while ((n = ::recvmsg(w.sock, &m, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    if (n != static_cast<ssize_t>(sizeof a)) return false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof fds))
            std::memcpy(fds, CMSG_DATA(c), sizeof fds);
    return true;
}

// Descriptors 0 to 2 open, on /dev/null when closed, so that no file the
// run opens takes one of their numbers and gets the messages meant for
// them.
void keep_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int null = ::open("/dev/null", O_RDWR | O_NOCTTY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

// How many studies can run at once within the limit on open files.  Each
// holds a descriptor of this process while it runs (its worker's socket),
// and the one being reported two more (its capture files), beside the three
// standard ones and a few for the work between.  Two a study are counted,
// as when this process held every running study's capture files, so that a
// limit allows the -j it always did.
std::size_t studies_within_descriptor_limit() {
    struct rlimit lim {};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return kMaxRunning;
    constexpr rlim_t kOwn = 3 + 8;
    if (lim.rlim_cur <= kOwn + 2) return 1;
    return std::min<std::size_t>(kMaxRunning, static_cast<std::size_t>((lim.rlim_cur - kOwn) / 2));
}

// Calls `line` for each line of a captured stream, without its line end.
template <class Line>
void each_line(std::FILE* f, Line&& line) {
    std::rewind(f);
    char* buf = nullptr;
    std::size_t cap = 0;
    for (ssize_t n; (n = getline(&buf, &cap, f)) >= 0;) {
        std::string l(buf, static_cast<std::size_t>(n));
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
        line(l);
    }
    std::free(buf);
}

// The lines a study's messages are relayed by: not the blank ones, nor the
// normal end of a run, which every good study has.
bool worth_relaying(const std::string& l) {
    return l.find_first_not_of(" \r\f") != std::string::npos && l.rfind("Execution terminated : ", 0) != 0;
}

// Writes the lines of a study that has ended and returns its exit status.
// The first line of its error report is the first that starts with the
// program's name and is no warning: math errors and warnings may have come
// before it.  A run that ended normally is "ok" only without warnings,
// analyses not fitted or math errors, which its messages count.
int report(Study& s, int wstatus, const char* program, bool& warned) {
    const std::string own = std::string(program) + ": ";
    const std::string warning = own + "warning: ", math_error = "math error: ";
    std::string first, first_own;
    long not_fitted = 0, warnings = 0, math_errors = 0, math_total = 0;
    each_line(s.err, [&](const std::string& l) {
        if (first.empty() && worth_relaying(l)) first = l;
        if (l.rfind(warning, 0) == 0)
            ++(rt::Diagnostics::is_not_fitted(l, program) ? not_fitted : warnings);
        else if (l.rfind(math_error, 0) == 0 && std::sscanf(l.c_str(), "math error: %ld math errors in all", &math_total) != 1)
            ++math_errors;
        else if (first_own.empty() && l.rfind(own, 0) == 0)
            first_own = l;
    });
    if (!first_own.empty()) first = first_own;
    const std::string tally = rt::Diagnostics::tally(not_fitted, warnings, std::max(math_errors, math_total));
    int status = kStatusError;
    std::string outcome;
    if (WIFEXITED(wstatus)) {
        status = WEXITSTATUS(wstatus);
        if ((status == kStatusDone || status == kStatusWarnings) && !tally.empty())
            outcome = "finished with warnings (" + tally + ")", warned = true;
        else if (status == kStatusDone) outcome = "ok";
        else outcome = "error: " + (first.empty() ? "exit status " + std::to_string(status) : first);
    } else {
        int sig = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
        outcome = "error: stopped by signal " + std::to_string(sig) + " (" + strsignal(sig) + ")";
        if (!first.empty()) outcome += " after: " + first;
    }
    const std::string name = study_label(s.folder);
    std::fprintf(stderr, "%s: %s\n", name.c_str(), outcome.c_str());
    bool skipped = false;
    each_line(s.err, [&](const std::string& l) {
        if (!worth_relaying(l)) return;
        if (!skipped && l == first && outcome.find(first) != std::string::npos) {
            skipped = true;
            return;
        }
        std::fprintf(stderr, "%s: %s\n", name.c_str(), l.c_str());
    });
    std::fflush(stderr);
    each_line(s.out, [&](const std::string& l) {
        if (l.find_first_not_of(" \r\f") != std::string::npos) std::fprintf(stdout, "%s: %s\n", name.c_str(), l.c_str());
    });
    std::fflush(stdout);
    close_captures(s.out, s.err);
    return status;
}

// How a process ended, for a message.
std::string how_it_ended(int wstatus) {
    if (WIFEXITED(wstatus)) return "ended with exit status " + std::to_string(WEXITSTATUS(wstatus));
    const int sig = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    return "was stopped by signal " + std::to_string(sig) + " (" + strsignal(sig) + ")";
}

}  // namespace

// A failing job does not stop the others.  Stopped by a signal, the runner
// passes it on to the jobs running, starts no more, and ends by it once
// they have.
int run_jobs(const char* program, const std::vector<std::string>& labels, int at_once, const Job& job,
             const char* one, const char* many) {
    keep_standard_descriptors();
    std::vector<Study> studies;
    for (const std::string& f : labels) studies.push_back({f, studies.size()});
    std::size_t jobs = std::min(static_cast<std::size_t>(at_once), studies.size());
    if (const std::size_t within = studies_within_descriptor_limit(); jobs > within) {
        std::fprintf(stderr, "%s: running %zu %s at once, not %zu: the limit on open files (ulimit -n) allows no more\n",
                     program, within, within == 1 ? one : many, jobs);
        jobs = within;
    }
    std::vector<Worker> workers(jobs);
    std::vector<pollfd> waiting;
    std::vector<std::size_t> slot_waited;
    std::size_t next = 0, running = 0, ok = 0, warned = 0, failed = 0;
    int worst = kStatusDone;
    auto count = [&](int status, bool with_warnings = false) {
        worst = worst_status(worst, status);
        ++(status == kStatusDone && !with_warnings ? ok : status == kStatusDone || status == kStatusWarnings ? warned : failed);
    };
    auto fail = [&](const Study& s, const std::string& why) {
        std::fprintf(stderr, "%s: error: %s: %s\n", study_label(s.folder).c_str(), program, why.c_str());
        std::fflush(stderr);
        count(kStatusError);
    };
    // The lines and count of a study that has ended, or could not start.
    auto settle = [&](Study& s, const Answer& a) {
        if (a.outcome != Outcome::kEnded) {
            close_captures(s.out, s.err);
            fail(s, std::string(a.outcome == Outcome::kNoCaptureFile ? "cannot make a file for its messages: "
                                                                     : "cannot start it: ") +
                        std::strerror(a.error));
            return;
        }
        bool with_warnings = false;
        const int status = report(s, a.wstatus, program, with_warnings);
        count(status, with_warnings);
    };
    // The answer of the worker in `slot`, or its loss.
    auto take = [&](std::size_t slot) {
        Worker& w = workers[slot];
        Study& s = studies[w.study];
        w.busy = false;
        --running;
        Answer a{};
        int fds[2];
        if (!take_answer(w, a, fds) || a.index != w.study) {
            for (int fd : fds)
                if (fd >= 0) ::close(fd);
            fail(s, "the worker process that ran it " + how_it_ended(end_worker(w, slot)) +
                        ": the study was stopped and its messages are lost; run it again");
            return;
        }
        if (a.outcome != Outcome::kEnded) {
            settle(s, a);
            return;
        }
        s.out = fds[0] >= 0 ? ::fdopen(fds[0], "r") : nullptr;
        s.err = fds[1] >= 0 ? ::fdopen(fds[1], "r") : nullptr;
        if (!s.out || !s.err) {
            const int err = fds[0] < 0 || fds[1] < 0 ? EMFILE : errno;
            if (!s.out && fds[0] >= 0) ::close(fds[0]);
            if (!s.err && fds[1] >= 0) ::close(fds[1]);
            close_captures(s.out, s.err);
            fail(s, std::string("cannot take its messages from the worker process that ran it: ") +
                        std::strerror(err));
            return;
        }
        settle(s, a);
    };
    pass_on_stop_signals();
    // One study at a time: nothing runs beside this process's own work, so
    // it starts each study itself, a step shorter than through a worker.
    for (; jobs == 1 && next < studies.size() && !g_stopped_by; ++next) {
        Study& s = studies[next];
        settle(s, run_one(s.index, job, s.out, s.err, 0));
    }
    while (jobs > 1 && ((next < studies.size() && !g_stopped_by) || running > 0)) {
        for (std::size_t slot = 0; slot < jobs && next < studies.size() && !g_stopped_by; ++slot) {
            if (workers[slot].busy) continue;
            Study& s = studies[next++];
            std::string why;
            if (hand_out(workers[slot], slot, s.index, job, why))
                ++running;
            else
                fail(s, why);
        }
        if (running == 0) continue;
        waiting.clear();
        slot_waited.clear();
        for (std::size_t slot = 0; slot < jobs; ++slot) {
            if (!workers[slot].busy) continue;
            waiting.push_back({workers[slot].sock, POLLIN, 0});
            slot_waited.push_back(slot);
        }
        if (::poll(waiting.data(), waiting.size(), -1) < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "%s: lost the %s still running: %s\n", program, many, std::strerror(errno));
            for (std::size_t slot = 0; slot < jobs; ++slot) end_worker(workers[slot], slot);
            restore_stop_signals();
            return kStatusError;
        }
        for (std::size_t k = 0; k < waiting.size(); ++k)
            if (waiting[k].revents != 0) take(slot_waited[k]);
    }
    const int sig = g_stopped_by;
    for (; sig && next < studies.size(); ++next) {
        std::fprintf(stderr, "%s: not run: %s was stopped by signal %d (%s)\n",
                     study_label(studies[next].folder).c_str(), program, sig, strsignal(sig));
        count(kStatusError);
    }
    if (warned > 0)
        std::fprintf(stderr, "%zu %s: %zu ok, %zu with warnings, %zu failed\n", studies.size(),
                     studies.size() == 1 ? one : many, ok, warned, failed);
    else
        std::fprintf(stderr, "%zu %s: %zu ok, %zu failed\n", studies.size(),
                     studies.size() == 1 ? one : many, ok, failed);
    for (std::size_t slot = 0; slot < jobs; ++slot) end_worker(workers[slot], slot);
    restore_stop_signals();
    if (sig) {
        std::fflush(nullptr);
        ::signal(sig, SIG_DFL);
        ::raise(sig);
    }
    return worst;
}

}  // namespace growth
