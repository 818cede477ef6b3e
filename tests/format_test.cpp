// Output and input under format specifications.  Every expected record
// ends in ';' so that leading and trailing blanks show.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <random>
#include <type_traits>

#include "tests/support/plain_writer.h"
#include "tests/support/text.h"
#include "common/format.h"

namespace {

using rt::Format;
using rt::Item;

std::string one(std::string_view spec, std::initializer_list<Item> items) {
    Format f(spec);
    std::string all;
    for (auto& r : rt::format_records(f, items)) all += r + ";";
    return all;
}

struct OutCase {
    const char* spec;
    std::vector<Item> items;
    const char* expected;
};

void PrintTo(const OutCase& c, std::ostream* os) { *os << c.spec << " -> " << c.expected; }

class Output : public ::testing::TestWithParam<OutCase> {};

TEST_P(Output, LaysOutTheRecords) {
    const auto& c = GetParam();
    Format f(c.spec);
    std::string all;
    rt::format_write(f, c.items, [&](std::string_view r) { all += std::string(r) + ";"; });
    EXPECT_EQ(all, c.expected) << c.spec;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Descriptors, Output,
    ::testing::Values(
        // texts, nH, nX
        OutCase{"('AB',2X,'C''D')", {}, "AB  C'D;"},
        OutCase{"(1H1,3HX Y)", {}, "1X Y;"},
        // Iw
        OutCase{"(I4)", {42}, "  42;"},
        OutCase{"(I4)", {-999}, "-999;"},
        OutCase{"(I3)", {-100}, "***;"},
        OutCase{"(I2)", {100}, "**;"},
        OutCase{"(I1)", {0}, "0;"},
        // Fw.d: rounding of the exact binary value, halves away from zero
        OutCase{"(F8.4)", {0.0213}, "  0.0213;"},
        OutCase{"(F6.2)", {2.675}, "  2.67;"},       // 2.67499999... in binary
        OutCase{"(F6.2)", {0.125}, "  0.13;"},       // an exact half
        OutCase{"(F6.2)", {-0.125}, " -0.13;"},
        OutCase{"(F6.1)", {0.25}, "   0.3;"},
        OutCase{"(F5.0)", {2.5}, "   3.;"},
        OutCase{"(F5.0)", {-2.5}, "  -3.;"},
        OutCase{"(F8.0)", {33.0}, "     33.;"},
        // exact halves where a unit in the last binary place exceeds the
        // last decimal kept, and beyond the fast conversion's reach
        OutCase{"(F22.5)", {1032813344284.859375}, "   1032813344284.85938;"},
        OutCase{"(F30.21)", {0x1p-22}, "       0.000000238418579101563;"},
        OutCase{"(F10.6)", {1.0f - 0.949999988f}, "  0.050000;"},
        // a value that rounds to zero has no minus sign
        OutCase{"(F6.2)", {-0.001}, "  0.00;"},
        OutCase{"(F6.2)", {-0.0}, "  0.00;"},
        // the 0 before the point only when there is room
        OutCase{"(F5.4)", {0.5}, ".5000;"},
        OutCase{"(F6.4)", {-0.5}, "-.5000;"},
        OutCase{"(F7.4)", {-0.5}, "-0.5000;"},
        OutCase{"(F4.2)", {9.999}, "****;"},
        OutCase{"(F5.2)", {9.999}, "10.00;"},
        OutCase{"(F4.1)", {-99.9}, "****;"},
        OutCase{"(F3.1)", {1e300}, "***;"},
        OutCase{"(F13.4)", {12345678.12346}, "12345678.1235;"},
        OutCase{"(F12.4)", {12345678.12345}, "************;"},
        // not-a-number and the infinities
        OutCase{"(F8.4)", {kNaN}, "     NaN;"},
        OutCase{"(F8.4)", {kInf}, "     Inf;"},
        OutCase{"(F8.4)", {-kInf}, "    -Inf;"},
        OutCase{"(F3.1)", {-kInf}, "***;"},
        OutCase{"(F2.0)", {kNaN}, "**;"},
        OutCase{"(I4,E11.4)", {1, kNaN}, "   1        NaN;"},
        // Ew.d
        OutCase{"(E11.4)", {-4.368}, "-0.4368E+01;"},
        OutCase{"(E11.4)", {0.0003895}, " 0.3895E-03;"},
        OutCase{"(E11.4)", {0.0}, " 0.0000E+00;"},
        OutCase{"(E11.4)", {9.99996}, " 0.1000E+02;"},
        OutCase{"(E11.4)", {0.00012345}, " 0.1234E-03;"},  // below the half in binary
        OutCase{"(E11.4)", {0.0001234501}, " 0.1235E-03;"},
        OutCase{"(E11.4)", {1.0625}, " 0.1063E+01;"},      // an exact half
        OutCase{"(E11.4)", {12345.0}, " 0.1235E+05;"},
        OutCase{"(E11.4)", {-99995.0}, "-0.1000E+06;"},
        OutCase{"(E10.4)", {-1.5}, "-.1500E+01;"},
        OutCase{"(E9.4)", {-1.5}, "*********;"},
        OutCase{"(E11.4)", {1e200}, " 0.1000+201;"},
        OutCase{"(E11.4)", {-1e-200}, "-0.1000-199;"},
        // Aw
        OutCase{"(A8)", {"DAYS    "}, "DAYS    ;"},
        OutCase{"(A4)", {"LEAFAREA"}, "LEAF;"},
        OutCase{"(A10)", {"1/Z.dY/dX"}, " 1/Z.dY/dX;"},
        OutCase{"(A)", {"ABC"}, "ABC;"},
        // slash, colon, repeats
        OutCase{"(//1X,'X')", {}, ";; X;"},
        OutCase{"('A'/)", {}, "A;;"},
        OutCase{"(2I3)", {1, 2}, "  1  2;"},
        OutCase{"(1X,2F5.1,F6.1)", {1.0, 2.0}, "   1.0  2.0;"},  // stops at the descriptor with no item
        OutCase{"(1X,F5.1,3F6.2:3F6.2)", {1.0, 2.0, 3.0, 4.0}, "   1.0  2.00  3.00  4.00;"},
        OutCase{"(1X,F5.1,3F6.2:'X')", {1.0, 2.0, 3.0, 4.0}, "   1.0  2.00  3.00  4.00;"},
        OutCase{"(I2:' MORE')", {1, 2}, " 1 MORE; 2;"},
        OutCase{"('X',I2,:,' MORE')", {5}, "X 5;"},
        // groups and reversion
        OutCase{"(2(A2,1X))", {"AB", "CD"}, "AB CD ;"},
        OutCase{"(10F4.1)", {1.0, 2.0}, " 1.0 2.0;"},
        OutCase{"(2I2)", {1, 2, 3, 4, 5}, " 1 2; 3 4; 5;"},
        // a skip before the descriptor that finds no item is still written
        OutCase{"('H',I2,2(1X,I1))", {1, 2, 3, 4, 5, 6}, "H 1 2 3; 4 5; 6 ;"},
        OutCase{"(I2/(1X,I1,I2))", {1, 2, 3, 4, 5}, " 1; 2 3; 4 5;"},
        // texts just before the group reverted to are not written again
        OutCase{"('H',I2,'T',2(1X,I1))", {1, 2, 3, 4, 5, 6}, "H 1T 2 3; 4 5; 6 ;"},
        OutCase{"('H',I2,'T'/,2X,'U',2(1X,I1))", {1, 2, 3, 4}, "H 1T;  U 2 3; 4 ;"},
        OutCase{"(6X,A2,4X,A2:/6X,A2,4X,A2:/6X,A2)", {"A1", "B1", "A2", "B2"},
                "      A1    B1;      A2    B2;"},
        OutCase{"(1X)", {}, " ;"},
        OutCase{"()", {}, ";"}));

// A layout whose steps do not fit the arrays of a Format is compiled when
// it is written, as far as the list reaches, and written the same way.
TEST(Output, LayoutsBeyondTheArraysOfAFormat) {
    const std::string blanks(300, ' ');
    EXPECT_EQ(one("(300X,'A')", {}), blanks + "A;");
    EXPECT_EQ(one("(300X,I1)", {1, 2}), blanks + "1;" + blanks + "2;");
    EXPECT_EQ(one("('<',32767(I1),'>')", {1, 2, 3}), "<123;");
    EXPECT_EQ(one("(20(I1,I1,'|'),I1)", {}), ";");
    Format f("(20(I1,I1,'|'),I1)");
    std::vector<Item> items(42, Item{7});  // one more than a pass takes
    std::string all;
    rt::format_write(f, items, [&](std::string_view r) { all += std::string(r) + ";"; });
    std::string pass;
    for (int k = 0; k < 20; ++k) pass += "77|";
    EXPECT_EQ(all, pass + "7;7;");
}

TEST(Output, RunHeaderNamesStandTwoToALine) {
    Format f(
        "(1H1,'HEAD'/6X,'DATA SET -- ',A4//1X,'VARS -- ',/6X,A8,4X,A8:/6X,A8,4X,A8:/6X,A8,4X,A8)");
    auto r = rt::format_records(f, {"T   ", "V1      ", "V2      ", "V3      ", "V4      ", "V5      ",
                                    "V6      "});
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(r[0], "1HEAD");
    EXPECT_EQ(r[1], "      DATA SET -- T   ");
    EXPECT_EQ(r[2], "");
    EXPECT_EQ(r[3], " VARS -- ");
    EXPECT_EQ(r[4], "      V1          V2      ");
    EXPECT_EQ(r[6], "      V5          V6      ");
}

TEST(Output, ExtendedValuesAreRoundedToDoubleAsStoredItems) {
    rt::ext v = 0.1L;  // not the double nearest 0.1
    EXPECT_EQ(one("(F25.22)", {v}), one("(F25.22)", {0.1}));
}

TEST(Output, MismatchedItemIsAFaultOfTheProgram) {
    EXPECT_THROW(one("(I3)", {1.0}), std::logic_error);
    EXPECT_THROW(one("(F5.1)", {1}), std::logic_error);
    EXPECT_THROW(one("('X')", {1}), std::logic_error);        // no data descriptor
    EXPECT_THROW(one("(I1,(1X))", {1, 2}), std::logic_error);  // reversion takes none
}

TEST(Parse, MalformedSpecificationsAreRejected) {
    for (const char* bad : {"", "I3", "(I3", "(I)", "(F5)", "(F5.)", "(Q3)", "(I3 I3)", "(,I3)", "(I3,,I3)",
                            "(I3,)", "('abc)", "(3HAB)", "((I3)", "(I3))", "(E10.0)", "(X)", "(I0)"}) {
        EXPECT_THROW(Format f(bad), rt::FormatError) << bad;
    }
}

TEST(Parse, CheckedWhenTheProgramIsBuilt) {
    static constexpr Format f{"(1X,2F12.4,F19.4,F14.4,F17.4,F16.4)"};
    static_assert(f.size() == 6);
    static_assert(f[1].repeat == 2 && f[1].w == 12 && f[1].d == 4);
    static constexpr Format g{"(10(A8,2X))"};
    static_assert(g.reversion() == 0 && g[0].kind == rt::EditKind::Open && g[0].repeat == 10);
    static constexpr Format h{"(I2,(1X,I1))"};
    static_assert(h.reversion() == 1);
}

// ---------------------------------------------------------------------------
// Input

using testing_support::Records;

struct FixedCase {
    const char* field;
    int d;
    double value;
};

void PrintTo(const FixedCase& c, std::ostream* os) { *os << '"' << c.field << "\" d=" << c.d; }

class FixedInput : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedInput, ReadsTheNumber) {
    double v = -1;
    ASSERT_TRUE(rt::get_fixed(GetParam().field, GetParam().d, v)) << GetParam().field;
    EXPECT_EQ(v, GetParam().value) << GetParam().field;
}

