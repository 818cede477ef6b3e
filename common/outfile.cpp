#include "common/outfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace rt {
namespace {

// The files written aside by the live outputs, for the signal handler: a
// fixed table of pointers, so that the handler reads it without locks or
// allocation.  A pointer is published once its file is locked and withdrawn
// before the file is put in place or removed.
constexpr int kSlots = 128;
std::atomic<const char*> g_aside[kSlots];

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr const char* kSignalNames[] = {"SIGINT", "SIGTERM", "SIGHUP", "SIGPIPE"};
struct sigaction g_previous[4];
char g_program[64] = "program";
// The standard output and error as the run found them.
struct stat g_standard[2];
bool g_standard_known[2] = {};
// SignalsHeld nests: only the outermost one changes the mask.
int g_held = 0;
bool g_installed = false;

int publish(const char* path) {
    for (int i = 0; i < kSlots; ++i) {
        const char* expected = nullptr;
        if (g_aside[i].compare_exchange_strong(expected, path)) return i;
    }
    return -1;  // more outputs than slots: this one is left behind by a signal, as after SIGKILL
}

void withdraw(int& slot) {
    if (slot >= 0) g_aside[slot].store(nullptr);
    slot = -1;
}

// Only async-signal-safe calls: unlink, write, sigaction, raise.
extern "C" void on_signal(int sig) {
    const int saved = errno;
    bool removed = false;
    for (auto& s : g_aside) {
        if (const char* p = s.exchange(nullptr)) {
            ::unlink(p);
            removed = true;
        }
    }
    int k = 0;
    while (k < 3 && kSignals[k] != sig) ++k;
    char line[256];
    std::size_t n = 0;
    auto add = [&](const char* s) {
        while (*s && n < sizeof line - 1) line[n++] = *s++;
    };
    add(g_program);
    add(": stopped by ");
    add(kSignalNames[k]);
    if (removed) add("; the reports and plot files of this run are discarded, earlier ones are left as they were");
    add("\n");
    [[maybe_unused]] ssize_t w = ::write(2, line, n);
    ::sigaction(sig, &g_previous[k], nullptr);
    ::raise(sig);  // delivered with the previous action once this handler returns
    errno = saved;
}

sigset_t handled_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals) sigaddset(&set, s);
    return set;
}

// Owns a descriptor until it is handed on.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    int release() {
        int f = fd;
        fd = -1;
        return f;
    }
};

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string absolute(const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    char here[PATH_MAX];
    if (!::getcwd(here, sizeof here)) return path;
    return std::string(here) + "/" + path;
}

// The list of the files this run writes aside, ".growth-asides.<pid>.<n>"
// beside the first of them, locked for as long as the run lives: after a
// kill -9, the next run that writes in that folder finds it unlocked and
// removes the files it names, wherever they are (a table folder the next run
// does not write, a report it writes elsewhere).
constexpr const char* kAsideList = ".growth-asides.";
int g_list = -1;
pid_t g_list_owner = 0;
std::string g_list_path;
int g_list_slot = -1;

void note_aside(const std::string& aside) {
    if (g_list >= 0 && g_list_owner != ::getpid()) {
        // A process forked from the run: the list and its lock are the
        // parent's.
        g_list = -1;
        g_list_path.clear();
    }
    if (g_list < 0) {
        static unsigned serial = 0;
        const std::string folder = folder_of(absolute(aside));
        for (int attempt = 0; attempt < 8 && g_list < 0; ++attempt) {
            g_list_path = folder + "/" + kAsideList + std::to_string(::getpid()) + "." + std::to_string(serial++);
            g_list = ::open(g_list_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW,
                            0644);
        }
        if (g_list < 0) return;  // none: the files are left behind by a kill -9, as they always could be
        ::flock(g_list, LOCK_EX | LOCK_NB);
        g_list_owner = ::getpid();
        g_list_slot = publish(g_list_path.c_str());  // a signal removes it with the files it names
    }
    std::string entry = absolute(aside);
    entry += '\0';
    [[maybe_unused]] ssize_t w = ::write(g_list, entry.data(), entry.size());
}

}  // namespace

void end_aside_list() {
    if (g_list < 0 || g_list_owner != ::getpid()) return;
    withdraw(g_list_slot);
    ::unlink(g_list_path.c_str());
    ::close(g_list);
    g_list = -1;
    g_list_path.clear();
}

