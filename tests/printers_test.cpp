// The printers of both programs into sinks that keep their records: whole
// blocks of a report or a plot file from results made by hand, so that what
// is printed, in which file and in which order, is seen apart from the
// analyses.
#include <gtest/gtest.h>

#include <string>

#include "rgr/plots.h"
#include "rgr/reports.h"
#include "tavo30/plots.h"
#include "tavo30/reports.h"
#include "tests/support/memory_sink.h"

namespace {

using testing_support::MemorySink;

// Three harvests in two segments (1 and 2..3), with rates and estimates
// whose degrees of freedom are 0 at the first harvest.
rgr::RateResults three_harvests(rgr::HarvestTable& HTIME) {
    rgr::RateResults r;
    r.segments.ISMOOTH = 2;
    r.segments.NBOUND = 1;
    r.segments.IBOUND(1) = 0;
    r.segments.IBOUND(2) = 1;
    r.segments.IBOUND(3) = 3;
    for (int h = 1; h <= 3; ++h) {
        HTIME(h) = 7.0 * h;
        r.Y.RATE(h) = 0.125 * h;
        r.Y.SERATE(h) = 0.015625 * h;
        r.Y.DFRATE(h) = h - 1;
        r.Z.RATE(h) = -0.25 * h;
        r.Z.SERATE(h) = 0.03125;
        r.Z.DFRATE(h) = h - 1;
        r.limitsY(h) = {static_cast<float>(0.5 * h), static_cast<float>(-0.5 * h)};
        r.limitsZ(h) = {1.0f, -1.0f};
        r.ratio.EST(h) = 1.5 * h;
        r.ratio.SEEST(h) = 0.25;
        r.ratio.DFEST(h) = 2 * (h - 1);
        r.limitsE(h) = {static_cast<float>(2.0 * h), static_cast<float>(h)};
    }
    return r;
}

// The rate reports scale the rates and their standard errors by RMULT, each
// segment after an empty line, the same lines to SUMMARY and to OUT.
TEST(RgrPrinters, RateReportsScaleByRmultSegmentBySegmentToBothReports) {
    rgr::HarvestTable HTIME;
    const rgr::RateResults r = three_harvests(HTIME);
    MemorySink summary, out;
    const growth::Name Y("DRYWT"), Z("AREA");
    const rt::Chars<20> elabel("1/Z.dY/dX");
    rgr::write_rates({summary, out}, {Y, Z, elabel}, 2.0, HTIME, r);
    rgr::write_estimates({summary, out}, {Y, Z, elabel}, HTIME, r);
    auto rates = [](const char* name, const char* rows) {
        return std::string("1 RGR ESTIMATES FOR ") + name +
               " BASED ON JOINERY ANALYSIS OF  2 SEGMENTS\n"
               " AND A SMOOTHING FACTOR OF  2\n"
               "\n"
               "    HARVEST    TIME       RGR      S.E.        D.F.\n"
               "\n" +
               rows;
    };
    const std::string expected =
        rates("DRYWT   ",
              " \n"
              "       1        7.     0.25000   0.03125         0\n"
              " \n"
              "       2       14.     0.50000   0.06250         1\n"
              "       3       21.     0.75000   0.09375         2\n") +
        rates("AREA    ",
              " \n"
              "       1        7.    -0.50000   0.06250         0\n"
              " \n"
              "       2       14.    -1.00000   0.06250         1\n"
              "       3       21.    -1.50000   0.06250         2\n") +
        "1 ESTIMATED VALUES FOR 1/Z.dY/dX \n"
        "      BASED ON THE RATIO OF DRYWT    TO AREA    \n"
        "      AND THE RELATIVE GROWTH RATE FOR DRYWT   \n"
        "\n"
        "    HARVEST    TIME    ESTIMATE    S.E.        D.F.\n"
        "\n"
        " \n"
        "       1        7.     1.50000   0.25000         0\n"
        " \n"
        "       2       14.     3.00000   0.25000         2\n"
        "       3       21.     4.50000   0.25000         4\n";
    EXPECT_EQ(summary.text(), expected);
    EXPECT_EQ(out.text(), expected);
}

// The plot files hold the rates unscaled, the upper limit before the lower;
// TVALUE's message for each harvest without degrees of freedom goes to unit
// 6, once for the rates and once for the estimates.
TEST(RgrPrinters, RatePlotsAreUnscaledWithTheMessagesOfUnitSix) {
    rgr::HarvestTable HTIME;
    const rgr::RateResults r = three_harvests(HTIME);
    MemorySink rates, estimates, unit6;
    rgr::plot_rates(rates, unit6, HTIME, 3, r);
    rgr::plot_estimates(estimates, unit6, HTIME, 3, r);
    EXPECT_EQ(rates.text(),
              "   7.0   0.12500   0.50000  -0.50000  -0.25000   1.00000  -1.00000\n"
              "  14.0   0.25000   1.00000  -1.00000  -0.50000   1.00000  -1.00000\n"
              "  21.0   0.37500   1.50000  -1.50000  -0.75000   1.00000  -1.00000\n");
    EXPECT_EQ(estimates.text(),
              "   7.0   1.50000   2.00000   1.00000\n"
              "  14.0   3.00000   4.00000   2.00000\n"
              "  21.0   4.50000   6.00000   3.00000\n");
    const std::string message = "\n\n ERROR IN DEGREES OF FREEDOM FOR TVALUE\n";
    EXPECT_EQ(unit6.text(), message + message);
}

// A fit by hand: three plants in two harvests, the second plant continuing
// the first harvest, and a rate line per harvest.
tavo30::CurveFit two_harvests() {
    tavo30::CurveFit fit;
    fit.N = 3;
    const double time[] = {0, 0, 10};
    for (int i = 1; i <= 3; ++i) {
        tavo30::FittedPlant& p = fit.plants(i);
        p.time = time[i - 1];
        p.raw = 10.0 * i;
        p.TRNY = 0.5 * i;
        p.fit = 0.25 * i;
        p.se = 0.125;
        p.lower = 0.25 * i - 0.5;
        p.upper = 0.25 * i + 0.5;
        p.residual = 0.25 * i;
        p.continues = i == 2;
    }
    fit.NDF = 1;
    fit.has_rates = true;
    fit.nrates = 2;
    for (int h = 1; h <= 2; ++h) fit.rates(h) = {10.0 * (h - 1), 0.5 * h, 0.125, 0.5 * h - 0.25, 0.5 * h + 0.25};
    return fit;
}

// The plot blocks of a fitted spline: the fitted values of every plant, the
// continuing one too, then the rates scaled by RMULT after the limits were
// ordered, so that a negative RMULT shows them reversed.  A spline that was
// not fitted adds nothing.
TEST(Tavo30Printers, SplinePlotBlocksAndNoneForASplineNotFitted) {
    growth::PlantTable X, TRNY;
    const growth::Name xname("DAYS"), yname("DRYWT");
    const tavo30::AnalysedCurve curve{X, TRNY, 3, xname, yname, 2, -2.0, false};
    tavo30::SplineResult r;
    r.stage = tavo30::SplineStage::Fitted;
    r.fit = two_harvests();
    MemorySink plot;
    tavo30::plot_spline(plot, curve, r);
    EXPECT_EQ(plot.text(),
              " DAYS    Trn DRYWT             3\n"
              "       0.00   0.25000  -0.25000   0.75000   0.50000\n"
              "       0.00   0.50000   0.00000   1.00000   1.00000\n"
              "      10.00   0.75000   0.25000   1.25000   1.50000\n"
              " DAYS    RGR DRYWT             2\n"
              "       0.00  -1.00000  -0.50000  -1.50000\n"
              "      10.00  -2.00000  -1.50000  -2.50000\n");
    for (auto stage : {tavo30::SplineStage::TooFewPoints, tavo30::SplineStage::InitialRejected,
                       tavo30::SplineStage::FinalRejected}) {
        r.stage = stage;
        MemorySink none;
        tavo30::plot_spline(none, curve, r);
        EXPECT_EQ(none.text(), "") << static_cast<int>(stage);
    }
}

// The fitted-value table of a stepwise fit: OUT has the heading and a short
// line for the continuing plant, SUMMARY the pointer and, before nothing of
// the table, TVALUE's message when the fit has no degrees of freedom left.
TEST(Tavo30Printers, FittedTableOfAStepwiseFitAndTheMessageInSummary) {
    growth::PlantTable X, TRNY;
    const growth::Name xname("DAYS"), yname("DRYWT");
    const tavo30::AnalysedCurve curve{X, TRNY, 3, xname, yname, 2, 1.0, true};
    tavo30::StepwiseResult r;
    r.fitted = true;
    r.full = true;
    r.MAXDEG = 0;
    r.fit = two_harvests();
    r.fit->NDF = 0;
    r.fit->has_rates = false;
    MemorySink summary, out;
    tavo30::write_stepwise({summary, out}, curve, r);
    tavo30::write_stepwise_fit({summary, out}, curve, r);
    // The report ends with the table of fitted values.
    const std::string table =
        "1 RAW, TRANSFORMED AND FITTED VALUES OF DRYWT   \n"
        "\n"
        "   TIME(X)   DRYWT         LN(Y)   FITTED LN(Y)       SE            LOWR CL        UPPER CL        RESIDUAL\n"
        "\n"
        "    0.00    | 10.0000 |   0.5000      0.2500        0.1250          -0.2500          0.7500        0.2500\n"
        "            | 20.0000 |   1.0000" + std::string(67, ' ') + "0.5000\n"
        "   10.00    | 30.0000 |   1.5000      0.7500        0.1250           0.2500          1.2500        0.7500\n";
    ASSERT_GE(out.text().size(), table.size());
    EXPECT_EQ(out.text().substr(out.text().size() - table.size()), table);
    const std::string tail =
        "\n\n RAW, TRANSFORMED AND FITTED VALUES OF DRYWT   ARE IN THE FILE <OUT> ALONG WITH FITTED RGR AND OTHER"
        " TRANSFORMATIONS\n"
        "\n\n ERROR IN DEGREES OF FREEDOM FOR TVALUE\n";
    ASSERT_GE(summary.text().size(), tail.size());
    EXPECT_EQ(summary.text().substr(summary.text().size() - tail.size()), tail);
}

}  // namespace