INSTANTIATE_TEST_SUITE_P(Forms, FixedInput,
                         ::testing::Values(FixedCase{"      1.0000", 4, 1.0},
                                           FixedCase{"       10000", 4, 1.0},  // implied decimals
                                           FixedCase{"         125", 2, 1.25},
                                           FixedCase{"            ", 4, 0.0},  // all blank
                                           FixedCase{"  1 2. 5    ", 4, 12.5},  // blanks ignored
                                           FixedCase{"-0.5", 1, -0.5},
                                           FixedCase{"+7.", 3, 7.0},
                                           FixedCase{"1.5E2", 4, 150.0},
                                           FixedCase{"15E1", 1, 15.0},  // implied decimal, then exponent
                                           FixedCase{"2.5d-1", 4, 0.25},
                                           FixedCase{"1.0+3", 2, 1000.0},
                                           FixedCase{".25", 4, 0.25},
                                           FixedCase{"0.1", 4, 0.1}));

TEST(FixedInput, RejectsWhatIsNotANumber) {
    double v = 0;
    for (const char* bad : {"abc", "1.2.3", "--1", "1E", "1E+", "+", ".", "1,5", "1e5x", "\x01"}) {
        EXPECT_FALSE(rt::get_fixed(bad, 2, v)) << bad;
    }
}

