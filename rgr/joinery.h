// JOINERY: relative growth rates by discrete overlapping estimation.
#pragma once

#include "rgr/tables.h"

namespace rgr {

// Every span of ISMOOTH consecutive harvests gives a slope between the means
// of its first and last harvest.  The harvests are cut into NBOUND+1
// segments, segment k holding harvests IBOUND(k)+1 .. IBOUND(k+1); the rate
// at a harvest is the mean slope of the spans that hold it and lie wholly in
// its segment.  Its degrees of freedom are the sum of those spans' degrees of
// freedom.  Its standard error is that of the rate as a linear combination
// of the harvest means it draws on, each mean's variance being the pooled
// within-harvest variance over those harvests divided by its plant count; it
// is in the rate's units, and scales with the time axis as the rate does.
//
// The caller has checked ISMOOTH >= 2, 0 <= NBOUND <= 8, and boundaries
// rising strictly from IBOUND(1) = 0 to IBOUND(NBOUND+2) = NHARV.  A segment
// shorter than ISMOOTH has no span: its harvests get DFRATE 0 and a standard
// error that is not a number.
JoineryRates JOINERY(const HarvestMeans& means, const Segments& segments);

}  // namespace rgr
