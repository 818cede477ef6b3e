/*
 * Runs a program under test as a child process in a folder of its own and collects its exit
 * status, signal and output. The constructor prepares arguments and environment, forks, and sets
 * up descriptors, limits and permissions in the child before the exec; waiting reaps the child and
 * reads the captured files, which the destructor removes. A positive pid_ means the child has not
 * been reaped yet, and both signalling and the destructor rely on that.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <random>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace testing_support {

fs::path program(const std::string& name) { return fs::path(GROWTH_BIN_DIR) / name; }

fs::path fixture(const std::string& relative) { return fs::path(GROWTH_FIXTURES) / relative; }

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path& p, const std::string& content) {
    std::ofstream out(p, std::ios::binary);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

TempDir::TempDir(const std::string& tag) {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path p = fs::temp_directory_path() / ("growth-" + tag + "-" + std::to_string(rd()));
        // False means the name is already taken, so another number is tried; other errors throw.
        if (fs::create_directory(p)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
    // The error code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

Running::Running(const fs::path& exe, const fs::path& dir, const RunOptions& options) {
    static int serial = 0;
    std::string tag = dir.filename().string() + "." + std::to_string(getpid()) + "." + std::to_string(++serial);
    // The captures lie beside the run's folder, not in it, so a listing of that folder shows none
    // of them. The process id and serial keep runs apart.
    out_file_ = dir.parent_path() / (tag + ".stdout");
    err_file_ = dir.parent_path() / (tag + ".stderr");
    std::vector<std::string> vars;
    // A variable given replaces one of the same name the tests run with.
    for (char** e = environ; *e; ++e) {
        const std::string_view var(*e);
        // The '=' must follow the name directly: a given FORT2 replaces "FORT2=x" but leaves
        // "FORT20=x" alone.
        const bool given = std::any_of(options.env.begin(), options.env.end(), [&](const auto& kv) {
            return var.size() > kv.first.size() && var.substr(0, kv.first.size()) == kv.first &&
                   var[kv.first.size()] == '=';
        });
        if (!given) vars.emplace_back(*e);
    }
    for (const auto& [k, v] : options.env) vars.push_back(k + "=" + v);
    // Pointers are taken only once vars is complete, since a growing vector would move its
    // strings.
    std::vector<char*> envp;
    for (auto& s : vars) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string exe_s = exe.string();
    std::vector<std::string> arg_strings = options.args;
    std::vector<char*> argv{exe_s.data()};
    for (auto& a : arg_strings) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // Ignored signals and the signal mask survive an exec, so both are reset for the program
        // to start with the defaults.
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) ::signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // _exit skips the exit handlers and stdio buffers copied from the test process. Status 126
        // means the folder or the output files failed, 125 the permissions, 127 the exec.
        if (chdir(dir.c_str()) != 0) _exit(126);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        // No capture files are made in this case, so the result's out and err stay empty.
        if (options.close_outputs) {
            close(1);
            close(2);
        } else {
            int o = open(out_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int e = open(err_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (o < 0 || e < 0) _exit(126);
            dup2(o, 1);
            dup2(e, 2);
        }
        // Zero leaves a limit unset. Limits are set in the child, so the test process keeps its
        // own.
        if (options.address_space) {
            rlimit lim{options.address_space, options.address_space};
            setrlimit(RLIMIT_AS, &lim);
        }
        // This also bounds the captured output, which goes to regular files.
        if (options.file_size) {
            rlimit lim{options.file_size, options.file_size};
            setrlimit(RLIMIT_FSIZE, &lim);
        }
        // Dropped from the bounding set, the powers are not given back to
        // root by the exec.
        if (options.within_permissions && geteuid() == 0 &&
            (prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
             prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0))
            _exit(125);
        // Returns only on failure. A relative path would be looked up from dir, as the folder has
        // already changed.
        execve(exe_s.c_str(), argv.data(), envp.data());
        _exit(127);
    }
}

// A child not yet waited for is killed and reaped here, so none outlives its object.
Running::~Running() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    fs::remove(out_file_, ec);
    fs::remove(err_file_, ec);
}

void Running::signal(int sig) {
    // After the wait pid_ is -1, which kill would take as every process it may signal.
    if (pid_ > 0) kill(pid_, sig);
}

RunResult Running::wait(std::chrono::seconds limit) {
    RunResult r;
    int wstatus = 0;
    auto deadline = std::chrono::steady_clock::now() + limit;
    // Polling with WNOHANG lets the deadline be checked about every 2 ms. A child past it is
    // killed and reaped, giving hung set, status -1 and signal SIGKILL.
    while (waitpid(pid_, &wstatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            r.hung = true;
            kill(pid_, SIGKILL);
            waitpid(pid_, &wstatus, 0);
            break;
        }
        usleep(2000);
    }
    // Once reaped, the number may go to another process, so it must not be signalled again.
    pid_ = -1;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    std::error_code ec;
    if (fs::exists(out_file_, ec)) r.out = read_file(out_file_);
    if (fs::exists(err_file_, ec)) r.err = read_file(err_file_);
    return r;
}

RunResult run_with(const fs::path& exe, const fs::path& dir, const RunOptions& options) {
    Running run(exe, dir, options);
    // The output is copied into the result before run's destructor deletes the files.
    return run.wait();
}

RunResult run_in(const fs::path& exe, const fs::path& dir, const Env& env, const std::vector<std::string>& args) {
    RunOptions options;
    options.env = env;
    options.args = args;
    return run_with(exe, dir, options);
}

}  // namespace testing_support
