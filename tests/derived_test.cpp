// The derived quantities: one line per harvest from its first plant while
// the means and spreads count every plant, the t value of the smaller
// degrees of freedom, the correlation as an ordinary correlation
// coefficient, and no correlation where one of the two has no spread.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/units.h"
#include "tavo30/derived.h"
#include "tavo30/layouts.h"
#include "tavo30/reports.h"
#include "tests/support/run_program.h"

namespace {

using testing_support::read_file;
using testing_support::TempDir;

struct Plant {
    double x, lny, lnz, fity, fitz, rgry, vrgry;
};

struct Result {
    tavo30::DerivedResult value;  // what DERIVED returned
    std::string corr_field;  // the F12.4 field of the correlation
    std::vector<std::vector<double>> rows;  // time, DQ, SE, lower, upper
    std::string out, summary;
};

Result derived(const std::vector<Plant>& plants, int ndfy, int ndfz, double vary = 0.01, double varz = 0.02) {
    TempDir dir("derived");
    auto curves = std::make_unique<tavo30::CURVES>();
    auto Y = std::make_unique<tavo30::CurveFit>(), Z = std::make_unique<tavo30::CurveFit>();
    const int n = static_cast<int>(plants.size());
    long double mean = 0;
    for (int i = 1; i <= n; ++i) {
        const Plant& p = plants[i - 1];
        curves->X(i) = p.x;
        curves->LNY(i) = p.lny;
        curves->LNZ(i) = p.lnz;
        Y->plants(i).fit = p.fity;
        Z->plants(i).fit = p.fitz;
        Y->plants(i).rgr = p.rgry;
        Y->plants(i).rgr_var = p.vrgry;
        mean += p.rgry;
    }
    mean /= n;
    long double ss = 0;
    for (const Plant& p : plants) ss += (p.rgry - mean) * (p.rgry - mean);
    Y->RGRMN = static_cast<double>(mean);
    Y->RGRSS = static_cast<double>(ss);
    Y->RESMS = vary;
    Z->RESMS = varz;
    Y->NDF = ndfy;
    Z->NDF = ndfz;
    const tavo30::DerivedResult d = tavo30::DERIVED(*curves, n, *Y, *Z);
    {
        rt::Units io("TAVO30");
        io.open_output(tavo30::kSummary, (dir.path() / "SUMMARY").string());
        io.open_output(tavo30::kOut, (dir.path() / "OUT").string());
        rt::UnitSink summary(io, tavo30::kSummary), out(io, tavo30::kOut);
        tavo30::write_derived({summary, out}, d);
    }

    Result r;
    r.value = d;
    r.out = read_file(dir.path() / "OUT");
    r.summary = read_file(dir.path() / "SUMMARY");
    std::istringstream in(r.out);
    bool table = false;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (l.rfind("1CORRELATION", 0) == 0) r.corr_field = l.substr(l.size() - 12);
        if (l.find("TIME(X)    (1/Z)(DY/DX)") != std::string::npos) {
            table = true;
            continue;
        }
        if (table && !l.empty()) {
            std::istringstream f(l);
            std::vector<double> row(5);
            for (double& v : row) f >> v;
            r.rows.push_back(row);
        }
    }
    return r;
}

// Five plants at times 1, 1, 2, 3, 3 whose second plants differ from the
// first in every quantity, so that using them would show.
std::vector<Plant> five_plants() {
    return {
        {1, -1.00, 1.50, -0.95, 1.20, 0.40, 0.0010},
        {1, -0.90, 1.10, -0.93, 1.35, 0.55, 0.0030},
        {2, -0.60, 1.70, -0.58, 1.65, 0.35, 0.0008},
        {3, -0.20, 2.00, -0.22, 2.05, 0.30, 0.0009},
        {3, -0.25, 2.10, -0.21, 2.15, 0.20, 0.0020},
    };
}

