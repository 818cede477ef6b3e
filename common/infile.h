// Input files read record by record, in bounded memory.
//
// A record is a line, ended by LF or CR LF, the last one perhaps by the end
// of the file.  Some old spreadsheet exports end their lines with a lone CR:
// a file whose first line ends so is read with a lone CR as a line end too
// (CR LF and LF still as one).  A file whose first line ends with LF or CR
// LF reads as it always has, a lone CR in it a character of its record.  A
// record may hold up to kMaxRecord characters (its line end
// not counted); a longer one is refused rather than read, so that no input,
// however large or endless (/dev/zero), can make the reader grow without
// bound.  Nothing is kept of earlier records, so the memory a file costs
// does not grow with its length.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace rt {

class InFile {
public:
    static constexpr std::size_t kMaxRecord = std::size_t{1} << 20;

    enum class Read { Record, End, TooLong, Failed };

    InFile() = default;
    ~InFile() { close(); }
    InFile(const InFile&) = delete;
    InFile& operator=(const InFile&) = delete;

    // Opens `path` for reading: 0, or the error (EISDIR for a folder).
    int open(const std::string& path);
    // Reads one of the process's own descriptors (standard input), which is
    // never closed.
    void open_descriptor(int fd);
    // Reads `text`, which must outlive the reading, as a regular file that
    // holds it.
    void open_text(std::string_view text);
    void close();
    bool is_open() const { return fd_ >= 0 || text_; }
    const struct stat& identity() const { return st_; }

    // The next record, without its line end.  Failed: error() says why.
    Read next(std::string& record);
    int error() const { return err_; }

private:
    static constexpr std::size_t kBuffer = 1 << 16;
    bool fill();

    int fd_ = -1;
    bool owned_ = false;
    bool text_ = false;       // reading text_left_ rather than a descriptor
    std::string_view text_left_;
    struct stat st_ {};
    std::unique_ptr<char[]> buf_;
    std::size_t pos_ = 0, len_ = 0;  // the unread part of the buffer
    int err_ = 0;
    // How the file ends its lines: found from its first piece read.
    enum class Ends { Unknown, Lf, Cr };
    Ends ends_ = Ends::Unknown;
    bool skip_lf_ = false;  // a CR ended the last record: an LF after it is part of that line end
    void find_line_ends(const char* from, std::size_t left);
};

}  // namespace rt
