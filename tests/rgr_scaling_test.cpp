// RGR's rates, ratio estimates and their standard errors are in the units of
// the analysis: a multiplier of Y leaves the rates of ln Y as they are and
// multiplies the ratio estimates and their errors by itself, and a time
// divisor multiplies every rate, estimate and error by itself.  Each run is
// the real program on the sunflower study, whose harvest times (7 to 56
// days) divide by 7 exactly; the numbers are compared as printed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/text.h"

namespace {

using namespace testing_support;

std::string problem(const char* tdiv, const char* ymult) {
    std::string s;
    for (std::string l : {std::string("SCALING"), std::string("1"), std::string("TOTAL WEIGHT AND LEAF AREA"),
                          std::string("1 1"), std::string("7 5"), std::string(tdiv), std::string(ymult),
                          // ZMULT: leaf area in m2, so that the ratio
                          // estimates (about 10) print with seven digits.
                          std::string("      0.0001"), std::string("      1.0000"), std::string("2 1 4")})
        s += l + "\r\n";
    return s;
}

// The harvest rows of SUMMARY's blocks of rates of Y, of Z and of ratio
// estimates: the two values of each row, as printed.
struct Row {
    double value, se;
    int df;
};
struct Tables {
    std::vector<Row> rateY, rateZ, estimate;
};

Tables run(const char* tdiv, const char* ymult) {
    TempDir dir("scaling");
    write_file(dir.path() / "fort1", read_file(fs::path(GROWTH_SOURCE_DIR) / "examples/sunflower/fort1"));
    write_file(dir.path() / "fort2", problem(tdiv, ymult));
    RunResult r = run_in(program("RGR"), dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    Tables out;
    std::vector<Row>* block = nullptr;
    for (const std::string& l : lines(read_file(dir.path() / "SUMMARY"))) {
        if (l.find("RGR ESTIMATES FOR TOTALWT") != std::string::npos) block = &out.rateY;
        else if (l.find("RGR ESTIMATES FOR LEAFAREA") != std::string::npos) block = &out.rateZ;
        else if (l.find("ESTIMATED VALUES FOR") != std::string::npos) block = &out.estimate;
        else if (block && l.size() == 50 && l[17] == '.')
            block->push_back({std::stod(l.substr(20, 10)), std::stod(l.substr(30, 10)), std::stoi(l.substr(46, 4))});
    }
    return out;
}

// b's printed values are `factor` times a's, to the printed digits: each side
// is within half a unit of the fifth decimal of its exact value.
void expect_scaled(const std::vector<Row>& a, const std::vector<Row>& b, double factor, const char* what) {
    ASSERT_EQ(a.size(), 8u) << what;
    ASSERT_EQ(b.size(), a.size()) << what;
    const double tol = 0.5e-5 * (std::fabs(factor) + 1) * (1 + 1e-9);
    for (std::size_t h = 0; h < a.size(); ++h) {
        EXPECT_NEAR(b[h].value, factor * a[h].value, tol) << what << ", harvest " << h + 1;
        EXPECT_NEAR(b[h].se, factor * a[h].se, tol) << what << " S.E., harvest " << h + 1;
        EXPECT_EQ(b[h].df, a[h].df) << what << " D.F., harvest " << h + 1;
        EXPECT_GT(a[h].se, 0) << what;
    }
}

TEST(RgrScaling, RatesEstimatesAndErrorsScaleWithTheirUnits) {
    struct Case {
        const char* what;
        const char *tdiv, *ymult;
        double rates, estimates;  // the factors they take
    };
    // A multiplier of Y leaves the rates of ln Y and ln Z as they are and
    // multiplies the ratio estimates; a time divisor of 7 (days to weeks)
    // multiplies them all.
    const Case cases[] = {
        {"YMULT 10", "      1.0000", "     10.0000", 1, 10},
        {"TDIV 7", "      7.0000", "      1.0000", 7, 7},
    };
    const Tables base = run("      1.0000", "      1.0000");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Tables scaled = run(c.tdiv, c.ymult);
        expect_scaled(base.rateY, scaled.rateY, c.rates, "rate of ln Y");
        expect_scaled(base.rateZ, scaled.rateZ, c.rates, "rate of ln Z");
        expect_scaled(base.estimate, scaled.estimate, c.estimates, "ratio estimate");
    }
}

}  // namespace