void remove_aside_files_on_signals(std::string_view program) {
    std::size_t n = std::min(program.size(), sizeof g_program - 1);
    std::memcpy(g_program, program.data(), n);
    g_program[n] = '\0';
    if (g_installed) return;
    g_installed = true;
    struct sigaction mine {};
    mine.sa_handler = on_signal;
    sigemptyset(&mine.sa_mask);
    mine.sa_flags = 0;
    for (int k = 0; k < 4; ++k) {
        struct sigaction now {};
        if (::sigaction(kSignals[k], nullptr, &now) != 0) continue;
        if (now.sa_handler == SIG_IGN) continue;  // ignored by whoever started the run: stays so
        ::sigaction(kSignals[k], &mine, &g_previous[k]);
    }
    // A file that outgrows the limit on file sizes (ulimit -f) would end the
    // process with no word and leave its files aside; ignored, the signal
    // becomes a write that fails with EFBIG, reported as any failed write.
    ::signal(SIGXFSZ, SIG_IGN);
}

void OutFile::note_standard_descriptors() {
    for (int fd = 1; fd <= 2; ++fd) g_standard_known[fd - 1] = ::fstat(fd, &g_standard[fd - 1]) == 0;
}

SignalsHeld::SignalsHeld() {
    if (g_held++ > 0) return;
    sigset_t set = handled_signals();
    ::sigprocmask(SIG_BLOCK, &set, &old_);
}

SignalsHeld::~SignalsHeld() {
    if (--g_held == 0) ::sigprocmask(SIG_SETMASK, &old_, nullptr);
}

OutFile::~OutFile() { finish(false); }

OutFile::Opened OutFile::open(const std::string& path, FunctionRef<void(const struct stat&)> refuse) {
    finish(false);
    err_ = 0;
    used_ = 0;
    owned_ = true;
    standard_ = false;
    aside_.clear();
    // A symbolic link is looked through: the file it names is the output.
    struct stat st {};
    bool exists = ::lstat(path.c_str(), &st) == 0;
    const bool link = exists && S_ISLNK(st.st_mode);
    if (link) exists = ::stat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return failed(errno);
    if (exists && !S_ISREG(st.st_mode)) return open_in_place(path);
    if (exists) {
        refuse(st);
        if (share_standard_descriptor(st)) return Opened::Ok;
        // A report made read-only by its user is not replaced.
        if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return failed(errno);
    }
    if (int err = find_target(path, link, exists)) return failed(err);
    // A commit that a killed run left half made is completed (or undone)
    // before this run takes anything in the folder.
    recover_commit(folder_of(target_));
    // A name that is another run's file written aside (OUT=../F/SUMMARY.lock
    // while a run in F writes SUMMARY): that run holds its lock.
    if (exists && target_.size() > 5 && target_.compare(target_.size() - 5, 5, ".lock") == 0) {
        Descriptor held{::open(target_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY)};
        if (held.fd >= 0 && ::flock(held.fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            aside_ = target_;
            return Opened::Busy;
        }
    }
    if (Opened taken = take_aside(refuse); taken != Opened::Ok) return taken;
    // The new file keeps the permissions of the one it replaces.
    if (exists && (st.st_mode & 07777) != (st_.st_mode & 07777)) ::fchmod(fd_, st.st_mode & 07777);
    slot_ = publish(aside_.c_str());
    return Opened::Ok;
}

OutFile::Opened OutFile::failed(int err) {
    err_ = err;
    return Opened::Failed;
}

// A terminal, a pipe, a device: written as it is.  (A folder is refused
// here, by open.)
OutFile::Opened OutFile::open_in_place(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0 || ::fstat(fd, &st_) != 0) {
        err_ = errno;
        if (fd >= 0) ::close(fd);
        return Opened::Failed;
    }
    fd_ = fd;
    return Opened::Ok;
}

// A file that is already the standard output or error is written through
// that descriptor, after what it has received.
bool OutFile::share_standard_descriptor(const struct stat& st) {
    for (int standard : {1, 2}) {
        if (g_standard_known[standard - 1] && same_file(g_standard[standard - 1], st)) {
            fd_ = standard;
            owned_ = false;
            standard_ = true;
            st_ = st;
            return true;
        }
    }
    return false;
}

