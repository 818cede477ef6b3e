// SPLINE as its callers see it: the knot records it reads and how it spaces
// the zero ones, ERROR's lines, what it hands back and what it leaves alone
// in each mode and failure, the knot values kept for the ratio analysis, and
// whole runs repeated in one process.  The numbers of the reports are held by
// the end-to-end cases (tests/fixtures/tavo30/spline*), checked independently
// by spline_checks/check_spline.py.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/text.h"
#include "common/units.h"
#include "tavo30/layouts.h"
#include "tavo30/plots.h"
#include "tavo30/program.h"
#include "tavo30/reports.h"
#include "tavo30/spline/spline.h"
#include "tests/support/dense_spline.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using growth::PlantTable;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

static constexpr rt::Format kMarker{"(A8)"};

using testing_support::count;
using testing_support::lines;

// Points at the times 0, 4, ..., 40, two plants each, on a smooth growth
// curve with a little scatter that does not repeat.
struct Data {
    std::vector<double> t, y;
};

Data growth_curve() {
    Data d;
    for (int h = 0; h <= 10; ++h) {
        for (int p = 0; p < 2; ++p) {
            const double t = 4.0 * h;
            d.t.push_back(t);
            d.y.push_back(-2.0 + 0.15 * t - 0.0012 * t * t + 0.03 * std::sin(1.3 * h + 2.1 * p));
        }
    }
    return d;
}

// The points of a curve analysis.
struct Points {
    PlantTable TIME, TRNY;
    int N = 0, NHARV = 0;
    explicit Points(const Data& d) : N(static_cast<int>(d.t.size())) {
        for (int i = 1; i <= N; ++i) TIME(i) = d.t[i - 1], TRNY(i) = d.y[i - 1];
        NHARV = 1;
        for (int i = 2; i <= N; ++i) NHARV += TIME(i) != TIME(i - 1);
    }
    tavo30::AnalysedCurve curve(bool ratrun = false) const {
        return {TIME, TRNY, N, growth::Name("DAYS"), growth::Name("DRYWT"), NHARV, 1.0, ratrun};
    }
};

// SPLINE on its own, with the knot values given.
tavo30::SplineResult spline(const Data& d, std::vector<double> knots, bool ratrun = false) {
    const Points p(d);
    const tavo30::AnalysedCurve curve = p.curve(ratrun);
    tavo30::KnotRecords records;
    records.count = static_cast<int>(knots.size());
    for (int k = 1; k <= records.count; ++k) records.value(k) = knots[k - 1];
    return tavo30::SPLINE(curve, tavo30::STEPWISE(curve, /*INSPL=*/true), records.count, records);
}

// The whole spline analysis of one curve as the program runs it, with the
// problem file holding the knot records and then a marker record, so that
// the test sees how far the call read.
struct Call {
    tavo30::SplineResult r;
    int NKNOT = 0;
    tavo30::KnotRecords knots;  // the values read, when none were given
    growth::Name next;  // the record after those the analysis read
    std::string summary, out, plot;
    bool fitted() const { return r.stage == tavo30::SplineStage::Fitted; }
};

// The plot file is connected by its first write, as in the program; its
// default name is redirected into the folder while the call runs.
struct PlotFileIn {
    explicit PlotFileIn(const fs::path& dir) { setenv("FORT4", (dir / "fort4").c_str(), 1); }
    ~PlotFileIn() { unsetenv("FORT4"); }
};

