#include "common/tidy.h"

#include <filesystem>
#include <system_error>

namespace growth {

TidyFiles::TidyFiles(rt::Units& io, std::string dir, std::vector<Table> tables)
    : io_(io), dir_(std::move(dir)), tables_(std::move(tables)) {
    rt::MemoryFiles* memory = io_.memory();
    columns_ = memory && memory->table_columns;
    if (columns_)
        for (const Table& t : tables_) t.table->keep_columns(&memory->tables[std::string(t.file)]);
}

void TidyFiles::open() {
    opened_ = true;
    if (io_.in_memory()) {
        // No folder: the tables are kept with the run's other outputs.
        for (const Table& t : tables_) io_.open_output(t.unit, dir_ + "/" + std::string(t.file), "table");
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    if (ec || !std::filesystem::is_directory(dir_)) {
        give_up(io_.program() + ": cannot make the folder " + dir_ + " for the tidy tables: " +
                (ec ? ec : std::make_error_code(std::errc::not_a_directory)).message());
        return;
    }
    std::string folder = dir_;
    if (folder.back() != '/') folder += '/';
    try {
        for (const Table& t : tables_) {
            io_.place_file(t.unit, folder + std::string(t.file));
            io_.open_output(t.unit, folder + std::string(t.file), "table");
        }
    } catch (const rt::RunError& e) {
        // A table that another run writes, or that is one of this run's own
        // files, is not a failure of the tables alone: the run stops as for
        // such a report, keeping nothing.
        if (io_.keeps_nothing()) throw;
        give_up(e.what());
    }
}

// The tables go together or not at all: one that cannot be written takes the
// others with it, so that the folder never holds an empty or cut table of
// this run beside the complete ones (or an earlier run's) as if it were
// whole.
void TidyFiles::give_up(std::string failure) {
    failure_ = std::move(failure);
    io_.file_failed(failure_);
    for (const Table& t : tables_) io_.abandon(t.unit);
}

void TidyFiles::flush() {
    if (columns_) return;
    if (!opened_) open();
    for (const Table& t : tables_) {
        std::string text = t.table->take();
        if (!failure_.empty()) continue;
        try {
            io_.write_text(t.unit, text);
        } catch (const rt::RunError& e) {
            give_up(e.what());
        }
    }
}

void TidyFiles::finish() {
    flush();
    // What is still buffered is written out here, so that a failure that
    // only shows now is reported as a table's, not as a lone output's when
    // the run ends.
    for (const Table& t : tables_) {
        if (!failure_.empty()) break;
        try {
            io_.flush_output(t.unit);
        } catch (const rt::RunError& e) {
            give_up(e.what());
        }
    }
    if (!failure_.empty()) throw rt::RunError(failure_);
}

}  // namespace growth
