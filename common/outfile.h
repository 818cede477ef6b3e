// Output files of a run: written aside under a lock, and put in place only
// when the run ends.
//
// A report or plot file that is a regular file (or does not exist yet) is
// written to "<name>.lock" in the same folder, held under an advisory lock
// (flock) for as long as the run writes it.  When the run ends the file is
// swapped in for the old one in one step, so a reader of the folder sees
// either the whole previous file or the whole new one, never a mix, a torn
// end or padding.  A run that is killed leaves the previous files as they
// were: SIGINT, SIGTERM, SIGHUP and SIGPIPE remove the files written aside
// before the process ends by its signal; after SIGKILL the ".lock" files stay
// behind, unlocked, and the next run takes them over, or removes them through
// the run's list of them (end_aside_list).  A lock held by a live run makes a
// second run that would write the same file, or write over that ".lock"
// file, stop before it changes anything.
//
// Outputs that are not regular files (a terminal, a pipe, /dev/null, a
// device) cannot be replaced and are written directly, and so is a regular
// file that is already the process's standard output or error (OUT set to
// /dev/stdout with the standard output redirected to a file): it is written
// through that descriptor, after what the descriptor has received already.
#pragma once

#include <sys/stat.h>

#include <csignal>
#include <cstddef>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/function_ref.h"
#include "common/mapped_block.h"

namespace rt {

// The same file, whatever its names: the same inode of the same device.
inline bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

class OutFile {
public:
    enum class Opened { Ok, Failed, Busy };

    OutFile() = default;
    ~OutFile();
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    // Opens `path` for writing.  `refuse` is shown each existing file the
    // output would replace or write into (the file itself, the file written
    // aside) and throws to refuse it; nothing has been changed at that point.
    // Failed: error() holds the reason, and aside_path() the file written
    // aside if it was that which could not be made (empty if the output
    // itself was refused); Busy: another run holds the lock of the file
    // written aside, whose path aside_path() gives.
    Opened open(const std::string& path, FunctionRef<void(const struct stat&)> refuse);
    // Writes to one of the process's own descriptors (the standard output),
    // which is flushed but never closed.
    void open_descriptor(int fd);
    // Notes what the standard output and error are, at the start of a run,
    // for open to tell a file that is one of them.
    static void note_standard_descriptors();
    bool is_open() const { return fd_ >= 0; }
    // True for a file written aside, which is put in place by finish().
    bool aside() const { return !aside_.empty(); }
    const std::string& aside_path() const { return aside_; }
    // The file the records go to (for a file written aside, the one that
    // takes its name when the run ends).
    const struct stat& identity() const { return st_; }

    // Appends bytes.  The buffer is written out when it fills; false if that
    // failed (error() says why), and every later write fails too.
    bool put(std::string_view bytes) {
        if (bytes.size() <= room_ - used_) {
            std::char_traits<char>::copy(buf_.get() + used_, bytes.data(), bytes.size());
            used_ += bytes.size();
            return err_ == 0;
        }
        return put_slow(bytes);
    }
    // Writes out the buffer (done by put and finish; for outputs that a user
    // may be watching, after every record).
    bool flush();
    bool flushes_every_record() const { return standard_; }

    // Ends the file.  With `keep`, a file written aside takes its name (its
    // modification time set to `stamp` when given) unless a write to it
    // failed; otherwise it is removed and the previous file stays as it was.
    // Returns 0, or the error that kept the file from being completed.
    int finish(bool keep, const struct timespec* stamp = nullptr);
    int error() const { return err_; }