Call run_spline(const Data& d, int nknot, const std::vector<std::string>& records, bool ratrun = false,
                const tavo30::KnotRecords* given = nullptr) {
    TempDir dir("spline");
    std::string problem;
    for (const auto& r : records) problem += r + "\r\n";
    problem += "MARKER\r\n";
    write_file(dir.path() / "fort2", problem);
    Call c;
    c.NKNOT = nknot;
    {
        rt::Units io("TAVO30");
        io.open_input(growth::kProblemUnit, (dir.path() / "fort2").string());
        io.open_output(tavo30::kSummary, (dir.path() / "SUMMARY").string());
        io.open_output(tavo30::kOut, (dir.path() / "OUT").string());
        PlotFileIn plot_file(dir.path());
        const Points p(d);
        // Knot values given are used as the ratio analysis uses Z's or Y's;
        // otherwise the knot records are read where the program reads them.
        rt::UnitSink summary(io, tavo30::kSummary), out(io, tavo30::kOut), plot(io, tavo30::kPlot);
        const tavo30::ReportSinks reports{summary, out};
        const tavo30::AnalysedCurve curve = p.curve(ratrun);
        c.r = tavo30::spline_analysis(io.diagnostics(), curve, c.NKNOT, given ? *given : c.knots,
                                      [&](const tavo30::StepwiseResult& degree) {
                                          tavo30::write_goodness_of_fit(reports, curve, degree);
                                          if (!given) growth::read_knot_records(io, c.NKNOT, c.knots);
                                      });
        tavo30::write_spline(reports, curve, c.r);
        tavo30::plot_spline(plot, curve, c.r);
        tavo30::write_spline_fit(reports, curve, c.r);
        io.read(growth::kProblemUnit, kMarker, {c.next}, "the marker");
        io.close(tavo30::kSummary);
        io.close(tavo30::kOut);
        io.close(tavo30::kPlot);
    }
    c.summary = read_file(dir.path() / "SUMMARY");
    c.out = read_file(dir.path() / "OUT");
    if (fs::exists(dir.path() / "fort4")) c.plot = read_file(dir.path() / "fort4");
    return c;
}

// The knot report: "ESTIMATED" or "SET AS" and the position, as printed (7
// blanks before the word in SUMMARY, whose column 1 is carriage control, 8
// in OUT).
std::vector<std::pair<std::string, std::string>> knot_report(const std::string& report) {
    std::vector<std::pair<std::string, std::string>> r;
    for (const auto& l : lines(report)) {
        const std::size_t word = l.find_first_not_of(' ');
        if (word != 7 && word != 8) continue;
        for (auto [label, tag] : {std::pair{"ESTIMATED", "est"}, std::pair{"SET AS", "set"}}) {
            const std::string_view lead = label;
            if (l.compare(word, lead.size(), lead) == 0 && l.size() == word + lead.size() + 10)
                r.emplace_back(tag, l.substr(l.find_first_not_of(' ', word + lead.size())));
        }
    }
    return r;
}

// ---------------------------------------------------------------------------
// The knot records and their estimation

struct Estimation {
    const char* name;
    int nknot;                          // on entry
    std::vector<std::string> records;   // what the problem file holds before the marker
    std::vector<std::pair<std::string, std::string>> report;  // as printed, in order
    int errors;                         // ERROR(1) calls
    bool fitted;
};

void PrintTo(const Estimation& e, std::ostream* os) { *os << e.name; }

class KnotEstimation : public ::testing::TestWithParam<Estimation> {};

TEST_P(KnotEstimation, ReportsTheKnotsAndReadsOnlyTheirRecords) {
    const Estimation& e = GetParam();
    Call c = run_spline(growth_curve(), e.nknot, e.records);
    EXPECT_EQ(knot_report(c.out), e.report);
    EXPECT_EQ(knot_report(c.summary), e.report) << "the report goes to both reports";
    // ERROR writes its two lines to the summary alone.
    EXPECT_EQ(count(c.summary, "ERROR NUMBER  1"), e.errors);
    EXPECT_EQ(count(c.summary, "  KNOT POSITION ESTIMATION FAILS, KNOTS NOT IN ASCENDING ORDER?"), e.errors);
    EXPECT_EQ(count(c.out, "ERROR NUMBER"), 0);
    EXPECT_EQ(c.r.knot_errors, e.errors);
    EXPECT_EQ(c.fitted(), e.fitted);
    // The flags in the result are those of the records as read: a knot is
    // set where its record's value is not zero.
    for (int k = 1; k <= c.r.NKNOT; ++k)
        EXPECT_EQ(c.r.KSET(k), std::stod(e.records[k - 1]) != 0) << "knot " << k;
    // Exactly min(NKNOT, 5) records were read: the next one is the marker.
    EXPECT_EQ(std::string(c.next.view()), "MARKER  ");
    EXPECT_EQ(c.r.NKNOT, std::min(e.nknot, 5)) << "a count above 5 is taken as 5";
    EXPECT_EQ(c.NKNOT, e.nknot) << "the caller's count is left as it is";
}

