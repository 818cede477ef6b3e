#include "common/tidy.h"

#include "common/study.h"
#include "common/study_builder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace growth {

void TidySource::put_plant(ResultRow& row, int i) const {
    if (!table_rows) {
        row.plant = i;
        return;
    }
    row.plant = (*table_rows)[static_cast<std::size_t>(i - 1)];
    if (plant_ids) row.plant_id = (*plant_ids)[static_cast<std::size_t>(i - 1)];
}

TidySource tidy_source(const Study& study, int k, const SubProblem& sp) {
    TidySource s;
    s.problem = study.problem.PTITLE;
    s.subproblem = k;
    s.title = sp.STITLE;
    s.time_variable = study.ds.XNAME;
    s.data_set = study.ds.TITLE;
    if (!study.built || !study.built_sub) return s;
    const BuiltSubProblem& b = *study.built_sub;
    s.time_variable = study.built->time_name;
    s.data_set = study.built->data_title;
    s.problem = study.built->title;
    s.title = b.title;
    s.y_name = b.y_name;
    s.z_name = b.z_name;
    s.ratio_name = b.ratio_name;
    s.time_unit = study.built->time_unit;
    s.y_unit = b.y_unit;
    s.z_unit = b.z_unit;
    s.time_origin = study.group->time_origin;
    s.table_rows = &b.table_rows;
    if (!b.plant_ids.empty()) s.plant_ids = &b.plant_ids;
    return s;
}

TidyFiles::TidyFiles(rt::Units& io, std::string dir, std::vector<Table> tables, const TidyLead* lead)
    : io_(io), dir_(std::move(dir)), tables_(std::move(tables)), lead_(lead) {
    rt::MemoryFiles* memory = io_.memory();
    columns_ = memory && memory->table_columns;
    if (columns_)
        for (const Table& t : tables_) t.table->keep_columns(&memory->tables[std::string(t.file)]);
    else if (lead_)
        for (const Table& t : tables_) t.table->lead_with(lead_->names, lead_->values);
}

namespace {

// A group's text after the tables gathered so far: its header only if it
// is the first.
void gather(std::vector<TidyGathered>& gathered, std::string_view file, std::string text, bool first_take) {
    auto at = std::find_if(gathered.begin(), gathered.end(), [&](const TidyGathered& g) { return g.file == file; });
    if (at == gathered.end()) {
        gathered.push_back({std::string(file), std::move(text)});
        return;
    }
    if (first_take) text.erase(0, text.find('\n') + 1);
    at->text += text;
}

}  // namespace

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
    if (lead_) {
        for (const Table& t : tables_) gather(*lead_->gathered, t.file, t.table->take(), !opened_);
        opened_ = true;
        return;
    }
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
    if (lead_) return;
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