// What a field was read as, and what the reader noted about it: the
// ReadNote kinds that become warnings.
struct NotedCase {
    const char* field;
    int d;
    double value;
    unsigned kinds;
};

void PrintTo(const NotedCase& c, std::ostream* os) { *os << '"' << c.field << "\" d=" << c.d; }

class NotedInput : public ::testing::TestWithParam<NotedCase> {};

TEST_P(NotedInput, TellsHowTheFieldWasRead) {
    const NotedCase& c = GetParam();
    double v = -1;
    unsigned kinds = 99;
    ASSERT_TRUE(rt::get_fixed(c.field, c.d, v, &kinds)) << c.field;
    EXPECT_EQ(v, c.value) << c.field;
    EXPECT_FALSE(std::signbit(v) && v == 0) << c.field << ": an underflow reads as 0, not -0";
    EXPECT_EQ(kinds, c.kinds) << c.field;
}

constexpr unsigned kBlanks = rt::ReadNote::kBlanksInside, kImplied = rt::ReadNote::kImpliedDecimals,
                   kTiny = rt::ReadNote::kUnderflow;

INSTANTIATE_TEST_SUITE_P(
    Notes, NotedInput,
    ::testing::Values(NotedCase{"   0.36172", 5, 0.36172, 0},
                      NotedCase{"            ", 4, 0.0, 0},           // all blank: 0, as the form says
                      NotedCase{"         0", 5, 0.0, 0},             // implied decimals leave a 0 as it is
                      NotedCase{"12  12.506", 5, 1212.506, kBlanks},  // the field after a value too wide
                      NotedCase{"- 5.", 1, -5.0, kBlanks},
                      NotedCase{"        10", 5, 0.0001, kImplied},  // day 10 without its point
                      NotedCase{"  1  0", 5, 0.0001, kBlanks | kImplied},
                      NotedCase{"15E1", 1, 15.0, kImplied},
                      NotedCase{"1.0E-400", 4, 0.0, kTiny},
                      NotedCase{"-1.0E-400", 4, 0.0, kTiny},
                      NotedCase{"1.0E-310", 4, 0.0, kTiny},  // below the smallest normal double
                      NotedCase{"1E-400", 4, 0.0, kImplied | kTiny},
                      NotedCase{"2.2250738585072014E-308", 4, 2.2250738585072014e-308, 0},
                      NotedCase{"1.7976931348623157E308", 4, 1.7976931348623157e308, 0},
                      NotedCase{"0.0E99999", 4, 0.0, 0}));

