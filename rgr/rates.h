// The second half of an RGR sub-problem: the joinery record, the rates of
// ln Y and ln Z, and the ratio estimates of (1/Z)(dY/dX).
#pragma once

#include "common/study.h"
#include "common/units.h"
#include "rgr/tables.h"

namespace rgr {

// Reads the joinery record of the problem file into `j`: ISMOOTH, NBOUND
// and the NBOUND interior boundaries, one list-directed read that may
// continue over several lines.  A smoothing factor below 2 or NBOUND outside
// 0..8 ends the run with an error report.
void read_joinery_record(rt::Units& io, growth::JoineryRecord& j);

// RGR's reading after RMULT, for the study front end.
bool read_joinery_of_sub_problem(rt::Units& io, growth::Study& study, growth::StudySubProblem& sub);

// The segments of a joinery record once the harvests are counted: IBOUND(1)
// = 0 and IBOUND(NBOUND+2) = NHARV around the boundaries read.  Boundaries
// that do not rise strictly from 0 to NHARV end the run with an error report
// on the last record read of the problem file, the joinery record.
Segments segments_of(rt::Units& io, const growth::JoineryRecord& j, int NHARV);

// The ratio estimate of (1/Z)(dY/dX) at every harvest: the mean ratio Y/Z
// times the rate of ln Y, with the standard error of that product of two
// independent estimates (the rate's and the mean ratio's), and the degrees
// of freedom YDF + RDF - 2.
RatioEstimates ratio_estimates(const JoineryRates& Y, const HarvestMeans& YM, const HarvestMeans& RM);

// What the second half of a sub-problem finds: the joinery rates of ln Y and
// ln Z with the limits of plot file 13 (t from Y's degrees of freedom for
// both), and the ratio estimates with the limits of plot file 14.
struct RateResults {
    Segments segments;
    JoineryRates Y, Z;
    LimitTable limitsY, limitsZ;
    RatioEstimates ratio;
    LimitTable limitsE;
};

RateResults rates_and_estimates(const HarvestMeans& YM, const HarvestMeans& ZM, const HarvestMeans& RM,
                                const Segments& segments);

// The names the reports of the rates and estimates print.
struct RateNames {
    const growth::Name& YNAME;
    const growth::Name& ZNAME;
    const rt::Chars<20>& ELABEL;
};

// The rate reports of Y and Z, plot file 13, the ratio-estimate report and
// plot file 14.  The rates are multiplied by RMULT in the reports only.
void write_rates(rt::Units& io, const RateNames& names, double RMULT, const HarvestTable& HTIME, int NHARV,
                 const RateResults& r);

}  // namespace rgr