// The new file is written beside the file itself, not beside a symbolic
// link to it, so that it replaces the file and leaves the link.
int OutFile::find_target(const std::string& path, bool link, bool exists) {
    target_ = path;
    if (link && exists) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            target_ = real;
            std::free(real);
        }
        return 0;
    }
    if (!link) return 0;
    // A link to a file not made yet: the file is made where the link
    // points, followed link by link as the system would, so that the link
    // stays and names the new file.
    for (int hop = 0; hop < 40; ++hop) {
        char to[PATH_MAX];
        const ssize_t n = ::readlink(target_.c_str(), to, sizeof to);
        if (n <= 0) return 0;  // no link any more: the file to make
        if (n == static_cast<ssize_t>(sizeof to)) return ENAMETOOLONG;
        std::string next(to, static_cast<std::size_t>(n));
        const std::size_t slash = target_.rfind('/');
        if (next.front() != '/' && slash != std::string::npos) next = target_.substr(0, slash + 1) + next;
        target_ = std::move(next);
    }
    return ELOOP;
}

// Makes or takes "<target>.lock", locked and empty.
OutFile::Opened OutFile::take_aside(FunctionRef<void(const struct stat&)> refuse) {
    std::string aside = target_ + ".lock";
    // The file written aside could not be made or taken: it, not the output,
    // is what the report names.
    auto failed_aside = [&](int err) {
        err_ = err;
        aside_ = aside;
        return Opened::Failed;
    };
    // Listed before it is made, so that a kill at any instant leaves no file
    // aside that the list does not name; a name listed but never made, or
    // another run's file (held, so never removed), does no harm there.
    note_aside(aside);
    for (int attempt = 0;; ++attempt) {
        // Usually there is no such file: made here, it is no one else's,
        // and needs no check that it is still under its name once locked.
        Descriptor fd{::open(aside.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666)};
        const bool made = fd.fd >= 0;
        if (!made && errno == EEXIST)
            fd.fd = ::open(aside.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666);
        struct stat a {};
        if (fd.fd < 0) {
            // No such file, in a folder that is there: the folder takes no
            // new files (/proc, /sys), which is what the report must say.
            const int err = errno;
            struct stat folder {};
            const std::size_t slash = aside.rfind('/');
            const std::string dir = slash == std::string::npos ? "." : aside.substr(0, slash + 1);
            return failed_aside(err == ENOENT && ::stat(dir.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) ? EPERM
                                                                                                               : err);
        }
        if (::fstat(fd.fd, &a) != 0) return failed_aside(errno);
        if (!S_ISREG(a.st_mode)) return failed_aside(EEXIST);
        refuse(a);
        if (::flock(fd.fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                aside_ = aside;  // for the report; it is the other run's
                return Opened::Busy;
            }
            // A file system without locks: the file is still written aside.
            if (errno != ENOLCK && errno != EOPNOTSUPP && errno != EINVAL) return failed_aside(errno);
        }
        // The run that held the lock may have put the file in place between
        // our open and our lock: the name must still be ours.
        struct stat now {};
        if (made || (::lstat(aside.c_str(), &now) == 0 && same_file(now, a))) {
            fd_ = fd.release();
            st_ = a;
            break;
        }
        if (attempt == 20) return failed_aside(EAGAIN);
    }
    aside_ = aside;
    // Left by a run that was killed: taken over and emptied.
    if (st_.st_size > 0 && ::ftruncate(fd_, 0) != 0) {
        const int err = errno;
        finish(false);
        return failed_aside(err);
    }
    return Opened::Ok;
}

void OutFile::open_descriptor(int fd) {
    finish(false);
    err_ = 0;
    used_ = 0;
    aside_.clear();
    fd_ = fd;
    owned_ = false;
    standard_ = true;
    ::fstat(fd, &st_);
}

bool OutFile::write_out(const char* p, std::size_t n) {
    while (n > 0 && err_ == 0) {
        ssize_t w = ::write(fd_, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            err_ = errno;
        } else if (w == 0) {
            err_ = EIO;
        } else {
            p += w;
            n -= static_cast<std::size_t>(w);
        }
    }
    return err_ == 0;
}

bool OutFile::flush() {
    std::size_t n = used_;
    used_ = 0;
    return write_out(buf_.get(), n) ;
}

bool OutFile::put_slow(std::string_view bytes) {
    if (!buf_) {
        buf_.reset(static_cast<char*>(map_block(kBuffer)));
        room_ = kBuffer;
        return put(bytes);
    }
    if (!flush()) return false;
    if (bytes.size() >= kBuffer) return write_out(bytes.data(), bytes.size());
    std::char_traits<char>::copy(buf_.get(), bytes.data(), bytes.size());
    used_ = bytes.size();
    return true;
}

void OutFile::free_buffer() {
    buf_.reset();
    room_ = 0;
    used_ = 0;
}

