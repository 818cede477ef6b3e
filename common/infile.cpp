#include "infile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rt {

int InFile::open(const std::string& path) {
    close();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno;
    if (::fstat(fd, &st_) != 0 || S_ISDIR(st_.st_mode)) {
        int err = S_ISDIR(st_.st_mode) ? EISDIR : errno;
        ::close(fd);
        return err;
    }
    fd_ = fd;
    owned_ = true;
    if (!buf_) buf_ = std::make_unique_for_overwrite<char[]>(kBuffer);
    return 0;
}

void InFile::open_descriptor(int fd) {
    close();
    fd_ = fd;
    owned_ = false;
    ::fstat(fd, &st_);
    if (!buf_) buf_ = std::make_unique_for_overwrite<char[]>(kBuffer);
}

void InFile::close() {
    if (fd_ >= 0 && owned_) ::close(fd_);
    fd_ = -1;
    pos_ = len_ = 0;
    offset_ = 0;
    err_ = 0;
    ends_ = Ends::Unknown;
    skip_lf_ = false;
}

void InFile::find_line_ends(const char* from, std::size_t left) {
    const char* lf = static_cast<const char*>(std::memchr(from, '\n', left));
    const char* cr = static_cast<const char*>(std::memchr(from, '\r', lf ? static_cast<std::size_t>(lf - from) : left));
    if (!cr) {
        if (lf) ends_ = Ends::Lf;
        return;
    }
    // A CR last in the piece may yet be followed by an LF: undecided.
    if (cr + 1 < from + left) ends_ = cr[1] == '\n' ? Ends::Lf : Ends::Cr;
}

bool InFile::fill() {
    for (;;) {
        ssize_t n = ::read(fd_, buf_.get(), kBuffer);
        if (n >= 0) {
            pos_ = 0;
            len_ = static_cast<std::size_t>(n);
            return true;
        }
        if (errno != EINTR) {
            err_ = errno;
            return false;
        }
    }
}

InFile::Read InFile::next(std::string& record) {
    record.clear();
    bool any = false;  // a byte of this record has been read
    for (;;) {
        if (pos_ == len_) {
            if (!fill()) return Read::Failed;
            if (len_ == 0) {
                if (!any) return Read::End;
                break;  // the last line, without a line end
            }
        }
        if (skip_lf_) {
            skip_lf_ = false;
            if (buf_[pos_] == '\n') {
                ++pos_;
                ++offset_;
                continue;
            }
        }
        const char* from = buf_.get() + pos_;
        const std::size_t left = len_ - pos_;
        if (ends_ == Ends::Unknown) {
            find_line_ends(from, left);
            // Undecided before, the CR that ended the last piece ended the line.
            if (ends_ == Ends::Cr && !record.empty() && record.back() == '\r') {
                record.pop_back();
                break;
            }
        }
        const char* nl = nullptr;
        if (ends_ != Ends::Cr) {
            nl = static_cast<const char*>(std::memchr(from, '\n', left));
        } else {
            for (const char* p = from; p < from + left; ++p)
                if (*p == '\r' || *p == '\n') {
                    nl = p;
                    break;
                }
        }
        const std::size_t take = nl ? static_cast<std::size_t>(nl - from) : left;
        // One more than the limit for a CR before the LF.
        if (take > kMaxRecord + 1 - record.size()) return Read::TooLong;
        record.append(from, take);
        any = true;
        const std::size_t used = take + (nl ? 1 : 0);
        pos_ += used;
        offset_ += static_cast<long long>(used);
        if (nl) {
            skip_lf_ = *nl == '\r';
            break;
        }
    }
    if (ends_ != Ends::Cr && !record.empty() && record.back() == '\r') record.pop_back();
    if (record.size() > kMaxRecord) return Read::TooLong;
    return Read::Record;
}

int InFile::step_back() {
    if (offset_ == 0) return 0;  // nothing read yet
    if (::lseek(fd_, 0, SEEK_CUR) < 0) return errno;
    // The last record read ends at offset_, after its LF if it has one; it
    // starts after the LF before that, or at the start of the file.  A
    // record is at most kMaxRecord + 2 bytes with its line end, which bounds
    // the scan.
    char chunk[4096];
    long long end = offset_;
    long long start = 0;
    bool skip_own_lf = true;
    long long scanned = 0;
    while (end > 0) {
        const long long from = end > static_cast<long long>(sizeof chunk) ? end - static_cast<long long>(sizeof chunk) : 0;
        const std::size_t n = static_cast<std::size_t>(end - from);
        ssize_t got = ::pread(fd_, chunk, n, from);
        if (got < 0 && errno == EINTR) continue;
        if (got != static_cast<ssize_t>(n)) return got < 0 ? errno : EIO;
        std::size_t i = n;
        const bool cr_ends = ends_ == Ends::Cr;
        if (skip_own_lf) {
            skip_own_lf = false;
            if (chunk[n - 1] == '\n' || (cr_ends && chunk[n - 1] == '\r')) --i;
            // CR LF is one line end, here too.
            if (cr_ends && i > 0 && i < n && chunk[i] == '\n' && chunk[i - 1] == '\r') --i;
        }
        bool found = false;
        while (i > 0) {
            if (chunk[i - 1] == '\n' || (cr_ends && chunk[i - 1] == '\r')) {
                start = from + static_cast<long long>(i);
                found = true;
                break;
            }
            --i;
        }
        if (found) break;
        end = from;
        scanned += static_cast<long long>(n);
        if (scanned > static_cast<long long>(kMaxRecord) + 2) return EIO;  // not a record this reader read
    }
    if (::lseek(fd_, start, SEEK_SET) < 0) return errno;
    offset_ = start;
    pos_ = len_ = 0;
    skip_lf_ = false;
    return 0;
}

}  // namespace rt
