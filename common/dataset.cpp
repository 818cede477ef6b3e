#include "dataset.h"

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "mathfn.h"

namespace growth {
namespace {

constexpr rt::Format kTitle{"(A60)"};
constexpr rt::Format kNames{"(10(A8,2X))"};
constexpr rt::Format kRows{"(10F10.5)"};
constexpr rt::Format kName{"(A8)"};
constexpr rt::Format kFactor{"(F12.4)"};

std::string found(int v) { return ", found " + std::to_string(v); }

// Opens one of the run's two input files.  When it cannot be opened the
// report goes on to say where the run looked for both and where they are
// explained, since the usual cause is a run started in the wrong folder.
void open_run_input(rt::Units& io, int unit, const char* role) {
    try {
        io.open_input(unit, {}, role);
    } catch (const rt::RunError& e) {
        const std::string& name = io.program();
        std::string command;
        for (char c : name) command += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::error_code ec;
        std::string folder = std::filesystem::current_path(ec).string();
        throw rt::RunError(std::string(e.what()) + "\n" + name + ": the run looked for its data set at " +
                           io.path_for(kDataUnit, {}, false) + " and its problem file at " +
                           io.path_for(kProblemUnit, {}, false) + ", in the folder " +
                           (ec ? std::string("(unknown)") : folder) + "\n" + name +
                           ": the user's guide, docs/guide.md, explains both files (sections 3 and 4); \"" +
                           command + " --help\" shows the options");
    }
}

}  // namespace

void read_data_set(rt::Units& io, DataSet& ds) {
    open_run_input(io, kDataUnit, "data set");
    io.read(kDataUnit, kTitle, {ds.TITLE}, "TITLE");
    io.read_list(kDataUnit, {ds.NPLANT}, "NPLANT, the number of plants");
    if (ds.NPLANT < 1) io.invalid(kDataUnit, "NPLANT, the number of plants, must be at least 1" + found(ds.NPLANT));
    io.read(kDataUnit, kNames,
            {ds.VNAME(1), ds.VNAME(2), ds.VNAME(3), ds.VNAME(4), ds.VNAME(5), ds.VNAME(6), ds.VNAME(7),
             ds.VNAME(8), ds.VNAME(9), ds.VNAME(10)},
            "the 10 variable names");
    // One read over all rows: the format is taken again from its start for
    // every plant, so each plant is one record of 10 values.
    std::vector<rt::InItem> items;
    items.reserve(static_cast<std::size_t>(ds.stored()) * 10);
    for (int i = 1; i <= ds.stored(); ++i)
        for (int j = 1; j <= 10; ++j) items.emplace_back(ds.DATA(i, j));
    io.read(kDataUnit, kRows, items, "the data rows, 10 values per plant");
    ds.XNAME = ds.VNAME(1);
    io.close(kDataUnit);
}

void open_problem(rt::Units& io) { open_run_input(io, kProblemUnit, "problem file"); }

bool read_problem(rt::Units& io, Problem& p) {
    return io.read_or_end(kProblemUnit, kTitle, {p.PTITLE}, "PTITLE, the problem title") &&
           io.read_list_or_end(kProblemUnit, {p.NSUB}, "NSUB, the number of sub-problems");
}

bool start_run(rt::Units& io, DataSet& ds, Problem& p, int summary, int out, const rt::Format& header) {
    read_data_set(io, ds);
    open_problem(io);
    io.open_output(summary, "SUMMARY", "report");
    io.open_output(out, "OUT", "report");
    if (!read_problem(io, p)) return false;
    const auto& v = ds.VNAME;
    io.write_both(summary, out, header,
                  {ds.TITLE, p.PTITLE, v(1), v(2), v(3), v(4), v(5), v(6), v(7), v(8), v(9), v(10)});
    return true;
}

void read_sub_title(rt::Units& io, SubProblem& sp) {
    io.read(kProblemUnit, kTitle, {sp.STITLE}, "STITLE, the sub-problem title");
}

void read_sub_problem(rt::Units& io, const DataSet& ds, SubProblem& sp) {
    io.read_list(kProblemUnit, {sp.NY, sp.NZ}, "NY, NZ, the numbers of variables summed into Y and Z");
    if (sp.NY < 1 || sp.NY > 3) io.invalid(kProblemUnit, "NY must be 1 to 3" + found(sp.NY));
    if (sp.NZ < 1 || sp.NZ > 3) io.invalid(kProblemUnit, "NZ must be 1 to 3" + found(sp.NZ));
    std::vector<rt::InItem> numbers;
    for (int j = 1; j <= sp.NY; ++j) numbers.emplace_back(sp.IY(j));
    for (int j = 1; j <= sp.NZ; ++j) numbers.emplace_back(sp.IZ(j));
    io.read_list(kProblemUnit, numbers, "IY then IZ, the variable numbers of Y and Z");
    for (int j = 1; j <= sp.NY + sp.NZ; ++j) {
        int v = j <= sp.NY ? sp.IY(j) : sp.IZ(j - sp.NY);
        if (v < 1 || v > 10)
            io.invalid(kProblemUnit, std::string(j <= sp.NY ? "IY(" : "IZ(") +
                                         std::to_string(j <= sp.NY ? j : j - sp.NY) +
                                         "), a variable number, must be 1 to 10" + found(v));
    }
    if (sp.NY > 1)
        io.read(kProblemUnit, kName, {sp.YNAME}, "YNAME, the name of Y");
    else
        sp.YNAME = ds.VNAME(sp.IY(1));
    if (sp.NZ > 1)
        io.read(kProblemUnit, kName, {sp.ZNAME}, "ZNAME, the name of Z");
    else
        sp.ZNAME = ds.VNAME(sp.IZ(1));
    io.read(kProblemUnit, kFactor, {sp.TDIV}, "TDIV, the time divisor");
    if (sp.TDIV == 0) io.invalid(kProblemUnit, "TDIV, the time divisor, must not be 0");
    io.read(kProblemUnit, kFactor, {sp.YMULT}, "YMULT, the multiplier of Y");
    io.read(kProblemUnit, kFactor, {sp.ZMULT}, "ZMULT, the multiplier of Z");
    io.read(kProblemUnit, kFactor, {sp.RMULT}, "RMULT, the multiplier of the growth rates");
}

Plant transform(const DataSet& ds, const SubProblem& sp, int i) {
    using rt::ext;
    Plant p{};
    p.X = rt::r8(rt::anint(ext(ds.DATA(i, 1)) / sp.TDIV));
    double y = 0;
    for (int j = 1; j <= sp.NY; ++j) y = rt::r8(ext(y) + ds.DATA(i, sp.IY(j)));
    p.SUMY = rt::r8(ext(sp.YMULT) * y);
    double z = 0;
    for (int j = 1; j <= sp.NZ; ++j) z = rt::r8(ext(z) + ds.DATA(i, sp.IZ(j)));
    p.SUMZ = rt::r8(ext(sp.ZMULT) * z);
    p.LNY = rt::r8(rt::ln(p.SUMY));
    p.LNZ = rt::r8(rt::ln(p.SUMZ));
    p.RATIO = rt::r8(ext(p.SUMY) / p.SUMZ);
    return p;
}

int count_harvests(int n, const PlantTable& X) {
    int h = 1;
    for (int i = 1; i <= n - 1; ++i)
        if (X(i) != X(i + 1)) ++h;
    return h;
}

}  // namespace growth
