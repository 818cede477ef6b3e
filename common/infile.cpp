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
    err_ = 0;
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
        const char* from = buf_.get() + pos_;
        const std::size_t left = len_ - pos_;
        const void* nl = std::memchr(from, '\n', left);
        const std::size_t take = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - from) : left;
        // One more than the limit for a CR before the LF.
        if (take > kMaxRecord + 1 - record.size()) return Read::TooLong;
        record.append(from, take);
        any = true;
        const std::size_t used = take + (nl ? 1 : 0);
        pos_ += used;
        if (nl) break;
    }
    if (!record.empty() && record.back() == '\r') record.pop_back();
    if (record.size() > kMaxRecord) return Read::TooLong;
    return Read::Record;
}

}  // namespace rt
