// Silt and clay: which fractions are cohesive, Krone's deposition law with free,
// flocculated and hindered settling, the band where the load passes, particle and mass
// erosion, the clay that holds the coarser bed, and the dispatcher's concentration limit.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "tests/transport/capacity_fixture.hpp"

namespace torven {
namespace {

using test::set_classes;
using test::set_flow;
using test::SizeClass;

TEST(CohesiveSetup, SiltAndClayFractions)
{
    struct Case {
        const char* what;
        std::vector<SizeClass> classes;
        int ics2;
        bool clay;
        int iclay2;
    } cases[] = {
        // The first fraction is cohesive whatever its size.
        {"sand only", {{0.25, 0.5, 1.0}}, 1, false, 0},
        {"silt and sand", {{0.016, 0.031, 0.5}, {0.25, 0.5, 0.5}}, 1, false, 0},
        {"clay, silt, sand", {{0.002, 0.004, 0.3}, {0.016, 0.031, 0.3}, {0.25, 0.5, 0.4}}, 2, true, 1},
        {"two clays, two silts, sand",
         {{0.001, 0.002, 0.2}, {0.002, 0.004, 0.2}, {0.004, 0.016, 0.2}, {0.031, 0.0625, 0.2}, {0.0625, 0.125, 0.2}},
         4, true, 2},
    };
    for (const Case& c : cases) {
        ModelState s;
        set_classes(s, c.classes, 4);
        s.dims.NSTUBE = 2;
        CS_SETUP(s);
        EXPECT_EQ(s.cohes.ICS2, c.ics2) << c.what;
        EXPECT_EQ(s.cohes.ICLAY, c.clay) << c.what;
        if (c.clay) {
            EXPECT_EQ(s.cohes.ICLAY2, c.iclay2) << c.what;
        }
        EXPECT_EQ(s.cohes.QINCS.size1(), 2) << c.what;
    }
}

// One tube at the middle of three sections 400 ft apart, each with a wetted perimeter of
// 60 ft; clay (2.8 um), silt (22 um) and sand. The capacity hydraulics are set directly.
class Cohesive : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_classes(s, {{0.002, 0.004, 0.3}, {0.016, 0.031, 0.2}, {0.25, 0.5, 0.5}}, 4);
        s.dims.NSEC = 3;
        s.dims.NSTUBE = 1;
        s.tubes.TP.resize(3, 1, 60.0);
        s.geometry.DXSEC.resize(3, 400.0);
        s.hyd.QSEC.resize(3, 200.0);
        s.sedin.C1W = {0.25, 0.5, 0.25, 0.25, 0.75, 0.75, 0.25};
        s.sedin.COHES.resize(3, 6, 0.0);
        s.sedin.ICOHES = 1;
        CS_SETUP(s);
        flow(3.0, 0.0004, 2.0);
        thresholds(0.1, 0.2, 0.4, 0.05, 0.01, 200.0);
        incoming(20.0, 10.0);
    }
    // Hydraulic radius (ft), slope, velocity (ft/s) of the tube; area for 200 ft^3/s.
    void flow(double R, double S, double V) { set_flow(s, R, S, V, 200.0 / V); }
    double tau() const { return s.part.GAMMAW * s.cap.CRH * s.cap.CSLOPE; }
    void thresholds(double stdep, double stpero, double stmero, double ermass, double erstme, double erlim)
    {
        const double v[6] = {stdep, stpero, stmero, ermass, erstme, erlim};
        for (int k = 1; k <= 6; ++k) s.sedin.COHES(2, k) = v[k - 1];
    }
    // Clay and silt entering the tube, tons/day.
    void incoming(double clay, double silt)
    {
        s.cohes.QINCS(1, 1) = clay;
        s.cohes.QINCS(1, 2) = silt;
        s.cohes.QINCS(1, 3) = 0.0;
    }
    // The formula's capacities, then the cohesive treatment over them.
    std::vector<double> transport()
    {
        ENGHANS(s);
        CS_TRANSPORT(s, 1, 2);
        return {s.cap.QSI(1), s.cap.QSI(2), s.cap.QSI(3)};
    }
    double sand_by_formula()
    {
        ENGHANS(s);
        return s.cap.QSI(3);
    }
    // Stokes' law for quartz in water, ft/s, d in mm.
    double stokes(double d) const { return 1.65 * 32.175 * std::pow(d / 304.8, 2) / (18.0 * s.part.VISC); }
    // Concentration in mg/l of the incoming cohesive load cin (tons/day) in 200 ft^3/s:
    // by weight against the water's own weight, then ppm turned to mg/l for quartz.
    double mg_per_l(double cin) const
    {
        const double water = s.part.GAMMAW * 200.0 * 86400.0 / 2000.0;
        const double ppm = 1.0e6 * cin / (water + cin);
        return ppm / (1.0 - ppm * 1.0e-6 * (1.0 - 1.0 / 2.65));
    }
    // Cohesive load (tons/day) at a concentration of C mg/l.
    double load_at(double C) const
    {
        const double water = s.part.GAMMAW * 200.0 * 86400.0 / 2000.0;
        const double ppm = 2.65 * C / (2.65 + 1.65e-6 * C);
        return water * ppm / (1.0e6 - ppm);
    }
    // Settling exposure (s/ft) of the tube's reach: travel time over the depth, at the
    // share of settling the stress leaves.
    double exposure() const { return 400.0 / s.cap.CVEL * (1.0 - tau() / s.sedin.COHES(2, 1)) / s.cap.CRH; }

