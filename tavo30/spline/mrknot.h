// Knot migration: a new position for one interior knot of a fitted spline.
#pragma once

#include "tavo30/spline/sp3fit.h"

namespace tavo30 {

// Proposes TNEW for interior knot KI (1..NKNOT) of the fit FIT: the
// midpoint of the neighbouring pair of seven trial points
// around the knot between which the slope of the fit changes most.  When no
// pair shows any change, TNEW is the knot's current position.
void MRKNOT(int KI, double& TNEW, const SplineFit& FIT, int NKNOT, int N, int NINTV);

}  // namespace tavo30
