// Fall velocities and particle parameters: the fall-velocity table, the Stokes, Rubey and
// coarse-gravel laws, the water properties, the threshold parameters and the report table.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/transport/capacity_fixture.hpp"

namespace torven {
namespace {

using test::set_classes;
using test::uniform;

constexpr double G_SUB = 1.65 * 32.175; // ft/s^2

double nu_si(double t) { return 1.792e-6 / (1.0 + 0.0337 * t + 0.000221 * t * t); }

TEST(Fvel, TableRowsAreHitExactlyInEveryColumn)
{
    // Diameter (mm) and the velocities (cm/s) at 0, 10, 20, 30 and 40 deg C.
    const std::vector<std::vector<double>> rows = {
        {0.06, 0.24, 0.32, 0.4, 0.49, 0.57},  {0.1, 0.6, 0.76, 0.92, 1.1, 1.26},
        {0.2, 1.8, 2.2, 2.5, 2.85, 3.2},      {0.4, 4.6, 5.3, 5.8, 6.3, 6.7},
        {0.8, 9.5, 10.5, 11.0, 11.6, 12.0},   {1.5, 16.1, 16.9, 17.5, 17.9, 18.1},
        {2.0, 19.9, 20.3, 20.7, 21.1, 21.5},  {3.0, 25.3, 25.6, 25.9, 26.2, 26.5},
        {7.0, 39.5, 39.5, 39.5, 39.5, 39.5},  {8.0, 41.5, 41.5, 41.5, 41.5, 41.5},
        {9.0, 43.5, 43.5, 43.5, 43.5, 43.5},  {10.0, 45.0, 45.0, 45.0, 45.0, 45.0},
    };
    for (const auto& r : rows)
        for (int c = 0; c < 5; ++c)
            EXPECT_NEAR(FVEL(r[0], 10.0 * c), r[static_cast<std::size_t>(c + 1)], 1e-12 * r[static_cast<std::size_t>(c + 1)])
                << "d = " << r[0] << " mm, t = " << 10 * c << " C";
}

TEST(Fvel, InterpolatesLogLogBetweenRowsAndColumns)
{
    // Halfway in log d between 0.2 and 0.4 mm, halfway between 20 and 30 deg C: the
    // geometric means of the corner values.
    const double dmid = std::sqrt(0.2 * 0.4);
    EXPECT_NEAR(FVEL(dmid, 20.0), std::sqrt(2.5 * 5.8), 1e-12);
    EXPECT_NEAR(FVEL(0.4, 25.0), std::sqrt(5.8 * 6.3), 1e-12);
    EXPECT_NEAR(FVEL(dmid, 25.0), std::pow(2.5 * 5.8 * 2.85 * 6.3, 0.25), 1e-12);
    // The smallest diameter the formulas send to the table lies between rows 2 and 3.
    const double f = std::log10(0.0625 / 0.06) / std::log10(0.1 / 0.06);
    EXPECT_NEAR(FVEL(0.0625, 20.0), std::pow(0.4, 1 - f) * std::pow(0.92, f), 1e-12);
}

TEST(Fvel, HoldsTheFortyDegreeColumnAboveForty)
{
    EXPECT_NEAR(FVEL(0.4, 35.0), std::sqrt(6.3 * 6.7), 1e-12);
    for (double t : {40.0, 55.0, 100.0}) {
        EXPECT_NEAR(FVEL(0.4, t), 6.7, 1e-12) << t;
        EXPECT_NEAR(FVEL(0.1, t), 1.26, 1e-12) << t;
    }
}

// Fall velocity of natural quartz sand at 20 deg C by van Rijn (1984, "Sediment transport,
// Part II: suspended load transport", J. Hydraul. Eng. 110(11)): Stokes up to 0.1 mm,
// 10 nu/d (sqrt(1 + 0.01 (s-1) g d^3/nu^2) - 1) from 0.1 to 1 mm, 1.1 sqrt((s-1) g d) above,
// with nu = 1.0e-6 m^2/s, s = 2.65, g = 9.81.
double van_rijn_cm_s(double d_mm)
{
    const double d = d_mm * 1e-3, nu = 1.0e-6, rg = 1.65 * 9.81;
    double w;
    if (d_mm <= 0.1) w = rg * d * d / (18.0 * nu);
    else if (d_mm <= 1.0) w = 10.0 * nu / d * (std::sqrt(1.0 + 0.01 * rg * d * d * d / (nu * nu)) - 1.0);
    else w = 1.1 * std::sqrt(rg * d);
    return 100.0 * w;
}

TEST(Fallvel, NaturalSandAtTwentyDegreesMatchesPublishedVelocities)
{
    ModelState s;
    set_classes(s, {uniform(0.1), uniform(0.5), uniform(2.0), uniform(10.0)}, 4, 68.0);
    const double d[] = {0.1, 0.5, 2.0, 10.0};
    for (int i = 1; i <= 4; ++i) {
        const double ref = van_rijn_cm_s(d[i - 1]);
        EXPECT_NEAR(s.part.FALLV(i) * 30.48, ref, 0.05 * ref) << d[i - 1] << " mm";
    }
}

TEST(Fallvel, StokesBelowSandUnderEveryEquation)
{
    for (int ised : {3, 4, 7}) {
        ModelState s;
        set_classes(s, {uniform(0.05)}, ised, 59.0);
        const double D = 0.05 / 304.8;
        EXPECT_NEAR(s.part.FALLV(1), G_SUB * D * D / (18.0 * s.part.VISC), 1e-4 * s.part.FALLV(1)) << ised;
    }
}

TEST(Fallvel, ToffaletiUsesRubeyAndItsOwnViscosity)
{
    for (double tempf : {50.0, 68.0}) {
        ModelState s;
        set_classes(s, {uniform(0.5), uniform(2.0)}, 3, tempf);
        const double nu = tempf < 61.0 ? (5.925 - 1.152 * std::log(tempf)) * 1e-5 : (4.994 - 0.926 * std::log(tempf)) * 1e-5;
        EXPECT_DOUBLE_EQ(s.part.VISC, nu);
        // Rubey (1933): w = F sqrt((s-1) g D), F = sqrt(2/3 + 36 nu^2/((s-1) g D^3)) - sqrt(36 nu^2/((s-1) g D^3)).
        const double D = 0.5 / 304.8;
        const double k = 36.0 * nu * nu / (G_SUB * D * D * D);
        EXPECT_NEAR(s.part.FALLV(1), (std::sqrt(2.0 / 3.0 + k) - std::sqrt(k)) * std::sqrt(G_SUB * D), 1e-12);
        EXPECT_NEAR(s.part.FALLV(2), 0.79 * std::sqrt(G_SUB * 2.0 / 304.8), 1e-12);
    }
}

TEST(Fallvel, CoarseGravelLeavesTheTable)
{
    ModelState s;
    set_classes(s, {uniform(10.0), uniform(10.5)}, 5, 68.0);
    EXPECT_NEAR(s.part.FALLV(1), 45.0 / 30.48, 1e-12);
    EXPECT_NEAR(s.part.FALLV(2), 3.6089 * std::sqrt(0.0161865 * 10.5), 1e-12);
    // The coarse law runs on from the table's last row within 2 %.
    EXPECT_NEAR(3.6089 * std::sqrt(0.0161865 * 10.0) * 30.48, 45.0, 0.02 * 45.0);
}

TEST(Fallvel, WaterPropertiesFollowPublishedValues)
{
    // Kinematic viscosity of water (CRC Handbook): 1.787, 1.306, 1.002, 0.797 mm^2/s at 0, 10,
    // 20, 30 deg C; the fitted law stays within 2 %.
    const double tc[] = {0.0, 10.0, 20.0, 30.0};
    const double nu_ref[] = {1.787e-6, 1.306e-6, 1.002e-6, 0.797e-6};
    for (int k = 0; k < 4; ++k) {
        ModelState s;
        set_classes(s, {uniform(0.3)}, 4, tc[k] * 1.8 + 32.0);
        EXPECT_NEAR(s.part.TEMP, tc[k], 1e-12);
        EXPECT_NEAR(s.part.VISC / 10.76, nu_ref[k], 0.02 * nu_ref[k]) << tc[k];
    }
    // Density of air-free water (Kell 1975): 999.972 kg/m^3 at 4 deg C, 998.207 at 20 deg C.
    for (auto [t, rho] : {std::pair{4.0, 999.972}, std::pair{20.0, 998.207}}) {
        ModelState s;
        set_classes(s, {uniform(0.3)}, 4, t * 1.8 + 32.0);
        EXPECT_NEAR(s.part.GAMMAW / 0.062428, rho, 0.01) << t;
    }
}

TEST(Fallvel, ThresholdParameters)
{
    ModelState s;
    set_classes(s, {uniform(0.2), uniform(1.0)}, 4, 68.0);
    const double nu = 10.76 * nu_si(20.0);
    for (int i = 1; i <= 2; ++i) {
        const double D = s.part.DMM(i) / 304.8;
        const double dstar = D * std::cbrt(G_SUB / (nu * nu));
        EXPECT_NEAR(s.part.DSTAR(i), dstar, 1e-12 * dstar);
        // Soulsby and Whitehouse (1997) threshold Shields parameter.
        const double theta = 0.3 / (1 + 1.2 * dstar) + 0.055 * (1 - std::exp(-0.02 * dstar));
        EXPECT_NEAR(s.part.TAUCR(i), theta * 1.65 * 1.94 * 32.175 * D, 1e-5 * s.part.TAUCR(i));
    }
    // 0.2 mm has D* near 5, 1 mm near 25: van Rijn's threshold of suspension switches form.
    EXPECT_NEAR(s.part.DSTAR(1), 5.0, 0.2);
    EXPECT_NEAR(s.part.UCRS(1), 4.0 * s.part.FALLV(1) / s.part.DSTAR(1), 1e-15);
    EXPECT_GT(s.part.DSTAR(2), 20.0);
    EXPECT_DOUBLE_EQ(s.part.UCRS(2), 0.4 * s.part.FALLV(2));
}

TEST(Fallvel, SuspensionThresholdSwitchesJustAboveDstarTen)
{
    const double nu = 10.76 * nu_si(20.0);
    const double d10 = 10.0 / std::cbrt(G_SUB / (nu * nu)) * 304.8; // mm where D* = 10
    ModelState s;
    set_classes(s, {uniform(d10 * (1 - 1e-6)), uniform(d10 * (1 + 1e-6))}, 4, 68.0);
    ASSERT_LT(s.part.DSTAR(1), 10.0);
    ASSERT_GT(s.part.DSTAR(2), 10.0);
    EXPECT_DOUBLE_EQ(s.part.UCRS(1), 4.0 * s.part.FALLV(1) / s.part.DSTAR(1));
    EXPECT_DOUBLE_EQ(s.part.UCRS(2), 0.4 * s.part.FALLV(2));
    EXPECT_NE(s.part.UCRS(1), 0.4 * s.part.FALLV(1));
}

TEST(Fallvel, DiametersAreGeometricMeansOfTheClassLimits)
{
    ModelState s;
    set_classes(s, {{0.125, 0.25, 0.5}, {0.25, 0.5, 0.5}}, 4, 68.0);
    EXPECT_NEAR(s.part.DMM(1), 0.125 * std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(s.part.DFT(2), 0.25 * std::sqrt(2.0) / 304.8, 1e-18);
}

TEST(Fvelyr, BranchesOfTheSedimentLadenFallVelocity)
{
    const double t = 20.0, nu = nu_si(t), delta = 1.65, g = 9.8;
    auto medium = [&](double dm) { return 0.01 * (6.77 * delta * dm + delta / 1.92 * (t / 26.0 - 1.0)); };
    const double stokes01 = delta / 18.0 * g * 1e-8 / nu;
    struct Case {
        double d_m, expected;
    } cases[] = {
        {0.00005, delta / 18.0 * g * 0.00005 * 0.00005 / nu},
        {0.0001, stokes01},
        {0.000125, 0.5 * (stokes01 + medium(0.125))},
        {0.00015, medium(0.15)},
        {0.0005, medium(0.5)},
        {0.0015, medium(1.5)},
        {0.002, 1.068 * std::sqrt(delta * g * 0.002)},
    };
    for (const Case& c : cases) EXPECT_NEAR(FVELYR(c.d_m, t), c.expected, 1e-6 * c.expected) << c.d_m;
}

class FallvelReport : public ::testing::Test {
protected:
    std::string run(bool metric, int iprint)
    {
        const auto path = std::filesystem::temp_directory_path() / ("torven-fallvel-" + std::to_string(std::random_device{}()) + ".dbg");
        ModelState s;
        s.opts.METRIC = metric;
        s.files.dbg.open(path.string());
        test::set_classes(s, {uniform(0.2), uniform(1.0)}, 4, 68.0);
        s.run.IPRINT = iprint;
        FALLVEL(s);
        s.files.dbg.close();
        std::ifstream in(path);
        std::stringstream ss;
        ss << in.rdbuf();
        std::filesystem::remove(path);
        part = s.part;
        return ss.str();
    }
    Particles part;
};

TEST_F(FallvelReport, EnglishAndMetricTables)
{
    const std::string head = "\n                   SEDIMENT PARTICLE PARAMETERS\n"
                             " SIZE    PARTICLE   FALL VELCTY   DSTAR       TAUCR       U*CR,S\n";
    const std::string rule = std::string(67, '-') + "\n";
    auto row = [](int i, double a, double b, double c, double d, double e) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "%4d  %12.4E%12.4E%12.4E%12.4E%12.4E\n", i, a, b, c, d, e);
        return std::string(buf);
    };
    std::string en = run(false, 3);
    EXPECT_EQ(en, head + " CLASS   DIAM (mm)    (ft/s)       (-)      (lb/ft^2)     (ft/s)\n" + rule +
                      row(1, part.DMM(1), part.FALLV(1), part.DSTAR(1), part.TAUCR(1), part.UCRS(1)) +
                      row(2, part.DMM(2), part.FALLV(2), part.DSTAR(2), part.TAUCR(2), part.UCRS(2)));
    std::string si = run(true, 4);
    const double pa = 0.45359237 * 9.80665 / (0.3048 * 0.3048); // Pa per lb/ft^2
    EXPECT_EQ(si, head + " CLASS   DIAM (mm)     (m/s)       (-)        (Pa)        (m/s)\n" + rule +
                      row(1, part.DMM(1), part.FALLV(1) * 0.3048, part.DSTAR(1), part.TAUCR(1) * pa,
                          part.UCRS(1) * 0.3048) +
                      row(2, part.DMM(2), part.FALLV(2) * 0.3048, part.DSTAR(2), part.TAUCR(2) * pa,
                          part.UCRS(2) * 0.3048));
    EXPECT_EQ(run(false, 2), "");
}

} // namespace
} // namespace torven
