#include "outfile.h"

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

}  // namespace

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
    if (!buf_) buf_ = std::make_unique_for_overwrite<char[]>(kBuffer);
    if (exists && !S_ISREG(st.st_mode)) return open_in_place(path);
    if (exists) {
        refuse(st);
        if (share_standard_descriptor(st)) return Opened::Ok;
        // A report made read-only by its user is not replaced.
        if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return failed(errno);
    }
    if (int err = find_target(path, link, exists)) return failed(err);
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
    if (!buf_) buf_ = std::make_unique_for_overwrite<char[]>(kBuffer);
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
    if (!flush()) return false;
    if (bytes.size() >= kBuffer) return write_out(bytes.data(), bytes.size());
    std::char_traits<char>::copy(buf_.get(), bytes.data(), bytes.size());
    used_ = bytes.size();
    return true;
}

int OutFile::finish(bool keep, const struct timespec* stamp) {
    if (fd_ < 0) {
        aside_.clear();
        return 0;
    }
    if (keep || !aside()) flush();
    int err = err_;
    if (!aside()) {
        if (owned_ && ::close(fd_) != 0 && err == 0) err = errno;
        fd_ = -1;
        return err;
    }
    SignalsHeld hold;
    bool in_place = false;
    if (keep && err == 0) {
        if (stamp) {
            const struct timespec times[2] = {*stamp, *stamp};
            ::futimens(fd_, times);
        }
        // Some file systems (NFS, one under a quota) report a failed write
        // only when the file is closed: it is closed before it is put in
        // place, so that such a file never is, and the lock stays on the
        // file through a second descriptor until it has its name.
        const int lock = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        if (lock < 0) {
            err = errno;
        } else {
            if (::close(fd_) != 0) err = errno;
            fd_ = lock;
        }
    }
    if (keep && err == 0) {
        // The old file is swapped out rather than written over (replacing
        // it makes ext4 write the new file's blocks at once, which costs
        // more than a whole run) and then removed.  It is locked meanwhile,
        // so that a run that opens the aside name in that moment finds it
        // held and stops.
        Descriptor old{::open(target_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY)};
        if (old.fd >= 0) ::flock(old.fd, LOCK_EX | LOCK_NB);
        withdraw(slot_);
        if (old.fd >= 0 &&
            ::renameat2(AT_FDCWD, aside_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0) {
            ::unlink(aside_.c_str());
            in_place = true;
        } else if (::rename(aside_.c_str(), target_.c_str()) == 0) {
            in_place = true;
        } else {
            err = errno;
        }
    }
    withdraw(slot_);
    if (!in_place) ::unlink(aside_.c_str());
    ::close(fd_);
    fd_ = -1;
    aside_.clear();
    return err;
}

}  // namespace rt
