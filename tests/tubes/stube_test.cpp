// Stream tubes against conservation (tube values sum to the section's), the symmetry of
// symmetric channels, closed forms of a wide rectangle, and the report tables of a run.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geometry/geometry.hpp"
#include "tests/geometry/section_fixture.hpp"
#include "tests/test_support.hpp"
#include "tubes/tubes.hpp"

namespace torven {
namespace {

using test::card;
using test::Pt;
using test::Section;

constexpr double n = 0.03;

// The sections at stage ws carrying Q, divided into nt tubes; GEOMTRY leaves the
// distributions at that stage, as the profile computation does.
void divide(ModelState& s, const std::vector<Section>& sections, double ws, double Q, int nt)
{
    s.dims.NSTUBE = nt;
    test::load_sections(s, sections);
    for (int I = 1; I <= s.dims.NSEC; ++I) {
        double a, r, h, k;
        s.hyd.WSEL(I) = ws;
        s.hyd.QSEC(I) = Q;
        GEOMTRY(s, I, a, r, h, k, ws);
    }
    s.run.IPRINT = -2;
    STUBE(s);
}

struct Division {
    std::string name;
    Section sec;
    double ws;
};

// Trapezoid, bed 20 wide, 1:1 banks.
const Section TRAP = {{0, 10, n}, {10, 0, n}, {30, 0, n}, {40, 10, n}};
// Main channel between rougher floodplains.
const Section COMPOUND = {{0, 6, 0.06},  {2, 4, 0.06},  {20, 4, 0.06}, {22, 0, 0.03},
                          {38, 0, 0.03}, {40, 4, 0.03}, {50, 4, 0.08}, {52, 6, 0.08}};
// Two triangular channels split by a bar at elevation 8.
const Section W = {{0, 10, n}, {10, 0, n}, {20, 8, n}, {30, 0, n}, {40, 10, n}};
// Rectangle with surveyed vertical sides, and a level bed between the frictionless end walls.
const Section RECT = {{0, 10, n}, {0, 0, n}, {20, 0, n}, {20, 10, n}};
const Section BOX = {{0, 0, n}, {300, 0, n}};

const std::vector<Division> DIVISIONS = {
    {"trapezoid", TRAP, 6.0},        {"compound, floodplains wet", COMPOUND, 5.5},
    {"compound, in bank", COMPOUND, 3.0}, {"bar submerged", W, 9.0},
    {"bar dry", W, 6.0},             {"rectangle", RECT, 5.0},
    {"water above the banks", RECT, 12.0}, {"level bed between walls", BOX, 4.0},
};

// Equal conveyance: every tube carries CONV/NSTUBE, so all have the section's energy slope,
// and the tube areas, perimeters and widths make up the section's.
TEST(Stube, TubesShareTheSectionEqually)
{
    const double Q = 500.0;
    for (const Division& c : DIVISIONS) {
        for (int nt = 2; nt <= 5; ++nt) {
            SCOPED_TRACE(c.name + ", " + std::to_string(nt) + " tubes");
            ModelState s;
            divide(s, {c.sec}, c.ws, Q, nt);
            const auto& hyd = s.hyd;
            const auto& tub = s.tubes;
            double K = 0, A = 0, P = 0, T = 0, q = 0;
            for (int m = 1; m <= nt; ++m) {
                EXPECT_NEAR(tub.TK(1, m), hyd.CONV(1) / nt, 2e-7);
                EXPECT_NEAR(tub.TS(1, m), std::pow(Q / hyd.CONV(1), 2), 1e-12);
                EXPECT_LE(tub.XT(1, m), tub.XT(1, m + 1));
                K += tub.TK(1, m);
                A += tub.TA(1, m);
                P += tub.TP(1, m);
                T += tub.TW(1, m);
                q += tub.TV(1, m) * tub.TA(1, m);
            }
            EXPECT_NEAR(K, hyd.CONV(1), 2e-7);
            EXPECT_NEAR(A, hyd.AREA(1), 1e-9 * hyd.AREA(1));
            EXPECT_NEAR(P, hyd.WPER(1), 1e-9 * hyd.WPER(1));
            // The tube widths add up the wet segments, whose widths against a wall are floored
            // at 0.0001 ft; the section's top width is measured between the water edges.
            EXPECT_NEAR(T, hyd.TWIDTH(1), 1e-3);
            EXPECT_NEAR(q, Q, 1e-9 * Q);
            EXPECT_EQ(tub.XT(1, 1), hyd.XLEFT(1));
            EXPECT_EQ(tub.XT(1, nt + 1), hyd.XRIGHT(1));
        }
    }
}

TEST(Stube, OneTubeIsTheSection)
{
    for (const Division& c : DIVISIONS) {
        SCOPED_TRACE(c.name);
        ModelState s;
        const double Q = 300.0;
        divide(s, {c.sec}, c.ws, Q, 1);
        const auto& hyd = s.hyd;
        const auto& tub = s.tubes;
        EXPECT_EQ(tub.TK(1, 1), hyd.CONV(1));
        EXPECT_EQ(tub.TA(1, 1), hyd.AREA(1));
        EXPECT_EQ(tub.TP(1, 1), hyd.WPER(1));
        EXPECT_EQ(tub.TW(1, 1), hyd.TWIDTH(1));
        EXPECT_EQ(tub.TR(1, 1), hyd.HRAD(1));
        EXPECT_EQ(tub.XT(1, 1), hyd.XLEFT(1));
        EXPECT_EQ(tub.XT(1, 2), hyd.XRIGHT(1));
        EXPECT_DOUBLE_EQ(tub.TV(1, 1), Q / hyd.AREA(1));
        EXPECT_DOUBLE_EQ(tub.TS(1, 1), std::pow(Q / hyd.CONV(1), 2));
        // The tube's thalweg is the lowest wet point; it has no interface.
        EXPECT_EQ(tub.THT(1, 1), s.geometry.ZMIN(1));
        EXPECT_EQ(tub.DINT(1, 1), 0.0);
    }
}

// With an odd number of tubes the middle one straddles the axis of a symmetric channel, and
// the tubes either side mirror each other, whether the boundaries cut the bed or the banks.
TEST(Stube, SymmetricTrapezoidCentresTheMiddleTube)
{
    struct Case {
        std::string name;
        Section sec;
        double ws;
    };
    const std::vector<Case> cases = {
        {"boundaries on the bed", {{0, 10, n}, {10, 0, n}, {30, 0, n}, {40, 10, n}}, 5.0},
        {"boundaries on the banks", {{0, 10, n}, {30, 0, n}, {32, 0, n}, {62, 10, n}}, 5.0},
        {"bed surveyed off the axis", {{0, 10, n}, {10, 0, n}, {13, 0, n}, {30, 0, n}, {40, 10, n}}, 7.0},
    };
    for (const Case& c : cases) {
        for (int nt : {3, 5}) {
            SCOPED_TRACE(c.name + ", " + std::to_string(nt) + " tubes");
            ModelState s;
            divide(s, {c.sec}, c.ws, 400.0, nt);
            const auto& tub = s.tubes;
            const double axis = 0.5 * (c.sec.front().x + c.sec.back().x);
            for (int m = 1; m <= nt + 1; ++m)
                EXPECT_NEAR(tub.XT(1, m) - axis, axis - tub.XT(1, nt + 2 - m), 1e-9);
            for (int m = 1; m <= nt; ++m) {
                EXPECT_NEAR(tub.TA(1, m), tub.TA(1, nt + 1 - m), 1e-9);
                EXPECT_NEAR(tub.TP(1, m), tub.TP(1, nt + 1 - m), 1e-9);
                EXPECT_NEAR(tub.THT(1, m), tub.THT(1, nt + 1 - m), 1e-9);
            }
        }
    }
}

// Two tubes split at a vertical step whose sides carry equal conveyance: a shelf of depth 3
// and width w beside a deep part of depth 5 and width 10, with w 3^(5/3) = 10 5^(5/3).
// The boundary stands on the step; the bed there is its foot, whichever side is higher.
TEST(Stube, BoundaryOnAVerticalBankTakesItsFoot)
{
    const double w = 10.0 * std::pow(5.0 / 3.0, 5.0 / 3.0);
    const std::vector<std::pair<std::string, Section>> cases = {
        {"step down", {{0, 2, n}, {w, 2, n}, {w, 0, n}, {w + 10, 0, n}}},
        {"step up", {{0, 0, n}, {10, 0, n}, {10, 2, n}, {w + 10, 2, n}}},
    };
    for (const auto& [name, sec] : cases) {
        SCOPED_TRACE(name);
        ModelState s;
        divide(s, {sec}, 5.0, 600.0, 2);
        const auto& tub = s.tubes;
        EXPECT_EQ(tub.XT(1, 2), sec[1].x);
        EXPECT_DOUBLE_EQ(tub.DINT(1, 2), 5.0);
        EXPECT_DOUBLE_EQ(tub.DINT(1, 1), 5.0);
        EXPECT_EQ(tub.THT(1, 1), 0.0);
        EXPECT_EQ(tub.THT(1, 2), 0.0);
    }
}

// A boundary inside a segment interpolates the bed; at a point it takes the point.
TEST(Stube, InterfaceDepthsAndTubeThalwegs)
{
    ModelState s;
    // Symmetric W, bar dry: the two tubes meet on the bar top, 2 ft above the water.
    divide(s, {W, TRAP}, 6.0, 500.0, 2);
    const auto& tub = s.tubes;
    EXPECT_EQ(tub.XT(1, 2), 20.0);
    EXPECT_DOUBLE_EQ(tub.DINT(1, 2), -2.0);
    EXPECT_EQ(tub.THT(1, 1), 0.0);
    EXPECT_EQ(tub.THT(1, 2), 0.0);
    // Trapezoid: the boundary on the axis of the level bed.
    EXPECT_NEAR(tub.XT(2, 2), 20.0, 1e-9);
    EXPECT_DOUBLE_EQ(tub.DINT(2, 2), 6.0);
    // Three tubes in the W at stage 9 with the bar under water: the middle tube holds the
    // bar top, the side tubes the channel beds.
    ModelState s3;
    divide(s3, {W}, 9.0, 500.0, 3);
    const auto& t3 = s3.tubes;
    EXPECT_LT(t3.XT(1, 2), 20.0);
    EXPECT_GT(t3.XT(1, 3), 20.0);
    const auto bed = [](double x) { return x < 10 ? 10 - x : x < 20 ? 0.8 * (x - 10) : x < 30 ? 0.8 * (30 - x) : x - 30; };
    EXPECT_NEAR(t3.DINT(1, 2), 9.0 - bed(t3.XT(1, 2)), 1e-9);
    EXPECT_NEAR(t3.DINT(1, 3), 9.0 - bed(t3.XT(1, 3)), 1e-9);
    EXPECT_EQ(t3.THT(1, 1), 0.0);
    EXPECT_NEAR(t3.THT(1, 2), std::min(bed(t3.XT(1, 2)), bed(t3.XT(1, 3))), 1e-9);
    EXPECT_EQ(t3.THT(1, 3), 0.0);
}

// A level bed 300 ft wide between frictionless walls, 4 ft deep, Manning n 0.03, 3000 ft^3/s
// in three tubes: each tube is 100 ft wide with hydraulic radius 4, velocity 2.5 ft/s and the
// energy slope of the section, (Q / K)^2 with K = 1.486 A R^(2/3) / n.
TEST(Stube, WideRectangleTables)
{
    const double Q = 3000.0, d = 4.0;
    const double K = MANNING_K * 1200.0 * std::pow(d, 2.0 / 3.0) / n;
    const double S = std::pow(Q / K, 2);
    const double ustar = std::sqrt(32.175 * d * S);
    const double tau = 1.94 * ustar * ustar;
    for (bool metric : {false, true}) {
        SCOPED_TRACE(metric ? "metric" : "English");
        test::RunDir dir;
        ModelState s;
        s.opts.METRIC = metric;
        s.files.dbg.open(dir.path("RUN.DBG"));
        s.files.tal.open(dir.path("RUN.TAL"));
        divide(s, {BOX}, d, Q, 3);
        const auto& tub = s.tubes;
        for (int m = 1; m <= 3; ++m) {
            EXPECT_NEAR(tub.TV(1, m), 2.5, 1e-5);
            EXPECT_NEAR(tub.TR(1, m), d, 1e-5);
            EXPECT_NEAR(tub.XT(1, m + 1) - tub.XT(1, m), 100.0, 1e-3);
        }
        s.run.IPRINT = 2;
        STUBE(s);
        s.files.dbg.close();
        s.files.tal.close();
        const std::string dbg = dir.read("RUN.DBG");
        const double lf = metric ? 0.3048 : 1.0;
        for (int m = 1; m <= 3; ++m) {
            SCOPED_TRACE(m);
            const std::size_t head = dbg.find("*** STREAM HYDRAULICS FOR TUBE NO." + std::string(2, ' ') + std::to_string(m));
            ASSERT_NE(head, std::string::npos) << dbg;
            const std::size_t rule = dbg.find("\n" + std::string(67, '-') + "\n", head);
            ASSERT_NE(rule, std::string::npos);
            const std::size_t at = rule + 69;
            const std::string row = dbg.substr(at, dbg.find('\n', at) - at);
            ASSERT_EQ(row.size(), 64u) << row;
            EXPECT_EQ(std::stoi(row.substr(0, 4)), 1);
            const double want[5] = {d * lf, 2.5 * lf, S, ustar * lf, tau * (metric ? 47.88 : 1.0)};
            for (int k = 0; k < 5; ++k) EXPECT_NEAR(std::stod(row.substr(4 + 12 * k, 12)), want[k], 5e-4 * want[k]) << row;
        }
        EXPECT_NE(dbg.find(metric ? "   #   RADIUS (m)    (m/s)     SLOPE (-)     (m/s)        (Pa)\n"
                                  : "   #   RADIUS (ft)   (ft/s)    SLOPE (-)    (ft/s)     (lb/ft^2)\n"),
                  std::string::npos);
        // The debug output closes with a blank line.
        EXPECT_EQ(dbg.substr(dbg.size() - 2), "\n\n");
    }
}

// Through the program: at printout level 2 every step writes the tube thalwegs to .TAL and
// the tube tables to .DBG (three tubes by default); at level 1 neither.
TEST(Stube, RunWritesTubeTablesAtLevelTwo)
{
    for (int level : {1, 2}) {
        SCOPED_TRACE(level);
        test::RunDir d;
        const std::string head = test::two_section_head();
        d.write("run.dat", head + test::rating_flow(1, "100") + card("PR", {std::to_string(level), "1"}) + "END\n");
        ASSERT_EQ(d.run("run.dat"), 0) << d.read("run.DBG");
        const std::string tal = d.read("run.TAL");
        const std::string dbg = d.read("run.DBG");
        const std::string thalweg_head = "                    Thalweg of each stream tube (ft)\n"
                                         "     STA#.      (ft)       Total       TUBE-1      TUBE-2      TUBE-3      TUBE-4      TUBE-5\n" +
                                         std::string(80, '-') + "\n";
        // Rectangles with beds at 10 and 9: every tube reaches the bed.
        const std::string rows = "          1 1.00000E+03 1.00000E+01 1.00000E+01 1.00000E+01 1.00000E+01\n"
                                 "          2 0.00000E+00 9.00000E+00 9.00000E+00 9.00000E+00 9.00000E+00\n";
        if (level == 1) {
            EXPECT_EQ(tal.find("Thalweg of each stream tube"), std::string::npos) << tal;
            EXPECT_EQ(dbg.find("STREAM HYDRAULICS"), std::string::npos);
            continue;
        }
        EXPECT_NE(tal.find(thalweg_head + rows), std::string::npos) << tal;
        EXPECT_NE(dbg.find("\n             CONVEYANCE TABLE FOR INDIVIDUAL STREAM TUBES\n"), std::string::npos) << dbg;
        for (int m = 1; m <= 3; ++m)
            EXPECT_NE(dbg.find("                  *** STREAM HYDRAULICS FOR TUBE NO.  " + std::to_string(m) + " ***\n"),
                      std::string::npos);
        EXPECT_EQ(dbg.find("STREAM HYDRAULICS FOR TUBE NO.  4"), std::string::npos);
    }
}

} // namespace
} // namespace torven