    ModelState s;
};

TEST_F(Cohesive, FreeSettlingFollowsKronesLaw)
{
    ASSERT_LT(mg_per_l(30.0), 300.0);
    ASSERT_LT(tau(), 0.1);
    const auto q = transport();
    const double x = exposure();
    EXPECT_NEAR(s.part.FALLV(2), stokes(std::sqrt(0.016 * 0.031)), 1e-4 * s.part.FALLV(2));
    EXPECT_NEAR(q[0], 20.0 * std::exp(-x * stokes(std::sqrt(0.002 * 0.004))), 1e-4 * q[0]);
    EXPECT_NEAR(q[1], 10.0 * std::exp(-x * stokes(std::sqrt(0.016 * 0.031))), 1e-4 * q[1]);
    EXPECT_LT(q[1] / 10.0, q[0] / 20.0); // the silt settles faster than the clay
    // Nothing arrives, nothing leaves.
    incoming(0.0, 0.0);
    const auto none = transport();
    EXPECT_EQ(none[0], 0.0);
    EXPECT_EQ(none[1], 0.0);
}

TEST_F(Cohesive, FlocculatedAndHinderedSettling)
{
    // A hindered law that falls with the concentration: (1 - 1e-5 C)^5 beyond 6000 mg/l.
    s.sedin.CHVAL = {300.0, 6000.0, 3.281e-6, 1.0, 1.0e-5, 5.0};
    const double x = exposure();
    // Settling velocity the tube shows at concentration C: Cout/C = 1 - ws x.
    const auto settling_at = [&](double C) {
        const double load = load_at(C);
        incoming(0.6 * load, 0.4 * load);
        const auto q = transport();
        EXPECT_NEAR(q[0] / (0.6 * load), q[1] / (0.4 * load), 1e-12) << "flocs settle whatever their grain size";
        return (1.0 - q[0] / (0.6 * load)) / x;
    };
    const double at_chind = 3.281e-6 * 6000.0;
    struct Case {
        double C, ws;
    } cases[] = {
        {1000.0, 3.281e-6 * 1000.0},
        {6000.0 * (1.0 - 1e-9), at_chind},
        {6000.0 * (1.0 + 1e-9), at_chind},
        {20000.0, at_chind * std::pow((1.0 - 0.2) / (1.0 - 0.06), 5)},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(mg_per_l(load_at(c.C)), c.C, 1e-9 * c.C);
        EXPECT_NEAR(settling_at(c.C), c.ws, 1e-6 * c.ws) << c.C;
    }
    // Where the hindered law has no positive velocity left the suspension stays up.
    const double load = load_at(150000.0);
    incoming(0.6 * load, 0.4 * load);
    const auto q = transport();
    EXPECT_EQ(q[0], 0.6 * load);
    // A long enough reach lets everything settle.
    s.geometry.DXSEC(2) = 4.0e6;
    incoming(0.6 * load_at(1000.0), 0.4 * load_at(1000.0));
    const auto all = transport();
    EXPECT_EQ(all[0], 0.0);
    EXPECT_EQ(all[1], 0.0);
}

