// CURVES: the record that the TAVO30 main program shares with the analyses.
#pragma once

#include "common/dataset.h"

namespace tavo30 {

using growth::PlantTable;

struct CURVES {
    double TDIV = 0;
    double YMULT = 0;
    double ZMULT = 0;
    double RMULT = 0;
    bool INSPL = false;   // set while STEPWISE is called from SPLINE
    int NHARV = 0;        // number of distinct times
    int MAXDEG = 0;       // degree chosen by the last STEPWISE
    bool RATRUN = false;  // set during the analysis of the ratio Y/Z
    PlantTable X;         // time of each plant: DATA(i,1)/TDIV, rounded
    PlantTable LNY;
    PlantTable LNZ;
    PlantTable RATIO;
};

// Exchanges plants I and J in the four per-plant tables of CURVES.
void P4(CURVES& c, const int& I, const int& J);

}  // namespace tavo30