int OutFile::complete(const struct timespec* stamp) {
    if (fd_ < 0) return err_;
    flush();
    free_buffer();
    if (!aside()) {
        if (owned_ && ::close(fd_) != 0 && err_ == 0) err_ = errno;
        fd_ = -1;
        return err_;
    }
    if (err_ != 0 || completed_) return err_;
    if (stamp) {
        const struct timespec times[2] = {*stamp, *stamp};
        ::futimens(fd_, times);
    }
    // Some file systems (NFS, one under a quota) report a failed write only
    // when the file is closed: it is closed before it is put in place, so
    // that such a file never is, and the lock stays on the file through a
    // second descriptor until it has its name.
    const int lock = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (lock < 0) {
        err_ = errno;
    } else {
        if (::close(fd_) != 0) err_ = errno;
        fd_ = lock;
        completed_ = err_ == 0;
    }
    return err_;
}

int OutFile::put_in_place() {
    if (fd_ < 0 || !aside() || !completed_) return err_;
    SignalsHeld hold;
    int err = 0;
    bool in_place = false;
    // The old file is swapped out rather than written over (replacing it
    // makes ext4 write the new file's blocks at once, which costs more than
    // a whole run) and then removed.  It is locked meanwhile, so that a run
    // that opens the aside name in that moment finds it held and stops.
    Descriptor old{::open(target_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY)};
    if (old.fd >= 0) ::flock(old.fd, LOCK_EX | LOCK_NB);
    withdraw(slot_);
    commit_step();
    if (old.fd >= 0 && ::renameat2(AT_FDCWD, aside_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0) {
        commit_step();
        ::unlink(aside_.c_str());
        in_place = true;
    } else if (::rename(aside_.c_str(), target_.c_str()) == 0) {
        in_place = true;
    } else {
        err = errno;
    }
    if (!in_place) ::unlink(aside_.c_str());
    ::close(fd_);
    fd_ = -1;
    aside_.clear();
    completed_ = false;
    err_ = err;
    return err;
}

int OutFile::finish(bool keep, const struct timespec* stamp) {
    if (fd_ < 0) {
        aside_.clear();
        return 0;
    }
    if (!aside()) return complete(nullptr);
    if (keep && complete(stamp) == 0) return put_in_place();
    const int err = err_;
    free_buffer();
    SignalsHeld hold;
    withdraw(slot_);
    ::unlink(aside_.c_str());
    ::close(fd_);
    fd_ = -1;
    aside_.clear();
    completed_ = false;
    return err;
}

// ---------------------------------------------------------------------------
// The commit of a set.

void commit_step() {
    static const long kill_at = [] {
        const char* v = std::getenv("GROWTH_KILL_AT_COMMIT_STEP");
        return v ? std::atol(v) : 0L;
    }();
    static long steps = 0;
    if (kill_at > 0 && ++steps == kill_at) ::raise(SIGKILL);
}

namespace {

constexpr const char* kJournal = ".growth-journal";
constexpr const char* kJournalBeingWritten = ".growth-journal.tmp";

// Locks a folder against other runs' commits; -1 if it cannot be opened
// (the commit then goes on unlocked, as on a file system without locks).
int lock_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    return fd;
}

// Calls `each` with the name of every entry of an open folder.
template <class Each>
void for_each_name(int folder, Each each) {
    const int fd = ::dup(folder);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    ::rewinddir(dir);
    while (const struct dirent* e = ::readdir(dir)) each(e->d_name);
    ::closedir(dir);
}

bool read_all(int fd, std::string& text) {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        text.append(buf, static_cast<std::size_t>(n));
    }
}

// A journal is a list of entries "DEV INO\0ASIDE\0TARGET\0".
std::vector<CommitJournal::Entry> parse(const std::string& text) {
    std::vector<CommitJournal::Entry> entries;
    std::size_t at = 0;
    auto field = [&](std::string& out) {
        const std::size_t end = text.find('\0', at);
        if (end == std::string::npos) return false;
        out = text.substr(at, end - at);
        at = end + 1;
        return true;
    };
    for (;;) {
        std::string id;
        CommitJournal::Entry e{};
        if (!field(id) || !field(e.aside) || !field(e.target)) break;
        unsigned long long dev = 0, ino = 0;
        if (std::sscanf(id.c_str(), "%llu %llu", &dev, &ino) != 2) break;
        e.st.st_dev = static_cast<dev_t>(dev);
        e.st.st_ino = static_cast<ino_t>(ino);
        entries.push_back(std::move(e));
    }
    return entries;
}