TEST(Derived, OneLinePerHarvestFromItsFirstPlantWithMeansOverAllPlants) {
    const auto plants = five_plants();
    Result r = derived(plants, 6, 9);
    ASSERT_EQ(r.rows.size(), 3u);
    ASSERT_EQ(r.value.nrows, 3);
    EXPECT_EQ(r.value.NDFYZ, 6);
    EXPECT_NEAR(r.value.T95, 2.447, 0.001);

    // Independently: Q and its mean over all five plants, the residual
    // covariance over NDFYZ = 6 and the t value of 6 degrees of freedom.
    const int n = 5;
    long double qbar = 0, cov = 0, rgrm = 0;
    std::vector<long double> q;
    for (const Plant& p : plants) {
        q.push_back(std::exp(static_cast<long double>(p.fitz) - p.fity));
        qbar += q.back();
        cov += (p.fity - p.lny) * static_cast<long double>(p.fitz - p.lnz);
        rgrm += p.rgry;
    }
    qbar /= n;
    rgrm /= n;
    cov /= 6;
    const long double ryz = cov / std::sqrt(0.01L * 0.02L);
    const long double vard = 0.01L + 0.02L - 2 * cov;
    const int first[3] = {0, 2, 3};
    for (int h = 0; h < 3; ++h) {
        const Plant& p = plants[first[h]];
        const long double Q = q[first[h]];
        const long double dq = p.rgry / Q;  // (1/Y)(dY/dX) times the fitted Y/Z
        const long double vq = vard * Q * Q;
        const long double m = rgrm / qbar;
        const long double vdq = (p.vrgry + m * m * vq - 2 * m * ryz * std::sqrt(vq * p.vrgry)) / (qbar * qbar);
        const long double se = std::sqrt(vdq);
        // The value, and the report's line of it.
        const tavo30::DerivedRow& v = r.value.rows(h + 1);
        EXPECT_EQ(v.time, p.x);
        EXPECT_NEAR(v.DQ, static_cast<double>(dq), 1e-12 * std::fabs(static_cast<double>(dq))) << "harvest " << h + 1;
        EXPECT_NEAR(v.SERR, static_cast<double>(se), 1e-10 * static_cast<double>(se)) << "harvest " << h + 1;
        EXPECT_NEAR(v.UPPER - v.DQ, r.value.T95 * v.SERR, 1e-12) << "harvest " << h + 1;
        EXPECT_NEAR(v.DQ - v.LOWER, r.value.T95 * v.SERR, 1e-12) << "harvest " << h + 1;
        const auto& row = r.rows[h];
        EXPECT_EQ(row[0], p.x);
        EXPECT_NEAR(row[1], static_cast<double>(dq), 0.5e-4) << "harvest " << h + 1;
        EXPECT_NEAR(row[2], static_cast<double>(se), 0.5e-4) << "harvest " << h + 1;
        // The smaller degrees of freedom, 6, give t = 2.447.
        EXPECT_NEAR(row[3], static_cast<double>(dq - 2.447L * se), 0.6e-4) << "harvest " << h + 1;
        EXPECT_NEAR(row[4], static_cast<double>(dq + 2.447L * se), 0.6e-4) << "harvest " << h + 1;
    }
}

TEST(Derived, TheCorrelationIsThatOfRgrAndQOverThePlants) {
    const auto plants = five_plants();
    Result r = derived(plants, 6, 9);
    // Pearson's coefficient by two passes.
    long double mq = 0, mr = 0;
    std::vector<long double> q;
    for (const Plant& p : plants) q.push_back(std::exp(static_cast<long double>(p.fitz) - p.fity));
    for (std::size_t i = 0; i < q.size(); ++i) mq += q[i], mr += plants[i].rgry;
    mq /= q.size();
    mr /= q.size();
    long double sqq = 0, srr = 0, sqr = 0;
    for (std::size_t i = 0; i < q.size(); ++i) {
        sqq += (q[i] - mq) * (q[i] - mq);
        srr += (plants[i].rgry - mr) * (plants[i].rgry - mr);
        sqr += (q[i] - mq) * (plants[i].rgry - mr);
    }
    const double corr = static_cast<double>(sqr / std::sqrt(sqq * srr));
    EXPECT_NEAR(r.value.CORR, corr, 1e-12);
    EXPECT_NEAR(std::stod(r.corr_field), corr, 0.5e-4);
    // SUMMARY has the same value and the pointer to OUT, not the table.
    EXPECT_NE(r.summary.find("CORRELATION BETWEEN RGR FOR Y AND (1/Z).(DY/DX) =" + r.corr_field), std::string::npos);
    EXPECT_NE(r.summary.find("DERIVED QUANTITIES OF THE FORM (1/Z).(DY/DX) ARE IN FILE <OUT>"), std::string::npos);
    EXPECT_EQ(r.summary.find("LOWER CL"), std::string::npos);
}

// Without a spread of RGRY or of Q the correlation divides rounding by
// rounding; it is shown as having no value, and the table is still written.
// A growth rate with no spread at all gives a correlation of 0/0: it prints
// as not-a-number and the table is still written.  (A spread of rounding
// noise alone is carried through as the arithmetic gives it.)
TEST(Derived, NoCorrelationWhenTheRateIsExactlyTheSameAtEveryPlant) {
    for (double rate : {0.0, 0.25}) {
        auto plants = five_plants();
        for (Plant& p : plants) p.rgry = rate;
        Result r = derived(plants, 6, 9, 0.05, 0.05);
        EXPECT_EQ(r.corr_field, "         NaN") << rate;
        EXPECT_EQ(r.rows.size(), 3u) << rate;
    }
}

}  // namespace
