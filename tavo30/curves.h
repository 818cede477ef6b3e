// CURVES: the record that the TAVO30 main program shares with the analyses,
// and what one curve analysis is handed.
#pragma once

#include "common/dataset.h"

namespace tavo30 {

using growth::PlantTable;

// The sub-problem's factors, its harvest count and its plants (X, LNY, LNZ,
// RATIO), sorted by time.
struct CURVES : growth::PlantTables {
    double TDIV = 0;
    double YMULT = 0;
    double ZMULT = 0;
    double RMULT = 0;
    int NHARV = 0;  // number of distinct times
};

// The curve one analysis fits, cut from CURVES: the first N points (TIME,
// TRNY), in time order with the plants of a harvest next to each other.
struct AnalysedCurve {
    const PlantTable& TIME;
    const PlantTable& TRNY;
    int N = 0;
    growth::Name XNAME;  // the time variable
    growth::Name YNAME;  // the analysed quantity
    int NHARV = 0;       // harvests, as the plot file's growth-rate block counts them
    double RMULT = 1;    // multiplier of the printed growth rates
    // The analysis of the ratio Y/Z (RATRUN): its values are not logarithms,
    // and it has no growth rates.
    bool RATRUN = false;
};

}  // namespace tavo30
