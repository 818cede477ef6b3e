// Two-sided critical values of Student's t at the 5%, 1% and 0.1% levels.
#pragma once

#include "common/record_sink.h"

namespace rt {

// TVALUE(NDF, T95, T99, T999).  NDF at most 0 is an error: the message goes
// to unit 6 and the results are still set, from the polynomial of 21 to 120
// degrees of freedom evaluated at NDF, so the caller can go on.
void TVALUE(RecordSink& unit6, int NDF, double& T95, double& T99, double& T999);

// The two halves of TVALUE, for an analysis that computes its results first
// and writes its reports from them afterwards: the values, and the message,
// which the report writes where TVALUE would have been called.
struct TValues {
    double T95 = 0, T99 = 0, T999 = 0;
};
TValues t_values(int NDF);
// Writes TVALUE's message into unit 6's sink when NDF is at most 0.
void tvalue_message(RecordSink& unit6, int NDF);

}  // namespace rt
