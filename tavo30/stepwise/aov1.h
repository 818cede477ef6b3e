// One-way analysis of variance of the transformed values, harvests as groups.
#pragma once

#include "common/dataset.h"

namespace tavo30 {

// Splits the total corrected sum of squares SST of the first N values into
// SSB between harvests and the pure error SSPE within them, with their
// degrees of freedom.  A harvest is a run of adjacent points with exactly
// equal times, so the points must be in time order.  Note the order of the
// arguments: the count first, then the values before the times.
void AOV1(int N, const growth::PlantTable& TRNY, const growth::PlantTable& TIME, double& SSB,
          double& SSPE, double& SST, int& NDFB, int& NDFPE, int& NDFT);

}  // namespace tavo30
