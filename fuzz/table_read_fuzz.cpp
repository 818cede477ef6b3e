// Fuzzes the table reader: the first byte chooses the file's name (a .csv
// or a .tsv); the rest is the file.  A table read must be whole (a cell of
// every column in every row, rows in the order of their lines); every cell
// is converted as a number both ways and as a date, and its error message
// made, and the starter study made from the table.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/init_study.h"
#include "common/run_error.h"
#include "common/table_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string file = data[0] & 1 ? "g.tsv" : "g.csv";
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    growth::ColumnTable t;
    try {
        t = growth::parse_table(bytes, file);
    } catch (const rt::RunError&) {
        return 0;
    }
    if (t.rows() == 0 || t.columns.empty()) std::abort();
    for (std::size_t r = 1; r < t.rows(); ++r)
        if (t.line[r] <= t.line[r - 1]) std::abort();
    for (const growth::Column& c : t.columns) {
        if (c.text.size() != t.rows() || c.name.empty()) std::abort();
        for (std::size_t r = 0; r < t.rows(); ++r) {
            (void)growth::parse_number(c.text[r], true);
            (void)growth::parse_number(c.text[r], false);
            (void)growth::parse_date_days(c.text[r]);
            if (growth::cell_error(t, c, r, "a number").empty()) std::abort();
        }
    }
    try {
        (void)growth::starter_study(t, file, "tavo30");
    } catch (const rt::RunError&) {
    }
    return 0;
}
