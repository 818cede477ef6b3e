// Where a report printer writes: the records of one report.
//
// A printer is given a sink for each report it writes to, and sees neither
// the units nor the files behind them: it writes a format with its items,
// which become one or more records of that report.  The program's sinks
// write to a unit (units.h); a test's can keep the records in memory.
#pragma once

#include <initializer_list>
#include <span>

#include "common/format.h"

namespace rt {

class RecordSink {
public:
    virtual ~RecordSink() = default;
    // Writes the items under the format: one or more records.
    virtual void write(const Format& fmt, std::span<const Item> items) = 0;
    void write(const Format& fmt, std::initializer_list<Item> items = {}) {
        write(fmt, std::span<const Item>(items.begin(), items.size()));
    }
};

// The same lines to two reports (SUMMARY, then OUT): all of them to the
// first, then all to the second.
inline void write_both(RecordSink& first, RecordSink& second, const Format& fmt,
                       std::initializer_list<Item> items = {}) {
    first.write(fmt, items);
    second.write(fmt, items);
}

}  // namespace rt
