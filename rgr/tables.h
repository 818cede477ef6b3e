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

}  // namespace rgr
