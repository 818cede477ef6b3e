// Running the built programs in a folder of their own, as a user would.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

namespace fs = std::filesystem;

struct RunResult {
    int status = -1;  // exit status, or -1 if the program did not exit normally
    int signal = 0;   // the signal that ended it, if one did
    bool hung = false;  // still running at the time limit, and killed then
    std::string out;  // standard output
    std::string err;  // standard error
};

using Env = std::vector<std::pair<std::string, std::string>>;

struct RunOptions {
    Env env;                       // added to the environment
    std::vector<std::string> args;  // the command line's arguments
    bool close_outputs = false;    // start with descriptors 1 and 2 closed
    std::size_t address_space = 0;  // a limit on virtual memory in bytes, if not 0
    std::size_t file_size = 0;      // a limit on the size of a file written, if not 0 (ulimit -f)
    // As root, without the power to write where permissions forbid it, so
    // that a folder's permissions hold for the run too; a run that cannot
    // give it up ends unstarted with status 125.
    bool within_permissions = false;
};

// A program started in its folder and left running, for tests that act on
// it meanwhile.  The signals a run handles start at their default actions,
// whatever the test process does with them.
class Running {
public:
    Running(const fs::path& exe, const fs::path& dir, const RunOptions& options = {});
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    pid_t pid() const { return pid_; }
    void signal(int sig);
    // Waits for the end.  A run still going after `limit` has hung: it is
    // killed and the result says so (the limit is far beyond any run's time,
    // so that only a hang meets it).
    RunResult wait(std::chrono::seconds limit = std::chrono::seconds(120));

private:
    pid_t pid_ = -1;
    fs::path out_file_, err_file_;
};

// The path of a built program ("TAVO30", "RGR").
fs::path program(const std::string& name);

// Runs `exe` with `dir` as its working folder, with the extra environment
// variables and the arguments given, and waits for it.
RunResult run_in(const fs::path& exe, const fs::path& dir, const Env& env = {},
                 const std::vector<std::string>& args = {});
RunResult run_with(const fs::path& exe, const fs::path& dir, const RunOptions& options);

std::string read_file(const fs::path& p);
void write_file(const fs::path& p, const std::string& content);

// A new empty folder under the system's temporary folder, removed by the
// destructor.
class TempDir {
public:
    explicit TempDir(const std::string& tag);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A fixture folder of tests/fixtures.
fs::path fixture(const std::string& relative);

}  // namespace testing_support
