// Section hydraulics against closed forms of rectangles, trapezoids and triangles.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geometry/geometry.hpp"
#include "tests/geometry/section_fixture.hpp"

namespace torven {
namespace {

using test::Pt;
using test::Section;

constexpr double n = 0.03;

// Rectangle whose vertical sides are surveyed segments (they carry perimeter).
const Section RECT = {{0, 10, n}, {0, 0, n}, {20, 0, n}, {20, 10, n}};
// Level bed standing between the end walls (which carry none).
const Section BOX = {{0, 0, n}, {20, 0, n}};
// Level bed against the left wall, bank on the right.
const Section LEFT_WALL = {{0, 0, n}, {20, 0, n}, {30, 10, n}};
// Bed 20 wide, side slopes 1:1.
const Section TRAP = {{0, 10, n}, {10, 0, n}, {30, 0, n}, {40, 10, n}};
// Two triangular channels split by a bar at elevation 8.
const Section W = {{0, 10, n}, {10, 0, n}, {20, 8, n}, {30, 0, n}, {40, 10, n}};
// Main channel (n 0.03, bed 16 wide, 1:2 banks) between floodplains at elevation 4 that
// rise 1:1 to the ends: 18 ft of n 0.06 on the left, 10 ft of n 0.08 on the right.
const Section COMPOUND = {{0, 6, 0.06},  {2, 4, 0.06},  {20, 4, 0.06}, {22, 0, 0.03},
                          {38, 0, 0.03}, {40, 4, 0.03}, {50, 4, 0.08}, {52, 6, 0.08}};

double manning(double A, double P, double r) { return MANNING_K * A * std::pow(A / P, 2.0 / 3.0) / r; }

struct Props {
    double area, hrad, hdepth, conv;
};

Props geomtry(ModelState& s, int I, double ws)
{
    Props p{};
    GEOMTRY(s, I, p.area, p.hrad, p.hdepth, p.conv, ws);
    return p;
}

struct ClosedForm {
    std::string name;
    Section sec;
    double z;
    double A, P, T, xleft, xright, K;
    double tol; // absolute, on lengths and areas; the slivers of vertical segments stay below it
};

TEST(Geomtry, PrismaticSectionsMatchClosedForms)
{
    const double s2 = std::sqrt(2.0), s20 = std::sqrt(20.0);
    const std::vector<ClosedForm> cases = {
        {"rectangle with surveyed sides", RECT, 5, 100, 30, 20, 0, 20, manning(100, 30, n), 1e-3},
        {"bed between end walls", BOX, 5, 100, 20, 20, 0, 20, manning(100, 20, n), 1e-3},
        {"left end wall", LEFT_WALL, 4, 88, 20 + std::sqrt(32.0), 24, 0, 24,
         manning(88, 20 + std::sqrt(32.0), n), 1e-3},
        {"trapezoid", TRAP, 5, 125, 20 + 10 * s2, 30, 5, 35, manning(125, 20 + 10 * s2, n), 1e-9},
        {"two triangles", W, 4, 36, 2 * std::sqrt(32.0) + 2 * std::sqrt(41.0), 18, 6, 34,
         manning(36, 2 * std::sqrt(32.0) + 2 * std::sqrt(41.0), n), 1e-9},
        {"compound, floodplains wet", COMPOUND, 5, 121, 44 + 2 * s2 + 2 * s20, 50, 1, 51,
         manning(18.5, 18 + s2, 0.06) + manning(92, 16 + 2 * s20, 0.03) + manning(10.5, 10 + s2, 0.08),
         1e-9},
        {"compound, in bank", COMPOUND, 3, 52.5, 16 + 2 * std::sqrt(11.25), 19, 20.5, 39.5,
         manning(52.5, 16 + 2 * std::sqrt(11.25), 0.03), 1e-9},
    };
    for (const ClosedForm& c : cases) {
        SCOPED_TRACE(c.name);
        ModelState s;
        test::load_sections(s, {c.sec});
        const int L = static_cast<int>(c.sec.size()) + 3;
        const Props p = geomtry(s, 1, c.z);
        const auto& hyd = s.hyd;
        EXPECT_NEAR(p.area, c.A, c.tol);
        EXPECT_NEAR(hyd.WPER(1), c.P, c.tol);
        EXPECT_NEAR(hyd.TWIDTH(1), c.T, c.tol);
        EXPECT_NEAR(hyd.XLEFT(1), c.xleft, c.tol);
        EXPECT_NEAR(hyd.XRIGHT(1), c.xright, c.tol);
        EXPECT_NEAR(p.hrad, c.A / c.P, c.tol);
        EXPECT_NEAR(p.hdepth, c.A / c.T, c.tol);
        EXPECT_NEAR(p.conv / c.K, 1.0, 2e-5);
        // Stored results agree with the returned ones; the distributions end at the totals.
        EXPECT_EQ(hyd.AREA(1), p.area);
        EXPECT_EQ(hyd.HRAD(1), p.hrad);
        EXPECT_EQ(hyd.CONV(1), p.conv);
        EXPECT_DOUBLE_EQ(hyd.ACUM(1, L), p.area);
        EXPECT_DOUBLE_EQ(hyd.PCUM(1, L), hyd.WPER(1));
        EXPECT_NEAR(hyd.TCUM(1, L), c.T, c.tol);
        EXPECT_NEAR(hyd.KCUM(1, L), p.conv, 1e-9 * p.conv);
    }
}

TEST(Geomtry, CumulativeDistributionsOfCompoundSection)
{
    ModelState s;
    test::load_sections(s, {COMPOUND});
    geomtry(s, 1, 5.0);
    const auto& hyd = s.hyd;
    // Points 3..10 are the surveyed ones; the first (elevation 6) is dry.
    const std::vector<double> acum = {0, 0, 0, 0.5, 18.5, 24.5, 104.5, 110.5, 120.5, 121, 121};
    const std::vector<double> tcum = {0, 0, 0, 1, 19, 21, 37, 39, 49, 50, 50};
    for (int j = 1; j <= 11; ++j) {
        EXPECT_NEAR(hyd.ACUM(1, j), acum[static_cast<std::size_t>(j - 1)], 1e-12) << "j=" << j;
        EXPECT_NEAR(hyd.TCUM(1, j), tcum[static_cast<std::size_t>(j - 1)], 1e-12) << "j=" << j;
    }
    EXPECT_NEAR(hyd.PCUM(1, 6), std::sqrt(2.0) + 18 + std::sqrt(20.0), 1e-12);
    // Depths at the successive wet points 4..9.
    const std::vector<double> depw = {1, 1, 5, 5, 1, 1};
    for (int k = 1; k <= 6; ++k)
        EXPECT_DOUBLE_EQ(s.geometry.DEPW(k), depw[static_cast<std::size_t>(k - 1)]) << "wet point " << k;
    EXPECT_NEAR(hyd.YCENT(1), (0.5 * 2 / 3.0 + 18 * 0.5 + 6 * 1.5 + 80 * 2.5 + 6 * 1.5 + 10 * 0.5 +
                               0.5 * 2 / 3.0) / 121,
                1e-12);
}

// The wet segments of a section at one stage, as worked out by hand.
struct Segment {
    double a, p, r;
};

struct EnergyCase {
    std::string name;
    Section sec;
    double z;
    std::vector<Segment> wet; // in order from the left, starting at point `first`
    int first;
};

TEST(Geomtry, KineticEnergyFactorAndConveyanceDistribution)
{
    const double s2 = std::sqrt(2.0), s20 = std::sqrt(20.0), s50 = std::sqrt(50.0);
    const std::vector<EnergyCase> cases = {
        {"trapezoid", TRAP, 5, {{12.5, s50, n}, {100, 20, n}, {12.5, s50, n}}, 4},
        {"compound",
         COMPOUND,
         5,
         {{0.5, s2, 0.06},
          {18, 18, 0.06},
          {6, s20, 0.03},
          {80, 16, 0.03},
          {6, s20, 0.03},
          {10, 10, 0.08},
          {0.5, s2, 0.08}},
         4},
    };
    for (const EnergyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ModelState s;
        test::load_sections(s, {c.sec});
        const Props p = geomtry(s, 1, c.z);
        double A = 0, KT = 0, energy = 0;
        std::vector<double> kcum;
        for (const Segment& g : c.wet) {
            const double K = manning(g.a, g.p, g.r);
            A += g.a;
            KT += K;
            energy += K * K * K / (g.a * g.a);
            kcum.push_back(KT);
        }
        const double alpha = energy / (KT * KT * KT / (A * A));
        EXPECT_GT(alpha, 1.05);
        EXPECT_NEAR(s.hyd.ALPHA(1), alpha, 1e-12 * alpha);
        // The segment distribution, scaled to the section conveyance.
        for (std::size_t k = 0; k < kcum.size(); ++k)
            EXPECT_NEAR(s.hyd.KCUM(1, c.first + static_cast<int>(k)), kcum[k] * p.conv / KT, 1e-9 * p.conv);
    }
}

TEST(Geomtry, DistributionsCarryAcrossDryBar)
{
    // Two pools split by a bar with a level top 4 ft above the water: the segment over the
    // bar is dry, so every distribution stays level there and the right pool adds on. A
    // stage over the bar comes first and must leave nothing behind.
    const Section bar = {{0, 10, n}, {10, 0, n}, {15, 8, n}, {25, 8, n}, {30, 0, n}, {40, 10, n}};
    ModelState s;
    test::load_sections(s, {bar});
    geomtry(s, 1, 9.0);
    const Props p = geomtry(s, 1, 4.0);
    // Area, wetted perimeter and top width of the segments ending at points 3..9.
    struct Part {
        double a, p, t;
    };
    const double s32 = std::sqrt(32.0), s22 = std::sqrt(22.25);
    const std::vector<Part> parts = {{0, 0, 0}, {8, s32, 4}, {5, s22, 2.5}, {0, 0, 0},
                                     {5, s22, 2.5}, {8, s32, 4}, {0, 0, 0}};
    double A = 0, P = 0, T = 0, K = 0;
    std::vector<double> acum, pcum, tcum, kcum;
    for (const Part& g : parts) {
        A += g.a;
        P += g.p;
        T += g.t;
        if (g.a > 0) K += manning(g.a, g.p, n);
        acum.push_back(A);
        pcum.push_back(P);
        tcum.push_back(T);
        kcum.push_back(K);
    }
    EXPECT_NEAR(p.area, 26.0, 1e-12);
    EXPECT_NEAR(p.conv, manning(A, P, n), 1e-9 * p.conv);
    for (int j = 3; j <= 9; ++j) {
        const auto k = static_cast<std::size_t>(j - 3);
        EXPECT_NEAR(s.hyd.ACUM(1, j), acum[k], 1e-12) << "j=" << j;
        EXPECT_NEAR(s.hyd.PCUM(1, j), pcum[k], 1e-12) << "j=" << j;
        EXPECT_NEAR(s.hyd.TCUM(1, j), tcum[k], 1e-12) << "j=" << j;
        EXPECT_NEAR(s.hyd.KCUM(1, j), kcum[k] * p.conv / K, 1e-9 * p.conv) << "j=" << j;
    }
}

TEST(Geomtry, KineticEnergyFactorOfLevelBed)
{
    // Vertical slivers hold area but no conveyance, which lifts ALPHA just above 1:
    // between the walls it is exactly (A / A_bed)^2.
    ModelState s;
    test::load_sections(s, {BOX, RECT});
    const Props box = geomtry(s, 1, 5.0);
    EXPECT_GT(box.area, 100.0);
    EXPECT_NEAR(s.hyd.ALPHA(1), (box.area / 100.0) * (box.area / 100.0), 1e-12);
    EXPECT_EQ(s.hyd.XLEFT(1), 0.0); // the water stands against the wall
    geomtry(s, 2, 5.0);
    EXPECT_GT(s.hyd.ALPHA(2), 1.0);
    EXPECT_LT(s.hyd.ALPHA(2), 1.0 + 2e-5);
}

TEST(Geomtry, StageFallsBackToCriticalAndStaysAboveBed)
{
    // Bed 20 wide at elevation 100, 1:1 banks: area d (20 + d), top width 20 + 2 d.
    const Section trap100 = {{0, 110, n}, {10, 100, n}, {30, 100, n}, {40, 110, n}};
    struct Case {
        double ws, wsec, depth;
    };
    const std::vector<Case> cases = {
        {103, 0, 3},    {0, 104, 4},   {0.0005, 104, 4}, {2.0e5, 104, 4},
        {100, 104, 0.5}, {99, 104, 0.5}, {0, 50, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("ws " + std::to_string(c.ws) + " wsec " + std::to_string(c.wsec));
        ModelState s;
        test::load_sections(s, {trap100});
        s.hyd.WSEC(1) = c.wsec;
        const Props p = geomtry(s, 1, c.ws);
        EXPECT_NEAR(p.area, c.depth * (20 + c.depth), 1e-9);
        EXPECT_NEAR(s.hyd.TWIDTH(1), 20 + 2 * c.depth, 1e-9);
    }
}

TEST(Geomtry, RoughnessEquations)
{
    // Wide level bed between the walls: R equals the depth, 2 ft.
    struct Case {
        int irough;
        double r, K;
    };
    const double A = 400.0, R = 2.0;
    const std::vector<Case> cases = {
        {1, 0.03, MANNING_K * A * std::pow(R, 2.0 / 3.0) / 0.03},
        {2, 60.0, 60.0 * A * std::sqrt(R)},
        {3, 0.05, A * std::sqrt(EIGHT_GRAV_DW * R / 0.05)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.irough);
        ModelState s;
        test::load_sections(s, {{{0, 0, c.r}, {200, 0, c.r}}}, c.irough);
        const Props p = geomtry(s, 1, 2.0);
        EXPECT_NEAR(p.conv / c.K, 1.0, 2e-6);
        EXPECT_NEAR(s.hyd.KCUM(1, 5), p.conv, 1e-9 * p.conv);
    }
}

TEST(Geomtry, LowerStageLeavesNothingOfHigherOne)
{
    ModelState fresh, reused;
    test::load_sections(fresh, {COMPOUND});
    test::load_sections(reused, {COMPOUND});
    const Props high = geomtry(reused, 1, 5.0);
    const Props a = geomtry(fresh, 1, 3.0);
    const Props b = geomtry(reused, 1, 3.0);
    EXPECT_NE(high.area, b.area);
    EXPECT_EQ(a.area, b.area);
    EXPECT_EQ(a.hrad, b.hrad);
    EXPECT_EQ(a.hdepth, b.hdepth);
    EXPECT_EQ(a.conv, b.conv);
    for (auto m : {&Hydraulics::WPER, &Hydraulics::TWIDTH, &Hydraulics::ALPHA, &Hydraulics::YCENT,
                   &Hydraulics::XLEFT, &Hydraulics::XRIGHT})
        EXPECT_EQ((fresh.hyd.*m)(1), (reused.hyd.*m)(1));
    for (auto m : {&Hydraulics::ACUM, &Hydraulics::PCUM, &Hydraulics::TCUM, &Hydraulics::KCUM})
        for (int j = 1; j <= 11; ++j) EXPECT_EQ((fresh.hyd.*m)(1, j), (reused.hyd.*m)(1, j)) << "j=" << j;
}

TEST(Topwidth, AgreesWithGeomtryAndClosedForms)
{
    ModelState s;
    test::load_sections(s, {W, COMPOUND});
    for (int I : {1, 2})
        for (double z : {0.5, 2.0, 3.9, 4.5, 5.5, 8.5}) {
            double A, R, D, K;
            GEOMTRY(s, I, A, R, D, K, z);
            EXPECT_DOUBLE_EQ(TOPWIDTH(s, I, z), s.hyd.TWIDTH(I)) << "section " << I << " z " << z;
        }
    EXPECT_DOUBLE_EQ(TOPWIDTH(s, 1, 4.0), 18.0); // two pools
    EXPECT_DOUBLE_EQ(TOPWIDTH(s, 1, 9.0), 38.0); // over the bar
    s.hyd.TWIDTH(1) = -1.0;
    EXPECT_EQ(TOPWIDTH(s, 1, -0.5), 0.0);
    EXPECT_EQ(TOPWIDTH(s, 1, 0.0), 0.0); // the lowest points are not under water
    EXPECT_EQ(s.hyd.TWIDTH(1), -1.0);
}

} // namespace
} // namespace torven

namespace torven {
namespace {

// The properties of trial stages are GEOMTRY's to the last bit, with or without the
// kinetic-energy coefficient, at stages in every band between point elevations, at the
// points themselves, below the bed and over the walls; and they leave the point
// distributions of the last GEOMTRY call alone.
TEST(Secprops, SameAsGeomtryToTheLastBit)
{
    for (const int irough : {1, 2, 3}) {
        SCOPED_TRACE(irough);
        const double r = irough == 1 ? 0.03 : irough == 2 ? 60.0 : 0.05;
        const double rb = irough == 1 ? 0.06 : irough == 2 ? 30.0 : 0.12;
        ModelState s;
        test::load_sections(s, {{{0, 9, rb}, {10, 6, rb}, {30, 5.5, rb}, {32, 1, r}, {50, 0, r}, {52, 1, r},
                                 {60, 5, rb}, {61, 3.5, rb}, {80, 6, rb}, {90, 9, rb}}},
                            irough);
        s.hyd.WSEC(1) = 2.5;
        std::vector<double> stages = {-1.0, 0.0, 0.0005, 1.0, 3.5, 5.0, 5.5, 6.0, 9.0, 12.0, 1.0e6};
        for (int k = 1; k < 200; ++k) stages.push_back(0.05 * k);
        double A, R, D, K;
        GEOMTRY(s, 1, A, R, D, K, 4.0);
        const Hydraulics before = s.hyd;
        for (const double z : stages) {
            SCOPED_TRACE(z);
            const SectionProps with = SECPROPS(s, 1, z, true);
            const SectionProps without = SECPROPS(s, 1, z, false);
            // GEOMTRY on a second state of the same section, so that this one keeps its
            // distributions.
            ModelState g;
            g.geometry = s.geometry;
            g.opts = s.opts;
            g.dims = s.dims;
            g.hyd = s.hyd;
            GEOMTRY(g, 1, A, R, D, K, z);
            const auto& h = g.hyd;
            for (const SectionProps& p : {with, without}) {
                EXPECT_EQ(p.AREA, A);
                EXPECT_EQ(p.HRAD, R);
                EXPECT_EQ(p.HDEPTH, D);
                EXPECT_EQ(p.CONV, K);
                EXPECT_EQ(p.WPER, h.WPER(1));
                EXPECT_EQ(p.TWIDTH, h.TWIDTH(1));
                EXPECT_EQ(p.YCENT, h.YCENT(1));
                EXPECT_EQ(p.XLEFT, h.XLEFT(1));
                EXPECT_EQ(p.XRIGHT, h.XRIGHT(1));
            }
            EXPECT_TRUE(with.HAS_ALPHA);
            EXPECT_FALSE(without.HAS_ALPHA);
            EXPECT_EQ(with.ALPHA, h.ALPHA(1));
        }
        for (int j = 1; j <= 13; ++j) {
            EXPECT_EQ(s.hyd.ACUM(1, j), before.ACUM(1, j));
            EXPECT_EQ(s.hyd.KCUM(1, j), before.KCUM(1, j));
        }
    }
}

} // namespace
} // namespace torven

namespace torven {
namespace {

// Manning's radius factor against the power in extended precision: hydraulic radii from a
// film to a flood plain, and far beyond (1e-100 to 1e100), stay within 1e-15; the cubes
// come out whole to a unit in the last place; zero and the extremes take the library's
// power (itself off by up to ln(R) x 4e-17 there, as 2/3 has no exact double).
TEST(TwoThirdsPower, WithinAUnitOrTwoOfTheExactValue)
{
    double worst = 0.0;
    for (int e = -990; e <= 990; ++e) {
        for (double m : {1.0, 1.37, 2.5, 4.999, 7.77}) {
            const double R = m * std::pow(10.0, e / 10.0);
            const long double exact = std::pow(static_cast<long double>(R), 2.0L / 3.0L);
            const double rel = static_cast<double>(std::fabs((two_thirds_power(R) - exact) / exact));
            worst = std::max(worst, rel);
        }
    }
    EXPECT_LT(worst, 1e-15);
    for (const auto& [R, power] : {std::pair{8.0, 4.0}, {27.0, 9.0}, {0.125, 0.25}, {1.0, 1.0}, {1e6, 1e4}})
        EXPECT_NEAR(two_thirds_power(R), power, 2.3e-16 * power) << R;
    EXPECT_EQ(two_thirds_power(0.0), 0.0);
    for (double R : {1e-310, 1e-250, 1e-100, 1e100, 1e250, 1e305})
        EXPECT_EQ(two_thirds_power(R), std::pow(R, 2.0 / 3.0)) << R;
}

} // namespace
} // namespace torven
