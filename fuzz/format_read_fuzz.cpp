// Fuzzes the record reader.  The first line of the input is the layout:
// a format specification, or, when it does not parse, one of the programs'
// input layouts chosen by its first byte.  The other lines are the records.  The
// items follow the data descriptors of the layout in order, so every field
// is read in its own form, and every note of the read is put into words.
#include <cstdint>
#include <string>
#include <vector>

#include "common/format.h"

namespace {

constexpr rt::Format kLayouts[] = {rt::Format{"(A60)"}, rt::Format{"(10(A8,2X))"}, rt::Format{"(10F10.5)"},
                                   rt::Format{"(F12.4)"}, rt::Format{"(A8)"}, rt::Format{"(2(I3,1X)/F5.2,A)"}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string in(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    std::size_t b = 0;
    for (std::size_t i = 0; i <= in.size(); ++i)
        if (i == in.size() || in[i] == '\n') {
            lines.push_back(in.substr(b, i - b));
            b = i + 1;
        }
    const rt::Format* fmt = &kLayouts[(lines[0].empty() ? 0 : static_cast<unsigned char>(lines[0][0])) %
                                      (sizeof kLayouts / sizeof kLayouts[0])];
    rt::Format parsed{"()"};
    try {
        parsed = rt::Format(lines[0]);
        fmt = &parsed;
    } catch (const rt::FormatError&) {
    }
    // One item per data descriptor of a pass through the layout, at most 64.
    std::vector<int> ints(64);
    std::vector<double> reals(64);
    std::vector<rt::Chars<12>> texts(64);
    std::vector<rt::InItem> items;
    for (int i = 0; i < fmt->size() && items.size() < 64; ++i) {
        const rt::Edit& e = (*fmt)[i];
        for (int r = 0; r < e.repeat && items.size() < 64; ++r) {
            std::size_t k = items.size();
            if (e.kind == rt::EditKind::Int) items.emplace_back(ints[k]);
            else if (e.kind == rt::EditKind::Fixed || e.kind == rt::EditKind::Exp) items.emplace_back(reals[k]);
            else if (e.kind == rt::EditKind::Alpha) items.emplace_back(texts[k]);
        }
    }
    std::size_t next = 1;
    auto src = [&](std::string& r) {
        if (next >= lines.size()) return false;
        r = lines[next++];
        return true;
    };
    // The notes of the reader, and their text, are fuzzed too: as the rows
    // of a table when the layout line has an odd length.
    std::size_t noted = 0;
    auto notes = [&](const rt::ReadNote& n) { noted += rt::explain(n).size(); };
    rt::Rows rows = lines[0].size() % 2 ? rt::Rows::Table : rt::Rows::Free;
    try {
        rt::format_read(*fmt, items, src, notes, rows);
    } catch (const rt::FieldError&) {
    } catch (const std::logic_error&) {
        // Items of a reversion that do not match the descriptors there: a
        // fault of this harness's item list, not of the reader.
    }
    return 0;
}
