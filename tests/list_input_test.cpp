// List-directed input: separators, repeats, nulls, the slash, records.
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "tests/support/text.h"
#include "common/list_input.h"

namespace {

using testing_support::Records;

struct Case {
    std::vector<std::string> lines;
    std::vector<int> expected;  // -1: the item keeps its value
    std::size_t records_read;
};

void PrintTo(const Case& c, std::ostream* os) {
    for (auto& l : c.lines) *os << '[' << l << ']';
}

class Integers : public ::testing::TestWithParam<Case> {};

TEST_P(Integers, ReadAsAFortranListWould) {
    const Case& c = GetParam();
    Records src{c.lines};
    std::vector<int> v(c.expected.size(), -1);
    std::vector<rt::InItem> items(v.begin(), v.end());
    items.clear();
    for (int& x : v) items.emplace_back(x);
    ASSERT_TRUE(rt::list_read(items, std::ref(src)));
    EXPECT_EQ(v, c.expected);
    EXPECT_EQ(src.next, c.records_read);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, Integers,
    ::testing::Values(Case{{"1 2"}, {1, 2}, 1},
                      Case{{"0,3"}, {0, 3}, 1},
                      Case{{"  7 ,  -5  "}, {7, -5}, 1},
                      Case{{"\t4\t+6"}, {4, 6}, 1},
                      Case{{"2*1"}, {1, 1}, 1},
                      Case{{"3*9", "ignored"}, {9, 9}, 1},          // the rest of the record is skipped
                      Case{{"2", "3 4 5"}, {2, 3, 4, 5}, 2},        // over several records
                      Case{{"", "  ", "8"}, {8}, 3},                // blank records carry no value
                      Case{{"1,,3"}, {1, -1, 3}, 1},                // a null value
                      Case{{",5"}, {-1, 5}, 1},                     // a leading comma is a null
                      Case{{"1", ",2"}, {1, 2}, 2},                 // a line end then a comma: one separator
                      Case{{"1,", ",2"}, {1, -1, 2}, 2},
                      Case{{"2*,7"}, {-1, -1, 7}, 1},               // r* stands for r nulls
                      Case{{"2 0 / one segment"}, {2, 0, -1}, 1},   // a slash ends the read
                      Case{{"4/"}, {4, -1}, 1},
                      Case{{"2 1 5 extra"}, {2, 1, 5}, 1}));

TEST(Reals, NumberForms) {
    Records src{{"28.0 0 -1.5e1 .5 2.5D0 7."}};
    double v[6];
    std::vector<rt::InItem> items;
    for (double& x : v) items.emplace_back(x);
    ASSERT_TRUE(rt::list_read(items, std::ref(src)));
    EXPECT_EQ(v[0], 28.0);
    EXPECT_EQ(v[1], 0.0);
    EXPECT_EQ(v[2], -15.0);
    EXPECT_EQ(v[3], 0.5);
    EXPECT_EQ(v[4], 2.5);
    EXPECT_EQ(v[5], 7.0);
}

// Magnitudes beyond the range of a double are refused, as in a fixed
// field; below the smallest normal double a value is read as 0 and noted
// with its place in the list.
TEST(Reals, OutOfRange) {
    for (const char* big : {"1E400", "-1.8e308", "2*1d309"}) {
        Records src{{big}};
        double v = 0, w = 0;
        try {
            rt::list_read(std::vector<rt::InItem>{v, w}, std::ref(src));
            ADD_FAILURE() << big << ": no error";
        } catch (const rt::ListError& e) {
            EXPECT_EQ(e.expected, "a number within the range of a double (below 1.8E+308)") << big;
            EXPECT_EQ(e.found, big);
        }
    }
    Records src{{"1.5 1E-400 -4.9e-324 2.2250738585072014e-308 1e308"}};
    double v[5];
    std::vector<rt::InItem> items;
    for (double& x : v) items.emplace_back(x);
    std::vector<rt::ReadNote> notes;
    ASSERT_TRUE(rt::list_read(items, std::ref(src), [&](const rt::ReadNote& n) { notes.push_back(n); }));
    EXPECT_EQ(v[1], 0.0);
    EXPECT_FALSE(std::signbit(v[2]));
    EXPECT_EQ(v[3], 2.2250738585072014e-308);
    EXPECT_EQ(v[4], 1e308);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].kinds, rt::ReadNote::kUnderflow);
    EXPECT_EQ(notes[0].item, 2);
    EXPECT_EQ(notes[0].found, "1E-400");
    EXPECT_EQ(notes[1].item, 3);
}