    // The two halves of finish(true), for a set of files that is put in
    // place as one (output_set.h).  complete() writes out what is buffered,
    // stamps a file written aside and closes it (keeping its lock), or
    // closes a direct output: after it, nothing of the file can fail but
    // taking its name.  Returns 0 or the error; a file written aside that
    // failed is still to be given up with finish(false).
    int complete(const struct timespec* stamp);
    // Gives a completed file written aside its name.  Returns 0 or the error.
    int put_in_place();
    // The name a file written aside takes.
    const std::string& target() const { return target_; }

private:
    static constexpr std::size_t kBuffer = 1 << 16;
    // The steps of open.
    Opened failed(int err);
    Opened open_in_place(const std::string& path);
    bool share_standard_descriptor(const struct stat& st);
    // Sets the file that the one written aside replaces; 0 or the error.
    int find_target(const std::string& path, bool link, bool exists);
    Opened take_aside(FunctionRef<void(const struct stat&)> refuse);
    bool put_slow(std::string_view bytes);
    void free_buffer();
    bool write_out(const char* p, std::size_t n);
    void release();

    int fd_ = -1;
    bool owned_ = false;     // closed by finish
    bool standard_ = false;  // one of the process's standard descriptors
    std::string target_;     // the name a file written aside takes
    std::string aside_;      // "<target>.lock"; empty for a direct output
    int slot_ = -1;          // in the list the signal handler removes
    struct stat st_ {};
    // The buffer is mapped at the first byte put and unmapped as soon as the
    // file is complete (common/mapped_block.h), so that a file that gets no
    // byte costs none and a run's finished files hold none.  Which bytes
    // each write(2) takes, and when, is the same whether the buffer is there
    // yet or not.
    struct Unmap {
        void operator()(char* p) const noexcept { unmap_block(p, kBuffer); }
    };
    std::unique_ptr<char[], Unmap> buf_;
    std::size_t room_ = 0;  // kBuffer while buf_ is there, else 0
    std::size_t used_ = 0;
    int err_ = 0;
    bool completed_ = false;  // written aside, closed, and only to take its name
};

// Installs the handlers that remove the files written aside when SIGINT,
// SIGTERM, SIGHUP or SIGPIPE ends the process, and makes `program` the
// prefix of their one-line message.  A signal that was ignored when the
// process started stays ignored; one with a handler of its own gets that
// handler after the files are removed.  SIGXFSZ is ignored, so that a file
// beyond the limit on file sizes is a failed write.  Idempotent.
void remove_aside_files_on_signals(std::string_view program);

// A test hook for the commit of a set of outputs: each of its steps (each
// system call that changes a file) first counts itself, and with
// GROWTH_KILL_AT_COMMIT_STEP=k in the environment the k-th step raises
// SIGKILL instead, as a kill at that instant would.
void commit_step();

// The journal of a commit in progress: ".growth-journal" in the folder of the
// set's first file written aside.  It names each file written aside (by its
// inode, which tells the new file from the old one swapped out), and the
// name it takes.  It is written under a temporary name and takes its own
// name once complete, before the first file of the set takes its name; it is
// removed when the last has.  A run that finds it (every run looks in the
// folder of each output before it writes there) completes the commit: the
// files the journal names that have not taken their names yet take them.
// One found under its temporary name was not complete: the commit had not
// begun, and its files written aside are removed.  Meanwhile the folder is
// locked (flock on the folder itself), so that no two runs commit in one
// folder at once, and none recovers a commit that a live run is making.
class CommitJournal {
public:
    struct Entry {
        std::string aside, target;
        struct stat st;  // of the file written aside
    };
    // Locks the folder of `first` and writes the journal of `entries`
    // there.  Returns 0 or the error, and the journal's path in `path`.
    int write(const std::vector<Entry>& entries);
    // Removes the journal and unlocks the folder.
    void remove();
    const std::string& path() const { return path_; }
    ~CommitJournal();

private:
    int folder_ = -1;
    std::string path_;
};

// Completes or undoes a commit that a killed run left in `folder`, and
// removes the files that runs killed there had written aside.
void recover_commit(const std::string& folder);
// The run has ended: its files written aside are all put in place or
// removed, and their list is removed too.
void end_aside_list();

// Holds back those signals for as long as it lives: while a run puts its
// files in place, a signal waits until all of them are done.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t old_;
};

}  // namespace rt