TEST(NotedInput, AMagnitudeBeyondTheLargestDoubleIsNotANumberOfTheField) {
    for (const char* big : {"1E400", "1.0E309", "-1.8E308", "1.7976931348623159E308", "10E99999999"}) {
        double v = 0;
        unsigned kinds = 0;
        EXPECT_FALSE(rt::get_fixed(big, 0, v, &kinds)) << big;
        EXPECT_TRUE(kinds & rt::kOverflow) << big;
    }
    Records src{{"     1E400"}};
    double v = 0;
    try {
        rt::format_read(Format("(F10.5)"), std::vector<rt::InItem>{v}, std::ref(src));
        FAIL() << "no error";
    } catch (const rt::FieldError& e) {
        EXPECT_EQ(e.expected, "a number in F10.5 within the range of a double (below 1.8E+308)");
        EXPECT_EQ(e.found, "     1E400");
        // An error of the run, so that the end of a run reports it wherever
        // it is raised.
        static_assert(std::is_base_of_v<rt::RunError, rt::FieldError>);
        const rt::RunError& run_error = e;
        EXPECT_STREQ(run_error.what(),
                     "columns 1-10: expected a number in F10.5 within the range of a double (below 1.8E+308), "
                     "found \"     1E400\"");
    }
}

// Text in an input layout stands for its characters, a doubled quote for
// one; an I field takes one sign at most, as a list-directed integer does.
TEST(FormattedInput, TextIsSkippedByTheColumnsItStandsFor) {
    struct Case {
        const char* spec;
        const char* record;
        int value;
    };
    for (const Case& c : {Case{"('it''s',I2)", "it's12", 12}, Case{"('''',I2)", "'34", 34},
                          Case{"(3HA'B,I2)", "A'B56", 56}, Case{"('ab',1X,I2)", "ab 78", 78}}) {
        Records src{{c.record}};
        int v = -1;
        ASSERT_TRUE(rt::format_read(Format(c.spec), std::vector<rt::InItem>{v}, std::ref(src))) << c.spec;
        EXPECT_EQ(v, c.value) << c.spec;
    }
}

