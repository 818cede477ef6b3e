/*
 * Turns a descriptor or a text in memory into records, one piece of the buffer at a time. The
 * three open calls set the source after a close() that drops all reading state, next() takes bytes
 * between pos_ and len_ and calls fill() when they meet, and a record that spans pieces is
 * gathered in the caller's string. How lines end is settled once per input by find_line_ends() and
 * kept in ends_, which the later records rely on.
 */
#include "common/infile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace rt {

int InFile::open(const std::string& path) {
    close();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno;
    if (::fstat(fd, &st_) != 0 || S_ISDIR(st_.st_mode)) {
        // The error is taken before ::close, which may change errno.
        int err = S_ISDIR(st_.st_mode) ? EISDIR : errno;
        ::close(fd);
        return err;
    }
    fd_ = fd;
    owned_ = true;
    // The buffer outlives close() and is reused by the next open; it can start uninitialised
    // because next() reads only what fill() has put there.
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

void InFile::open_text(std::string_view text) {
    close();
    text_ = true;
    text_left_ = text;
    st_ = {};
    st_.st_mode = S_IFREG;
    st_.st_size = static_cast<off_t>(text.size());
    if (!buf_) buf_ = std::make_unique_for_overwrite<char[]>(kBuffer);
}

void InFile::close() {
    if (fd_ >= 0 && owned_) ::close(fd_);
    fd_ = -1;
    text_ = false;
    text_left_ = {};
    // Equal positions mean an empty buffer, so the next read starts with fill().
    pos_ = len_ = 0;
    err_ = 0;
    ends_ = Ends::Unknown;
    skip_lf_ = false;
}

void InFile::find_line_ends(const char* from, std::size_t left) {
    const char* lf = static_cast<const char*>(std::memchr(from, '\n', left));
    // The search stops at the first LF, so only the first line decides: "a\nb\r" gives Lf, "a\rb"
    // gives Cr.
    const char* cr = static_cast<const char*>(std::memchr(from, '\r', lf ? static_cast<std::size_t>(lf - from) : left));
    if (!cr) {
        if (lf) ends_ = Ends::Lf;
        return;
    }
    // A CR last in the piece may yet be followed by an LF: undecided.
    if (cr + 1 < from + left) ends_ = cr[1] == '\n' ? Ends::Lf : Ends::Cr;
}

// The end of the input is a true return with len_ at 0; false means a read error, left in err_.
bool InFile::fill() {
    if (text_) {
        // In pieces of the buffer's size, as a file is read, so that a
        // record reads the same wherever the pieces fall.
        len_ = std::min(kBuffer, text_left_.size());
        if (len_ > 0) std::memcpy(buf_.get(), text_left_.data(), len_);
        text_left_.remove_prefix(len_);
        pos_ = 0;
        return true;
    }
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
                // Going round again refills the buffer if that LF was its last byte, and leaves
                // `any` false, so a file ending here gives End and not an empty record.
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
                // Nothing of the new piece is consumed: after "a\r", a piece "b\rc" gives the
                // record "a" now and "b" on the next call.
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
        // The check above keeps the record at kMaxRecord + 1 at most, so its subtraction cannot
        // wrap.
        record.append(from, take);
        any = true;
        const std::size_t used = take + (nl ? 1 : 0);
        pos_ += used;
        if (nl) {
            skip_lf_ = *nl == '\r';
            break;
        }
    }
    if (ends_ != Ends::Cr && !record.empty() && record.back() == '\r') record.pop_back();
    // The extra character was allowed only for a CR; if none was removed, the record is over the
    // limit.
    if (record.size() > kMaxRecord) return Read::TooLong;
    return Read::Record;
}

}  // namespace rt