// The reader's errors are errors of the run, so that the end of a run
// reports them wherever they are raised.
TEST(Errors, AListErrorIsARunError) {
    static_assert(std::is_base_of_v<rt::RunError, rt::ListError>);
    Records src{{"1 x"}};
    int a = 0, b = 0;
    try {
        rt::list_read(std::vector<rt::InItem>{a, b}, std::ref(src));
        FAIL() << "no error";
    } catch (const rt::RunError& e) {
        EXPECT_STREQ(e.what(), "value 2: expected a whole number, found \"x\"");
    }
}

TEST(Errors, WrongFormsNameTheItemAndWhatWasFound) {
    struct Bad {
        std::string line;
        int item;
        std::string found;
    };
    for (const Bad& b : {Bad{"1 x", 2, "x"}, Bad{"1.5", 1, "1.5"}, Bad{"3000000000", 1, "3000000000"},
                         Bad{"0*4", 1, "0*4"}, Bad{"a*4", 1, "a*4"}, Bad{"1 2*x", 2, "2*x"}}) {
        Records src{{b.line}};
        int a = 0, c = 0;
        try {
            rt::list_read(std::vector<rt::InItem>{a, c}, std::ref(src));
            ADD_FAILURE() << b.line << ": no error";
        } catch (const rt::ListError& e) {
            EXPECT_EQ(e.item, b.item) << b.line;
            EXPECT_EQ(e.found, b.found) << b.line;
        }
    }
}

TEST(Errors, EndOfFileBeforeTheListIsComplete) {
    int a = 0, b = 0;
    Records empty{{}};
    EXPECT_FALSE(rt::list_read(std::vector<rt::InItem>{a, b}, std::ref(empty)));
    Records one{{"5"}};
    EXPECT_FALSE(rt::list_read(std::vector<rt::InItem>{a, b}, std::ref(one)));
    EXPECT_EQ(a, 5);
}

// A list read in parts (a count, then that many entries, as the joinery
// record gives its boundaries) takes exactly the values that one read of
// the whole list takes: repeats and nulls run on from one part into the
// next, a slash in either part ends the list, and records are read alike.
struct PartsCase {
    std::vector<std::string> lines;
    std::size_t first;  // items in the first part
    std::size_t total;
};

void PrintTo(const PartsCase& c, std::ostream* os) {
    for (auto& l : c.lines) *os << '[' << l << ']';
    *os << " first " << c.first << " of " << c.total;
}

class InParts : public ::testing::TestWithParam<PartsCase> {};

TEST_P(InParts, TakeWhatOneReadOfTheWholeListTakes) {
    const PartsCase& c = GetParam();
    auto read = [&](bool parts) {
        Records src{c.lines};
        std::vector<int> v(c.total, -1);
        std::vector<rt::InItem> items;
        for (int& x : v) items.emplace_back(x);
        const std::span<const rt::InItem> all(items);
        if (parts) {
            auto next = std::ref(src);
            rt::ListReader list{next};
            EXPECT_TRUE(list.read(all.first(c.first)));
            EXPECT_TRUE(list.read(all.subspan(c.first)));
        } else {
            EXPECT_TRUE(rt::list_read(all, std::ref(src)));
        }
        return std::make_pair(v, src.next);
    };
    EXPECT_EQ(read(true), read(false));
}

INSTANTIATE_TEST_SUITE_P(
    Records, InParts,
    ::testing::Values(PartsCase{{"3 2 4 6"}, 2, 4},
                      PartsCase{{"3 2", "4", "6 next"}, 2, 4},       // over records, the rest skipped
                      PartsCase{{"3*2 5"}, 2, 4},                     // a repeat runs on into the second part
                      PartsCase{{"2 4*7 after"}, 2, 5},
                      PartsCase{{"2,2*,1"}, 2, 4},                    // nulls likewise
                      PartsCase{{"2 2 5 /", "9"}, 2, 4},              // a slash in the second part
                      PartsCase{{"2 / 4 6"}, 2, 4},                   // a slash in the first: nothing more
                      PartsCase{{"2 0"}, 2, 2},                       // nothing in the second part
                      PartsCase{{"2,", ",3 4"}, 2, 4}));

TEST(InParts, NumberTheValuesThroughTheWholeList) {
    Records src{{"2 2 5 X"}};
    int v[4] = {};
    const rt::InItem first[] = {v[0], v[1]};
    const rt::InItem rest[] = {v[2], v[3]};
    auto next = std::ref(src);
    rt::ListReader list{next};
    ASSERT_TRUE(list.read(first));
    try {
        list.read(rest);
        FAIL() << "no error";
    } catch (const rt::ListError& e) {
        EXPECT_EQ(e.item, 4);
        EXPECT_EQ(e.found, "X");
    }
}

}  // namespace
