// The input both programs share: the data set file, the problem title and
// sub-problem count, and the first records of each sub-problem, with the
// transformation of the plants into the growth variables, their order by
// time and the count of harvests.
#pragma once

#include <string_view>
#include <vector>

#include "common/chars.h"
#include "common/format.h"
#include "common/function_ref.h"
#include "common/table.h"

namespace rt {
// The reading functions take the program's units; the types here do not
// need them, and the analyses that use the types never see a unit.
class Units;
}  // namespace rt

namespace growth {

// The tables hold 200 plants (and so at most 200 harvests).
constexpr int kMaxPlants = 200;

using Name = rt::Chars<8>;
using Title = rt::Chars<60>;
using PlantTable = rt::Table<double, kMaxPlants>;

// Units of the input files.
constexpr int kDataUnit = 1;
constexpr int kProblemUnit = 2;

struct DataSet {
    Title TITLE;
    int NPLANT = 0;
    rt::Table<Name, 10> VNAME;
    rt::Table2<double, kMaxPlants, 10> DATA;
    Name XNAME;
    // Rows stored: NPLANT, or 200 when the data set declares more.
    int stored() const { return NPLANT < kMaxPlants ? NPLANT : kMaxPlants; }
};

// Opens unit 1, reads the data set and closes the unit.  Of a data set that
// declares more than 200 plants only the first 200 rows are read and stored;
// the programs then decline every sub-problem.  It warns of a blank row, of
// characters beyond the 100 columns of a row, of fields with blanks between
// their digits or without a decimal point, of more than 200 plants, and of
// records left after the NPLANT rows.
void read_data_set(rt::Units& io, DataSet& ds);

struct Problem {
    Title PTITLE;
    int NSUB = 0;
};

// Connects unit 2, the problem file.
void open_problem(rt::Units& io);

// Reads the problem title and the sub-problem count.  False at end of file
// on either: the run then stops normally.
bool read_problem(rt::Units& io, Problem& p);

struct SubProblem {
    Title STITLE;
    int NY = 0, NZ = 0;
    rt::Table<int, 3> IY, IZ;
    Name YNAME, ZNAME;
    double TDIV = 0, YMULT = 0, ZMULT = 0, RMULT = 0;
};

// Reads the sub-problem title.
void read_sub_title(rt::Units& io, SubProblem& sp);

// Reads the records after the title up to RMULT: the counts, the variable
// numbers, the names when a sum has several terms, and the four factors.
// It warns of a negative TDIV and of multipliers of 0 or less.  A name
// that holds a number, or a factor that holds two, is what a missing record
// before it leaves; every later error on the problem file in this
// sub-problem then says that it may come from there.
void read_sub_problem(rt::Units& io, const DataSet& ds, SubProblem& sp);

// The growth variables of one plant.
struct Plant {
    double X;       // time / TDIV to the nearest whole number
    double SUMY;    // YMULT times the sum of the Y columns
    double SUMZ;
    double LNY;     // ln Y
    double LNZ;
    double RATIO;   // Y / Z, not logged
};

// A scaled sum of 0 or less gets a logarithm that is not a number, without
// a report of its own: see warn_of_sums_not_above_zero.
Plant transform(const DataSet& ds, const SubProblem& sp, int i);

// The growth variables of a sub-problem's plants: in data set order as they
// are formed, in time order once sorted.  Element i of the four tables
// belongs to the same plant.
struct PlantTables {
    PlantTable X;      // time: DATA(i,1)/TDIV, rounded
    PlantTable LNY;
    PlantTable LNZ;
    PlantTable RATIO;  // Y/Z, not logged
    // The plant's row in the data set, which the reports never show and the
    // tidy tables do.
    rt::Table<int, kMaxPlants> PLANT;
};

// Exchanges plants I and J in the tables.
void P4(PlantTables& t, int I, int J);

// Warns, for Y and then for Z of sub-problem k, of the plants whose scaled
// sum is 0 or less and so has no logarithm: one warning for each that names
// the plants, their times and the data set records.
// A text without its trailing blanks: a name as a message shows it.
std::string trimmed(std::string_view s);

// Ends the run when the time of plant i, divided by TDIV, is not a finite
// number (a time near the largest a double holds over a TDIV below 1): no
// analysis can order or fit such a time.
void check_time(rt::Units& io, const DataSet& ds, const SubProblem& sp, int k, int i, double X);

// A data set made from a table (study_builder.h) names its plants by the
// table's lines: `table` is the table as messages name it ("data set
// growth.csv") and `lines` the line of each plant, from plant 1.
struct TableLines {
    std::string_view table;
    const std::vector<long>* lines = nullptr;
};
void warn_of_sums_not_above_zero(rt::Units& io, const DataSet& ds, const SubProblem& sp, int k,
                                 const TableLines& from = {});

// Orders the plants by time with the programs' exchange sort: for i from 1
// to n-1 and j from i+1 to n, plants i and j change places (P4) when X(j) is
// below X(i).  The order within a harvest shows in the reports and is the
// one this gives.
void exchange_sort(int n, PlantTables& t);

// 1 + the number of neighbours in time order whose times differ.
int count_harvests(int n, const PlantTable& X);

// The two reports of a program and where the start of a sub-problem writes.
struct Reports {
    int summary;  // unit of "SUMMARY"
    int out;      // unit of "OUT"
    // The message for more than 200 plants: TAVO30 writes it to SUMMARY
    // alone, RGR to both reports.
    bool too_many_to_both;
};

// Report blocks common to both programs.
inline constexpr rt::Format kSubProblemHeader{"(///1X,'SUB-PROBLEM # ',I2,' -- ',A60)"};
inline constexpr rt::Format kTooManyPlants{
    "(1X,'** ONLY 200 DATA ELEMENTS ARE PERMITTED BY DIMENSION'/1X,'RUN',I3,' TERMINATED')"};
inline constexpr rt::Format kInputSummary{
    "(//' *** INPUT DATA ***'//5X,'NO. OF PLANTS -- ',I4/5X,'NO. OF SEPERATE HARVESTS -- ',I4/5X,"
    "'DEPENDENT VARIABLES -- Y: ',A8,/28X,'Z: ',A8)"};

}  // namespace growth
