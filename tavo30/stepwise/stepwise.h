// Stepwise polynomial analysis of one transformed growth variable.
#pragma once

#include <optional>
#include <string_view>

#include "common/arith.h"
#include "common/function_ref.h"
#include "common/table.h"
#include "tavo30/curves.h"
#include "tavo30/results.h"

namespace tavo30 {

// One row of the goodness-of-fit table: the polynomial of `degree` tested
// against the cubic, by the sum of squares of the terms of degrees
// degree+1 to 3.
struct FitTest {
    int degree = 0;
    double SS = 0;   // SSR: sum of squares of those terms
    int DF = 0;      // their number, 3 - degree
    double MS = 0;   // SS / DF
    double F = 0;    // MS over the cubic's residual mean square
    float PROB = 0;  // FISHER's cumulative probability of F, in 32 bits
    float tail = 0;  // 1 - PROB, as printed
};

struct GoodnessOfFit {
    rt::Table<FitTest, 3> rows;  // degrees 0, 1, 2
    double RSS3 = 0;             // residual sum of squares of the cubic
    int DF3 = 0;                 // N - 4
    float S2C = 0;               // its mean square, in 32 bits
};

// A term of the estimating equation in powers of time.
struct EquationTerm {
    int degree = 0;
    float PCOEF = 0;  // coefficient
    float SE = 0;     // standard error
    float t = 0;      // PCOEF / SE
};

// The orthogonal polynomials P1 = x + A, P2 = x^2 + B1 x + B0 and
// P3 = x^3 + G2 x^2 + G1 x + G0 of the data's times, the coefficients of the
// kept terms and the residual mean square: the chosen polynomial and its
// variances at any time, computed exactly as at the data points.
struct StepwisePolynomial {
    int N = 0;
    double YBAR = 0, A = 0, B1 = 0, B0 = 0, G2 = 0, G1 = 0, G0 = 0;
    double b1 = 0, b2 = 0, b3 = 0;     // orthogonal regression coefficients
    double SP1 = 0, SP2 = 0, SP3 = 0;  // sums of squares of P1, P2, P3 over the points
    int IN1 = 0, IN2 = 0, IN3 = 0;     // inclusion flags of the linear, quadratic and cubic terms
    float S2 = 0;                      // residual mean square of the chosen polynomial

    struct Terms {
        double P1, P2, P3;
    };
    Terms terms(rt::ext x) const;
    double value(const Terms& p) const;            // the fitted value
    double value_factor(const Terms& p) const;     // VF: its variance over S2
    double slope(double x) const;                  // the derivative: the growth rate
    double slope_factor(double x) const;           // VR: its variance over S2
};

struct SoundPolynomial;

// The fitted values of a full analysis, or none.  A std::optional of this
// trivially copyable table copies its whole room, the room of no value
// included; this one copies a value only when it holds one.
class OptionalFit : public std::optional<CurveFit> {
public:
    OptionalFit() = default;
    OptionalFit(const OptionalFit& o) : std::optional<CurveFit>() {
        if (o) emplace(*o);
    }
    OptionalFit& operator=(const OptionalFit& o) {
        if (!o)
            reset();
        else if (this != &o)
            std::optional<CurveFit>::operator=(*o);
        return *this;
    }
    OptionalFit& operator=(const CurveFit& fit) {
        std::optional<CurveFit>::operator=(fit);
        return *this;
    }
};

// What STEPWISE found.
struct StepwiseResult {
    // Every member is set as declared here.  The constructor is written out
    // because the implicit one lets the compiler clear the whole result as
    // one block, the room of an empty `fit` included.
    StepwiseResult() {}

    // False when the data cannot carry the cubic: fewer than five points or
    // four distinct times.  `short_count` and `short_what` then say which.
    bool fitted = false;
    int short_count = 0;
    std::string_view short_what;

    GoodnessOfFit gof;
    int MAXDEG = 0;  // the chosen degree
    int NDF = 0;     // residual degrees of freedom of the chosen polynomial, N - 1 - MAXDEG
    double RSS = 0;  // its residual sum of squares

    // Beyond the degree-only mode: pure error and lack of fit, the equation
    // and the tables.
    bool full = false;
    double SSPE = 0;  // pure error, which the report calls the residual sum of squares
    int NDFPE = 0;
    double SSLOF = 0;  // lack of fit
    int NDFLOF = 0;
    rt::Table<EquationTerm, 4> equation;  // degrees 0..MAXDEG
    StepwisePolynomial poly;
    // The fitted values and growth rates, there when `full`.  The result of
    // the degree-only mode has none, not even zeroed: the spline's choice of
    // degree keeps two such results (the classic and the sound) on the stack
    // with the sound pass under them, the deepest the stack of a run goes,
    // and two tables of 200 plants there would be pages touched for nothing.
    OptionalFit fit;
};

// Fits orthogonal polynomials of degree 1 to 3 in time to the points of the
// curve and chooses the degree by F tests against the cubic at the 0.95
// level.  With INSPL (the call from SPLINE) it stops there; otherwise it
// goes on to the lack of fit, the estimating equation, the fitted values and,
// unless the curve is the ratio (RATRUN), the relative growth rates.  The
// points must be in time order, harvests adjacent.
StepwiseResult STEPWISE(const AnalysedCurve& curve, bool INSPL);

// The fitted values of the curve's plants into R.fit (with R.NDF's T95):
// `value(i)`, the fitted value at plant i, and `variance(i)`, its variance,
// asked for at the first plant of each harvest, whose limits the plants
// that continue it share.  Both the classic and the sound pass fill them so.
void fitted_values(StepwiseResult& R, const AnalysedCurve& curve, rt::FunctionRef<double(int)> value,
                   rt::FunctionRef<double(int)> variance);

// The choice of degree from the three goodness-of-fit probabilities (the
// rows of degrees 0, 1 and 2): a term is dropped only when its probability
// is below the 32-bit 0.95, and a not-a-number probability keeps its term.
// Sets the inclusion flags of the linear, quadratic and cubic terms.
void choose_degree(const rt::Table<float, 3>& PROB, int& IN1, int& IN2, int& IN3);

// What the tables print of a full stepwise analysis beyond its result: the
// residual split with its lack-of-fit test, the plants of each harvest and
// the fitted curve and slope on the fine grid.  Empty for a curve that was
// not fitted.  A result of the sound pass (sound_stepwise) carries no
// classic polynomial: its curve comes from `sound`, with the sound residual
// mean square.
CurveTables stepwise_tables(const AnalysedCurve& curve, const StepwiseResult& r,
                            const SoundPolynomial* sound = nullptr);

}  // namespace tavo30