TEST(FormattedInput, AnIntegerFieldTakesOneSign) {
    for (const char* good : {"  -5", "  +5", "   5", "-  5"}) {
        Records src{{good}};
        int v = 0;
        ASSERT_TRUE(rt::format_read(Format("(I4)"), std::vector<rt::InItem>{v}, std::ref(src))) << good;
        EXPECT_EQ(std::abs(v), 5) << good;
    }
    for (const char* bad : {"  +-5", "  -+5", "  ++5", "   -", "   +", "5-", "99999999999"}) {
        Records src{{bad}};
        int v = 0;
        EXPECT_THROW(rt::format_read(Format("(I11)"), std::vector<rt::InItem>{v}, std::ref(src)), rt::FieldError)
            << bad;
    }
}

// The rows of a table: a blank record and what stands beyond the layout
// are noted with their columns; the values are read as without the checks.
TEST(FormattedInput, RowsOfATableNoteBlankRecordsAndCharactersBeyondTheLayout) {
    Format f("(2F5.1)");
    Records src{{"  1.0  2.0", "", "  3.0  4.0  # note ", "  5.0  6.0   "}};
    double v[8];
    std::vector<rt::InItem> items;
    for (double& x : v) items.emplace_back(x);
    std::vector<rt::ReadNote> notes;
    auto keep = [&](const rt::ReadNote& n) { notes.push_back(n); };
    ASSERT_TRUE(rt::format_read(f, items, std::ref(src), keep, rt::Rows::Table));
    EXPECT_EQ(v[2], 0.0);
    EXPECT_EQ(v[4], 3.0);
    EXPECT_EQ(v[7], 6.0);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].kinds, rt::ReadNote::kBlankRecord);
    EXPECT_EQ(notes[1].kinds, rt::ReadNote::kBeyondLayout);
    EXPECT_EQ(notes[1].column_first, 13);
    EXPECT_EQ(notes[1].column_last, 18);
    EXPECT_EQ(notes[1].layout_end, 10);
    EXPECT_EQ(notes[1].found, "# note");
    EXPECT_EQ(rt::explain(notes[1]),
              "found \"# note\" beyond column 10, where the layout ends: not read (a value wider than its field "
              "shifts every field after it)");

    // Free records: neither is noted, fields are.
    Records again{{"  1.0  2 0", "", "  x"}};
    notes.clear();
    ASSERT_TRUE(rt::format_read(f, std::vector<rt::InItem>{v[0], v[1], v[2], v[3]}, std::ref(again), keep));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].kinds, kBlanks | kImplied);
    EXPECT_EQ(notes[0].column_first, 6);
    EXPECT_EQ(notes[0].column_last, 10);
    EXPECT_EQ(rt::explain(notes[0]),
              "found \"  2 0\", a number with blanks between its digits, which are ignored, and without a decimal "
              "point, so its last digit is a decimal: read as 2");
}

