// SUMMARY and OUT of an RGR sub-problem, printed from its results: the
// harvest means of each variable, the joinery rates of ln Y and ln Z, and the
// ratio estimates.  The printers compute nothing.
#pragma once

#include "common/record_sink.h"
#include "rgr/rates.h"
#include "rgr/tables.h"

namespace rgr {

// The two reports: SUMMARY and OUT.
struct ReportSinks {
    rt::RecordSink& summary;
    rt::RecordSink& out;
};

// The harvest means listing of one variable: one line per harvest in
// SUMMARY, one per plant in OUT, the first N plants in their sorted order
// (times X, values `value`).
void write_means(const ReportSinks& to, const growth::Name& name, const PlantTable& X, const PlantTable& value, int N,
                 const HarvestMeans& m);

// The names the reports of the rates and estimates print.
struct RateNames {
    const growth::Name& YNAME;
    const growth::Name& ZNAME;
    const rt::Chars<20>& ELABEL;
};

// The rate reports of Y and Z, each segment after an empty line.  The rates
// are multiplied by RMULT here only.
void write_rates(const ReportSinks& to, const RateNames& names, double RMULT, const HarvestTable& HTIME,
                 const RateResults& r);

// The ratio-estimate report, each segment after an empty line.
void write_estimates(const ReportSinks& to, const RateNames& names, const HarvestTable& HTIME, const RateResults& r);

}  // namespace rgr
