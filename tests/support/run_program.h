// Running the built programs in a folder of their own, as a user would.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

namespace fs = std::filesystem;

struct RunResult {
    int status = -1;  // exit status, or -1 if the program did not exit normally
    std::string out;  // standard output
    std::string err;  // standard error
};

// The path of a built program ("TAVO30", "RGR").
fs::path program(const std::string& name);

// Runs `exe` with `dir` as its working folder, with the extra environment
// variables and the arguments given, and waits for it.
RunResult run_in(const fs::path& exe, const fs::path& dir,
                 const std::vector<std::pair<std::string, std::string>>& env = {},
                 const std::vector<std::string>& args = {});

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