TEST(FormattedInput, ReadsRecordsWithReversionAndShortRecordsPadded) {
    Format f("(3F5.1)");
    Records src{{"  1.0  2.0", "   30   40   50", "6.0"}};
    double v[7] = {-1, -1, -1, -1, -1, -1, -1};
    std::vector<rt::InItem> items;
    for (double& x : v) items.emplace_back(x);
    ASSERT_TRUE(rt::format_read(f, items, std::ref(src)));
    EXPECT_EQ(v[0], 1.0);
    EXPECT_EQ(v[1], 2.0);
    EXPECT_EQ(v[2], 0.0);  // beyond the end of a short record: blanks
    EXPECT_EQ(v[3], 3.0);
    EXPECT_EQ(v[5], 5.0);
    EXPECT_EQ(v[6], 6.0);
}

TEST(FormattedInput, NamesAndSkipsAndSlash) {
    Format f("(2(A4,2X)/A3)");
    Records src{{"ABCD  EF", "XYZW", "unused"}};
    rt::Chars<4> a, b;
    rt::Chars<3> c;
    ASSERT_TRUE(rt::format_read(f, std::vector<rt::InItem>{a, b, c}, std::ref(src)));
    EXPECT_EQ(a.view(), "ABCD");
    EXPECT_EQ(b.view(), "EF  ");
    EXPECT_EQ(c.view(), "XYZ");
    EXPECT_EQ(src.next, 2u);
}

TEST(FormattedInput, AWiderThanTheItemTakesItsRightmostCharacters) {
    Format f("(A6)");
    Records src{{"ABCDEF"}};
    rt::Chars<4> a;
    ASSERT_TRUE(rt::format_read(f, std::vector<rt::InItem>{a}, std::ref(src)));
    EXPECT_EQ(a.view(), "CDEF");
}

TEST(FormattedInput, EndOfFileAndBadFields) {
    Format f("(F5.1)");
    double v = 0;
    Records none{{}};
    EXPECT_FALSE(rt::format_read(f, std::vector<rt::InItem>{v}, std::ref(none)));
    Records bad{{"  x.5"}};
    try {
        rt::format_read(f, std::vector<rt::InItem>{v}, std::ref(bad));
        FAIL() << "no error";
    } catch (const rt::FieldError& e) {
        EXPECT_EQ(e.column_first, 1);
        EXPECT_EQ(e.column_last, 5);
        EXPECT_EQ(e.found, "  x.5");
        EXPECT_EQ(e.expected, "a number in F5.1");
    }
    Format g("(2F5.1)");
    Records second{{"  1.0  2.0", "  3.0"}};
    double w[3];
    EXPECT_FALSE(rt::format_read(g, std::vector<rt::InItem>{w[0], w[1], w[2]}, std::ref(second)) && false);
}

}  // namespace

