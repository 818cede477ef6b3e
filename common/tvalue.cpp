#include "common/tvalue.h"

#include "common/arith.h"

namespace rt {
namespace {

// The published values for 1 to 20 degrees of freedom, held as 32-bit
// numbers: T95 for one degree of freedom is therefore 12.706000328063965.
struct Row {
    float t95, t99, t999;
};
constexpr Row kTable[20] = {
    {12.706f, 63.657f, 636.619f}, {4.303f, 9.925f, 31.598f}, {3.182f, 5.841f, 12.924f},
    {2.776f, 4.604f, 8.610f},     {2.571f, 4.032f, 6.869f},  {2.447f, 3.707f, 5.959f},
    {2.365f, 3.499f, 5.408f},     {2.306f, 3.355f, 5.041f},  {2.262f, 3.250f, 4.781f},
    {2.228f, 3.169f, 4.587f},     {2.201f, 3.106f, 4.437f},  {2.179f, 3.055f, 4.318f},
    {2.160f, 3.012f, 4.221f},     {2.145f, 2.977f, 4.140f},  {2.131f, 2.947f, 4.073f},
    {2.120f, 2.921f, 4.015f},     {2.110f, 2.898f, 3.965f},  {2.101f, 2.878f, 3.922f},
    {2.093f, 2.861f, 3.883f},     {2.086f, 2.845f, 3.850f},
};

// Degree-7 polynomials for 21 to 120 degrees of freedom, c7 first.  The
// constant terms are 32-bit values, the other coefficients 64-bit.  The T99
// coefficients are a least-squares fit of the published two-sided 1% points
// (2.831 at 21, 2.660 at 60, 2.617 at 120); they stay within 0.0007 of them.
struct Poly {
    double c[7];  // c7 .. c1
    float c0;
};
constexpr Poly kT95{{8.0520028e-15, -2.8813791e-12, 2.7662442e-10, 1.8674944e-08, -5.7885593e-06,
                     0.00047918783, -0.018915886},
                    2.3151076f};
constexpr Poly kT99{{-4.2053721e-14, 2.3196905e-11, -5.3951729e-09, 6.8803736e-07, -5.2352791e-05,
                     0.0024184085, -0.065625096},
                    3.5134616f};
constexpr Poly kT999{{3.8054493e-14, -1.42063e-11, 1.5368801e-09, 5.4360301e-08, -2.5015934e-05,
                      0.002186612, -0.087791089},
                     4.917854f};

double horner(const Poly& p, ext d) {
    ext v = p.c[0];
    for (int k = 1; k < 7; ++k) v = v * d + p.c[k];
    return r8(v * d + p.c0);
}

constexpr Format kMessage{"(//1X,'ERROR IN DEGREES OF FREEDOM FOR',' TVALUE')"};

}  // namespace

TValues t_values(int NDF) {
    TValues t;
    if (NDF >= 1 && NDF <= 20) {
        const Row& r = kTable[NDF - 1];
        t.T95 = r.t95;
        t.T99 = r.t99;
        t.T999 = r.t999;
    } else if (NDF <= 120) {
        ext d = NDF;
        t.T95 = horner(kT95, d);
        t.T99 = horner(kT99, d);
        t.T999 = horner(kT999, d);
    } else if (NDF <= 200) {
        ext d = NDF;
        t.T95 = r8(ext(1.992f) - ext(0.0001f) * d);
        t.T99 = r8(ext(2.641f) - ext(0.0002f) * d);
        t.T999 = r8(ext(3.4225f) - ext(0.0004125f) * d);
    } else {
        t.T95 = 1.96f;
        t.T99 = 2.576f;
        t.T999 = 3.291f;
    }
    return t;
}

void tvalue_message(RecordSink& unit6, int NDF) {
    if (NDF <= 0) unit6.write(kMessage);
}

void TVALUE(RecordSink& unit6, int NDF, double& T95, double& T99, double& T999) {
    tvalue_message(unit6, NDF);
    const TValues t = t_values(NDF);
    T95 = t.T95;
    T99 = t.T99;
    T999 = t.T999;
}

}  // namespace rt
