// Section properties of the network model against closed forms, against the main model's
// section routine, and across roughness changes.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geometry/geometry.hpp"
#include "tests/geometry/section_fixture.hpp"
#include "tests/unsteady/network_fixture.hpp"

namespace torven {
namespace {

using test::End;
using test::Pt;
using test::Section;

const End INFLOW{2, {0.0}, {100.0}};
const End STAGE{1, {0.0}, {5.0}};

// The network over `sections` (each a polyline with the roughness of the segment ending at
// each point, as the main model keeps it).
struct Net {
    ModelState s;
    std::ostringstream console;
    explicit Net(const std::vector<Section>& sections, int irough = 1)
    {
        test::load_sections(s, sections, irough);
        test::size_network(s, console, INFLOW, STAGE);
    }
    PropGroup at(int k, double z, double q = 0.0, int isplit = 0)
    {
        PropGroup g;
        g(PROP_WHOLE).QP = q;
        g(PROP_WHOLE).WSP = z;
        if (isplit == 0) {
            section_at(s, k, z, g);
        } else {
            const int np = s.net.NPTS(k);
            SECTION_PROPERTIES_MOD::SECTION_PROPERTIES(s, k, g, s.net.XPTU(k, 1), s.net.XPTU(k, np), isplit);
        }
        return g;
    }
};

double manning(double A, double P, double r) { return MANNING_K * A * std::pow(A / P, 2.0 / 3.0) / r; }

// Prismatic sections: area, perimeter, top width and conveyance in closed form, and the
// rates with the stage against differences of the routine's own results.
TEST(SectionProperties, PrismaticSectionsMatchClosedForms)
{
    struct Case {
        std::string name;
        test::Trapezoid t;
        int irough;
    };
    const std::vector<Case> cases = {{"rectangle, Manning", {20.0, 0.0, 0.03, 10.0}, 1},
                                     {"trapezoid, Manning", {20.0, 2.0, 0.03, 10.0}, 1},
                                     {"trapezoid, Chezy", {20.0, 1.5, 60.0, 10.0}, 2},
                                     {"trapezoid, Darcy-Weisbach", {20.0, 1.5, 0.05, 10.0}, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& t = c.t;
        const Section sec = {{0, t.H, t.r}, {t.m * t.H, 0, t.r}, {t.m * t.H + t.b, 0, t.r}, {2 * t.m * t.H + t.b, t.H, t.r}};
        Net net({sec, sec}, c.irough);
        for (double y : {0.7, 3.0, 8.5}) {
            const test::Props p = test::trapezoid(t, y, 0.0, c.irough);
            const SecProp w = net.at(1, y, 250.0)(PROP_WHOLE);
            EXPECT_NEAR(w.AP, p.A, 1e-9 * p.A);
            EXPECT_NEAR(w.PP, p.P, 1e-9 * p.P);
            EXPECT_NEAR(w.TWP, p.T, 1e-9 * p.T);
            EXPECT_NEAR(w.KP, p.K, 1e-9 * p.K);
            EXPECT_EQ(w.ISTATP, 0);
            EXPECT_DOUBLE_EQ(w.ALFP, 1.0);
            EXPECT_NEAR(w.SFP, std::pow(250.0 / p.K, 2), 1e-9 * w.SFP);
            const double h = 1e-5;
            const SecProp up = net.at(1, y + h)(PROP_WHOLE), down = net.at(1, y - h)(PROP_WHOLE);
            EXPECT_NEAR(w.DKP, (up.KP - down.KP) / (2 * h), 1e-5 * w.DKP);
            EXPECT_NEAR(w.DTP, (up.TWP - down.TWP) / (2 * h), 1e-6);
            EXPECT_NEAR(w.DTP, 2.0 * t.m, 1e-9);
        }
    }
}

// With one roughness the network and the main model agree on area and conveyance of an
// irregular section while the water stays below its end points.
TEST(SectionProperties, AgreesWithMainModelForOneRoughness)
{
    const double n = 0.035;
    const Section sec = {{0, 10, n},  {5, 4, n},   {12, 1, n},  {20, 0.5, n}, {24, 3, n},
                         {28, 2, n}, {40, 6, n}, {47, 7.5, n}, {50, 10, n}};
    Net net({sec, sec});
    for (double z : {1.5, 2.5, 6.0, 9.0}) {
        SCOPED_TRACE(z);
        double A = 0, R = 0, D = 0, K = 0;
        GEOMTRY(net.s, 1, A, R, D, K, z);
        const SecProp w = net.at(1, z)(PROP_WHOLE);
        EXPECT_NEAR(w.AP, A, 1e-9 * A);
        EXPECT_NEAR(w.KP, K, 1e-9 * K);
        EXPECT_NEAR(w.RP, R, 1e-9 * R);
        EXPECT_NEAR(w.TWP, net.s.hyd.TWIDTH(1), 1e-6);
    }
}

// The network takes each segment's roughness from the main model: the segment from the
// left bank through the first half of the bed is n 0.02, the rest n 0.05; the first
// point's own entry (the wall's) is 0.03 and must not reach any segment.
TEST(SectionProperties, SegmentsKeepTheMainModelRoughness)
{
    const Section sec = {{0, 6, 0.03}, {10, 0, 0.02}, {20, 0, 0.02}, {30, 0, 0.05}, {40, 6, 0.05}};
    Net net({sec, sec});
    const double z = 3.0;
    const double bank = std::sqrt(25.0 + 9.0);
    const double K = manning(7.5 + 30.0, bank + 10.0, 0.02) + manning(30.0 + 7.5, 10.0 + bank, 0.05);
    EXPECT_NEAR(net.at(1, z)(PROP_WHOLE).KP, K, 1e-9 * K);
}

// Neighbouring roughness values within 0.0011 share a panel, which takes the roughness of
// its last wet segment; 0.0012 apart they form two panels. A dry bar between two wet
// stretches of different roughness keeps them apart.
TEST(SectionProperties, PanelsSplitAtRoughnessChanges)
{
    const double n = 0.030;
    // Left half of the bed and the left bank n, the rest n + dn: stage 2 over a bed 40 wide.
    const auto two_halves = [&](double dn) {
        return Section{{0, 4, n}, {1, 2, n}, {1, 0, n}, {21, 0, n}, {41, 0, n + dn}, {41, 2, n + dn}, {42, 4, n + dn}};
    };
    const double z = 1.0;
    const double A = 20.0, P = 20.0 + 1.0; // each half: 20 ft of bed and 1 ft of wall
    {
        Net net({two_halves(0.0011), two_halves(0.0011)});
        EXPECT_NEAR(net.at(1, z)(PROP_WHOLE).KP, manning(2 * A, 2 * P, n + 0.0011), 1e-9);
    }
    {
        Net net({two_halves(0.0012), two_halves(0.0012)});
        EXPECT_NEAR(net.at(1, z)(PROP_WHOLE).KP, manning(A, P, n) + manning(A, P, n + 0.0012), 1e-9);
    }
    // Two pools, n 0.02 and n 0.06, with the change of roughness on the dry top of the bar
    // between them at stage 2.
    const Section pools = {{0, 4, 0.02}, {2, 0, 0.02}, {4, 4, 0.02}, {6, 4, 0.02}, {8, 0, 0.06}, {10, 4, 0.06}};
    Net net({pools, pools});
    const double a = 2.0, p = 2.0 * std::sqrt(1.0 + 4.0); // a triangle 2 wide, 2 deep
    EXPECT_NEAR(net.at(1, 2.0)(PROP_WHOLE).KP, manning(a, p, 0.02) + manning(a, p, 0.06), 1e-9);
}

// Degenerate stages: below every point nothing is wet; a level bench exactly at the stage
// adds its width and perimeter but no area.
TEST(SectionProperties, DryStageAndLevelSegmentAtTheStage)
{
    const double n = 0.03;
    const Section sec = {{0, 10, n}, {0, 5, n}, {10, 5, n}, {10, 0, n}, {30, 0, n}, {30, 10, n}};
    Net net({sec, sec});
    const PropGroup dry = net.at(1, -1.0, 100.0);
    for (int r = 1; r <= 4; ++r) {
        EXPECT_EQ(dry(r).ISTATP, -1);
        EXPECT_EQ(dry(r).AP, 0.0);
        EXPECT_EQ(dry(r).KP, 0.0);
    }
    const SecProp w = net.at(1, 5.0)(PROP_WHOLE);
    EXPECT_NEAR(w.AP, 100.0, 1e-9);
    EXPECT_NEAR(w.TWP, 30.0, 1e-9);
    EXPECT_NEAR(w.PP, 5.0 + 20.0 + 5.0 + 10.0, 1e-9);
}

// Split into overbanks and channel at the bank points: the discharge follows the
// subsection conveyances, and the kinetic-energy factor their spread.
TEST(SectionProperties, SubsectionsShareDischargeByConveyance)
{
    const Section compound = {{0, 6, 0.06},  {2, 4, 0.06},  {20, 4, 0.06}, {22, 0, 0.03},
                              {38, 0, 0.03}, {40, 4, 0.03}, {50, 4, 0.08}, {52, 6, 0.08}};
    Net net({compound, compound});
    net.s.net.XCNET(1).IPL = 3; // left overbank: points 1..3
    net.s.net.XCNET(1).IPR = 6; // right overbank: points 6..8
    const double z = 5.0, Q = 3000.0;
    const PropGroup g = net.at(1, z, Q, 1);
    // Left: half of the 1:1 end slope wet and 18 ft of floodplain 1 deep; channel: 16 ft of
    // bed 5 deep and two banks 2 wide from depth 1 to 5; right: 10 ft of floodplain and half
    // of the end slope.
    const double al = 0.5 + 18.0, am = 80.0 + 2 * 6.0, ar = 10.0 + 0.5;
    const double kl = manning(al, std::sqrt(2.0) + 18.0, 0.06);
    const double km = manning(am, 16.0 + 2.0 * std::sqrt(20.0), 0.03);
    const double kr = manning(ar, 10.0 + std::sqrt(2.0), 0.08);
    EXPECT_NEAR(g(PROP_LEFT).KP, kl, 1e-6 * kl);
    EXPECT_NEAR(g(PROP_MAIN).KP, km, 1e-6 * km);
    EXPECT_NEAR(g(PROP_RIGHT).KP, kr, 1e-6 * kr);
    const double K = kl + km + kr;
    EXPECT_NEAR(g(PROP_LEFT).QP, Q * kl / K, 1e-6 * Q);
    EXPECT_NEAR(g(PROP_MAIN).QP, Q * km / K, 1e-6 * Q);
    EXPECT_NEAR(g(PROP_RIGHT).QP, Q * kr / K, 1e-6 * Q);
    const double A = al + am + ar;
    const double alpha = A * A * (std::pow(kl, 3) / (al * al) + std::pow(km, 3) / (am * am) + std::pow(kr, 3) / (ar * ar)) /
                         std::pow(K, 3);
    EXPECT_NEAR(g(PROP_WHOLE).ALFP, std::min(alpha, 1.3), 1e-9);
    EXPECT_EQ(g(PROP_WHOLE).ALFP, g(PROP_MAIN).ALFP);
    // Without the split the whole section is one subsection.
    EXPECT_DOUBLE_EQ(net.at(1, z, Q)(PROP_WHOLE).ALFP, 1.0);
}

// The bottom of a section is its lowest point, found among the points inside the lateral
// limits; none is flagged with the limits of the set-up.
TEST(SectionProperties, BottomIsTheLowestConveyingPoint)
{
    const double n = 0.03;
    const Section sec = {{0, 10, n}, {5, -2, n}, {12, 1, n}, {20, 0.5, n}, {30, 10, n}};
    Net net({sec, sec});
    double zmean = 0, zbot = 0;
    FIND_BOTTOM_MOD::FIND_BOTTOM(net.s, 1, 5.0, zmean, zbot);
    EXPECT_EQ(zbot, -2.0);
    EXPECT_NEAR(zmean, (-2.0 + 1.0 + 0.5) / 3.0, 1e-12);
    for (int j = 1; j <= 5; ++j) EXPECT_EQ(net.s.net.IBLK(1, j), 0);
    net.s.net.YLLIM(1) = 6.0;
    FIND_BOTTOM_MOD::FIND_BOTTOM(net.s, 1, 5.0, zmean, zbot);
    EXPECT_EQ(zbot, 0.5);
    EXPECT_EQ(net.s.net.IBLK(1, 2), 1);
}

} // namespace
} // namespace torven
