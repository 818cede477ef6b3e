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

#include "format.h"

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

}  // namespace rt