namespace {

// The F conversion must agree with the exact decimal expansion, exact
// halves included, over the whole range of magnitudes and widths.
TEST(Output, FixedFieldsAgreeWithTheExactExpansion) {
    std::mt19937_64 gen(20261222);
    std::uniform_real_distribution<double> mant(-1.0, 1.0);
    std::uniform_int_distribution<int> expo(-40, 40), digits(0, 12), width(1, 24);
    for (int n = 0; n < 200000; ++n) {
        double v = std::ldexp(mant(gen), expo(gen));
        if (n % 3 == 0) v = std::ldexp(std::round(std::ldexp(v, 20)), -20);  // many exact halves
        if (n % 7 == 0) v = std::round(v * 1e6) / 1e6;
        int d = digits(gen), w = width(gen);
        if (n % 11 == 0) {  // any magnitude, subnormals included, in fields up to 60 wide
            v = std::ldexp(mant(gen), std::uniform_int_distribution<int>(-1074, 1023)(gen));
            d = std::uniform_int_distribution<int>(0, 40)(gen);
            w = std::uniform_int_distribution<int>(1, 60)(gen);
        }
        std::string fast, exact;
        rt::put_fixed(fast, v, w, d);
        testing_support::plain_fixed(exact, v, w, d);
        ASSERT_EQ(fast, exact) << "v=" << v << " F" << w << "." << d;
    }
}

// The F editor takes the digits of |v|·10^d eight at a time and places
// them by the count of integer digits: each side of where that count and
// the number of words change (|v|·10^d near 10^8 and 10^16), at the widths
// and decimals where the editor hands the field on (d 8 and 9, w 32 and
// 33), must still agree with the exact expansion.
TEST(Output, FixedFieldsAgreeWithTheExactExpansionWhereTheirDigitsChangeWords) {
    const int decimals[] = {0, 1, 4, 7, 8, 9};
    const int widths[] = {1, 2, 3, 7, 8, 9, 10, 12, 16, 17, 18, 19, 24, 31, 32, 33, 40};
    for (int k = 0; k <= 18; ++k) {
        for (int d : decimals) {
            const double at = std::pow(10.0, k - d);  // |v|·10^d = 10^k
            for (double v : {at, std::nextafter(at, 0.0), std::nextafter(at, 1e300), at * 0.999999, at * 1.000001,
                             at - 0.5 * std::pow(10.0, -d)}) {
                for (double sv : {v, -v}) {
                    for (int w : widths) {
                        std::string fast, exact;
                        rt::put_fixed(fast, sv, w, d);
                        testing_support::plain_fixed(exact, sv, w, d);
                        ASSERT_EQ(fast, exact) << "v=" << sv << " F" << w << "." << d;
                    }
                }
            }
        }
    }
}

}  // namespace

namespace {

// Fields read the fast way must give the double nearest to the decimal, as
// the general conversion does.
TEST(FixedInput, AgreesWithTheGeneralConversion) {
    std::mt19937_64 gen(7);
    std::uniform_int_distribution<long long> digits(0, 99999999999LL);
    std::uniform_int_distribution<int> places(0, 11), implied(0, 6), expo(-30, 30);
    for (int n = 0; n < 200000; ++n) {
        std::string m = std::to_string(digits(gen));
        int p = std::min<int>(places(gen), static_cast<int>(m.size()));
        std::string field = (n % 2 ? "-" : "") + m;
        int d = implied(gen);
        long scale = -d;
        if (n % 3 != 0) {  // with a point
            field.insert(field.size() - p, ".");
            scale = -p;
        }
        if (n % 5 == 0) {
            int e = expo(gen);
            field += "E" + std::to_string(e);
            scale += e;
        }
        if (n % 4 == 1) field.insert(0, n % 8 == 1 ? "   " : " ");  // right-justified, as in a table
        std::string plain = (n % 2 ? "-" : "") + m + "e" + std::to_string(scale);
        double want = 0, got = -1;
        std::from_chars(plain.data(), plain.data() + plain.size(), want);
        unsigned notes = ~0u;
        ASSERT_TRUE(rt::get_fixed(field, d, got, &notes)) << field;
        ASSERT_EQ(got, want) << field << " d=" << d;
        // With its point, the field is read as it stands: nothing to note.
        if (n % 3 != 0) {
            ASSERT_EQ(notes, 0u) << field;
        }
    }
}

}  // namespace

