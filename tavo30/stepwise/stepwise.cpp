#include "tavo30/stepwise/stepwise.h"

#include "common/arith.h"
#include "common/mathfn.h"
#include "common/table.h"
#include "common/tvalue.h"
#include "tavo30/growth_rates.h"
#include "tavo30/lclucl.h"
#include "tavo30/program.h"
#include "tavo30/stepwise/aov1.h"
#include "tavo30/stepwise/fisher.h"

namespace tavo30 {
namespace {

using growth::PlantTable;
using rt::ext;

constexpr rt::Format kFitHeading{
    "(1H1,' THE STEPWISE PROCEDURE IS BEING USED TO FIT ','LN TRANSFORMED DATA FOR ',A8,' VS. ',A8,//,1X,"
    "'GOODNESS-OF-FIT TEST RESULTS: ',/,1X,'  DEG    SUM OF SQUARES      D.F.   MEAN SQ.    F',"
    "'         TAIL PROB.'/)"};
constexpr rt::Format kFitRow{"(2X,I3,4X,F10.5,10X,I2,4X,F8.4,2X,F8.4,5X,F10.6)"};
constexpr rt::Format kFitResidual{"(1X,'RESID.',2X,F10.5,10X,I3,3X,F8.4)"};

constexpr rt::Format kLackOfFit{
    "(//1X,'THE LOG TRANSFORMED DATA FOR ',A8,'  VS. ',A8,' HAVE BEEN FIT USING THE STEPWISE ROUTINE.',//,1X,"
    "'THE FINAL POLYNOMIAL WAS OF DEGREE ',I2,'.'//1X,'THE RESIDUAL SUM OF SQUARES WAS ',F12.6,'  WITH ',I3,"
    "' DEGREES OF FREEDOM.'//1X,'THE SUM OF SQUARES FOR RESIDUAL LACK OF FIT WAS ',F12.6,'  WITH ',I3,"
    "' DEGREES OF FREEDOM .')"};
constexpr rt::Format kEquationHeading{
    "(//,1X,'FINAL ESTIMATING EQUATION -- '/' DEGREE     REGRESSION COEFFICIENT    STANDARD ERROR',5X,"
    "'T VALUE'/)"};
constexpr rt::Format kEquationRow{"(3X,I1,13X,E11.4,11X,E11.4,7X,F7.2)"};

constexpr rt::Format kFittedHeading{
    "(1H1,' RAW, TRANSFORMED AND FITTED VALUES OF ',A8,//3X,'TIME(X)',3X,A8,6X,'LN(Y)',3X,'FITTED LN(Y)',7X,"
    "'SE',12X,'LOWR CL',8X,'UPPER CL',8X,'RESIDUAL'/)"};
constexpr rt::Format kPlotFittedHeader{"(1X,A8,'LN  ',A8,8X,I3)"};
constexpr rt::Format kFittedPointer{
    "(//,1X,'RAW, TRANSFORMED AND FITTED VALUES OF ',A8,'ARE IN THE FILE <OUT> ALONG WITH FITTED RGR AND "
    "OTHER',' TRANSFORMATIONS')"};
constexpr rt::Format kFittedContinued{"(8X,'    |',F8.4,' | ',F8.4,61X,F12.4)"};
constexpr rt::Format kFittedRow{
    "(1X,F7.2,'    |',F8.4,' | ',F8.4,F12.4,2X,F12.4,5X,F12.4,4X,F12.4,2X,F12.4)"};


// Written instead of the analysis when the data cannot carry a cubic.
constexpr rt::Format kCannotFit{
    "(//1X,'*** ',A8,' VS. ',A8,' CANNOT BE FITTED BY THE STEPWISE CUBIC: ONLY',I4,A/1X,"
    "'*** THE ANALYSIS OF ',A8,' IS SKIPPED, WITH ALL THAT DEPENDS ON IT')"};

// The threshold is a 32-bit constant: 0.949999988 when widened, and the
// comparisons are made with it in 32 bits.
constexpr float kSignificant = 0.95f;

int distinct_times(const PlantTable& TIME, int N) {
    int count = 0;
    for (int i = 1; i <= N; ++i) {
        bool seen = false;
        for (int j = 1; j < i && !seen; ++j) seen = TIME(j) == TIME(i);
        if (!seen) ++count;
    }
    return count;
}

}  // namespace

void choose_degree(const rt::Table<float, 3>& PROB, int& IN1, int& IN2, int& IN3) {
    // `<` is false for not-a-number, so a test without a result keeps its term.
    auto below = [&](int r) { return PROB(r) < kSignificant; };
    IN1 = IN2 = IN3 = 1;
    if (below(3)) IN3 = 0;
    if (below(3) && below(2)) IN2 = 0;
    if (below(2) && below(1)) IN1 = IN2 = IN3 = 0;
}

bool STEPWISE(rt::Units& io, CURVES& curves, const PlantTable& TIME, const PlantTable& TRNY, const int& N,
              const growth::Name& XNAME, const growth::Name& YNAME, double& RESMS, PlantTable& YFIT, int& NDF,
              PlantTable& RGRFIT, double& RGRMN, double& RGRSS, PlantTable& RGRVAR) {
    // With four points the cubic has no residual, and with fewer than four
    // distinct times P3 vanishes at every point (SP3 = 0): every ratio that
    // follows would divide by zero.
    if (N < 5) {
        io.write_both(kSummary, kOut, kCannotFit, {YNAME, XNAME, N, " PLANTS, AT LEAST 5 ARE NEEDED", YNAME});
        return false;
    }
    if (int times = distinct_times(TIME, N); times < 4) {
        io.write_both(kSummary, kOut, kCannotFit,
                      {YNAME, XNAME, times, " DISTINCT TIMES, AT LEAST 4 ARE NEEDED", YNAME});
        return false;
    }

    RGRMN = 0;
    RGRSS = 0;

    // Moment sums.  SYY is a 32-bit variable: every partial sum is rounded
    // to 32 bits, which shows in TSS and in the F ratios of data with a
    // large mean and a small spread.
    double M1 = 0, M2 = 0, M3 = 0, M4 = 0, M5 = 0, SY = 0;
    float SYY = 0;
    for (int i = 1; i <= N; ++i) {
        const double x = TIME(i), y = TRNY(i);
        const double x2 = rt::r8(ext(x) * x);
        const double x3 = rt::r8(ext(x) * x2);
        const double x4 = rt::r8(ext(x2) * x2);
        const double x5 = rt::r8(ext(x) * x4);
        M1 = rt::r8(ext(M1) + x);
        M2 = rt::r8(ext(M2) + x2);
        M3 = rt::r8(ext(M3) + x3);
        M4 = rt::r8(ext(M4) + x4);
        M5 = rt::r8(ext(M5) + x5);
        SY = rt::r8(ext(SY) + y);
        SYY = rt::r4(ext(SYY) + ext(y) * y);
    }

    // The orthogonal polynomials P1 = x + A, P2 = x^2 + B1 x + B0 and
    // P3 = x^3 + G2 x^2 + G1 x + G0, in this order, each constant stored.
    const double YBAR = rt::r8(ext(SY) / N);
    const double CT = rt::r8(ext(YBAR) * SY);
    const double A = rt::r8(-(ext(M1) / N));
    const double B1 = rt::r8(-(ext(A) * M2 + M3) / (ext(A) * M1 + M2));
    const double B0 = rt::r8(-(ext(B1) * M1 + M2) / N);
    const double G2 = rt::r8(-(ext(B0) * M3 + ext(B1) * M4 + M5) / (ext(B0) * M2 + ext(B1) * M3 + M4));
    const double G1 = rt::r8(-(ext(G2) * (ext(A) * M2 + M3) + ext(A) * M3 + M4) / (ext(A) * M1 + M2));
    const double G0 = rt::r8(-(ext(G1) * M1 + ext(G2) * M2 + M3) / N);

    PlantTable P1, P2, P3;
    double SP1 = 0, SP2 = 0, SP3 = 0;
    for (int i = 1; i <= N; ++i) {
        const ext x = TIME(i);
        P1(i) = rt::r8(x + A);
        P2(i) = rt::r8(x * x + B1 * x + B0);
        P3(i) = rt::r8(x * x * x + G2 * (x * x) + G1 * x + G0);
        SP1 = rt::r8(ext(SP1) + ext(P1(i)) * P1(i));
        SP2 = rt::r8(ext(SP2) + ext(P2(i)) * P2(i));
        SP3 = rt::r8(ext(SP3) + ext(P3(i)) * P3(i));
    }
    double SYP1 = 0, SYP2 = 0, SYP3 = 0;
    for (int i = 1; i <= N; ++i) {
        const ext y = TRNY(i);
        SYP1 = rt::r8(SYP1 + y * P1(i));
        SYP2 = rt::r8(SYP2 + y * P2(i));
        SYP3 = rt::r8(SYP3 + y * P3(i));
    }
    const double b1 = rt::r8(ext(SYP1) / SP1);
    const double b2 = rt::r8(ext(SYP2) / SP2);
    const double b3 = rt::r8(ext(SYP3) / SP3);
    const double SS1 = rt::r8(ext(b1) * b1 * SP1);
    const double SS2 = rt::r8(ext(b2) * b2 * SP2);
    const double SS3 = rt::r8(ext(b3) * b3 * SP3);
    const rt::Table<double, 3> SS = [&] {
        rt::Table<double, 3> t;
        t(1) = SS1;
        t(2) = SS2;
        t(3) = SS3;
        return t;
    }();

    // Goodness of fit: the row of degree d tests the terms of degrees d+1
    // to 3 together against the residual of the cubic.
    io.write_both(kSummary, kOut, kFitHeading, {YNAME, XNAME});
    const double TSS = rt::r8(ext(SYY) - CT);
    const double RSS3 = rt::r8(ext(TSS) - SS1 - SS2 - SS3);
    const float S2C = rt::r4(ext(RSS3) / (N - 4));
    double SSR = rt::r8(ext(SS1) + SS2 + SS3);
    rt::Table<float, 3> PROB;
    FBLOCK fb;
    for (int r = 1; r <= 3; ++r) {
        const int n1 = 4 - r, n2 = N - 4;
        fb.FRATIO = rt::r8(ext(SSR) / (ext(n1) * S2C));
        FISHER(fb, n1, n2);
        PROB(r) = rt::r4(fb.FPROB);
        io.write_both(kSummary, kOut, kFitRow,
                      {r - 1, SSR, n1, ext(SSR) / n1, fb.FRATIO, rt::r4(ext(1) - PROB(r))});
        SSR = rt::r8(ext(SSR) - SS(r));
    }
    io.write_both(kSummary, kOut, kFitResidual, {RSS3, N - 4, S2C});

    int IN1, IN2, IN3;
    choose_degree(PROB, IN1, IN2, IN3);
    const rt::Table<int, 3> IN = [&] {
        rt::Table<int, 3> t;
        t(1) = IN1;
        t(2) = IN2;
        t(3) = IN3;
        return t;
    }();

    // The chosen polynomial's residual takes back the sums of squares of
    // the dropped terms, and their degrees of freedom.
    double RSS = RSS3, SSREG = 0;
    int NREG = 0;
    NDF = N - 4;
    for (int k = 1; k <= 3; ++k) {
        if (IN(k) == 1) {
            SSREG = rt::r8(ext(SSREG) + SS(k));
            ++NREG;
        } else {
            RSS = rt::r8(ext(RSS) + SS(k));
            ++NDF;
        }
    }
    const float S2 = rt::r4(ext(RSS) / NDF);
    curves.MAXDEG = N - 1 - NDF;
    const int d = curves.MAXDEG;
    if (curves.INSPL) return true;

    // Pure error and lack of fit.  The message calls the pure error "the
    // residual sum of squares".
    double SSB, SSPE, SST;
    int NDFB, NDFPE, NDFT;
    AOV1(N, TRNY, TIME, SSB, SSPE, SST, NDFB, NDFPE, NDFT);
    const double SSLOF = rt::r8(ext(TSS) - (ext(SSREG) + SSPE));
    const int NDFLOF = (N - 1) - (d + NDFPE);
    io.write_both(kSummary, kOut, kLackOfFit, {YNAME, XNAME, d, SSPE, NDFPE, SSLOF, NDFLOF});

    // The equation in powers of time.  The orthogonal coefficients are
    // independent, so each variance is S2 times a sum of squared constants
    // over the SP of its polynomial.
    rt::Table<float, 4> PCOEF, SE;  // element k+1 holds degree k
    rt::Table<double, 4> V;
    PCOEF(1) = rt::r4(ext(YBAR) + ext(IN1) * b1 * A + ext(IN2) * b2 * B0 + ext(IN3) * b3 * G0);
    PCOEF(2) = rt::r4(ext(b1) + ext(IN2) * b2 * B1 + ext(IN3) * b3 * G1);
    PCOEF(3) = rt::r4(ext(b2) + ext(IN3) * b3 * G2);
    PCOEF(4) = rt::r4(ext(b3));
    V(1) = rt::r8(ext(1) / N + ext(IN1) * (ext(A) * A) / SP1 + ext(IN2) * (ext(B0) * B0) / SP2 +
                  ext(IN3) * (ext(G0) * G0) / SP3);
    V(2) = rt::r8(ext(1) / SP1 + ext(IN2) * (ext(B1) * B1) / SP2 + ext(IN3) * (ext(G1) * G1) / SP3);
    V(3) = rt::r8(ext(1) / SP2 + ext(IN3) * (ext(G2) * G2) / SP3);
    V(4) = rt::r8(ext(1) / SP3);
    io.write_both(kSummary, kOut, kEquationHeading);
    for (int k = 0; k <= d; ++k) {
        SE(k + 1) = rt::r4(rt::sqrt(ext(S2) * V(k + 1)));
        // An exact fit has a zero standard error: the t value is then an
        // infinity (or not a number for a zero coefficient), printed as such.
        const float t = rt::r4(ext(PCOEF(k + 1)) / SE(k + 1));
        io.write_both(kSummary, kOut, kEquationRow, {k, PCOEF(k + 1), SE(k + 1), t});
    }

    // Fitted values: a full line for the first plant of each harvest, a
    // short one for the plants that continue it; every plant in the plot file.
    io.write(kOut, kFittedHeading, {YNAME, YNAME});
    io.write(kPlot, kPlotFittedHeader, {XNAME, YNAME, N});
    io.write(kSummary, kFittedPointer, {YNAME});
    double T95, T99, T999;
    rt::TVALUE(io, NDF, T95, T99, T999);
    double LOW = 0, UPP = 0, SEF = 0;
    for (int i = 1; i <= N; ++i) {
        const double x = TIME(i);
        YFIT(i) = rt::r8(ext(YBAR) + ext(IN1) * b1 * P1(i) + ext(IN2) * b2 * P2(i) + ext(IN3) * b3 * P3(i));
        const double VF = rt::r8(ext(1) / N + ext(IN1) * (ext(P1(i)) * P1(i)) / SP1 +
                                 ext(IN2) * (ext(P2(i)) * P2(i)) / SP2 + ext(IN3) * (ext(P3(i)) * P3(i)) / SP3);
        // In the ratio run the values are not logarithms.
        const double RAW = curves.RATRUN ? TRNY(i) : rt::r8(rt::exp(TRNY(i)));
        const float RES = rt::r4(ext(TRNY(i)) - YFIT(i));
        if (i > 1 && TIME(i) == TIME(i - 1)) {
            io.write(kOut, kFittedContinued, {RAW, TRNY(i), RES});
        } else {
            const double var = rt::r8(ext(VF) * S2);
            LCLUCL(YFIT(i), T95, var, LOW, UPP, SEF);
            io.write(kOut, kFittedRow, {x, RAW, TRNY(i), YFIT(i), SEF, LOW, UPP, RES});
        }
        // A plant that continues a harvest repeats the limits of its first.
        io.write(kPlot, kPlotRow, {x, YFIT(i), LOW, UPP, TRNY(i)});
    }
    if (curves.RATRUN) return true;

    // Relative growth rates: the derivative of the fitted polynomial, one
    // line per harvest; RMULT scales only what is printed.
    io.write(kOut, kRateHeading, {YNAME});
    io.write(kPlot, kPlotRateHeader, {XNAME, YNAME, curves.NHARV});
    const double RMULT = curves.RMULT;
    for (int i = 1; i <= N; ++i) {
        const double x = TIME(i);
        const double D2 = rt::r8(ext(2) * x + B1);
        const double D3 = rt::r8(ext(3) * x * x + ext(2) * G2 * x + G1);
        RGRFIT(i) = rt::r8(ext(IN3) * b3 * D3 + ext(IN2) * b2 * D2 + ext(IN1) * b1);
        RGRMN = rt::r8(ext(RGRMN) + RGRFIT(i));
        const double VR = rt::r8(ext(IN1) / SP1 + ext(IN2) * (ext(D2) * D2) / SP2 + ext(IN3) * (ext(D3) * D3) / SP3);
        RGRVAR(i) = rt::r8(ext(VR) * S2);
        if (i == 1 || TIME(i) > TIME(i - 1)) {
            write_rate_line(io, x, RGRFIT(i), RGRVAR(i), T95, RMULT);
        }
    }
    RGRMN = rt::r8(ext(RGRMN) / N);
    for (int i = 1; i <= N; ++i) {
        const ext dev = ext(RGRFIT(i)) - RGRMN;
        RGRSS = rt::r8(RGRSS + dev * dev);
    }
    RESMS = S2;
    return true;
}

}  // namespace tavo30
