// List-directed input: values separated by blanks, tabs, commas or line
// ends, as a problem file gives its counts, column numbers and knots.
//
// A read always starts on a new record and may continue over as many
// records as its items need; the rest of the last record read is skipped.
// r*v stands for r copies of v, r* and an empty place between two commas
// for r (or one) null values, which leave their items as they were; a slash
// ends the read, leaving the remaining items as they were.
#pragma once

#include <span>
#include <string>

#include "common/format.h"

namespace rt {

// A value that does not have the form its item needs.  The record reader
// of Units turns it into a report that names the file and the record; one
// that reaches the end of a run by another way is still a RunError.
class ListError : public RunError {
public:
    ListError(int item_, std::string expected_, std::string found_);
    int item;              // 1-based position in the list
    std::string expected;  // "a whole number", "a number"
    std::string found;     // the value as it stands
};

// Reads the items, taking records from `next`.  Throws ListError for a value
// of the wrong form, or one whose magnitude is beyond the range of a double;
// returns false if end of file is met before the read is complete.  A value
// below the smallest normal double is read as 0, and the second form hands
// a note of it (ReadNote::kUnderflow, with the value's place in the list) to
// `notes`.
bool list_read(std::span<const InItem> items, RecordSource next);
bool list_read(std::span<const InItem> items, RecordSource next, NoteSink notes);

// One list read in parts, for a list whose length depends on its own
// values (a count followed by that many entries): each read() takes the
// list's next values into its items, where the one before left off, and the
// values are numbered through the whole list in error reports.  A repeat
// r*v may run on from one part into the next; after a slash, later parts
// take nothing, leaving their items as they were.  The rest of the last
// record is skipped when the reader is dropped, as by list_read.  `next`
// refers to its callable, which must outlive the reader.
class ListReader {
public:
    explicit ListReader(RecordSource next, const NoteSink* notes = nullptr);
    // False if end of file is met before the items are complete.
    bool read(std::span<const InItem> items);

private:
    RecordSource next_;
    const NoteSink* notes_;
    std::string rec_;
    std::size_t p_ = 0;
    bool started_ = false;
    bool ended_ = false;  // by a slash
    // Whether the separator since the last value held a comma already; the
    // start of the read counts as one, so a leading comma is a null value.
    bool comma_seen_ = true;
    std::size_t read_before_ = 0;  // items of the parts before
    int repeat_left_ = 0;          // copies of a repeat not yet taken
    std::string repeat_value_, repeat_token_;
};

}  // namespace rt