// A file written aside that no live run holds: one does as long as it
// writes it.
bool unheld(const std::string& path) {
    Descriptor fd{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY)};
    if (fd.fd < 0) return false;
    return ::flock(fd.fd, LOCK_EX | LOCK_NB) == 0 || errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL;
}

// With the folder locked: completes the commit of a complete journal, undoes
// that of one not complete, and removes the journal.
void recover_locked(int folder) {
    for (const bool complete : {true, false}) {
        const char* name = complete ? kJournal : kJournalBeingWritten;
        std::string text;
        {
            Descriptor fd{::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY)};
            if (fd.fd < 0 || !read_all(fd.fd, text)) continue;
        }
        for (const CommitJournal::Entry& e : parse(text)) {
            struct stat a {}, t {};
            const bool aside = ::lstat(e.aside.c_str(), &a) == 0 && S_ISREG(a.st_mode);
            const bool is_new = aside && same_file(a, e.st);
            if (is_new && unheld(e.aside)) {
                if (complete)
                    ::rename(e.aside.c_str(), e.target.c_str());
                else
                    ::unlink(e.aside.c_str());
            } else if (aside && complete && ::lstat(e.target.c_str(), &t) == 0 && same_file(t, e.st) &&
                       unheld(e.aside)) {
                ::unlink(e.aside.c_str());  // the old file, swapped out
            }
        }
        ::unlinkat(folder, name, 0);
    }
    // The lists of files written aside by runs that are gone.
    std::vector<std::string> lists;
    for_each_name(folder, [&](const char* name) {
        if (std::strncmp(name, kAsideList, std::strlen(kAsideList)) == 0) lists.emplace_back(name);
    });
    for (const std::string& name : lists) {
        Descriptor fd{::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY)};
        if (fd.fd < 0 || ::flock(fd.fd, LOCK_EX | LOCK_NB) != 0) continue;  // its run lives
        std::string text;
        if (!read_all(fd.fd, text)) continue;
        for (std::size_t at = 0, end; (end = text.find('\0', at)) != std::string::npos; at = end + 1) {
            const std::string aside = text.substr(at, end - at);
            struct stat a {};
            if (::lstat(aside.c_str(), &a) == 0 && S_ISREG(a.st_mode) && unheld(aside)) ::unlink(aside.c_str());
        }
        ::unlinkat(folder, name.c_str(), 0);
    }
}

}  // namespace

void recover_commit(const std::string& folder) {
    Descriptor fd{lock_folder(folder)};
    if (fd.fd >= 0) recover_locked(fd.fd);
}

int CommitJournal::write(const std::vector<Entry>& entries) {
    if (entries.empty()) return 0;
    const std::string folder = folder_of(absolute(entries.front().target));
    folder_ = lock_folder(folder);
    // A run killed since this one looked in the folder.
    if (folder_ >= 0) recover_locked(folder_);
    std::string text;
    for (const Entry& e : entries) {
        text += std::to_string(static_cast<unsigned long long>(e.st.st_dev)) + " " +
                std::to_string(static_cast<unsigned long long>(e.st.st_ino));
        text += '\0';
        text += absolute(e.aside);
        text += '\0';
        text += absolute(e.target);
        text += '\0';
    }
    const std::string being_written = folder + "/" + kJournalBeingWritten;
    path_ = folder + "/" + kJournal;
    commit_step();
    int err = 0;
    {
        Descriptor fd{::open(being_written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY,
                             0644)};
        if (fd.fd < 0) return errno;
        const char* p = text.data();
        std::size_t n = text.size();
        while (n > 0 && err == 0) {
            const ssize_t w = ::write(fd.fd, p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                err = w < 0 ? errno : EIO;
            } else {
                p += w;
                n -= static_cast<std::size_t>(w);
            }
        }
        if (::close(fd.release()) != 0 && err == 0) err = errno;
    }
    commit_step();
    if (err == 0 && ::rename(being_written.c_str(), path_.c_str()) != 0) err = errno;
    if (err != 0) ::unlink(being_written.c_str());
    return err;
}

void CommitJournal::remove() {
    if (path_.empty()) return;
    commit_step();
    ::unlink(path_.c_str());
    path_.clear();
    if (folder_ >= 0) ::close(folder_);
    folder_ = -1;
}

CommitJournal::~CommitJournal() {
    if (folder_ >= 0) ::close(folder_);
}

}  // namespace rt
