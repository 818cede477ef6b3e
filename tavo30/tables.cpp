/*
 * Appends one harvest's rate to a fit, raising the count first because rates are numbered from
 * one.
 */
#include "tavo30/tables.h"

#include "tavo30/lclucl.h"

namespace tavo30 {

void add_rate(CurveFit& fit, double x, double rate, double variance) {
    HarvestRate& r = fit.rates(++fit.nrates);
    r.time = x;
    r.rate = rate;
    LCLUCL(rate, fit.T95, variance, r.lower, r.upper, r.se);
}

}  // namespace tavo30