INSTANTIATE_TEST_SUITE_P(
    Rules, KnotEstimation,
    ::testing::Values(
        Estimation{"all_zero_evenly_spaced", 3, {"0", "0", "0"},
                   {{"est", "10.00"}, {"est", "20.00"}, {"est", "30.00"}}, 0, true},
        Estimation{"zeros_around_a_set_knot", 3, {"0", "25.0", "0"},
                   {{"est", "12.50"}, {"set", "25.00"}, {"est", "32.50"}}, 0, true},
        // The set knot follows an estimated one and lies beyond the last
        // time: ERROR(1), the estimation goes on, and the fit turns the
        // knots down.
        Estimation{"set_knot_beyond_the_last_time", 2, {"0", "50.0"}, {{"est", "25.00"}, {"set", "50.00"}}, 1,
                   false},
        // Set knots in a row are not compared with each other; the sort
        // orders them.
        Estimation{"set_knots_out_of_order_are_sorted", 2, {"30.0", "10.0"}, {{"set", "10.00"}, {"set", "30.00"}},
                   0, true},
        // A set knot below the one before it that closes a run of zeros is
        // reported, spaced to regardless (35, 25, 15) and sorted.
        Estimation{"set_knot_below_the_one_before", 3, {"35.0", "0", "15.0"},
                   {{"set", "15.00"}, {"est", "25.00"}, {"set", "35.00"}}, 1, true},
        // The flags stay with the records: after the sort the first knot (10,
        // set in the file) is reported, and migrated, as the estimated one.
        Estimation{"flags_stay_in_record_order", 3, {"0", "30.0", "10.0"},
                   {{"est", "10.00"}, {"set", "15.00"}, {"set", "30.00"}}, 0, true},
        Estimation{"minus_zero_is_estimated", 1, {"-0.0"}, {{"est", "20.00"}}, 0, true},
        Estimation{"seven_asked_five_read", 7, {"0", "0", "0", "0", "0"},
                   {{"est", "6.67"}, {"est", "13.33"}, {"est", "20.00"}, {"est", "26.67"}, {"est", "33.33"}}, 0,
                   true},
        Estimation{"records_with_more_on_the_line", 2, {"0 99", "17.5,3*1"}, {{"est", "8.75"}, {"set", "17.50"}},
                   0, true}),
    [](const auto& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// What SPLINE hands back

// The tables of a full analysis are those of the dense least-squares fit
// with the knots the migration left (to rounding: see spline_fit_test).
TEST(SplineResults, TheTablesAreThoseOfTheDenseFitOfTheMigratedKnots) {
    const Data d = growth_curve();
    const int N = static_cast<int>(d.t.size());
    const tavo30::SplineResult r = spline(d, {0, 0});
    ASSERT_EQ(r.stage, tavo30::SplineStage::Fitted);
    EXPECT_EQ(r.NKNOT, 2);
    EXPECT_EQ(r.initial(1), 40.0 / 3) << "evenly spaced";
    ASSERT_GE(r.trials, 1);
    EXPECT_EQ(r.trials, r.accepted + 1) << "the last trial was turned down";
    EXPECT_EQ(r.trial_SS(1) < r.initial_SS, r.accepted > 0);
    for (int t = 2; t <= r.accepted; ++t) EXPECT_LT(r.trial_SS(t), r.trial_SS(t - 1));

    std::vector<double> knots{r.migrated(1), r.migrated(2)};
    const testing_support::DenseSpline ref(d.t, d.y, std::vector<double>(d.t.size(), 1.0), knots);
    const tavo30::CurveFit& fit = r.fit;
    ASSERT_EQ(fit.N, N);
    EXPECT_EQ(fit.NDF, N - 2 - 4);
    EXPECT_NEAR(r.FIT.SSRES, static_cast<double>(ref.ss), 1e-12 * static_cast<double>(ref.ss));
    EXPECT_NEAR(fit.RESMS, static_cast<double>(ref.sigma2), 1e-12 * static_cast<double>(ref.sigma2));
    double mean = 0, ss = 0;
    for (int i = 1; i <= N; ++i) {
        const tavo30::FittedPlant& p = fit.plants(i);
        const double x = d.t[i - 1];
        EXPECT_NEAR(p.fit, static_cast<double>(ref.value(x, 0)), 1e-13 * static_cast<double>(ref.magnitude(x, 0)));
        EXPECT_NEAR(p.rgr, static_cast<double>(ref.value(x, 1)), 1e-13 * static_cast<double>(ref.magnitude(x, 1)));
        const double v0 = static_cast<double>(ref.variance(x, 0)), v1 = static_cast<double>(ref.variance(x, 1));
        EXPECT_NEAR(p.se * p.se, v0, 1e-12 * v0) << "plant " << i;
        EXPECT_NEAR(p.rgr_var, v1, 1e-12 * v1) << "plant " << i;
        EXPECT_EQ(p.residual, p.TRNY - p.fit);
        EXPECT_EQ(p.continues, i % 2 == 0) << "two plants a harvest";
        mean += p.rgr;
    }
    mean /= N;
    for (int i = 1; i <= N; ++i) ss += (fit.plants(i).rgr - mean) * (fit.plants(i).rgr - mean);
    EXPECT_NEAR(fit.RGRMN, mean, 1e-15);
    EXPECT_NEAR(fit.RGRSS, ss, 1e-15);
    // One growth rate per harvest, from its first plant.
    ASSERT_EQ(fit.nrates, 11);
    for (int h = 1; h <= 11; ++h) {
        EXPECT_EQ(fit.rates(h).time, 4.0 * (h - 1));
        EXPECT_EQ(fit.rates(h).rate, fit.plants(2 * h - 1).rgr);
        EXPECT_EQ(fit.rates(h).se, std::sqrt(fit.plants(2 * h - 1).rgr_var));
    }
}

// The migration keeps the fit of the accepted knots as the final fit: it is
// the fit that SP3FIT makes of those knots afresh, to the bit.
TEST(SplineResults, TheFinalFitIsTheFitOfTheMigratedKnots) {
    for (std::vector<double> knots : {std::vector<double>{0, 0}, {0, 22.0, 0}, {30.0}, {0, 0, 0, 0, 0}}) {
        const Data d = growth_curve();
        const tavo30::SplineResult r = spline(d, knots);
        ASSERT_EQ(r.stage, tavo30::SplineStage::Fitted);
        const Points p(d);
        tavo30::SplineFit again;
        for (int k = 1; k <= r.NKNOT; ++k) again.KNOT(k + 4) = r.migrated(k);
        PlantTable WT;
        WT.fill(1.0);
        int IFAIL = -1;
        tavo30::SP3FIT(p.N, r.NINTV, p.TIME, p.TRNY, WT, again, IFAIL);
        ASSERT_EQ(IFAIL, 0);
        EXPECT_EQ(std::memcmp(&again, &r.FIT, sizeof again), 0) << knots.size() << " knots";
    }
}

TEST(SplineResults, AFullAnalysisWritesBothPlotBlocks) {
    Call c = run_spline(growth_curve(), 2, {"0", "0"});
    ASSERT_TRUE(c.fitted());
    auto p = lines(c.plot);
    ASSERT_EQ(p.size(), static_cast<std::size_t>(1 + 22 + 1 + 11));
    EXPECT_EQ(p[0], " DAYS    Trn DRYWT            22");
    EXPECT_EQ(p[23], " DAYS    RGR DRYWT            11");
}

TEST(SplineResults, TheRatioRunHasNoRates) {
    const Data d = growth_curve();
    const tavo30::SplineResult r = spline(d, {0, 0}, /*ratrun=*/true);
    ASSERT_EQ(r.stage, tavo30::SplineStage::Fitted);
    EXPECT_FALSE(r.fit.has_rates);
    EXPECT_EQ(r.fit.nrates, 0);
    EXPECT_EQ(r.fit.RESMS, 0) << "not set in the ratio run";
    EXPECT_EQ(r.fit.RGRSS, 0);
    EXPECT_EQ(r.fit.NDF, static_cast<int>(d.t.size()) - 6);
    for (int i = 1; i <= r.fit.N; ++i) EXPECT_EQ(r.fit.plants(i).raw, d.y[i - 1]) << "the value itself";

    Call c = run_spline(d, 2, {"0", "0"}, /*ratrun=*/true);
    EXPECT_EQ(count(c.plot, "RGR "), 0);
    EXPECT_EQ(count(c.out, "RELATIVE GROWTH RATES"), 0);
    EXPECT_NE(c.out.find("    0.00    |  -2.0000 |   -2.0000"), std::string::npos) << c.out;
}

// Knots the fit turns down, or data too few for the cubic: a message on both
// reports, no tables, and every result as the caller had it.
struct Refusal {
    const char* name;
    Data data;
    int nknot;
    std::vector<std::string> records;
    const char* reason;
    bool knot_report;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class SplineRefused : public ::testing::TestWithParam<Refusal> {};

TEST_P(SplineRefused, SaysWhyAndFitsNothing) {
    const Refusal& r = GetParam();
    Call c = run_spline(r.data, r.nknot, r.records);
    EXPECT_EQ(c.r.stage, r.knot_report ? tavo30::SplineStage::InitialRejected : tavo30::SplineStage::TooFewPoints);
    EXPECT_EQ(c.r.fit.N, 0);
    const std::string message = std::string("*** THE SPLINE FOR DRYWT    CANNOT BE FITTED: ") + r.reason;
    EXPECT_EQ(count(c.out, message), 1) << c.out;
    EXPECT_EQ(count(c.summary, message), 1);
    EXPECT_EQ(count(c.out, "*** ITS TABLES AND PLOT BLOCKS ARE SKIPPED, WITH ALL THAT DEPENDS ON THEM"), 1);
    EXPECT_EQ(count(c.out, "KNOT DATA FOR"), r.knot_report ? 1 : 0);
    // Nothing of a fit is printed: no sum of squares, no tables, no plot file.
    EXPECT_EQ(count(c.out, "SUM OF SQUARES (RES)"), 0);
    EXPECT_EQ(count(c.out, "RAW, TRANSFORMED AND FITTED VALUES"), 0);
    EXPECT_EQ(c.plot, "");
    // The knot records were read all the same.
    EXPECT_EQ(std::string(c.next.view()), "MARKER  ");
}

// Two plants at each of the given times.
Data harvests(std::initializer_list<double> times) {
    Data d;
    for (double t : times)
        for (int p = 0; p < 2; ++p) d.t.push_back(t), d.y.push_back(0.1 * t + 0.01 * p + 0.0003 * t * t);
    return d;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplineRefused,
    ::testing::Values(
        Refusal{"knot_beyond_the_last_time", growth_curve(), 2, {"0", "50.0"},
                "A KNOT LIES AT OR BEYOND THE FIRST OR THE LAST TIME", true},
        Refusal{"knot_at_the_first_time", growth_curve(), 1, {"-0.0001"},
                "A KNOT LIES AT OR BEYOND THE FIRST OR THE LAST TIME", true},
        Refusal{"two_knots_before_the_second_time", growth_curve(), 2, {"1.0", "2.0"},
                "THE KNOTS LEAVE A B-SPLINE WITHOUT A DATA TIME OF ITS OWN", true},
        // Four times carry the cubic but not the five coefficients of one knot.
        Refusal{"fewer_times_than_coefficients", harvests({0, 10, 20, 30}), 1, {"0"},
                "FEWER DISTINCT TIMES THAN SPLINE COEFFICIENTS", true},
        Refusal{"three_times_carry_no_cubic", harvests({0, 10, 20}), 2, {"0", "0"},
                "TOO FEW PLANTS OR DISTINCT TIMES", false}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(SplineResults, AnInterpolatingFitHasValuesAndSlopesButNoVariances) {
    Data d;
    for (int i = 0; i < 6; ++i) d.t.push_back(10.0 * i), d.y.push_back(std::log(1.0 + i + 0.1 * i * i));
    Call c = run_spline(d, 2, {"0", "0"});
    ASSERT_TRUE(c.fitted());
    const tavo30::CurveFit& fit = c.r.fit;
    EXPECT_EQ(fit.NDF, 0);
    for (int i = 1; i <= 6; ++i) {
        EXPECT_NEAR(fit.plants(i).fit, d.y[i - 1], 1e-12) << "the spline passes through every point";
        EXPECT_TRUE(std::isfinite(fit.plants(i).rgr));
        EXPECT_TRUE(std::isnan(fit.plants(i).rgr_var));
        EXPECT_TRUE(std::isnan(fit.plants(i).se));
    }
    EXPECT_GT(fit.plants(1).rgr, fit.plants(6).rgr);
    EXPECT_EQ(count(c.summary, "ERROR IN DEGREES OF FREEDOM FOR TVALUE"), 1);
}

// ---------------------------------------------------------------------------
// Knot values kept for the ratio analysis

TEST(KeptKnots, AreUsedInsteadOfRecords) {
    tavo30::KnotRecords kept;
    kept.count = 2;
    kept.value(1) = 0;
    kept.value(2) = 22.0;
    Call c = run_spline(growth_curve(), 2, {"99.0", "99.0"}, /*ratrun=*/true, &kept);
    EXPECT_TRUE(c.fitted());
    EXPECT_EQ(knot_report(c.out), (std::vector<std::pair<std::string, std::string>>{{"est", "11.00"},
                                                                                     {"set", "22.00"}}));
    // No record was read: the file still stands at its first.
    EXPECT_EQ(std::string(c.next.view()), "99.0    ");
}

TEST(KeptKnots, ValuesReadFromTheFileAreKept) {
    Call c = run_spline(growth_curve(), 7, {"0", "12.5", "-0.0", "0", "33.0"});
    const tavo30::KnotRecords& records = c.knots;
    ASSERT_EQ(records.count, 5);
    EXPECT_EQ(records.value(1), 0.0);
    EXPECT_EQ(records.value(2), 12.5);
    EXPECT_TRUE(std::signbit(records.value(3))) << "as read, before any estimation";
    EXPECT_EQ(records.value(5), 33.0);
}

TEST(KeptKnots, TooFewIsAFaultOfTheCaller) {
    tavo30::KnotRecords kept;
    kept.count = 1;
    EXPECT_THROW(run_spline(growth_curve(), 2, {}, true, &kept), std::logic_error);
}

// ---------------------------------------------------------------------------
// Whole runs in one process: nothing of one run (or of one analysis) may
// reach the next, so each run of a case writes exactly its expected files,
// whatever ran before it.

TEST(RepeatedRuns, EachRunWritesItsExpectedFiles) {
    const char* cases[] = {"spline_rejected", "spline_dispatch", "spline_rejected", "spline_small", "splinemix"};
    const fs::path home = fs::current_path();
    for (const char* name : cases) {
        TempDir dir(name);
        const fs::path src = testing_support::fixture(std::string("tavo30/") + name);
        for (const char* f : {"fort1", "fort2"}) fs::copy_file(src / f, dir.path() / f);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        const int status = tavo30::run();
        ASSERT_EQ(chdir(home.c_str()), 0);
        EXPECT_EQ(status, 0) << name;
        for (const char* f : {"SUMMARY", "OUT", "fort4"}) {
            EXPECT_TRUE(read_file(dir.path() / f) == read_file(src / "expected" / f)) << name << ": " << f;
        }
    }
}

}  // namespace
