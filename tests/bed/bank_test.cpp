// Bank failure at the angles of repose, and widening and narrowing of the edge tubes,
// against hand computations and the area between the bed and a level.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bed/bed.hpp"
#include "geometry/geometry.hpp"
#include "geometry/section_fixture.hpp"
#include "test_support.hpp"

namespace torven {
namespace {

using test::Pt;
using test::Section;

constexpr double n = 0.03;
constexpr double DEG = std::numbers::pi / 180.0;

// Area between level z and the bed line of the surveyed points, where the bed is below z.
double area_below(const ModelState& s, int I, double z)
{
    const auto& geo = s.geometry;
    double a = 0.0;
    for (int j = 3; j < geo.NPOINTS(I) + 2; ++j) {
        const double x0 = geo.XPT(I, j), x1 = geo.XPT(I, j + 1);
        const double d0 = z - geo.YPT(I, j), d1 = z - geo.YPT(I, j + 1);
        if (d0 >= 0.0 && d1 >= 0.0) a += 0.5 * (d0 + d1) * (x1 - x0);
        else if (d0 > 0.0) a += 0.5 * d0 * (x1 - x0) * d0 / (d0 - d1);
        else if (d1 > 0.0) a += 0.5 * d1 * (x1 - x0) * d1 / (d1 - d0);
    }
    return a;
}

bool strictly_increasing(const ModelState& s, int I)
{
    for (int j = 3; j < s.geometry.NPOINTS(I) + 2; ++j)
        if (!(s.geometry.XPT(I, j + 1) > s.geometry.XPT(I, j))) return false;
    return true;
}

// One section with its water surface, the angles of repose in degrees (negative: the
// default 89.9), and one bed-material value per point that shows where points went.
struct BankSection {
    ModelState s;
    test::RunDir dir;
    BankSection(const Section& sec, double ws, double dry = -1.0, double wet = -1.0, int iprint = 0)
    {
        test::load_sections(s, {sec});
        s.hyd.WSEL(1) = ws;
        if (dry >= 0.0) s.sedin.ANGABOVE = dry * DEG;
        if (wet >= 0.0) s.sedin.ANGBELOW = wet * DEG;
        s.run.IPRINT = iprint;
        s.bed.PPT.resize(1, s.dims.MAXPTS + 3, 1, 0.0);
        s.bed.APT.resize(1, s.dims.MAXPTS + 3, 1, 0.0);
        s.bed.SPT.resize(1, s.dims.MAXPTS + 3, 1, 0.0);
        for (int j = 3; j <= s.geometry.NPOINTS(1) + 2; ++j) s.bed.APT(1, j, 1) = j;
        s.files.dbg.open(dir.path("t.DBG"));
    }
    double x(int j) const { return s.geometry.XPT(1, j); }
    double y(int j) const { return s.geometry.YPT(1, j); }
    std::string dbg()
    {
        s.files.dbg.close();
        return dir.read("t.DBG");
    }
};

TEST(Bank, FailingSegmentStandsAtItsAngleAndKeepsTheArea)
{
    // One steep segment between long flat reaches: a single failure puts it at its angle.
    // The upper end drops by D = e (g2 + dx) / (g1 + g2 + 2 dx), e the excess rise, g1 and
    // g2 the spans outside the segment (none beyond an end point), so that the area under
    // the bed is kept: a point moving by z changes it by z times half its neighbours' span.
    struct Case {
        const char* what;
        Section sec;
        double ws, dry, wet;
        int j;          // left point of the failing segment
        double phi;     // angle that applies, degrees
        double g1, g2;  // spans outside the segment
    };
    const Section DROP = {{0, 10, n}, {100, 10, n}, {101, 0, n}, {200, 0, n}};
    const Section RISE = {{0, 0, n}, {99, 0, n}, {100, 10, n}, {200, 10, n}};
    const Case cases[] = {
        {"dry bank, the dry angle", DROP, -5, 45, 30, 4, 45, 100, 99},
        {"wet bank, the wet angle", DROP, 20, 45, 30, 4, 30, 100, 99},
        {"top above the water: the dry angle", DROP, 5, 45, 30, 4, 45, 100, 99},
        {"rising bank, the lower left point goes up", RISE, -5, 45, 30, 4, 45, 99, 100},
        {"first surveyed segment", {{0, 10, n}, {1, 0, n}, {100, 0, n}}, -5, 45, 30, 3, 45, 0, 99},
        {"last surveyed segment: the wall's offset is no bank", {{0, 0, n}, {99, 0, n}, {100, 10, n}}, -5, 45, 30, 4,
         45, 99, 0},
        {"default angle, a near-vertical bank", {{0, 0, n}, {50, 0, n}, {50.02, 20, n}, {100, 20, n}}, -5, -1, -1, 4,
         89.9, 50, 49.98},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BankSection b(c.sec, c.ws, c.dry, c.wet);
        const double before = area_below(b.s, 1, 50.0);
        const int np = b.s.geometry.NPOINTS(1);
        const double dx = b.x(c.j + 1) - b.x(c.j);
        const double y1 = b.y(c.j), y2 = b.y(c.j + 1);
        const double e = std::fabs(y2 - y1) - std::tan(c.phi * DEG) * dx;
        const double D = e * (c.g2 + dx) / (c.g1 + c.g2 + 2.0 * dx);
        BANK(b.s);
        EXPECT_EQ(b.s.geometry.NPOINTS(1), np);
        EXPECT_NEAR(b.y(c.j), y1 > y2 ? y1 - D : y1 + D, 1e-12);
        EXPECT_NEAR(b.y(c.j + 1), y1 > y2 ? y2 + (e - D) : y2 - (e - D), 1e-12);
        EXPECT_NEAR(std::fabs(b.y(c.j + 1) - b.y(c.j)), std::tan(c.phi * DEG) * dx, 1e-12);
        EXPECT_NEAR(area_below(b.s, 1, 50.0), before, 1e-10 * before);
        EXPECT_EQ(b.x(c.j), c.sec[static_cast<std::size_t>(c.j - 3)].x);
    }
}

TEST(Bank, SegmentAtItsAngleStands)
{
    // A 1:1 segment at 45 degrees, and within 0.0001 of slope above it, is left alone; a
    // little more fails. Sloping banks stand at the default 89.9 degrees.
    struct Case {
        const char* what;
        double rise;  // over a run of 10 ft
        double angle; // degrees, both angles; negative: the default
        bool fails;
    };
    const Case cases[] = {
        {"at the angle", 10.0, 45, false},
        {"0.00009 above it", 10.0009, 45, false},
        {"0.0002 above it", 10.002, 45, true},
        {"500:1 at the default", 5000.0, -1, false},
        {"600:1 at the default", 6000.0, -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BankSection b({{0, 0, n}, {20, 0, n}, {30, c.rise, n}, {50, c.rise, n}}, -5, c.angle, c.angle);
        BANK(b.s);
        EXPECT_EQ(b.y(4) != 0.0 || b.y(5) != c.rise, c.fails);
    }
}

TEST(Bank, SteepBankRelaxesOverPassesKeepingItsArea)
{
    // A cliff of several steep segments above and below the water (elevation 8): the
    // passes keep the area under the bed and the points' places across. With room to
    // spread, every segment ends at or below its angle; crowded into 1.5 ft it needs more
    // than 250 passes and is left part-way, with the warning.
    struct Case {
        const char* what;
        Section sec;
        bool stymied;
    };
    const Case cases[] = {
        {"room to spread", {{0, 20, n}, {10, 20, n}, {14, 12, n}, {18, 4, n}, {22, 0, n}, {60, 0, n}}, false},
        {"crowded", {{0, 20, n}, {10, 20, n}, {10.5, 12, n}, {11, 4, n}, {11.5, 0, n}, {40, 0, n}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BankSection b(c.sec, 8, 35, 25, 2);
        const double before = area_below(b.s, 1, 30.0);
        BANK(b.s);
        EXPECT_EQ(b.s.geometry.NPOINTS(1), 6);
        EXPECT_NEAR(area_below(b.s, 1, 30.0), before, 1e-9 * before);
        for (int j = 3; j <= 8; ++j) EXPECT_EQ(b.x(j), c.sec[static_cast<std::size_t>(j - 3)].x);
        double excess = 0.0;
        for (int j = 3; j < 8; ++j) {
            const bool wet = b.y(j) <= 8 && b.y(j + 1) <= 8;
            const double slope = std::fabs(b.y(j + 1) - b.y(j)) / (b.x(j + 1) - b.x(j));
            excess = std::max(excess, slope - std::tan((wet ? 25 : 35) * DEG));
        }
        EXPECT_EQ(excess > 1e-4, c.stymied);
        EXPECT_EQ(b.dbg().find("WARNING: subroutine BANK stymied at station     1") != std::string::npos, c.stymied);
    }
}

TEST(Bank, NearPointsMergeKeepingTheAreaAndTheBedOfTheNearerOne)
{
    // Points closer than 0.01 ft across become one at the first one's place (at the
    // second's where that ends the section, so that the section keeps its ends), at the
    // elevation that keeps the area under the three segments about them: with runs a and b
    // from the merged point to its neighbours, z = (2 area - a y_left - b y_right) / (a + b).
    // The merged point keeps the bed material and roughness of the one whose elevation it
    // is nearer.
    struct Case {
        const char* what;
        Section sec;
        int j;          // the first of the two
        double x, zm;   // the merged point
        int material;   // bed material the merged point carries (its original index)
    };
    const Case cases[] = {
        // area 50 * 10 + 0.005 * 5 = 500.025 over runs of 50 and 50 (beyond a bed at 0)
        {"spans alike, nearer the upper", {{0, 10, n}, {50, 10, n}, {50.005, 0, n}, {100, 0, n}}, 4, 50.0,
         (2 * 500.025 - 50 * 10) / 100, 4},
        // area 20 * 10 + 0.005 * 5 = 200.025 over runs of 20 and 80
        {"longer span below", {{0, 10, n}, {20, 10, n}, {20.005, 0, n}, {100, 0, n}}, 4, 20.0,
         (2 * 200.025 - 20 * 10) / 100, 5},
        // the second point ends the section: area 0.005 * 5 over the run of 50 to the left
        {"the second point ends the section", {{0, 10, n}, {50, 0, n}, {99.995, 0, n}, {100, 10, n}}, 5, 100.0,
         2 * 0.025 / 50, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BankSection b(c.sec, -5);
        b.s.geometry.RPT(1, c.j + 1) = 0.05;
        const double before = area_below(b.s, 1, 20.0);
        BANK(b.s);
        ASSERT_EQ(b.s.geometry.NPOINTS(1), 3);
        EXPECT_NEAR(b.y(c.j), c.zm, 1e-12);
        EXPECT_EQ(b.x(c.j), c.x);
        EXPECT_EQ(b.s.bed.APT(1, c.j, 1), c.material);
        EXPECT_EQ(b.s.geometry.RPT(1, c.j), c.material == c.j ? n : 0.05);
        EXPECT_EQ(b.x(3), c.sec.front().x);
        EXPECT_EQ(b.x(5), c.sec.back().x);
        if (c.j == 4) {
            EXPECT_EQ(b.s.bed.APT(1, 5, 1), 6.0); // the last point moved down with its material
        }
        EXPECT_EQ(b.x(6), 101.0); // and the right wall after it
        EXPECT_NEAR(area_below(b.s, 1, 20.0), before, 1e-12);
    }
}

TEST(Bank, FlumeWithVerticalWallsKeepsItsBed)
{
    // Surveyed vertical walls fail at the default angle. Next to the end walls the bed
    // point stands in for the wall point, so the bed stays level and the area under any
    // level is kept.
    BankSection b({{0, 10, n}, {0, 0, n}, {20, 0, n}, {20, 10, n}}, 4);
    b.s.bed.APT(1, 3, 1) = 99.0;
    const double before = area_below(b.s, 1, 10.0);
    BANK(b.s);
    ASSERT_EQ(b.s.geometry.NPOINTS(1), 2);
    EXPECT_EQ(b.x(3), 0.0);
    EXPECT_EQ(b.y(3), 0.0);
    EXPECT_EQ(b.x(4), 20.0);
    EXPECT_EQ(b.y(4), 0.0);
    EXPECT_EQ(b.s.bed.APT(1, 3, 1), 4.0); // the bed's material, not the wall top's
    EXPECT_EQ(b.s.bed.APT(1, 4, 1), 5.0);
    EXPECT_NEAR(area_below(b.s, 1, 10.0), before, 1e-12);
    EXPECT_EQ(b.x(2), 0.0);
    EXPECT_EQ(b.x(5), 21.0);
}

TEST(Bank, SectionItCannotMendIsLeftWithAWarning)
{
    // Three points stacked on one vertical offer no span to weigh a merge by, and points
    // out of lateral order are swapped back first; either way the section waits, and the
    // warning shows above print level 1.
    struct Case {
        const char* what;
        Section sec;
        Section after;
    };
    const Case cases[] = {
        {"vertical stack of three", {{0, 10, n}, {0, 5, n}, {0, 0, n}, {10, 0, n}},
         {{0, 10, n}, {0, 5, n}, {0, 0, n}, {10, 0, n}}},
        {"points out of order", {{0, 10, n}, {12, 0, n}, {10, 0, n}, {30, 10, n}},
         {{0, 10, n}, {10, 0, n}, {12, 0, n}, {30, 10, n}}},
    };
    for (const auto& c : cases) {
        for (const int level : {1, 2}) {
            SCOPED_TRACE(std::string(c.what) + ", print level " + std::to_string(level));
            BankSection b(c.sec, 5, 30, 30, level);
            BANK(b.s);
            ASSERT_EQ(b.s.geometry.NPOINTS(1), static_cast<int>(c.after.size()));
            for (std::size_t k = 0; k < c.after.size(); ++k) {
                EXPECT_EQ(b.x(static_cast<int>(k) + 3), c.after[k].x);
                EXPECT_EQ(b.y(static_cast<int>(k) + 3), c.after[k].y);
            }
            const bool warned = b.dbg().find("WARNING: subroutine BANK stymied at station     1\n") != std::string::npos;
            EXPECT_EQ(warned, level > 1);
        }
    }
}

// A channel symmetric about x = 30 whose banks reach the water surface (elevation 5) at
// points, in three tubes [10, 25], [25, 35], [35, 50], with a dry point above each bank.
const Section CHANNEL = {{0, 10, n}, {10, 5, n}, {20, 0, n}, {40, 0, n}, {50, 5, n}, {60, 10, n}};

struct EdgeTubes : BankSection {
    explicit EdgeTubes(double cleft = -1000.0, double cright = 1000.0) : BankSection(CHANNEL, 5.0)
    {
        s.dims.NSTUBE = 3;
        s.tubes.XT.resize(1, 4, 0.0);
        s.tubes.XT(1, 1) = 10.0;
        s.tubes.XT(1, 2) = 25.0;
        s.tubes.XT(1, 3) = 35.0;
        s.tubes.XT(1, 4) = 50.0;
        s.outc.MRCON.resize(1, 4, 0.0);
        s.outc.MRCON(1, 1) = cleft;
        s.outc.MRCON(1, 2) = cright;
    }
};

TEST(WidthChange, EdgeTubesMoveAndReturnTheAreaTheyChanged)
{
    // The area is that between the old and new bank lines below the water; each case also
    // gives it by hand from the displacements, linear in elevation along each bank.
    struct Case {
        const char* what;
        bool widen;
        int tube;
        double dx;
        double cleft, cright;
        std::vector<double> x;  // lateral coordinates of the six points afterwards
        double area;
    };
    const double c99 = 99 * static_cast<double>(0.0001f);
    const Case cases[] = {
        {"widen left", true, 1, 2, -1000, 1000, {0, 8, 18, 40, 50, 60}, 2 * 5},
        {"widen right", true, 3, 2, -1000, 1000, {0, 10, 20, 42, 52, 60}, 2 * 5},
        {"widen left to the constraint", true, 1, 2, 9, 1000, {0, 9.001, 18, 40, 50, 60}, (0.999 + 2) / 2 * 5},
        {"widen right to the constraint", true, 3, 2, -1000, 51, {0, 10, 20, 42, 51 - c99, 60},
         (1 - c99 + 2) / 2 * 5},
        {"widen left past the dry point, which it carries", true, 1, 15, -1000, 1000,
         {-5.0005, -5, 5, 40, 50, 60}, 15 * 5},
        {"widen right past the dry point, which it carries", true, 3, 15, -1000, 1000,
         {0, 10, 20, 55, 65, 65.0005}, 15 * 5},
        {"narrow left", false, 1, 3, -1000, 1000, {0, 13, 23, 40, 50, 60}, 3 * 5},
        {"narrow right", false, 3, 3, -1000, 1000, {0, 10, 20, 37, 47, 60}, 3 * 5},
        {"narrow left to the tube's inner side", false, 1, 8, -1000, 1000, {0, 18, 25 - c99, 40, 50, 60},
         (8 + 5 - c99) / 2 * 5},
        {"narrow right to the tube's inner side", false, 3, 8, -1000, 1000, {0, 10, 20, 35 + c99, 42, 60},
         (8 + 5 - c99) / 2 * 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EdgeTubes t(c.cleft, c.cright);
        const double before = area_below(t.s, 1, 5.0);
        double A = -1.0;
        if (c.widen) WIDEN(t.s, 1, c.tube, A, c.dx);
        else NARROW(t.s, 1, c.tube, A, c.dx);
        EXPECT_NEAR(A, c.area, 1e-9);
        EXPECT_NEAR(std::fabs(area_below(t.s, 1, 5.0) - before), c.area, 1e-9);
        for (int j = 3; j <= 8; ++j) {
            EXPECT_NEAR(t.x(j), c.x[static_cast<std::size_t>(j - 3)], 1e-9) << "point " << j;
            EXPECT_EQ(t.y(j), CHANNEL[static_cast<std::size_t>(j - 3)].y) << "point " << j;
        }
        EXPECT_TRUE(strictly_increasing(t.s, 1));
        EXPECT_EQ(t.x(2), t.x(3));
        EXPECT_EQ(t.x(9), t.x(8) + 1.0);
    }
}

TEST(WidthChange, NothingMovesWhereThereIsNoRoomOrNoEdge)
{
    struct Case {
        const char* what;
        bool widen;
        int tube;
        double dx, cleft, cright;
    };
    const Case cases[] = {
        {"left edge already at its constraint", true, 1, 2, 10, 1000},
        {"right constraint left of the edge", true, 3, 2, -1000, 0},
        {"middle tube widened", true, 2, 2, -1000, 1000},
        {"middle tube narrowed", false, 2, 2, -1000, 1000},
        {"no distance", false, 1, 0, -1000, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EdgeTubes t(c.cleft, c.cright);
        const long version = t.s.geometry.GEOVER(1);
        double A = -1.0;
        if (c.widen) WIDEN(t.s, 1, c.tube, A, c.dx);
        else NARROW(t.s, 1, c.tube, A, c.dx);
        EXPECT_EQ(A, 0.0);
        for (int j = 3; j <= 8; ++j) EXPECT_EQ(t.x(j), CHANNEL[static_cast<std::size_t>(j - 3)].x);
        EXPECT_EQ(t.s.geometry.GEOVER(1), version);
    }
}

} // namespace
} // namespace torven
