/*
 * Prints a sub-problem's finished results as Fortran-style records to the two report sinks. The
 * means listing differs between the sinks, while the rates and the estimates send the same records
 * to both. Those two walk the joinery segments through IBOUND, whose last used entry must be the
 * harvest count for every harvest to be printed.
 */
#include "rgr/reports.h"

#include "common/arith.h"

namespace rgr {
namespace {

using rt::ext;

// One harvest of a SUMMARY listing: number, time, two values and a count.
// The harvest means, the rates and the ratio estimates share it.
constexpr rt::Format kHarvestRow{"(4X,I4,2X,F8.0,2X,2F10.5,6X,I4)"};

constexpr rt::Format kMeansHeaderSummary{
    "(1H1,3X,'HARVEST',4X,'TIME',4X,A8,4X,'S.E.',8X,'D.F.'/)"};
constexpr rt::Format kMeansHeaderOut{
    "(1H1,3X,'HARVEST',6X,'TIME',2X,A8,4X,'MEAN',6X,'S.E.',8X,'D.F.'/)"};
// The fields before the plant value take 4 + 4 + 2 + 8 + 2 = 20 columns, matched by the 20X of the
// layout below, so the two must change together.
constexpr rt::Format kMeansRowOut{"(4X,I4,2X,F8.0,2X,3F10.5,6X,I4)"};
// A further plant of the same harvest: its value stands in the columns of
// the plant value of the harvest's opening row.
constexpr rt::Format kMeansPlantOut{"(20X,F10.5)"};

constexpr rt::Format kRateHeader{
    "(1H1,1X,'RGR ESTIMATES FOR ',A8,' BASED ON JOINERY ANALYSIS OF ',I2,' SEGMENTS',/' AND A SMOOTHING "
    "FACTOR OF ',I2,//,4X,'HARVEST',4X,'TIME',7X,'RGR',6X,'S.E.',8X,'D.F.',/)"};
constexpr rt::Format kSegmentGap{"(1X)"};
constexpr rt::Format kEstimateHeader{
    "(1H1,1X,'ESTIMATED VALUES FOR ',A10,/,6X,'BASED ON THE RATIO OF ',A8,' TO ',A8,/,6X,'AND THE "
    "RELATIVE GROWTH RATE FOR ',A8,//,4X,'HARVEST',4X,'TIME',4X,'ESTIMATE',4X,'S.E.',8X,'D.F.',/)"};

// With NBOUND = 1 and IBOUND = 0, 4, 9 the first block holds harvests 1 to 4 and the second 5 to
// 9. RMULT scales the rate and its standard error alike, and r itself stays unscaled.
void rate_report(const ReportSinks& to, const growth::Name& name, double RMULT, const HarvestTable& HTIME,
                 const Segments& g, const JoineryRates& r) {
    const double S = RMULT;
    rt::write_both(to.summary, to.out, kRateHeader, {name, g.NBOUND + 1, g.ISMOOTH});
    for (int k = 1; k <= g.NBOUND + 1; ++k) {
        rt::write_both(to.summary, to.out, kSegmentGap);
        for (int h = g.IBOUND(k) + 1; h <= g.IBOUND(k + 1); ++h)
            rt::write_both(to.summary, to.out, kHarvestRow,
                           {h, HTIME(h), ext(S) * r.RATE(h), ext(S) * r.SERATE(h), r.DFRATE(h)});
    }
}

}  // namespace

// Harvests are recognised by a change of time, so X must be in the order m was made from: times
// 10, 10, 20 give harvests 1, 1, 2.
void write_means(const ReportSinks& to, const growth::Name& name, const PlantTable& X, const PlantTable& value, int N,
                 const HarvestMeans& m) {
    to.summary.write(kMeansHeaderSummary, {name});
    to.out.write(kMeansHeaderOut, {name});
    int h = 0;
    for (int i = 1; i <= N; ++i) {
        // Testing i == 1 first keeps X(0) from being read.
        if (i == 1 || X(i) != X(i - 1)) {
            h = h + 1;
            to.summary.write(kHarvestRow, {h, m.HTIME(h), m.HMEAN(h), m.HSE(h), m.HDF(h)});
            to.out.write(kMeansRowOut, {h, m.HTIME(h), value(i), m.HMEAN(h), m.HSE(h), m.HDF(h)});
        } else {
            to.out.write(kMeansPlantOut, {value(i)});
        }
    }
}

void write_rates(const ReportSinks& to, const RateNames& names, double RMULT, const HarvestTable& HTIME,
                 const RateResults& r) {
    const Segments& g = r.segments;
    rate_report(to, names.YNAME, RMULT, HTIME, g, r.Y);
    rate_report(to, names.ZNAME, RMULT, HTIME, g, r.Z);
}

// Takes no RMULT: the estimates are printed as computed, unlike the rates.
void write_estimates(const ReportSinks& to, const RateNames& names, const HarvestTable& HTIME, const RateResults& r) {
    const Segments& g = r.segments;
    // ELABEL has 20 characters; the heading shows its first ten.
    rt::write_both(to.summary, to.out, kEstimateHeader, {names.ELABEL, names.YNAME, names.ZNAME, names.YNAME});
    for (int k = 1; k <= g.NBOUND + 1; ++k) {
        rt::write_both(to.summary, to.out, kSegmentGap);
        for (int h = g.IBOUND(k) + 1; h <= g.IBOUND(k + 1); ++h)
            rt::write_both(to.summary, to.out, kHarvestRow,
                           {h, HTIME(h), r.ratio.EST(h), r.ratio.SEEST(h), r.ratio.DFEST(h)});
    }
}

}  // namespace rgr
