// MEANS: the mean, standard error and plant count of one variable at every
// harvest.
#pragma once

#include "rgr/tables.h"

namespace rgr {

// TIME holds the plants' times in ascending order; a run of equal times is
// one harvest, and NHARV is the number of such runs, counted by the caller.
// Fills harvests 1..NHARV.
//
// HSE is the square root of (sample variance / (n - 1)), n the number of
// plants, and HDF is n itself: JOINERY and the ratio estimates recover the
// sample variance as (HDF - 1) * HSE**2.  A harvest of one plant has a
// standard error that is not a number.
HarvestMeans MEANS(const PlantTable& TIME, const PlantTable& TRNY, int N, int NHARV);

}  // namespace rgr
