#include "rgr/rates.h"

#include <string>
#include <vector>

#include "common/mathfn.h"
#include "common/tvalue.h"
#include "rgr/joinery.h"
#include "rgr/layouts.h"

namespace rgr {
namespace {

using rt::ext;

static constexpr rt::Format kRateHeader{
    "(1H1,1X,'RGR ESTIMATES FOR ',A8,' BASED ON JOINERY ANALYSIS OF ',I2,' SEGMENTS',/' AND A SMOOTHING "
    "FACTOR OF ',I2,//,4X,'HARVEST',4X,'TIME',7X,'RGR',6X,'S.E.',8X,'D.F.',/)"};
static constexpr rt::Format kSegmentGap{"(1X)"};
static constexpr rt::Format kRatePlotRow{"(1X,F5.1,6F10.5)"};
static constexpr rt::Format kEstimateHeader{
    "(1H1,1X,'ESTIMATED VALUES FOR ',A10,/,6X,'BASED ON THE RATIO OF ',A8,' TO ',A8,/,6X,'AND THE "
    "RELATIVE GROWTH RATE FOR ',A8,//,4X,'HARVEST',4X,'TIME',4X,'ESTIMATE',4X,'S.E.',8X,'D.F.',/)"};

constexpr int kProblem = growth::kProblemUnit;

// The 95% limits of a plot file, stored as 32-bit values before they are
// written; the smaller of the pair is the lower limit.
struct Limits {
    float upper;
    float lower;
};

Limits limits(double estimate, double t, double se) {
    float minus = rt::r4(ext(estimate) - ext(t) * se);
    float plus = rt::r4(ext(estimate) + ext(t) * se);
    return plus < minus ? Limits{minus, plus} : Limits{plus, minus};
}

// The two-sided 95% point of t.  Its message for degrees of freedom at most
// 0 goes to unit 6, which in RGR is the standard output.
double t95(rt::Units& io, const int& NDF) {
    double T95 = 0, T99 = 0, T999 = 0;
    rt::TVALUE(io, NDF, T95, T99, T999);
    return T95;
}

// The segments of a report, each after an empty line.  The rates are
// multiplied by RMULT here, for the reports only.
void rate_report(Program& P, const growth::Name& name, const HarvestTable& RATE, const HarvestTable& SE,
                 const CountTable& DF) {
    rt::Units& io = P.io;
    const double S = P.sp.RMULT;
    io.write_both(kSummary, kOut, kRateHeader, {name, P.NBOUND + 1, P.ISMOOTH});
    for (int k = 1; k <= P.NBOUND + 1; ++k) {
        io.write_both(kSummary, kOut, kSegmentGap);
        for (int h = P.IBOUND(k) + 1; h <= P.IBOUND(k + 1); ++h)
            io.write_both(kSummary, kOut, kHarvestRow, {h, P.HTIME(h), ext(S) * RATE(h), ext(S) * SE(h), DF(h)});
    }
}

std::string boundary_problem(int m, int previous, int value, int NHARV) {
    std::string above =
        m == 1 ? std::string("0") : "boundary " + std::to_string(m - 1) + " = " + std::to_string(previous);
    return "the segment boundaries must rise strictly from 0 to NHARV = " + std::to_string(NHARV) + ": boundary " +
           std::to_string(m) + " (the last harvest of segment " + std::to_string(m) + ") must be above " + above +
           " and below " + std::to_string(NHARV) + ", found " + std::to_string(value);
}

}  // namespace

void read_joinery_record(rt::Units& io, const int& NHARV, int& ISMOOTH, int& NBOUND, BoundTable& IBOUND) {
    // The record is one list-directed read whose length depends on its own
    // second value.  ISMOOTH and NBOUND are read first, so that NBOUND is
    // checked before it decides how many entries of IBOUND are filled; then
    // the record is taken again from its first line with the full list.  A
    // read of ISMOOTH and NBOUND alone skips the rest of its last line, and
    // a read of a fixed ten values would run on into the next sub-problem, so
    // neither could stand alone.
    const long long before = io.record_number(kProblem);
    io.read_list(kProblem, {ISMOOTH, NBOUND}, "ISMOOTH, NBOUND, the smoothing factor and the number of boundaries");
    if (ISMOOTH < 2)
        io.invalid(kProblem,
                   "ISMOOTH, the smoothing factor (the number of harvests in a span), must be at least 2, found " +
                       std::to_string(ISMOOTH));
    if (NBOUND < 0 || NBOUND > kMaxInterior)
        io.invalid(kProblem, "NBOUND, the number of interior segment boundaries, must be 0 to " +
                                 std::to_string(kMaxInterior) + ", found " + std::to_string(NBOUND));
    if (NBOUND > 0) {
        for (long long r = io.record_number(kProblem); r > before; --r) io.backspace(kProblem);
        std::vector<rt::InItem> items{ISMOOTH, NBOUND};
        for (int k = 2; k <= NBOUND + 1; ++k) items.emplace_back(IBOUND(k));
        io.read_list(kProblem, items, "ISMOOTH, NBOUND and the segment boundaries");
    }
    IBOUND(1) = 0;
    IBOUND(NBOUND + 2) = NHARV;
    for (int k = 2; k <= NBOUND + 1; ++k)
        if (IBOUND(k) <= IBOUND(k - 1) || IBOUND(k) >= NHARV)
            io.invalid(kProblem, boundary_problem(k - 1, IBOUND(k - 1), IBOUND(k), NHARV));
}

void ratio_estimates(const int& NHARV, const HarvestTable& JRGRY, const HarvestTable& YMEAN,
                     const HarvestTable& YSE, const CountTable& YDF, const HarvestTable& RMEAN,
                     const HarvestTable& RSE, const CountTable& RDF, HarvestTable& EST, HarvestTable& SEEST,
                     CountTable& DFEST) {
    for (int h = 1; h <= NHARV; ++h) {
        EST(h) = rt::r8(ext(JRGRY(h)) * RMEAN(h));
        // The within-harvest sample variances of ln Y and of Y/Z, by the
        // definition of the standard errors of MEANS.
        double a = rt::r8(ext(YDF(h) - 1) * (ext(YSE(h)) * YSE(h)));
        double b = rt::r8(ext(RDF(h) - 1) * (ext(RSE(h)) * RSE(h)));
        // The second term takes YMEAN, the harvest mean of ln Y.
        double v = rt::r8(ext(RMEAN(h)) * RMEAN(h) * a + ext(YMEAN(h)) * YMEAN(h) * b + ext(a) * b);
        DFEST(h) = YDF(h) + RDF(h) - 2;
        SEEST(h) = rt::r8(rt::sqrt(ext(v) / (DFEST(h) - 1)));
    }
}

void rates_and_estimates(Program& P) {
    rt::Units& io = P.io;
    const growth::SubProblem& sp = P.sp;
    read_joinery_record(io, P.NHARV, P.ISMOOTH, P.NBOUND, P.IBOUND);

    JOINERY(P.HTIME, P.YMEAN, P.YSE, P.YDF, P.NHARV, P.ISMOOTH, P.NBOUND, P.IBOUND, P.JRGRY, P.JSEY, P.JDFY);
    rate_report(P, sp.YNAME, P.JRGRY, P.JSEY, P.JDFY);
    JOINERY(P.HTIME, P.ZMEAN, P.ZSE, P.ZDF, P.NHARV, P.ISMOOTH, P.NBOUND, P.IBOUND, P.JRGRZ, P.JSEZ, P.JDFZ);
    rate_report(P, sp.ZNAME, P.JRGRZ, P.JSEZ, P.JDFZ);

    // Unscaled rates, upper limit before lower; Z's limits take t from the
    // degrees of freedom of Y.
    for (int h = 1; h <= P.NHARV; ++h) {
        double t = t95(io, P.JDFY(h));
        Limits y = limits(P.JRGRY(h), t, P.JSEY(h));
        Limits z = limits(P.JRGRZ(h), t, P.JSEZ(h));
        io.write(kRatePlot, kRatePlotRow, {P.HTIME(h), P.JRGRY(h), y.upper, y.lower, P.JRGRZ(h), z.upper, z.lower});
    }

    ratio_estimates(P.NHARV, P.JRGRY, P.YMEAN, P.YSE, P.YDF, P.RMEAN, P.RSE, P.RDF, P.EST, P.SEEST, P.DFEST);
    // ELABEL has 20 characters; the heading shows its first ten.
    io.write_both(kSummary, kOut, kEstimateHeader, {P.ELABEL, sp.YNAME, sp.ZNAME, sp.YNAME});
    for (int k = 1; k <= P.NBOUND + 1; ++k) {
        io.write_both(kSummary, kOut, kSegmentGap);
        for (int h = P.IBOUND(k) + 1; h <= P.IBOUND(k + 1); ++h)
            io.write_both(kSummary, kOut, kHarvestRow, {h, P.HTIME(h), P.EST(h), P.SEEST(h), P.DFEST(h)});
    }

    for (int h = 1; h <= P.NHARV; ++h) {
        double t = t95(io, P.DFEST(h));
        Limits e = limits(P.EST(h), t, P.SEEST(h));
        io.write(kEstimatePlot, kPlotTimeThree, {P.HTIME(h), P.EST(h), e.upper, e.lower});
    }
}

}  // namespace rgr
