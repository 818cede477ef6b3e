// A record sink that keeps the records it is given, for tests of the
// printers: each record as the writer laid it out, without its line end
// and before a unit's carriage control.
#pragma once

#include <string>
#include <vector>

#include "common/record_sink.h"

namespace testing_support {

class MemorySink final : public rt::RecordSink {
public:
    using rt::RecordSink::write;
    void write(const rt::Format& fmt, std::span<const rt::Item> items) override {
        rt::format_write(fmt, items, [&](std::string_view r) { records.emplace_back(r); });
    }
    // The records, each ended by a newline.
    std::string text() const {
        std::string t;
        for (const auto& r : records) t += r + "\n";
        return t;
    }
    std::vector<std::string> records;
};

}  // namespace testing_support
