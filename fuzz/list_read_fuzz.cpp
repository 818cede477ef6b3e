// Fuzzes list-directed input: the first byte chooses how many items are read
// and which are whole numbers; the rest of the input is the records.
#include <cstdint>
#include <string>
#include <vector>

#include "common/list_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    unsigned shape = data[0];
    std::string in(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> lines;
    std::size_t b = 0;
    for (std::size_t i = 0; i <= in.size(); ++i)
        if (i == in.size() || in[i] == '\n') {
            lines.push_back(in.substr(b, i - b));
            b = i + 1;
        }
    int n = 1 + static_cast<int>(shape % 12);
    std::vector<int> ints(12);
    std::vector<double> reals(12);
    std::vector<rt::InItem> items;
    for (int k = 0; k < n; ++k) {
        if ((shape >> 4) & (1u << (k % 4)))
            items.emplace_back(reals[static_cast<std::size_t>(k)]);
        else
            items.emplace_back(ints[static_cast<std::size_t>(k)]);
    }
    std::size_t next = 0;
    auto src = [&](std::string& r) {
        if (next >= lines.size()) return false;
        r = lines[next++];
        return true;
    };
    try {
        rt::list_read(items, src);
    } catch (const rt::ListError&) {
    }
    return 0;
}
