// Tables as spreadsheets save them: each dialect read to the same cells, the
// numbers and dates of cells, and every bad table refused with its whole
// message.
#include "common/table_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "common/format.h"
#include "common/run_error.h"
#include "tests/support/errors.h"
#include "tests/support/run_program.h"

namespace {

using namespace testing_support;
using growth::ColumnTable;
using growth::parse_table;

// A table as rows of text: the header's names, then each row's cells, each
// row after the line it starts on.
std::vector<std::string> shown(const ColumnTable& t) {
    std::vector<std::string> v;
    std::string h;
    for (const auto& c : t.columns) h += (h.empty() ? "" : "|") + c.name;
    v.push_back(h);
    for (std::size_t r = 0; r < t.rows(); ++r) {
        std::string s = std::to_string(t.line[r]) + ":";
        for (std::size_t c = 0; c < t.columns.size(); ++c) s += (c ? "|" : "") + t.columns[c].text[r];
        v.push_back(s);
    }
    return v;
}

// One table that must be read. The strings of `table` carry the line numbers, and `decimal_comma`
// is what the parser must conclude from the delimiter: true in the cases separated by semicolons,
// false in those separated by commas or tabs.
struct Dialect {
    const char* name;
    const char* file;
    std::string bytes;
    std::vector<std::string> table;  // as shown() gives it
    bool decimal_comma = false;
};

// GoogleTest finds this overload by the argument's type and prints the case's name with it;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const Dialect& d, std::ostream* os) { *os << d.name; }

class Dialects : public testing::TestWithParam<Dialect> {};

TEST_P(Dialects, ReadToTheirCells) {
    const Dialect& d = GetParam();
    ColumnTable t = parse_table(d.bytes, d.file);
    EXPECT_EQ(shown(t), d.table);
    EXPECT_EQ(t.decimal_comma, d.decimal_comma);
    EXPECT_EQ(t.file, d.file);
    // Parsing keeps cells as text only. `number` must still be empty here, even for a column such
    // as day whose cells all look like numbers.
    for (const auto& c : t.columns) EXPECT_TRUE(c.number.empty()) << c.name;
}

const std::vector<std::string> kPlants = {"plant|day|leaf_area", "2:P01|7|1.5", "3:P02|14|2.25"};

INSTANTIATE_TEST_SUITE_P(
    Table, Dialects,
    testing::Values(
        Dialect{"Comma", "g.csv", "plant,day,leaf_area\nP01,7,1.5\nP02,14,2.25\n", kPlants},
        Dialect{"CommaCrLfNoLastLineEnd", "g.csv", "plant,day,leaf_area\r\nP01,7,1.5\r\nP02,14,2.25", kPlants},
        Dialect{"LoneCr", "g.csv", "plant,day,leaf_area\rP01,7,1.5\rP02,14,2.25\r", kPlants},
        Dialect{"ByteOrderMark", "g.csv", "\xEF\xBB\xBFplant,day,leaf_area\r\nP01,7,1.5\r\nP02,14,2.25\r\n", kPlants},
        Dialect{"SemicolonWithDecimalComma", "g.csv", "plant;day;leaf_area\r\nP01;7;1,5\r\nP02;14;2,25\r\n",
                {"plant|day|leaf_area", "2:P01|7|1,5", "3:P02|14|2,25"}, true},
        Dialect{"TabFoundFromTheHeader", "g.csv", "plant\tday\tleaf_area\nP01\t7\t1.5\nP02\t14\t2.25\n", kPlants},
        // A .tsv is separated by tabs even where its header holds commas.
        Dialect{"TsvAlwaysByTabs", "G.TSV", "plant\tday,d\tleaf\nP01\t7\t1,5\n", {"plant|day,d|leaf", "2:P01|7|1,5"}},
        Dialect{"DelimiterDeclared", "g.csv", "sep=;\r\nplant,id;day\r\nP01,2;7,5\r\n",
                {"plant,id|day", "3:P01,2|7,5"}, true},
        Dialect{"MostFrequentDelimiterOfTheHeader", "g.csv", "a;b;c,d\n1;2;3,4\n", {"a|b|c,d", "2:1|2|3,4"}, true},
        // Quoted fields hold delimiters, doubled quotes and line ends; a
        // row is numbered by the line it starts on, and the lines after it
        // count the line ends within quotes.
        Dialect{"Quoting", "g.csv",
                "id,\"note, long\",x\n\"P01\",\"said \"\"tall\"\"\",1\nP02,\"two\r\nlines\nhere\",2\nP03,,\"\"\n",
                {"id|note, long|x", "2:P01|said \"tall\"|1", "3:P02|two\r\nlines\nhere|2", "6:P03||"}},
        // A quote inside an unquoted field is one of its characters.
        Dialect{"QuoteInsideAField", "g.csv", "id,h\nP01,5'3\"\n", {"id|h", "2:P01|5'3\""}},
        // Blank lines before the header and after the rows are no rows;
        // names lose the blanks around them, cells keep theirs.
        Dialect{"BlankLinesAroundAndBlanksInNames", "g.csv", "\n  \r\n plant , day\nP01 , 7 \n\r\n\n  \n",
                {"plant|day", "4:P01 | 7 "}},
        // One column: a blank line between rows is an empty cell, as a
        // spreadsheet saves one.
        Dialect{"OneColumn", "g.csv", "day\n7\n\n14\n\n", {"day", "2:7", "3:", "4:14"}},
        // A line of delimiters alone is a row of empty cells.
        Dialect{"EmptyCells", "g.csv", "a,b\n,\n1,2\n", {"a|b", "2:|", "3:1|2"}}),
    [](const auto& info) { return std::string(info.param.name); });

// One table that must be refused. `message` is the complete text of the error, so a change of
// wording in the parser has to be made here too. `bytes` is a std::string because some cases hold
// NUL bytes, at which a plain C string would end.
struct Bad {
    const char* name;
    const char* file;
    std::string bytes;
    std::string message;
};

void PrintTo(const Bad& b, std::ostream* os) { *os << b.name; }

class BadTables : public testing::TestWithParam<Bad> {};

TEST_P(BadTables, AreRefusedWithTheirWholeMessage) {
    const Bad& b = GetParam();
    try {
        // The third argument is the name that opens the message, "TAVO30: "; calls that leave it
        // out expect a message that starts at "data set".
        parse_table(b.bytes, b.file, "TAVO30");
        FAIL() << "read without an error";
    } catch (const rt::RunError& e) {
        // Only the expected error type is caught, and any other exception fails the test through
        // GoogleTest. The comparison is of the text, since one side is a std::string.
        EXPECT_EQ(e.what(), b.message);
    }
}

// The advice that ends the messages for text in another encoding, shared by the UTF-16, UTF-32,
// Latin-1 and NUL cases.
const std::string kUtf8 =
    "save the table as CSV UTF-8 (in a spreadsheet, \"CSV UTF-8\"; in a text editor, the encoding UTF-8)";

INSTANTIATE_TEST_SUITE_P(
    Table, BadTables,
    testing::Values(
        Bad{"Empty", "g.csv", "",
            "TAVO30: data set g.csv is empty: it needs a header line naming the columns, then a line for each plant"},
        Bad{"BlankLinesOnly", "g.csv", "\r\n  \n",
            "TAVO30: data set g.csv holds only blank lines: it needs a header line naming the columns, then a line "
            "for each plant"},
        Bad{"HeaderOnly", "g.csv", "\nplant,day\n\n",
            "TAVO30: data set g.csv holds a header (line 2) but no rows: add a line for each plant below the header"},
        Bad{"RowShort", "g.csv", "plant,day,leaf\nP01,7,1.5\nP02,14\n",
            "TAVO30: data set g.csv, line 3: has 2 fields, but the header (line 1) names 3 columns: give each line "
            "one field for each column, an empty one for a value not measured"},
        Bad{"RowLongFromADecimalComma", "g.csv", "plant,day\nP01,7,5\n",
            "TAVO30: data set g.csv, line 2: has 3 fields, but the header (line 1) names 2 columns: give each line "
            "one field for each column, an empty one for a value not measured; a field that holds a comma must be in "
            "double quotes, and a number with a decimal comma (1,5) is read in a table separated by semicolons"},
        Bad{"RowLongSemicolons", "g.csv", "plant;day\nP01;7;5\n",
            "TAVO30: data set g.csv, line 2: has 3 fields, but the header (line 1) names 2 columns: give each line "
            "one field for each column, an empty one for a value not measured; a field that holds a semicolon must "
            "be in double quotes"},
        // Counted to the end, though not kept beyond the header's columns.
        Bad{"RowOfManyDelimiters", "g.tsv", "a\tb\n" + std::string(100000, '\t') + "\n",
            "TAVO30: data set g.tsv, line 2: has 100001 fields, but the header (line 1) names 2 columns: give each "
            "line one field for each column, an empty one for a value not measured; a field that holds a tab must be "
            "in double quotes"},
        Bad{"BlankLineBetweenRows", "g.csv", "a,b\n1,2\n\n3,4\n",
            "TAVO30: data set g.csv, line 3: is blank, between rows: remove it: every line after the header is a "
            "plant (a plant not measured is a line of empty fields)"},
        Bad{"DuplicateNames", "g.csv", "day,leaf, day\n1,2,3\n",
            "TAVO30: data set g.csv, line 1: columns 1 and 3 of the header are both named \"day\": give each column "
            "a name of its own"},
        Bad{"EmptyName", "g.csv", "day,,leaf\n1,2,3\n",
            "TAVO30: data set g.csv, line 1: column 2 of the header has no name: name every column"},
        Bad{"DelimiterAtTheEndOfTheHeader", "g.csv", "day;leaf;\n1;2;\n",
            "TAVO30: data set g.csv, line 1: column 3 of the header has no name: name it, or remove the last "
            "semicolon of the line"},
        Bad{"UnclosedQuote", "g.csv", "id,note\nP01,\"ok\"\nP02,\"never\nclosed\n",
            "TAVO30: data set g.csv, line 3: column note: the double quote that opens it is never closed: close it, "
            "or double each quote that is part of the text (\"\")"},
        Bad{"UnclosedQuoteInTheHeader", "g.csv", "id,\"note\n",
            "TAVO30: data set g.csv, line 1: column 2 of the header: the double quote that opens it is never closed: "
            "close it, or double each quote that is part of the text (\"\")"},
        Bad{"TextAfterTheClosingQuote", "g.csv", "id,note\nP01,\"a\"b,\n",
            "TAVO30: data set g.csv, line 2: column note: found \"b\" after the closing double quote of the field: "
            "put the whole field in double quotes, doubling each quote within it (\"a \"\"b\"\" c\")"},
        Bad{"Utf16", "g.csv", std::string("\xFF\xFE" "d\0a\0y\0", 8),
            "TAVO30: data set g.csv, line 1: begins with the byte-order mark of UTF-16 text, which is not read: " +
                kUtf8},
        Bad{"Utf32", "g.csv", std::string("\0\0\xFE\xFF\0\0\0d", 8),
            "TAVO30: data set g.csv, line 1: begins with the byte-order mark of UTF-32 text, which is not read: " +
                kUtf8},
        Bad{"Latin1Header", "g.csv", "day,l\xE4nge\n1,2\n",
            "TAVO30: data set g.csv, line 1: column 2 of the header, \"l\\xE4nge\", holds the byte 0xE4, which is "
            "not UTF-8 text: " + kUtf8},
        Bad{"NulInTheHeader", "g.csv", std::string("d\0a\0y\0\n", 7),
            "TAVO30: data set g.csv, line 1: column 1 of the header holds a NUL byte, which no text holds (is it "
            "UTF-16 without its byte-order mark?): " + kUtf8},
        Bad{"WorkbookUnderATableName", "g.csv", std::string("PK\x03\x04\x14\0\x06\0", 8),
            "TAVO30: data set g.csv is a spreadsheet's own file (.xlsx, .xls or .ods), not a table of text: open it "
            "in its spreadsheet and save the sheet as CSV UTF-8, then give that file"}),
    [](const auto& info) { return std::string(info.param.name); });

// Goes through a real file, where the cases above parse bytes in memory. The table must keep the
// path exactly as it was given, since messages name the data set by it.
TEST(ReadTable, ReadsAFileAsItsBytes) {
    TempDir dir("table");
    write_file(dir.path() / "g.csv", "plant;day\r\nP01;1,5\r\n");
    ColumnTable t = growth::read_table((dir.path() / "g.csv").string());
    EXPECT_EQ(shown(t), (std::vector<std::string>{"plant|day", "2:P01|1,5"}));
    EXPECT_TRUE(t.decimal_comma);
    EXPECT_EQ(t.file, (dir.path() / "g.csv").string());
}

// The ends of the first two messages are the system's own texts for a missing file and for a
// folder opened as a file. The second call passes no program name, so its message has no "RGR: "
// in front. The spreadsheet names stand for no file in the temporary folder, and their letter case
// varies because the ending must be known in any case.
TEST(ReadTable, FilesThatCannotBeReadAsTables) {
    TempDir dir("table");
    const std::string d = dir.path().string();
    EXPECT_EQ(error_of([&] { growth::read_table(d + "/none.csv", "RGR"); }),
              "RGR: cannot open data set " + d + "/none.csv for reading: No such file or directory");
    EXPECT_EQ(error_of([&] { growth::read_table(d); }),
              "cannot open data set " + d + " for reading: Is a directory");
    // Refused by its name, before it is looked for.
    for (const char* name : {"growth.xlsx", "growth.XLS", "Growth.Ods"})
        EXPECT_EQ(error_of([&] { growth::read_table(name, "RGR"); }),
                  std::string("RGR: data set ") + name +
                      " is a spreadsheet's own file, which is not read: open it in its spreadsheet and save the sheet "
                      "as CSV UTF-8 (.csv), then give that file");
}

// /dev/zero never ends, so its size cannot be learnt beforehand: the limit has to be applied while
// reading. A reader that first took in the whole input would never come back from this call.
TEST(ReadTable, AnEndlessInputIsRefusedAtItsLimit) {
    EXPECT_EQ(error_of([] { growth::read_table("/dev/zero", "TAVO30"); }),
              "TAVO30: data set /dev/zero is larger than 64 MiB, far more than a table of plants needs: split it into "
              "smaller tables (by group, for instance) and run each");
}

TEST(ReadTable, TooManyCellsAreRefused) {
    // Short rows of many columns reach the cell limit well within the byte
    // limit.
    std::string header, row;
    // Builds two strings in step: the header "c0,c1,...,c999" and a row of 999 commas, which is
    // 1000 empty cells in only 1000 bytes with its line end.
    for (int c = 0; c < 1000; ++c) header += (c ? ",c" : "c") + std::to_string(c), row += c ? "," : "";
    std::string bytes = header + "\n";
    for (std::size_t r = 0; r < growth::kMaxTableCells / 1000; ++r) bytes += row + "\n";
    EXPECT_EQ(error_of([&] { parse_table(bytes, "big.csv"); }),
              "data set big.csv, line 4001: makes the table larger than 4000000 cells, far more than a study of "
              "plants holds: split the table into smaller ones (by group, for instance) and run each");
}

// The ending counts only with its dot and only at the very end: "csv" and "xlsx" alone are plain
// names, "a.csv.txt" is no table, and the dot in the folder "dir.x" does not matter. Letter case
// is ignored.
TEST(TableNames, TablesAndSpreadsheetsByTheirEnds) {
    for (const char* t : {"a.csv", "A.CSV", "dir.x/b.Tsv"}) EXPECT_TRUE(growth::names_table(t)) << t;
    for (const char* t : {"fort1", "a.csv.txt", "csv", "a.xlsx"}) EXPECT_FALSE(growth::names_table(t)) << t;
    for (const char* t : {"a.xlsx", "a.XLS", "a.ods"}) EXPECT_TRUE(growth::names_spreadsheet(t)) << t;
    for (const char* t : {"a.csv", "xlsx"}) EXPECT_FALSE(growth::names_spreadsheet(t)) << t;
}

// The same digits give the same double through a table's cell and through
// the classic F10.5 field reader of the data set, whichever path the latter
// takes (its fast one for short digits, the decimal conversion for long).
// A classic field without a decimal point has its last 5 digits as the
// fraction, which a cell never has: those digits are compared with an F
// field of no decimals.
TEST(Numbers, AsTheClassicFieldReaderReadsTheSameDigits) {
    // Chosen for rounding and range. 9007199254740993 is 2^53 + 1, halfway between two doubles,
    // and goes to the even one, ...992; the same digits followed by .0000000001 lie just above the
    // half and go to ...994. A reader that drops late digits gets the second one wrong. 1e-400 is
    // below the smallest double yet still counts as a number, whereas 1e400 is refused further
    // down.
    const char* cases[] = {
        "0", "-0", "7", "+7", "1.5", "-2.25", ".5", "5.", "0.1", "0.30000000000000004", "123456.789",
        "3.14159265358979323846264338327950288", "9007199254740993", "9007199254740993.0000000001",
        "1e5", "1E-3", "2.5e+10", "-6.02214076e23", "1.7976931348623157e308", "2.2250738585072014e-308",
        "0.000000000000000000000000000000123456789012345678901234567890", "4.9406564584124654e-324",
        "1e-400", "123456789012345678901234567890", "0.1e1", "00012.50"};
    for (const char* c : cases) {
        // Starts as NaN so that a reader that reports success without storing a value fails the
        // comparison below.
        double classic = std::numeric_limits<double>::quiet_NaN();
        // With 5 decimals a field "7" would be read as 0.00007, so digits without a point are
        // given 0 decimals; where there is a point, it decides and the 5 has no effect.
        ASSERT_TRUE(rt::get_fixed(c, std::strchr(c, '.') ? 5 : 0, classic)) << c;
        std::optional<double> v = growth::parse_number(c, false);
        ASSERT_TRUE(v) << c;
        // Compares the bits, because == would take -0 and 0 for equal and let a lost sign pass.
        EXPECT_EQ(std::memcmp(&*v, &classic, sizeof classic), 0) << c << ": " << *v << " against " << classic;
        // The same with a decimal comma, in a table separated by semicolons.
        std::string comma = c;
        // Cases without a point, such as "1e5", come through unchanged and must read the same in
        // either kind of table.
        for (char& ch : comma) ch = ch == '.' ? ',' : ch;
        std::optional<double> w = growth::parse_number(comma, true);
        ASSERT_TRUE(w) << comma;
        EXPECT_EQ(std::memcmp(&*w, &classic, sizeof classic), 0) << comma;
    }
}

TEST(Numbers, BlanksAroundAreAllowed) {
    // An optional without a value is unequal to any number, so a refused cell fails here without
    // being dereferenced.
    EXPECT_EQ(growth::parse_number("  1.5\t", false), 1.5);
    EXPECT_EQ(growth::parse_number(" -1,5 ", true), -1.5);
}

TEST(Numbers, WhatIsNoNumber) {
    struct No {
        const char* cell;
        bool decimal_comma;
    };
    // A cell is a number as a whole or not at all: "1,234.5" must not be read as 1, nor "1.5 g" as
    // 1.5. Separators of thousands are refused under both settings, as are the forms with D or a
    // bare sign for the exponent that Fortran input takes. Hexadecimal, infinity and nan are
    // refused although the C++ library's own conversions can read them, and so is a value too
    // large for a double. The last literal is split so that the 1 is not taken as part of the
    // hexadecimal escape.
    const No cases[] = {
        {"", false},        {"  ", false},      {"1,5", false},    {"1.5", true},     {"1,234.5", false},
        {"1.234,5", true},  {"1 000", false},   {"1.2.3", false},  {"1,2,3", true},   {"0x1p3", false},
        {"inf", false},     {"-Infinity", false}, {"nan", false},  {"NA", false},     {"1e", false},
        {"1e+", false},     {"e5", false},      {".", false},      {"-", false},      {"+-1", false},
        {"1.5D3", false},   {"1.5+3", false},   {"12%", false},    {"$3", false},     {"1e400", false},
        {"-1e99999999999", false}, {"P01", false}, {"1.5 g", false}, {"\xC2\xA0" "1", false}};
    for (const No& n : cases) EXPECT_FALSE(growth::parse_number(n.cell, n.decimal_comma)) << "\"" << n.cell << "\"";
}

TEST(Dates, DaysSince1970) {
    struct Date {
        const char* cell;
        double days;
    };
    // A time adds its seconds divided by 86400: 06:00:30 is 6 * 3600 + 30 = 21630 seconds, and
    // 18:00 gives .75. The leap-year rule is applied back to year 0, which is itself a leap year:
    // from 0000-01-01 to 0000-03-01 is 719528 - 719468 = 60 days. Days before 1970 are negative.
    const Date cases[] = {
        {"1970-01-01", 0},        {"1969-12-31", -1},        {"2000-03-01", 11017},
        {"2024-02-29", 19782},    {"2024-05-03", 19846},     {"1900-03-01", -25508},
        {"2100-02-28", 47540},    {"0001-01-01", -719162},   {"0000-03-01", -719468},
        {"0000-01-01", -719528},  {"9999-12-31", 2932896},   {" 2024-05-03 ", 19846},
        {"2024-05-03T12:00", 19846.5},    {"2024-05-03 18:00", 19846.75},
        {"2024-05-03T06:00:30", 19846 + 21630.0 / 86400}, {"2024-05-03T23:59:59Z", 19846 + 86399.0 / 86400}};
    for (const Date& d : cases) {
        std::optional<double> v = growth::parse_date_days(d.cell);
        ASSERT_TRUE(v) << d.cell;
        // Equality is exact, so the parser must arrive at the same double as the sum of whole days
        // and fraction written in the table above.
        EXPECT_EQ(*v, d.days) << d.cell;
    }
}

// Days are checked against their own month and year: 1900 is no leap year, being divisible by 100
// but not by 400. Hours stop at 23, and minutes and seconds at 59. A time needs at least hours and
// minutes with a colon, and a closing Z is accepted above while an offset such as +02:00 is not. A
// bare day count such as 19846 is no date either.
TEST(Dates, WhatIsNoDate) {
    for (const char* c : {"", "2024-5-3", "2024/05/03", "03.05.2024", "2024-13-01", "2024-00-10", "2024-04-31",
                          "2023-02-29", "1900-02-29", "2024-01-00", "2024-05-03T24:00", "2024-05-03T12:60",
                          "2024-05-03T12:00:60", "2024-05-03T12", "2024-05-03T1200", "2024-05-03T12:00+02:00",
                          "2024-05-03x", "2024-05-03T", "24-05-03", "+2024-05-03", "19846", "2024-05-03T12:00:00.5"})
        EXPECT_FALSE(growth::parse_date_days(c)) << c;
}

TEST(CellError, NamesTheFileLineColumnAndText) {
    // The quotes around 1,5 are needed: without them the row would have three fields for two
    // columns and the table would be refused before any cell was looked at.
    ColumnTable comma = parse_table("plant,leaf_area\nP01,\"1,5\"\nP02,high\n", "g.csv");
    const growth::Column& leaf = comma.columns[1];
    EXPECT_EQ(growth::cell_error(comma, leaf, 0, "a number or a missing value"),
              "data set g.csv, line 2, column leaf_area: found \"1,5\", which is not a number or a missing value: a "
              "decimal comma is read only in a table separated by semicolons: write 1.5, or save the table separated "
              "by semicolons");
    EXPECT_EQ(growth::cell_error(comma, leaf, 1, "a number or a missing value (\"\" or \"NA\")",
                                 "write it as a number, or add it to missing in the study file"),
              "data set g.csv, line 3, column leaf_area: found \"high\", which is not a number or a missing value "
              "(\"\" or \"NA\"): write it as a number, or add it to missing in the study file");
    // The reverse case: semicolons make the comma the decimal sign, so 1.5 is refused and 1,5
    // offered.
    ColumnTable semi = parse_table("plant;leaf_area\nP01;1.5\n", "g.csv");
    EXPECT_EQ(growth::cell_error(semi, semi.columns[1], 0, "a number"),
              "data set g.csv, line 2, column leaf_area: found \"1.5\", which is not a number: a table separated by "
              "semicolons writes its numbers with a decimal comma: write 1,5");
    // A table built in memory, with no file name and a column that holds numbers but no text. The
    // message then says "the table, row 1" in place of a file and line, shows the cell by its
    // number, 2.5, and ends with a general advice because the caller gives none.
    ColumnTable frame;
    frame.columns.push_back({"leaf", {}, {2.5}});
    frame.line.push_back(1);
    EXPECT_EQ(growth::cell_error(frame, frame.columns[0], 0, "a whole number"),
              "the table, row 1, column leaf: found \"2.5\", which is not a whole number: correct it in the table");
}

}  // namespace
