// The per-harvest tables of RGR.
#pragma once

#include "common/dataset.h"

namespace rgr {

using growth::PlantTable;

// A harvest holds at least one plant, so there are at most as many harvests
// as plants.
constexpr int kMaxHarvests = growth::kMaxPlants;

using HarvestTable = rt::Table<double, kMaxHarvests>;
using CountTable = rt::Table<int, kMaxHarvests>;

// IBOUND: 0, the interior boundaries, NHARV.  Ten entries, so at most 8
// interior boundaries and 9 segments.
constexpr int kMaxBounds = 10;
constexpr int kMaxInterior = kMaxBounds - 2;
using BoundTable = rt::Table<int, kMaxBounds>;

// The harvest means of one variable, from MEANS.
struct HarvestMeans {
    int NHARV = 0;
    HarvestTable HTIME;  // time of each harvest
    HarvestTable HMEAN;  // mean of the variable over its plants
    HarvestTable HSE;    // standard error of the mean, the root of (sample variance / (n - 1))
    CountTable HDF;      // number of plants, printed as "D.F."
    PlantTable residual;  // each plant's value less its harvest's mean, for the tables
};

// The joinery record of a sub-problem: the smoothing factor and the segments
// of the harvests, segment k holding harvests IBOUND(k)+1 .. IBOUND(k+1).
struct Segments {
    int ISMOOTH = 0;
    int NBOUND = 0;  // interior boundaries: NBOUND + 1 segments
    BoundTable IBOUND;
};

// The joinery rates of one variable, from JOINERY.
struct JoineryRates {
    HarvestTable RATE;    // per unit of time
    HarvestTable SERATE;  // its standard error
    CountTable DFRATE;    // its degrees of freedom
};

// The ratio estimates of (1/Z)(dY/dX).
struct RatioEstimates {
    HarvestTable EST;
    HarvestTable SEEST;
    CountTable DFEST;
};

// The 95% limits of a plot file, stored as 32-bit values before they are
// written; the smaller of the pair is the lower limit.
struct Limits {
    float upper = 0;
    float lower = 0;
};
using LimitTable = rt::Table<Limits, kMaxHarvests>;

}  // namespace rgr
