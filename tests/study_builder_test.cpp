// The study value made from a table and its description, as the packages
// make it from data frames: numeric columns as numbers (not-a-number a
// missing value), text columns as text.  The end-to-end tests
// (study_run_test.py, study_roundtrip_test.py) run the programs on tables
// read from files; these check the values the builder hands them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/study_builder.h"

namespace {

using growth::build_study;
using growth::BuiltStudy;
using growth::ColumnTable;
using growth::StudyProgram;
using growth::StudySpec;

constexpr double kNA = std::numeric_limits<double>::quiet_NaN();

growth::Column numbers(std::string name, std::vector<double> v) { return {std::move(name), {}, std::move(v)}; }
growth::Column texts(std::string name, std::vector<std::string> v) { return {std::move(name), std::move(v), {}}; }

// Six plants at three harvests, two cultivars, a data frame's columns.
ColumnTable frame() {
    ColumnTable t;
    t.columns = {texts("id", {"a1", "a2", "b1", "b2", "a3", "b3"}),
                 numbers("leaf", {1.5, 1.6, 2.5, 2.6, 3.5, kNA}),
                 numbers("day", {0, 0, 7, 7, 14, 14}),
                 texts("cultivar", {"A", "A", "B", "B", "A", "B"}),
                 numbers("area", {10, 11, 20, 21, 30, 31})};
    t.line = {2, 3, 4, 5, 6, 7};
    return t;
}

StudySpec spec() {
    StudySpec s;
    s.title = "Frame study";
    s.time = "day";
    s.plant = "id";
    growth::AnalysisSpec a;
    a.title = "Leaf and area";
    a.y = {"leaf"};
    a.z = {"area"};
    a.y_knots.knots = {14.0, std::nullopt};
    a.span = 3;
    a.boundaries = {1};
    s.analyses = {a};
    return s;
}

std::string name(const growth::Name& n) { return growth::trimmed(n); }

TEST(StudyBuilder, ADataFramesColumnsMakeTheDataSetInTheirOrderAndASubProblemOfThePlantsWithValues) {
    const BuiltStudy b = build_study(frame(), spec(), StudyProgram::Tavo30);
    ASSERT_EQ(b.error, "");
    ASSERT_EQ(b.groups.size(), 1u);
    const growth::BuiltGroup& g = b.groups[0];
    // The time first, then the columns of numbers in the table's order.
    EXPECT_EQ(name(g.ds.VNAME(1)), "day");
    EXPECT_EQ(name(g.ds.VNAME(2)), "leaf");
    EXPECT_EQ(name(g.ds.VNAME(3)), "area");
    EXPECT_EQ(name(g.ds.VNAME(4)), "");
    EXPECT_EQ(g.ds.NPLANT, 6);
    EXPECT_EQ(g.ds.DATA(3, 1), 7);
    EXPECT_EQ(g.ds.DATA(3, 3), 20);
    EXPECT_EQ(growth::trimmed(g.ds.TITLE), "");  // a data frame has no file name, and no data_title was given
    const growth::BuiltSubProblem& s = g.subs.at(0);
    EXPECT_EQ(s.plants, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(s.table_rows, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(s.plant_ids, (std::vector<std::string>{"a1", "a2", "b1", "b2", "a3"}));
    ASSERT_EQ(s.warnings.size(), 1u);
    EXPECT_EQ(s.warnings[0],
              "the table: analysis 1 (\"Leaf and area\") leaves out 1 plant with a missing value: line 7 (b3, time 14) "
              "has none in leaf");
    EXPECT_EQ(s.sub.sp.IY(1), 2);
    EXPECT_EQ(s.sub.sp.IZ(1), 3);
    // One set knot and one estimated, as the knot records give them.
    EXPECT_EQ(s.sub.knots.KNOTY, 2);
    EXPECT_EQ(s.sub.knots.Y.value(1), 14.0);
    EXPECT_EQ(s.sub.knots.Y.value(2), 0.0);
    EXPECT_EQ(s.sub.knots.KNOTZ, 0);
}

TEST(StudyBuilder, RgrTakesTheSpanAndBoundariesAndTavo30IgnoresThem) {
    StudySpec sp = spec();
    sp.analyses[0].span = 1;  // TAVO30 does not read it
    EXPECT_EQ(build_study(frame(), sp, StudyProgram::Tavo30).error, "");
    EXPECT_NE(build_study(frame(), sp, StudyProgram::Rgr).error, "");
    const BuiltStudy r = build_study(frame(), spec(), StudyProgram::Rgr);
    ASSERT_EQ(r.error, "");
    const growth::JoineryRecord& j = r.groups[0].subs[0].sub.joinery;
    EXPECT_EQ(j.ISMOOTH, 3);
    EXPECT_EQ(j.NBOUND, 1);
    EXPECT_EQ(j.IBOUND(2), 1);
    EXPECT_EQ(r.groups[0].subs[0].sub.knots.KNOTY, 0);  // RGR does not read the knots
}

TEST(StudyBuilder, GroupsInOrderOfFirstAppearanceEachWithItsOwnPlants) {
    StudySpec sp = spec();
    sp.by = {"cultivar"};
    sp.analyses[0].boundaries.clear();
    const BuiltStudy b = build_study(frame(), sp, StudyProgram::Rgr);
    ASSERT_EQ(b.error, "");
    ASSERT_EQ(b.groups.size(), 2u);
    EXPECT_EQ(b.groups[0].folder, "cultivar=A");
    EXPECT_EQ(b.groups[1].folder, "cultivar=B");
    EXPECT_EQ(b.groups[0].rows, (std::vector<std::size_t>{0, 1, 4}));
    EXPECT_EQ(b.groups[1].rows, (std::vector<std::size_t>{2, 3, 5}));
    // Plant 2 of group B is the table's row 4.
    EXPECT_EQ(b.groups[1].subs[0].table_rows, (std::vector<int>{3, 4}));
}

TEST(StudyBuilder, TheTablesTakeTheTitlesWholeAndTheUnitsOfEachSum) {
    StudySpec sp = spec();
    sp.title = std::string(70, 'T');
    sp.units = {{"day", "d"}, {"leaf", "g"}, {"area", "cm2"}};
    sp.analyses[0].y = {"leaf", "area"};
    sp.analyses[0].z = {"area", "area"};
    sp.analyses[0].y_name = "leaf_and_area";
    const BuiltStudy b = build_study(frame(), sp, StudyProgram::Tavo30);
    ASSERT_EQ(b.error, "");
    EXPECT_EQ(b.title, sp.title);
    EXPECT_EQ(b.time_unit, "d");
    ASSERT_EQ(b.groups[0].warnings.size(), 1u);  // the title cut for the reports
    EXPECT_EQ(b.groups[0].warnings[0].rfind("key title: the title is 70 characters, more than the 60", 0), 0u)
        << b.groups[0].warnings[0];
    const growth::BuiltSubProblem& s = b.groups[0].subs[0];
    EXPECT_EQ(s.y_unit, "g+cm2");
    EXPECT_EQ(s.z_unit, "cm2");
    EXPECT_EQ(s.y_name, "leaf_and_area");
    EXPECT_EQ(name(s.sub.sp.YNAME), "leaf_and");
    EXPECT_EQ(s.z_name, "Z");
    EXPECT_EQ(s.ratio_name, "leaf_and_area/Z");
}

// What the builder refuses, with the start of its message.
TEST(StudyBuilder, RefusesWhatTheClassicStudyCannotHold) {
    struct Case {
        const char* what;
        void (*change)(StudySpec&, ColumnTable&);
        const char* message;
    };
    const Case cases[] = {
        {"a column not in the table", [](StudySpec& s, ColumnTable&) { s.analyses[0].z = {"aera"}; },
         "key z of [[analysis]] 1: no column \"aera\" in the table; its columns are: area, id,"},
        {"a sum of four", [](StudySpec& s, ColumnTable&) { s.analyses[0].y = {"leaf", "leaf", "area", "area"}; },
         "key y of [[analysis]] 1: 4 columns, a sum takes 1 to 3"},
        {"six knots", [](StudySpec& s, ColumnTable&) { s.analyses[0].y_knots.knots.assign(6, std::nullopt); },
         "key y_knots of [[analysis]] 1: 6 knots, a spline takes at most 5"},
        {"a time divisor of 0", [](StudySpec& s, ColumnTable&) { s.analyses[0].time_divisor = 0; },
         "key time_divisor of [[analysis]] 1: it is 0, and must not be 0"},
        {"no plant with a value", [](StudySpec&, ColumnTable& t) { t.columns[1].number.assign(6, kNA); },
         "the table: analysis 1 (\"Leaf and area\") has no plant with a value in every column it uses"},
        {"no plant with a time", [](StudySpec&, ColumnTable& t) { t.columns[2].number.assign(6, kNA); },
         "the table: no plant has a time (day)"},
    };
    for (const Case& c : cases) {
        StudySpec s = spec();
        ColumnTable t = frame();
        c.change(s, t);
        const BuiltStudy b = build_study(t, s, StudyProgram::Tavo30);
        EXPECT_EQ(b.error.rfind(c.message, 0), 0u) << c.what << ": " << b.error;
        EXPECT_TRUE(b.groups.empty()) << c.what;
    }
}

}  // namespace
