#include "common/dataset.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "common/mathfn.h"
#include "common/units.h"

namespace growth {
namespace {

constexpr rt::Format kTitle{"(A60)"};
constexpr rt::Format kNames{"(10(A8,2X))"};
constexpr rt::Format kRows{"(10F10.5)"};
constexpr rt::Format kName{"(A8)"};
constexpr rt::Format kFactor{"(F12.4)"};

std::string found(int v) { return ", found " + std::to_string(v); }

constexpr int kFirstRow = 4;  // the data set record of plant 1

// The plants that fill the data set's rows, and what stands after them.
void check_rows(rt::Units& io, const DataSet& ds) {
    if (ds.NPLANT > kMaxPlants) {
        io.warn(kDataUnit, "record 2: NPLANT is " + std::to_string(ds.NPLANT) + ", more than the " +
                               std::to_string(kMaxPlants) + " plants the tables hold: only the first " +
                               std::to_string(kMaxPlants) +
                               " rows are read, and every sub-problem is declined with a message in the reports");
        return;
    }
    int first = 0, last = 0;
    int left = io.count_rest(kDataUnit, first, last);
    if (left == 0) return;
    std::string records = first == last ? "record " + std::to_string(first)
                                        : "records " + std::to_string(first) + "-" + std::to_string(last);
    io.warn(kDataUnit, records + ": " + std::to_string(left) + (left == 1 ? " record" : " records") +
                           " after the " + std::to_string(ds.NPLANT) + " plant rows that NPLANT (record 2) declares " +
                           (left == 1 ? "is" : "are") + " not read; NPLANT may be too small");
}

// A name made of numbers alone, separated by blanks or commas: the record
// of a factor or of a list, read where a name record is missing.
bool holds_only_numbers(const Name& name) {
    std::string_view s = name.view();
    bool any = false;
    for (std::size_t b = s.find_first_not_of(" ,"); b != std::string_view::npos; b = s.find_first_not_of(" ,", b)) {
        std::size_t e = std::min(s.find_first_of(" ,", b), s.size());
        double v = 0;
        if (!rt::get_fixed(s.substr(b, e - b), 0, v)) return false;
        any = true;
        b = e;
    }
    return any;
}

// Reads one of the four factors, remembering a field with blanks between
// its digits: two values of a list-directed record, as when a record before
// it is missing.
void read_factor(rt::Units& io, double& value, const char* what, bool& suspected) {
    io.read(kProblemUnit, kFactor, {value}, what);
    if (suspected || !(io.notes_of_last_read(kProblemUnit) & rt::ReadNote::kBlanksInside)) return;
    suspected = true;
    io.suspect(kProblemUnit, "this may come from record " + std::to_string(io.record_number(kProblemUnit)) +
                                 ", read as " + what + ", which holds blanks between digits, as a list of values"
                                 " would: if a record before it is missing, this record and every one after it"
                                 " were read for the item before their own");
}

void read_name(rt::Units& io, Name& name, const char* what, bool& suspected) {
    io.read(kProblemUnit, kName, {name}, what);
    if (suspected || !holds_only_numbers(name)) return;
    suspected = true;
    io.suspect(kProblemUnit, "this may come from record " + std::to_string(io.record_number(kProblemUnit)) +
                                 ", read as " + what + ", which holds only numbers (" + rt::quoted(trimmed(name)) +
                                 "): if the name record is missing, this record and every one after it were read"
                                 " for the item before their own");
}

// A factor of 0 or less is read, and warned of.
void check_multiplier(rt::Units& io, double v, const char* what, const char* consequence) {
    if (v > 0) return;
    io.warn(kProblemUnit, "record " + std::to_string(io.record_number(kProblemUnit)) + ", columns 1-12 (" + what +
                              "): it is " + rt::shortest(v) + ", not above 0: " + consequence);
}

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
    io.read(kDataUnit, kTitle, {ds.TITLE}, "TITLE", rt::Rows::Text);
    io.read_list(kDataUnit, {ds.NPLANT}, "NPLANT, the number of plants");
    if (ds.NPLANT < 1) io.invalid(kDataUnit, "NPLANT, the number of plants, must be at least 1" + found(ds.NPLANT));
    io.read(kDataUnit, kNames,
            {ds.VNAME(1), ds.VNAME(2), ds.VNAME(3), ds.VNAME(4), ds.VNAME(5), ds.VNAME(6), ds.VNAME(7),
             ds.VNAME(8), ds.VNAME(9), ds.VNAME(10)},
            "the 10 variable names", rt::Rows::Text);
    // One read over all rows: the format is taken again from its start for
    // every plant, so each plant is one record of 10 values.
    std::vector<rt::InItem> items;
    items.reserve(static_cast<std::size_t>(ds.stored()) * 10);
    for (int i = 1; i <= ds.stored(); ++i)
        for (int j = 1; j <= 10; ++j) items.emplace_back(ds.DATA(i, j));
    io.read(kDataUnit, kRows, items, "the data rows, 10 values per plant", rt::Rows::Table);
    ds.XNAME = ds.VNAME(1);
    check_rows(io, ds);
    io.close(kDataUnit);
}

void open_problem(rt::Units& io) { open_run_input(io, kProblemUnit, "problem file"); }

bool read_problem(rt::Units& io, Problem& p) {
    if (!io.read_or_end(kProblemUnit, kTitle, {p.PTITLE}, "PTITLE, the problem title", rt::Rows::Text) ||
        !io.read_list_or_end(kProblemUnit, {p.NSUB}, "NSUB, the number of sub-problems"))
        return false;
    // A count below 0 runs no sub-problem, as 0 does, but was hardly meant.
    if (p.NSUB < 0)
        io.warn(kProblemUnit, "record " + std::to_string(io.record_number(kProblemUnit)) +
                                  " (NSUB, the number of sub-problems): it is " + std::to_string(p.NSUB) +
                                  ", below 0: no sub-problem is run");
    return true;
}

void read_sub_title(rt::Units& io, SubProblem& sp) {
    io.read(kProblemUnit, kTitle, {sp.STITLE}, "STITLE, the sub-problem title", rt::Rows::Text);
}

void read_sub_problem(rt::Units& io, const DataSet& ds, SubProblem& sp) {
    // A hint from an earlier sub-problem does not explain this one's errors.
    io.suspect(kProblemUnit, {});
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
    bool suspected = false;
    if (sp.NY > 1)
        read_name(io, sp.YNAME, "YNAME, the name of Y", suspected);
    else
        sp.YNAME = ds.VNAME(sp.IY(1));
    if (sp.NZ > 1)
        read_name(io, sp.ZNAME, "ZNAME, the name of Z", suspected);
    else
        sp.ZNAME = ds.VNAME(sp.IZ(1));
    read_factor(io, sp.TDIV, "TDIV, the time divisor", suspected);
    if (sp.TDIV == 0) io.invalid(kProblemUnit, "TDIV, the time divisor, must not be 0");
    if (sp.TDIV < 0)
        io.warn(kProblemUnit, "record " + std::to_string(io.record_number(kProblemUnit)) +
                                  ", columns 1-12 (TDIV, the time divisor): it is " + rt::shortest(sp.TDIV) +
                                  ", negative: the times change sign, and the harvests are taken in reverse order");
    read_factor(io, sp.YMULT, "YMULT, the multiplier of Y", suspected);
    check_multiplier(io, sp.YMULT, "YMULT, the multiplier of Y", "no Y is above 0, and ln Y is not a number");
    read_factor(io, sp.ZMULT, "ZMULT, the multiplier of Z", suspected);
    check_multiplier(io, sp.ZMULT, "ZMULT, the multiplier of Z", "no Z is above 0, and ln Z is not a number");
    read_factor(io, sp.RMULT, "RMULT, the multiplier of the growth rates", suspected);
    check_multiplier(io, sp.RMULT, "RMULT, the multiplier of the growth rates",
                     sp.RMULT == 0 ? "every growth rate is printed as 0"
                                   : "every growth rate is printed with its sign changed");
}

namespace {

// YMULT times the sum of the Y columns of plant i, and ZMULT times that of
// the Z columns.
void scaled_sums(const DataSet& ds, const SubProblem& sp, int i, double& Y, double& Z) {
    using rt::ext;
    double y = 0;
    for (int j = 1; j <= sp.NY; ++j) y = rt::r8(ext(y) + ds.DATA(i, sp.IY(j)));
    Y = rt::r8(ext(sp.YMULT) * y);
    double z = 0;
    for (int j = 1; j <= sp.NZ; ++j) z = rt::r8(ext(z) + ds.DATA(i, sp.IZ(j)));
    Z = rt::r8(ext(sp.ZMULT) * z);
}

// ln of a scaled sum.  A sum of 0 or less gets the not-a-number that rt::ln
// gives it, without rt::ln's report: warn_of_sums_not_above_zero names those
// plants once for the sub-problem instead.  An infinite sum still goes
// through rt::ln and its report.
double log_of_sum(double sum) {
    return sum <= 0 ? rt::r8(std::numeric_limits<rt::ext>::quiet_NaN()) : rt::r8(rt::ln(sum));
}

}  // namespace

Plant transform(const DataSet& ds, const SubProblem& sp, int i) {
    using rt::ext;
    Plant p{};
    p.X = rt::r8(rt::anint(ext(ds.DATA(i, 1)) / sp.TDIV));
    scaled_sums(ds, sp, i, p.SUMY, p.SUMZ);
    p.LNY = log_of_sum(p.SUMY);
    p.LNZ = log_of_sum(p.SUMZ);
    p.RATIO = rt::r8(ext(p.SUMY) / p.SUMZ);
    return p;
}

void P4(PlantTables& t, int I, int J) {
    std::swap(t.X(I), t.X(J));
    std::swap(t.LNY(I), t.LNY(J));
    std::swap(t.LNZ(I), t.LNZ(J));
    std::swap(t.RATIO(I), t.RATIO(J));
    std::swap(t.PLANT(I), t.PLANT(J));
}

void exchange_sort(int n, PlantTables& t) {
    // Plants already in time order (as data sets are usually written) make
    // no exchange, and finding that out takes one pass instead of n^2/2
    // comparisons.  Not-a-number compares false both ways and so breaks
    // the order of the others: such times take the full sort.
    bool ordered = true;
    for (int i = 1; i <= n && ordered; ++i)
        ordered = !std::isnan(t.X(i)) && (i == 1 || !(t.X(i) < t.X(i - 1)));
    if (ordered) return;
    for (int i = 1; i <= n - 1; ++i)
        for (int j = i + 1; j <= n; ++j)
            if (t.X(j) < t.X(i)) P4(t, i, j);
}

std::string trimmed(std::string_view s) {
    auto e = s.find_last_not_of(' ');
    return std::string(e == std::string_view::npos ? std::string_view{} : s.substr(0, e + 1));
}

void check_time(rt::Units& io, const DataSet& ds, const SubProblem& sp, int k, int i, double X) {
    if (std::isfinite(X)) return;
    io.invalid_at(kDataUnit, i + kFirstRow - 1,
                  "in sub-problem " + std::to_string(k) + ", the time of plant " + std::to_string(i) + ", " +
                      rt::shortest(ds.DATA(i, 1)) + ", divided by TDIV = " + rt::shortest(sp.TDIV) +
                      " is not a finite number");
}

void warn_of_sums_not_above_zero(rt::Units& io, const DataSet& ds, const SubProblem& sp, int k,
                                 const TableLines& from) {
    // Plant i stands on record i + 3 of the classic data set, on its own
    // line of a table.
    auto place = [&](int i) -> long {
        return from.lines ? (*from.lines)[static_cast<std::size_t>(i - 1)] : i + kFirstRow - 1;
    };
    constexpr int kListed = 8;
    for (bool of_y : {true, false}) {
        std::string plants;
        int count = 0, first = 0, last = 0;
        for (int i = 1; i <= ds.stored(); ++i) {
            double Y = 0, Z = 0;
            scaled_sums(ds, sp, i, Y, Z);
            double v = of_y ? Y : Z;
            if (!(v <= 0)) continue;
            if (count++ == 0) first = i;
            last = i;
            if (count <= kListed)
                plants += std::string(count > 1 ? ", " : "") +
                          (from.lines ? "line " + std::to_string(place(i)) : "plant " + std::to_string(i)) + " (time " +
                          rt::shortest(ds.DATA(i, 1)) + ", " + (of_y ? "Y" : "Z") + " = " + rt::shortest(v) + ")";
        }
        if (count == 0) continue;
        if (count > kListed) plants += " and " + std::to_string(count - kListed) + " more";
        const char* var = of_y ? "Y" : "Z";
        const std::string record = from.lines ? "line" : "record";
        std::string records = count == 1 ? record + " " + std::to_string(place(first))
                                         : record + "s " + std::to_string(place(first)) + "-" +
                                               std::to_string(place(last));
        const std::string what = records + ": in sub-problem " + std::to_string(k) + ", " + var + " (" +
                                 trimmed(of_y ? sp.YNAME : sp.ZNAME) + ") is 0 or less for " +
                                 (count == 1 ? "1 plant: " : std::to_string(count) + " plants: ") + plants +
                                 "; ln " + var + " is not a number there, nor is what is computed from it";
        if (from.lines)
            io.diagnostics().warning(std::string(from.table) + ", " + what);
        else
            io.warn(kDataUnit, what);
    }
}

int count_harvests(int n, const PlantTable& X) {
    int h = 1;
    for (int i = 1; i <= n - 1; ++i)
        if (X(i) != X(i + 1)) ++h;
    return h;
}

}  // namespace growth