TEST_F(Cohesive, ThresholdEdgesOfTheStress)
{
    // Thresholds placed exactly at the tube's stress, or around it.
    const double t = tau();
    struct Case {
        const char* what;
        double stdep, stpero, stmero;
        double clay, silt; // expected, tons/day
    } cases[] = {
        {"at the deposition threshold nothing settles", t, 2 * t, 3 * t, 20.0, 10.0},
        {"between the thresholds the load passes", t / 2, 2 * t, 3 * t, 20.0, 10.0},
        // At the particle-erosion threshold the rate is zero: the load leaves as it came,
        // whatever the composition of the bed's cohesive part (clay 0.3, silt 0.2).
        {"at the erosion threshold nothing is eroded", t / 2, t, 3 * t, 20.0, 10.0},
    };
    for (const Case& c : cases) {
        thresholds(c.stdep, c.stpero, c.stmero, 0.05, 0.01, 200.0);
        const auto q = transport();
        EXPECT_DOUBLE_EQ(q[0], c.clay) << c.what;
        EXPECT_DOUBLE_EQ(q[1], c.silt) << c.what;
        EXPECT_EQ(q[2], sand_by_formula()) << c.what;
    }
}

TEST_F(Cohesive, ParticleAndMassErosion)
{
    // Stress of the tube: 62.3 x 3 x 0.0004 = 0.075 lb/ft^2. Bed area 400 x 60 ft^2.
    const double t = tau();
    const double area = 400.0 * 60.0;
    struct Case {
        const char* what;
        double stpero, stmero;
        double rate; // lb/ft^2/h
    } cases[] = {
        {"particle erosion, a quarter of the way", t - 0.01, t + 0.03, 0.25 * 0.01},
        {"at the mass-erosion threshold", t - 0.04, t, 0.01},
        {"mass erosion", t - 0.06, t - 0.02, 0.02 * 0.05 + 0.01},
    };
    for (const Case& c : cases) {
        thresholds(0.0, c.stpero, c.stmero, 0.05, 0.01, 200.0);
        const auto q = transport();
        // lb/h over the bed area to tons/day, shared as the bed's cohesive part (clay 0.3,
        // silt 0.2), on top of the incoming 20 tons/day of clay and 10 of silt.
        const double eroded = area * c.rate * 24.0 / 2000.0;
        EXPECT_NEAR(q[0], 20.0 + eroded * 0.6, 1e-12 * eroded) << c.what;
        EXPECT_NEAR(q[1], 10.0 + eroded * 0.4, 1e-12 * eroded) << c.what;
    }
}

TEST_F(Cohesive, ClayProtectsTheCoarserBedFromItsShareOn)
{
    // Clay is 30 % of the active layer. At exactly ERLIM = 30 % the protection holds.
    struct Case {
        const char* what;
        double stdep, stpero; // relative to the tube's stress
        double erlim;
        bool protects;
    } cases[] = {
        {"settling, ERLIM at the clay share", 2.0, 3.0, 30.0, true},
        {"settling, ERLIM just above it", 2.0, 3.0, 30.0001, false},
        {"passing, ERLIM below", 0.5, 2.0, 10.0, true},
        {"passing, ERLIM above", 0.5, 2.0, 50.0, false},
    };
    const double t = tau();
    const double sand = sand_by_formula();
    ASSERT_GT(sand, 0.0);
    for (const Case& c : cases) {
        thresholds(c.stdep * t, c.stpero * t, 4.0 * t, 0.05, 0.01, c.erlim);
        const auto q = transport();
        EXPECT_EQ(q[2], c.protects ? 0.0 : sand) << c.what;
    }
    // Eroding: no sand leaves faster, for its share, than the clay.
    thresholds(0.0, t - 0.001, t + 0.01, 0.05, 0.001, 30.0);
    const auto q = transport();
    const double clay_rate = q[0] / 0.3;
    ASSERT_LT(clay_rate * 0.5, sand);
    EXPECT_NEAR(q[2], clay_rate * 0.5, 1e-12 * sand);
    // The silt passing over the clay is not held: it leaves with its own incoming load and
    // its share of the eroded mass, as the clay does, whatever the clay brings.
    incoming(0.0, 30.0);
    const double eroded = 400.0 * 60.0 * 0.001 * (0.001 / 0.011) * 24.0 / 2000.0;
    const auto silty = transport();
    EXPECT_NEAR(silty[0], eroded * 0.6, 1e-12 * eroded);
    EXPECT_NEAR(silty[1], 30.0 + eroded * 0.4, 1e-12 * eroded);
    incoming(20.0, 10.0);
    thresholds(0.0, t - 0.001, t + 0.01, 0.05, 0.001, 30.0001);
    EXPECT_EQ(transport()[2], sand);
    // A bed without clay protects nothing, even with ERLIM at zero.
    for (int k : {1, 2}) s.cap.PACT(k) = 0.0;
    s.cap.PACT(3) = 1.0;
    thresholds(2.0 * t, 3.0 * t, 4.0 * t, 0.05, 0.01, 0.0);
    EXPECT_EQ(transport()[2], sand_by_formula());
}

