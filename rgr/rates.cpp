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

Limits limits(double estimate, double t, double se) {
    float minus = rt::r4(ext(estimate) - ext(t) * se);
    float plus = rt::r4(ext(estimate) + ext(t) * se);
    return plus < minus ? Limits{minus, plus} : Limits{plus, minus};
}

// The segments of a report, each after an empty line.  The rates are
// multiplied by RMULT here, for the reports only.
void rate_report(rt::Units& io, const growth::Name& name, double RMULT, const HarvestTable& HTIME,
                 const Segments& g, const JoineryRates& r) {
    const double S = RMULT;
    io.write_both(kSummary, kOut, kRateHeader, {name, g.NBOUND + 1, g.ISMOOTH});
    for (int k = 1; k <= g.NBOUND + 1; ++k) {
        io.write_both(kSummary, kOut, kSegmentGap);
        for (int h = g.IBOUND(k) + 1; h <= g.IBOUND(k + 1); ++h)
            io.write_both(kSummary, kOut, kHarvestRow,
                          {h, HTIME(h), ext(S) * r.RATE(h), ext(S) * r.SERATE(h), r.DFRATE(h)});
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

void read_joinery_record(rt::Units& io, growth::JoineryRecord& j) {
    // The record is one list-directed read whose length depends on its own
    // second value: ISMOOTH and NBOUND are read first and checked, and the
    // read goes on from there with the NBOUND entries of IBOUND.  A read of
    // ISMOOTH and NBOUND alone would skip the rest of its last line, and one
    // of a fixed ten values would run on into the next sub-problem.
    std::vector<rt::InItem> items;
    const rt::InItem first[] = {j.ISMOOTH, j.NBOUND};
    io.read_list_in_parts(
        kProblem, first, "ISMOOTH, NBOUND, the smoothing factor and the number of boundaries",
        [&]() -> std::span<const rt::InItem> {
            if (j.ISMOOTH < 2)
                io.invalid(kProblem,
                           "ISMOOTH, the smoothing factor (the number of harvests in a span), must be at least 2, "
                           "found " + std::to_string(j.ISMOOTH));
            if (j.NBOUND < 0 || j.NBOUND > kMaxInterior)
                io.invalid(kProblem, "NBOUND, the number of interior segment boundaries, must be 0 to " +
                                         std::to_string(kMaxInterior) + ", found " + std::to_string(j.NBOUND));
            for (int k = 2; k <= j.NBOUND + 1; ++k) items.emplace_back(j.IBOUND(k));
            return items;
        },
        "ISMOOTH, NBOUND and the segment boundaries");
}

bool read_joinery_of_sub_problem(rt::Units& io, growth::Study& study, growth::StudySubProblem& sub) {
    return growth::hold(io, study, sub.joinery.held, [&] { read_joinery_record(io, sub.joinery); });
}

Segments segments_of(rt::Units& io, const growth::JoineryRecord& j, int NHARV) {
    Segments g;
    g.ISMOOTH = j.ISMOOTH;
    g.NBOUND = j.NBOUND;
    g.IBOUND = j.IBOUND;
    BoundTable& IBOUND = g.IBOUND;
    IBOUND(1) = 0;
    IBOUND(g.NBOUND + 2) = NHARV;
    for (int k = 2; k <= g.NBOUND + 1; ++k)
        if (IBOUND(k) <= IBOUND(k - 1) || IBOUND(k) >= NHARV)
            io.invalid(kProblem, boundary_problem(k - 1, IBOUND(k - 1), IBOUND(k), NHARV));
    return g;
}

RatioEstimates ratio_estimates(const JoineryRates& Y, const HarvestMeans& YM, const HarvestMeans& RM) {
    RatioEstimates e;
    for (int h = 1; h <= YM.NHARV; ++h) {
        const double JRGRY = Y.RATE(h), JSEY = Y.SERATE(h), RMEAN = RM.HMEAN(h), RSE = RM.HSE(h);
        e.EST(h) = rt::r8(ext(JRGRY) * RMEAN);
        // The variance of the product of two independent estimates, the rate
        // of ln Y and the mean ratio: each square formed first, the three
        // products summed left to right.
        const double v = rt::r8((ext(RMEAN) * RMEAN) * (ext(JSEY) * JSEY) + (ext(JRGRY) * JRGRY) * (ext(RSE) * RSE) +
                                (ext(JSEY) * JSEY) * (ext(RSE) * RSE));
        e.DFEST(h) = YM.HDF(h) + RM.HDF(h) - 2;
        e.SEEST(h) = rt::r8(rt::sqrt(ext(v)));
    }
    return e;
}

RateResults rates_and_estimates(const HarvestMeans& YM, const HarvestMeans& ZM, const HarvestMeans& RM,
                                const Segments& segments) {
    RateResults r;
    r.segments = segments;
    r.Y = JOINERY(YM, segments);
    r.Z = JOINERY(ZM, segments);
    // Z's limits take t from the degrees of freedom of Y.
    for (int h = 1; h <= YM.NHARV; ++h) {
        const double t = rt::t_values(r.Y.DFRATE(h)).T95;
        r.limitsY(h) = limits(r.Y.RATE(h), t, r.Y.SERATE(h));
        r.limitsZ(h) = limits(r.Z.RATE(h), t, r.Z.SERATE(h));
    }
    r.ratio = ratio_estimates(r.Y, YM, RM);
    for (int h = 1; h <= YM.NHARV; ++h)
        r.limitsE(h) = limits(r.ratio.EST(h), rt::t_values(r.ratio.DFEST(h)).T95, r.ratio.SEEST(h));
    return r;
}

void write_rates(rt::Units& io, const RateNames& names, double RMULT, const HarvestTable& HTIME, int NHARV,
                 const RateResults& r) {
    const Segments& g = r.segments;
    rate_report(io, names.YNAME, RMULT, HTIME, g, r.Y);
    rate_report(io, names.ZNAME, RMULT, HTIME, g, r.Z);

    // Unscaled rates, upper limit before lower.  TVALUE's message for
    // degrees of freedom at most 0 goes to unit 6, which in RGR is the
    // standard output.
    for (int h = 1; h <= NHARV; ++h) {
        rt::tvalue_message(io, r.Y.DFRATE(h));
        const Limits& y = r.limitsY(h);
        const Limits& z = r.limitsZ(h);
        io.write(kRatePlot, kRatePlotRow, {HTIME(h), r.Y.RATE(h), y.upper, y.lower, r.Z.RATE(h), z.upper, z.lower});
    }

    // ELABEL has 20 characters; the heading shows its first ten.
    io.write_both(kSummary, kOut, kEstimateHeader, {names.ELABEL, names.YNAME, names.ZNAME, names.YNAME});
    for (int k = 1; k <= g.NBOUND + 1; ++k) {
        io.write_both(kSummary, kOut, kSegmentGap);
        for (int h = g.IBOUND(k) + 1; h <= g.IBOUND(k + 1); ++h)
            io.write_both(kSummary, kOut, kHarvestRow, {h, HTIME(h), r.ratio.EST(h), r.ratio.SEEST(h), r.ratio.DFEST(h)});
    }

    for (int h = 1; h <= NHARV; ++h) {
        rt::tvalue_message(io, r.ratio.DFEST(h));
        const Limits& e = r.limitsE(h);
        io.write(kEstimatePlot, kPlotTimeThree, {HTIME(h), r.ratio.EST(h), e.upper, e.lower});
    }
}

}  // namespace rgr
