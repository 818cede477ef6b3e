// The stepwise polynomial fit computed soundly, and the check of a classic
// fit against it.
//
// The classic STEPWISE builds its orthogonal polynomials from moment sums of
// the raw times up to x^5 and sums the squares of the values in 32 bits.
// Both are exact enough for times of a few weeks and ln values of a few
// units, and both fail silently beyond: times far from zero (a date number,
// hours since sowing) cancel the moment sums, and a residual sum of squares
// far below the sum of y^2 drowns in the 32-bit rounding.  The sound pass
// answers the same questions with arithmetic that has neither limit:
//
//   - times centred on their mean and scaled by half their range, so that
//     the scaled times lie in [-1, 1] whatever the offset or the unit;
//   - the orthogonal polynomials of the scaled times by their three-term
//     recurrence at the points, the coefficients by projecting the running
//     residual on each (modified Gram-Schmidt), and every residual sum of
//     squares summed from the residuals themselves;
//   - every sum in extended precision.
//
// It chooses the degree with the same F tests as the classic pass (the same
// FISHER, the same 32-bit threshold, the same order), and returns its results
// in a StepwiseResult, field for field what the classic pass reports, so that
// the same writers print either.
//
// The sound pass writes nothing, to the reports or to the standard error: it
// runs beside every classic fit, and a check must not change what a reliable
// run shows.
#pragma once

#include <array>
#include <string>

#include "common/arith.h"
#include "common/diagnostics.h"
#include "common/function_ref.h"
#include "tavo30/curves.h"
#include "tavo30/stepwise/stepwise.h"

namespace tavo30 {

// The fitted polynomial in the scaled time u = (x - centre) / scale, in the
// basis of the orthogonal polynomials q0 = 1, q1 = u - alpha1 and
// q(k+1) = (u - alpha(k+1)) q(k) - beta(k) q(k-1); arrays are indexed by
// degree, 0..3.  Its value, rate and their variance factors can be had at
// any time, not only at the data points (the curves of the tidy tables).
struct SoundPolynomial {
    int N = 0;
    int degree = 0;
    rt::ext centre = 0, scale = 1;
    std::array<rt::ext, 4> alpha{}, beta{};  // alpha(1..3), beta(1..2) used
    std::array<rt::ext, 4> coef{};           // coefficient of q(k); coef(0) is the mean
    std::array<rt::ext, 4> norm{};           // sum of q(k)^2 over the points; norm(0) = N
    rt::ext S2 = 0;                          // residual mean square of the chosen degree

    rt::ext value(rt::ext x) const;         // the fitted value
    rt::ext value_factor(rt::ext x) const;  // its variance over S2
    rt::ext slope(rt::ext x) const;         // d/dx of the fitted value: the growth rate
    rt::ext slope_factor(rt::ext x) const;  // its variance over S2
};

struct SoundStepwise {
    // False when the points hold a time or a value that is not a finite
    // number, or a time so far from the others that the scaled times of
    // distinct harvests coincide: no arithmetic rescues those, the classic
    // fit is then kept as it is, and nothing else here is set.
    bool computed = false;

    // What the report writers print, with the meanings of the classic pass.
    // `result.poly` carries only N, S2 and the inclusion flags: the classic
    // constants in powers of the raw time are what the sound pass avoids, so
    // values away from the points come from `poly` below.
    StepwiseResult result;
    SoundPolynomial poly;

    std::array<rt::ext, 4> RSS{};  // residual sum of squares of each degree 0..3
    // The rounding of the data themselves: N 2^-52 times the sum of y^2.  A
    // sum of squares at or below it is no more than the rounding of the
    // stored values, and the sound pass takes it as 0.
    rt::ext rounding = 0;
    // What the classic pass loses, for the warning's cause: the times' mean
    // and spread (largest less smallest), and the bound 2^-24 (S(1) + ... +
    // S(N)) of the error of its 32-bit sum of y^2, S(i) being the partial
    // sums.
    rt::ext time_mean = 0, time_spread = 0;
    rt::ext sum32_error = 0;
};

// The sound fit of the curve, in the mode of the classic STEPWISE: with
// INSPL only the goodness of fit and the degree; otherwise also the pure
// error and lack of fit, the equation in powers of time, the fitted values
// and, outside the ratio run, the growth rates.  Data too small for the cubic
// are refused with the same counts and words as the classic pass.
SoundStepwise sound_stepwise(const AnalysedCurve& curve, bool INSPL);

// The verdict on a classic fit.  It is reliable unless
//   - a residual sum of squares of the classic pass (the cubic's, that of
//     each lower degree, RSS3 plus the terms above it, or the chosen
//     degree's) is negative beyond the rounding of the data;
//   - the residual sum of squares of the cubic, or of the chosen degree,
//     differs from the sound one by more than kReliableTolerance of it (and
//     more than the rounding of the data);
//   - the sound pass chooses another degree, where the cubic leaves a
//     residual beyond the rounding of the data (an exact fit's F tests set
//     rounding against rounding, in both passes).
// `cause` then says why the classic arithmetic failed, in words for the
// warning: "times lie far from zero (mean 22428, spread 49)", "the residual
// SS is within the rounding of the classic 32-bit sum", or both.
//
// The tolerance is 1e-2, not 1e-3: the 32-bit sum alone moves the cubic's
// residual sum of squares of ordinary studies by up to 2.2e-3 (weights in
// mg, ln values near 11, scatter of 5-10%), and of two of the test studies
// by 1.9e-3, which moves their S.E.s by about 1e-3.  That rounding is the
// classic behaviour the stored reports show, not a failure; 1e-2 still
// catches tight scatter at a high level, where it moves them by 40% and more,
// and the cancellation of the moment sums, which moves them by orders of
// magnitude.
struct Reliability {
    bool reliable = true;
    std::string cause;
};
inline constexpr double kReliableTolerance = 1e-2;
Reliability reliable(const StepwiseResult& classic, const SoundStepwise& sound);

// How a run computes its stepwise fits: the classic pass, checked against
// the sound one and replaced by it only where it fails (the default, which
// keeps old reports as they were), or the sound pass everywhere
// (--sound-stepwise).
struct StepwiseMode {
    bool sound_everywhere = false;
    int subproblem = 0;  // for the warning's words
};

// The stepwise fit that a report prints, with which computation made it.
struct CheckedStepwise {
    // Around the classic pass's result, which `classic` makes in place (a
    // result given by value would be one more copy on the stack, and an
    // aggregate of this is cleared whole before its result is made).
    explicit CheckedStepwise(rt::FunctionRef<StepwiseResult()> classic) : result(classic()) {}
    StepwiseResult result;
    bool sound = false;     // `result` is the sound pass's
    SoundPolynomial poly;   // the sound polynomial, when `sound`
    const char* computation() const { return sound ? "sound" : "classic"; }
};

// The classic STEPWISE of the curve, checked against the sound pass: where
// the check fails, a warning (counted, so that --strict ends the run with
// status 3) names the sub-problem, the variable and the cause, and the
// sound pass is returned instead.  Under sound_everywhere the sound pass is
// returned without a warning.  A curve that the sound pass cannot compute
// (a value that is not a number) keeps its classic fit.
CheckedStepwise checked_stepwise(rt::Diagnostics& diag, const AnalysedCurve& curve, bool INSPL,
                                 const StepwiseMode& mode);

}  // namespace tavo30