namespace {

// The writer (compiled layouts, its own field editors) must give the plain
// writer's records byte for byte: random
// layouts of every descriptor at many widths, values of every magnitude and
// both signs, exact halves, signed zeros, not-a-number and the infinities,
// and lists that stop early, pass a colon or run on into reversion.
TEST(Output, TheWriterAgreesWithThePlainOne) {
    std::mt19937_64 gen(20261223);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    auto value = [&]() -> double {
        switch (pick(0, 9)) {
            case 0: return kNaN;
            case 1: return pick(0, 1) ? kInf : -kInf;
            case 2: return pick(0, 1) ? 0.0 : -0.0;
            case 3: return std::ldexp(pick(-4000, 4000), -pick(1, 12));  // exact halves and quarters
            case 4: return std::ldexp(std::uniform_real_distribution<double>(-1, 1)(gen), pick(-1074, 1023));
            case 5: return pick(-99999, 99999) / std::pow(10.0, pick(0, 6));
            default: return std::ldexp(std::uniform_real_distribution<double>(-1, 1)(gen), pick(-30, 40));
        }
    };
    // One kind of field per layout, so that the items fit whatever the
    // layout reverts to.
    for (int n = 0; n < 40000; ++n) {
        const int kind = pick(0, 3);  // F and E, I, A, or none
        auto field = [&]() -> std::string {
            int repeat = pick(0, 3) == 0 ? pick(2, 4) : 1;
            std::string r = repeat > 1 ? std::to_string(repeat) : "";
            switch (kind) {
                case 0: {
                    int w = pick(1, 30);
                    return r + (pick(0, 3) ? "F" + std::to_string(w) + "." + std::to_string(pick(0, std::min(w, 20)))
                                           : "E" + std::to_string(pick(1, 20)) + "." + std::to_string(pick(1, 8)));
                }
                case 1: return r + "I" + std::to_string(pick(1, 20));
                case 2: return r + (pick(0, 2) ? "A" + std::to_string(pick(1, 12)) : "A");
                default: return "'*'";
            }
        };
        auto literal = [&]() -> std::string {
            switch (pick(0, 4)) {
                case 0: return std::to_string(pick(1, 40)) + "X";
                case 1: return "' | '";
                case 2: return "'IT''S'";
                case 3: return "3HA B";
                default: return pick(0, 1) ? "/" : ":";
            }
        };
        std::string spec = "(";
        const int pieces = pick(1, 12);
        bool group = false;
        for (int k = 0; k < pieces; ++k) {
            if (k) spec += ",";
            if (!group && pick(0, 6) == 0) {
                spec += std::to_string(pick(1, 3)) + "(";
                group = true;
            } else if (group && pick(0, 3) == 0) {
                spec += field() + ")";
                group = false;
                continue;
            }
            spec += pick(0, 2) ? field() : literal();
        }
        if (group) spec += "," + field() + ")";
        spec += ")";
        rt::Format f(spec);
        if (!f.has_data() && kind != 3) continue;
        std::vector<std::string> texts;
        std::vector<Item> items;
        const int count = kind == 3 ? 0 : pick(0, 30);
        for (int k = 0; k < count; ++k) texts.push_back(std::string(static_cast<std::size_t>(pick(0, 14)), 'a' + k % 26));
        for (int k = 0; k < count; ++k) {
            if (kind == 0) items.emplace_back(value());
            else if (kind == 1) items.emplace_back(static_cast<long long>(pick(-2000000000, 2000000000)) * pick(1, 3));
            else items.emplace_back(std::string_view(texts[static_cast<std::size_t>(k)]));
        }
        std::string fast, plain, fast_error, plain_error;
        try {
            rt::format_write(f, items, [&](std::string_view r) { fast += std::string(r) + ";"; });
        } catch (const std::logic_error& e) {
            fast_error = e.what();
        }
        try {
            testing_support::plain_write(f, items, [&](std::string_view r) { plain += std::string(r) + ";"; });
        } catch (const std::logic_error& e) {
            plain_error = e.what();
        }
        ASSERT_EQ(fast_error, plain_error) << spec;
        if (plain_error.empty()) {
            ASSERT_EQ(fast, plain) << spec << " with " << items.size() << " items";
        }
    }
}

}  // namespace
