// Parker's (1990) surface-based gravel formula: the transport function, the straining
// coefficient omega and the loads by fraction, against Parker's relations worked by hand.
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/model_state.hpp"
#include "transport/formulas_internal.hpp"
#include "transport/transport.hpp"

namespace torven {
namespace {

// Parker (1990): W* = 0.00218 G(phi), G = phi^14.2 below 1,
// exp(14.2 (phi - 1) - 9.28 (phi - 1)^2) up to 1.59, 5474 (1 - 0.853/phi)^4.5 above.
TEST(ParkerTransportFunction, ThreeBranchesMeetAtTheirLimits)
{
    EXPECT_DOUBLE_EQ(GG(0.5), std::pow(0.5, 14.2));
    EXPECT_DOUBLE_EQ(GG(1.0), 1.0);
    EXPECT_DOUBLE_EQ(GG(1.3), std::exp(14.2 * 0.3 - 9.28 * 0.09));
    EXPECT_DOUBLE_EQ(GG(2.0), 5474.0 * std::pow(1.0 - 0.853 / 2.0, 4.5));
    EXPECT_NEAR(GG(1.0 - 1e-12), 1.0, 1e-9);
    // The two upper branches agree to 1e-4 at 1.59 (172.06 and 172.07).
    EXPECT_NEAR(GG(1.59 - 1e-12) / GG(1.59), 1.0, 2e-4);
}

TEST(ParkerCubic, ReproducesACubicThroughFourPoints)
{
    auto f = [](double x) { return x * x * x - 2.0 * x + 1.0; };
    const double X[] = {0.5, 1.0, 2.5, 4.0};
    const double Y[] = {f(0.5), f(1.0), f(2.5), f(4.0)};
    for (const double x : {0.7, 1.9, 3.3, 5.0}) EXPECT_NEAR(CUBIC_INT(X, Y, x), f(x), 1e-12);
}

// The cubic through rows 10..13 of the omega0 and sigma0 tables at phi = 1.5, in
// Lagrange's form.
double lagrange_rows_10_13(const double (&y)[4], double x)
{
    const double xs[] = {1.302, 1.407, 1.529, 1.641};
    double sum = 0.0;
    for (int i = 0; i < 4; ++i) {
        double l = 1.0;
        for (int j = 0; j < 4; ++j)
            if (j != i) l *= (x - xs[j]) / (xs[i] - xs[j]);
        sum += y[i] * l;
    }
    return sum;
}

struct OmegaCase {
    const char* name;
    double phi, sigma, omega0, sigma0; // expected omega = 1 + sigma/sigma0 (omega0 - 1)
};
void PrintTo(const OmegaCase& c, std::ostream* os) { *os << c.name; }

class StrainingCoefficient : public ::testing::TestWithParam<OmegaCase> {};

TEST_P(StrainingCoefficient, FollowsTheTables)
{
    const auto& c = GetParam();
    ModelState s;
    s.parker.PHISG0 = c.phi;
    s.parker.SIGMA = c.sigma;
    EXPECT_NEAR(FIND_OMEGA(s), 1.0 + c.sigma / c.sigma0 * (c.omega0 - 1.0), 1e-12);
}

const double EXTRAP = (500.0 - 231.2) / (2320.0 - 231.2);

INSTANTIATE_TEST_SUITE_P(
    Rows, StrainingCoefficient,
    ::testing::Values(
        OmegaCase{"BelowTheTableHoldsRowTwo", 0.5, 0.8157, 1.011, 0.8157},
        OmegaCase{"AtRowTwo", 0.7639, 1.2, 1.011, 0.8157},
        OmegaCase{"UniformSurface", 0.5, 0.0, 1.011, 0.8157},
        OmegaCase{"OnRowSix", 1.0, 0.8439, 0.9997, 0.8439},
        OmegaCase{"OnRowThirtyFive", 231.2, 1.0, 0.4541, 1.499},
        OmegaCase{"BetweenRowsElevenAndTwelve", 1.5, 1.1,
                  lagrange_rows_10_13({0.9273, 0.8964, 0.8604, 0.8287}, 1.5),
                  lagrange_rows_10_13({0.9723, 1.025, 1.083, 1.13}, 1.5)},
        OmegaCase{"AboveRowThirtyFiveExtrapolates", 500.0, 1.0,
                  0.4541 + EXTRAP * (0.4527 - 0.4541), 1.499 + EXTRAP * (1.5 - 1.499)}),
    [](const auto& info) { return std::string(info.param.name); });

class Parker : public ::testing::Test {
protected:
    ModelState s;
    static constexpr double W = 60.0;
    void surface(const std::vector<double>& dmm, const std::vector<double>& pb)
    {
        const int nf = static_cast<int>(dmm.size());
        s.sedin.NF = s.dims.NF = nf;
        for (auto* a : {&s.part.DMM, &s.part.DFT, &s.cap.PB, &s.cap.QSI}) a->resize(nf);
        for (int i = 1; i <= nf; ++i) {
            s.part.DMM(i) = dmm[static_cast<std::size_t>(i - 1)];
            s.part.DFT(i) = s.part.DMM(i) / 304.8;
            s.cap.PB(i) = pb[static_cast<std::size_t>(i - 1)];
            s.cap.QSI(i) = -1.0;
        }
        s.part.GAMMAW = 62.4;
    }
    void flow(double R, double S)
    {
        s.cap.CRH = R;
        s.cap.CSLOPE = S;
        s.cap.CWIDTH = W;
    }
    // q (m^2/s) of a fraction with shear velocity u (m/s) to tons/day over the tube width:
    // volume x 3.281^2 ft^2/m^2 x 2.65 x 62.4 lb/ft^3 x 86400/2000.
    static double tons_day(double q) { return W * q * 3.281 * 3.281 * 2.65 * 62.4 * 43.2; }
};

// A single size: no spread, so omega = 1 and phi = tau*/0.0386 of that size.
TEST_F(Parker, UniformSurfaceTakesPhiFromItsOwnShieldsNumber)
{
    surface({20.0}, {1.0});
    for (const double RS : {0.0025, 0.0055, 0.0125}) { // phi near 0.6, 1.3 and 3.0
        flow(RS / 0.001, 0.001);
        PARKER(s);
        EXPECT_NEAR(s.parker.SIGMA, 0.0, 1e-12);
        EXPECT_NEAR(s.parker.DSG, 20.0, 1e-12);
        const double u = std::sqrt(9.81 * RS * 0.3048);
        const double phi = u * u / (1.65 * 9.81 * 0.020) / 0.0386;
        const double e = phi - 1.0;
        const double G = phi < 1.0 ? std::pow(phi, 14.2)
                       : phi < 1.59 ? std::exp(14.2 * e - 9.28 * e * e)
                                    : 5474.0 * std::pow(1.0 - 0.853 / phi, 4.5);
        const double q = 0.00218 * G * u * u * u / (1.65 * 9.81);
        EXPECT_NEAR(s.cap.QSI(1), tons_day(q), 1e-6 * tons_day(q)) << "phi = " << phi;
    }
}

// Two equal shares of 2 and 8 mm: psi = -1 and -3, mean -2, so Dsg = 4 mm and sigma = 1.
// A weak flow puts phi_sg0 below row 2, where omega0 = 1.011 and sigma0 = 0.8157.
TEST_F(Parker, MixtureStrainsAndHidesEachFraction)
{
    surface({2.0, 8.0}, {0.5, 0.5});
    flow(1.0, 0.0005);
    PARKER(s);
    EXPECT_NEAR(s.parker.DSG, 4.0, 1e-12);
    EXPECT_NEAR(s.parker.SIGMA, 1.0, 1e-12);
    const double u = std::sqrt(9.81 * 0.0005 * 0.3048);
    const double phisg0 = u * u / (1.65 * 9.81 * 0.004) / 0.0386;
    ASSERT_LT(phisg0, 0.7639);
    const double omega = 1.0 + (1.0 / 0.8157) * (1.011 - 1.0);
    const double delta[] = {0.5, 2.0};
    for (int i = 1; i <= 2; ++i) {
        const double phi = omega * phisg0 * std::pow(delta[i - 1], -0.0951);
        const double q = 0.00218 * std::pow(phi, 14.2) * 0.5 * u * u * u / (1.65 * 9.81);
        EXPECT_NEAR(s.cap.QSI(i), tons_day(q), 1e-6 * tons_day(q)) << "fraction " << i;
    }
}

// Equal shares of 0.25 and 64 mm: psi = 2 and -6, sigma = 4. Above row 35 omega0 is near
// 0.454 and sigma0 near 1.5, so omega = 1 - (4/1.5)(0.546) < 0 and phi_i < 0: no load, and
// no undefined power of a negative phi.
TEST_F(Parker, WideBimodalSurfaceStrainedBelowZeroCarriesNothing)
{
    surface({0.25, 64.0}, {0.5, 0.5});
    flow(20.0, 0.02);
    PARKER(s);
    ASSERT_NEAR(s.parker.SIGMA, 4.0, 1e-12);
    ASSERT_GT(s.parker.PHISG0, 231.2);
    ASSERT_LT(FIND_OMEGA(s), 0.0);
    EXPECT_EQ(s.cap.QSI(1), 0.0);
    EXPECT_EQ(s.cap.QSI(2), 0.0);
    EXPECT_EQ(GG(-0.3), 0.0);
}

// An energy line rising along the flow (as a standard step can leave in a tube behind an
// obstacle) exerts no shear that could move the bed: no load, and no NaN from the root
// of a negative stress.
TEST_F(Parker, RisingEnergyLineCarriesNothing)
{
    surface({2.0, 8.0}, {0.5, 0.5});
    for (const double S : {-0.001, 0.0}) {
        flow(3.0, S);
        PARKER(s);
        EXPECT_EQ(s.cap.QSI(1), 0.0) << S;
        EXPECT_EQ(s.cap.QSI(2), 0.0) << S;
    }
}

TEST_F(Parker, TreatsSixteenthMillimetreToOneMetre)
{
    surface({0.05, 1000.0, 1001.0}, {0.001, 0.5, 0.499});
    flow(10.0, 0.02);
    PARKER(s);
    EXPECT_EQ(s.cap.QSI(1), 0.0);
    EXPECT_GT(s.cap.QSI(2), 0.0);
    EXPECT_EQ(s.cap.QSI(3), 0.0);
}

} // namespace
} // namespace torven