TEST_F(Cohesive, BedWithoutCohesiveMaterialKeepsTheFormulasValues)
{
    s.cap.PACT(1) = 4.0e-6;
    s.cap.PACT(2) = 4.0e-6;
    s.cap.PACT(3) = 1.0 - 8.0e-6;
    for (int k = 1; k <= 3; ++k) s.cap.PB(k) = s.cap.PACT(k);
    thresholds(0.0, 0.01, 0.02, 0.05, 0.01, 0.0);
    ASSERT_GT(tau(), 0.02);
    ENGHANS(s);
    const std::vector<double> formula(s.cap.QSI.begin(), s.cap.QSI.end());
    CS_TRANSPORT(s, 1, 2);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(s.cap.QSI(k), formula[static_cast<std::size_t>(k - 1)]) << k;
}

TEST_F(Cohesive, DispatcherAddsTheCohesivePartBeforeTheConcentrationLimit)
{
    // Tube hydraulics for GETSEDQ: the same at every section.
    auto& t = s.tubes;
    for (Array2<double>* a : {&t.TR, &t.TS, &t.TV, &t.TA, &t.TW}) a->resize(3, 1);
    for (int I = 1; I <= 3; ++I) {
        t.TR(I, 1) = 3.0;
        t.TS(I, 1) = 0.0004;
        t.TV(I, 1) = 2.0;
        t.TA(I, 1) = 100.0;
        t.TW(I, 1) = 100.0 / 3.0;
    }
    s.sedin.C2W = {0, 1, 0, 0, 1, 1, 0};
    s.sedin.ISED = 4;
    const double t0 = tau();
    thresholds(t0 / 2, t0 * 2, t0 * 3, 0.05, 0.01, 200.0);
    GETSEDQ(s, 1.0, 2, 1);
    EXPECT_EQ(s.cap.QSI(1), 20.0);
    EXPECT_EQ(s.cap.QSI(2), 10.0);
    // Mass erosion far beyond anything a river carries: 800000 ppm of the tube's 200 ft^3/s,
    // shared as the loads are (the incoming 20 and 10 tons/day, and the eroded mass in the
    // bed's proportion of clay 0.3 to silt 0.2, over a bed area of 400 x 60 ft^2).
    thresholds(0.0, t0 / 3, t0 / 2, 1.0e6, 1.0e6, 200.0);
    GETSEDQ(s, 1.0, 2, 1);
    const double limit = 800000.0 * 200.0 * 0.002696;
    EXPECT_NEAR(test::total(s), limit, 1e-9 * limit);
    const double eroded = 400.0 * 60.0 * ((t0 - t0 / 2) * 1.0e6 + 1.0e6) * 24.0 / 2000.0;
    EXPECT_NEAR(s.cap.QSI(1) / s.cap.QSI(2), (20.0 + 0.6 * eroded) / (10.0 + 0.4 * eroded), 1e-12);
    // Without the cohesive part (the equilibrium inflow) the formula's values stand.
    GETSEDQ(s, 1.0, 2, 1, false);
    const std::vector<double> without(s.cap.QSI.begin(), s.cap.QSI.end());
    ENGHANS(s);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(without[static_cast<std::size_t>(k - 1)], s.cap.QSI(k)) << k;
}

} // namespace
} // namespace torven
