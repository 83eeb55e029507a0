// Point editing and tube deposition: insertion, points for empty tubes, raising and
// lowering the points of a tube, the area below a level and the reservoir fill level.
#include <cmath>

#include <gtest/gtest.h>

#include "bed/bed.hpp"
#include "geometry/geometry.hpp"
#include "section_fixture.hpp"
#include "test_support.hpp"
#include "tubes/tubes.hpp"

namespace torven {
namespace {

// A V-shaped channel: banks 1 ft up per 1 ft across, the lowest point at x = 10, 0 ft.
struct Points : ::testing::Test {
    ModelState s;
    test::RunDir dir;
    void SetUp() override
    {
        test::load_sections(s, {{{0, 10, 0.03}, {10, 0, 0.03}, {20, 10, 0.03}}});
        s.dims.MAXPTS = 10;
        allocate_stations_keep(s);
        s.dims.NSTUBE = 2;
        allocate_results(s);
        s.hyd.WSEL(1) = 6.0;
        s.tubes.XT(1, 1) = 4.0;
        s.tubes.XT(1, 2) = 10.0;
        s.tubes.XT(1, 3) = 16.0;
        s.sedin.CLOWER.resize(1, 0.0);
        s.sedin.CUPPER.resize(1, WALL_ELEV);
        s.files.dbg.open(dir.path("t.DBG"));
        UPDATE(s);
    }
    // The fixture's sections with room for more points.
    static void allocate_stations_keep(ModelState& m)
    {
        const Geometry copy = m.geometry;
        allocate_stations(m);
        for (int j = 1; j <= copy.NPOINTS(1) + 3; ++j) {
            m.geometry.XPT(1, j) = copy.XPT(1, j);
            m.geometry.YPT(1, j) = copy.YPT(1, j);
            m.geometry.RPT(1, j) = copy.RPT(1, j);
        }
        m.geometry.NPOINTS(1) = copy.NPOINTS(1);
        m.geometry.STA(1) = copy.STA(1);
        m.geometry.ZMIN(1) = copy.ZMIN(1);
        m.geometry.THALWEG(1) = copy.THALWEG(1);
    }
};

TEST_F(Points, InsertionCarriesTheBedMaterialOfThePoints)
{
    s.bed.PPT.resize(1, 13, 1, 0.0);
    s.bed.APT.resize(1, 13, 1, 0.0);
    s.bed.SPT.resize(1, 13, 1, 0.0);
    for (int j = 3; j <= 5; ++j) s.bed.APT(1, j, 1) = j;
    const long before = s.geometry.GEOVER(1);
    INSRTPT(s, 1, 4, 5.0, 5.0);
    EXPECT_EQ(s.geometry.NPOINTS(1), 4);
    EXPECT_EQ(s.geometry.XPT(1, 4), 5.0);
    EXPECT_EQ(s.geometry.XPT(1, 5), 10.0);
    EXPECT_EQ(s.bed.APT(1, 5, 1), 4.0); // the old point 4 moved up with its material
    EXPECT_EQ(s.bed.APT(1, 4, 1), 4.0); // the new point keeps what entry 4 had
    EXPECT_EQ(s.bed.APT(1, 6, 1), 5.0);
    EXPECT_EQ(s.geometry.XPT(1, 7), 21.0); // the right wall moved too
    EXPECT_GT(s.geometry.GEOVER(1), before);
}

TEST_F(Points, EmptyTubesGetAPointOnTheBedLine)
{
    // Tubes [4, 7] and [7, 10] hold no point but the lowest one on the second's limit;
    // the first gets its centre, 5.5, on the bank line, at 4.5 ft.
    s.dims.NSTUBE = 3;
    allocate_results(s);
    s.tubes.XT(1, 1) = 4.0, s.tubes.XT(1, 2) = 7.0, s.tubes.XT(1, 3) = 10.0, s.tubes.XT(1, 4) = 16.0;
    ADDPTS(s);
    ASSERT_EQ(s.geometry.NPOINTS(1), 4);
    EXPECT_DOUBLE_EQ(s.geometry.XPT(1, 4), 5.5);
    EXPECT_DOUBLE_EQ(s.geometry.YPT(1, 4), 4.5);
    // The working geometry file holds the new point.
    CROSSEC(s);
    EXPECT_EQ(s.geometry.NPOINTS(1), 4);

    // One tube needs nothing; a full section gets nothing and, printing, says so.
    s.dims.NSTUBE = 1;
    ADDPTS(s);
    EXPECT_EQ(s.geometry.NPOINTS(1), 4);
    s.dims.NSTUBE = 3;
    s.dims.MAXPTS = 7;
    s.run.IPRINT = 3;
    s.tubes.XT(1, 2) = 11.0, s.tubes.XT(1, 3) = 12.0;
    ADDPTS(s);
    EXPECT_EQ(s.geometry.NPOINTS(1), 4);
    s.files.dbg.close();
    EXPECT_NE(dir.read("t.DBG").find(" WARNING: attempt to add points failed; too many points in station   1"),
              std::string::npos);
}

TEST_F(Points, RaisingStopsAtTheWaterAndTheUpperLimit)
{
    // Tube 2 runs from x = 10 to 16 and holds the lowest point and the right bank point
    // at (20, 10), which is outside it. Only the lowest point rises.
    double A = 0.0, dz = 0.5;
    RAISE(s, 1, 2, A, dz);
    EXPECT_DOUBLE_EQ(s.geometry.YPT(1, 4), 0.5);
    EXPECT_GT(A, 0.0);
    s.sedin.CUPPER(1) = 0.8;
    dz = 1.0;
    RAISE(s, 1, 2, A, dz);
    EXPECT_DOUBLE_EQ(s.geometry.YPT(1, 4), 0.8);
    dz = 10.0;
    s.sedin.CUPPER(1) = WALL_ELEV;
    RAISE(s, 1, 2, A, dz);
    EXPECT_DOUBLE_EQ(s.geometry.YPT(1, 4), 0.8) << "would rise out of the water";
}

TEST_F(Points, DeepeningStopsAtTheLowerLimit)
{
    s.sedin.CLOWER(1) = 0.0;
    s.geometry.YPT(1, 4) = 1.0;
    double A = 0.0;
    DEEPEN(s, 1, 2, A, 0.4);
    EXPECT_DOUBLE_EQ(s.geometry.YPT(1, 4), 0.6);
    EXPECT_GT(A, 0.0);
    DEEPEN(s, 1, 2, A, 5.0);
    EXPECT_DOUBLE_EQ(s.geometry.YPT(1, 4), 0.0);
    EXPECT_GE(A, 0.0);
}

TEST_F(Points, AreaBelowALevelAndTheReservoirFillLevel)
{
    // Tube 1 runs from the first point (x = 0) to x = 10, tube 2 from 10 to the last
    // point: each holds half the V, z^2 / 2 below level z.
    for (double z : {0.0, 2.0, 6.0, 10.0}) {
        EXPECT_NEAR(AREAT(s, 1, 1, z), 0.5 * z * z, 1e-12) << z;
        EXPECT_NEAR(AREAT(s, 1, 2, z), 0.5 * z * z, 1e-12) << z;
    }
    EXPECT_NEAR(AREAT(s, 1, 1, 12.0), 0.5 * 10 * 10 + 2.0 * 10, 1e-12);

    // With the reservoir option the tube fills to the level that holds the area: 8 ft^2
    // in half a V fills it to z = 4, i.e. every point of the tube at or below 4.
    s.sedin.IRESDEP = true;
    double A = 0.0, D = 8.0;
    RAISE(s, 1, 2, A, D);
    EXPECT_NEAR(D, 4.0, 1e-3);
    EXPECT_NEAR(A, 8.0, 1e-2);
    EXPECT_NEAR(s.geometry.YPT(1, 4), D, 1e-12);
    // An area beyond what fits below the upper limit fills the tube to that limit.
    s.sedin.CUPPER(1) = 5.0;
    D = 1000.0;
    RAISE(s, 1, 2, A, D);
    EXPECT_DOUBLE_EQ(D, 5.0);
    EXPECT_DOUBLE_EQ(s.geometry.YPT(1, 4), 5.0);
}

TEST_F(Points, ReloadingCountsAChangeOnlyWhereTheStoredPointsDiffer)
{
    const long before = s.geometry.GEOVER(1);
    CROSSEC(s);
    EXPECT_EQ(s.geometry.GEOVER(1), before);
    s.geometry.YPT(1, 4) = 3.0;
    CROSSEC(s);
    EXPECT_EQ(s.geometry.YPT(1, 4), 0.0);
    EXPECT_GT(s.geometry.GEOVER(1), before);
}

TEST(Thinning, NearDuplicatesGoAndEachSurvivorKeepsItsBedMaterial)
{
    // Section 1: a pair of points 0.004 ft apart both ways, then a run of three such
    // points. Section 2: three points stacked within 0.005 ft at the left end.
    ModelState s;
    const double n = 0.03;
    test::load_sections(s, {{{0, 10, n}, {5, 5, 0.04}, {5.004, 4.996, n}, {10, 0, 0.05}, {10.004, 0, n},
                             {10.008, 0.004, n}, {20, 10, n}},
                            {{0, 10, n}, {0.002, 8, n}, {0.004, 5, n}, {10, 0, n}, {20, 10, n}}});
    for (auto* a : {&s.bed.PPT, &s.bed.APT, &s.bed.SPT}) a->resize(2, s.dims.MAXPTS + 3, 1, 0.0);
    for (int I = 1; I <= 2; ++I)
        for (int j = 3; j <= s.geometry.NPOINTS(I) + 2; ++j) s.bed.APT(I, j, 1) = 10 * I + j;
    UPDATE(s);
    const double area[] = {section_bed_area(s, 1), section_bed_area(s, 2)};
    s.geometry.YPT(1, 3) = 7.0; // not committed: thinning starts from the working geometry file
    THINPTS(s);

    // The point that takes a removed one's place keeps its own lateral coordinate (the
    // first point's where it takes the first place, so that the section keeps its end)
    // and moves to the elevation that keeps the area under the bed line: with runs a and
    // b to its neighbours, z = (2 area - a y_left - b y_right) / (a + b), area that under
    // the three segments about the two points. (5, 5) lies on the line of its neighbours
    // and goes without a trace; (10, 0) is a corner, and its successor at 10.004 drops
    // below 0 by as much as the corner held, and so stays apart from (10.008, 0.004).
    // The stack at x = 0, 0.002, 0.004 keeps its end at 0, at the elevation that keeps the
    // 0.031 ft^2 under its two segments.
    const double corner = (4.996 * 4.996 + 0.004 * 0.004 - 5.0 * 4.996 - 0.004 * 0.004) / 5.004;
    const double stack_top = (2 * (0.002 * 18 / 2 + 0.002 * 13 / 2) - 0.004 * 5) / 0.004;
    struct Kept {
        double x, y, r, material;
    };
    const std::vector<std::vector<Kept>> kept = {
        {{0, 10, n, 13}, {5.004, 4.996, 0.04, 15}, {10.004, corner, 0.05, 17}, {10.008, 0.004, n, 18}, {20, 10, n, 19}},
        {{0, stack_top, n, 24}, {0.004, 5, n, 25}, {10, 0, n, 26}, {20, 10, n, 27}},
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (int I = 1; I <= 2; ++I) {
            const auto& k = kept[static_cast<std::size_t>(I - 1)];
            ASSERT_EQ(s.geometry.NPOINTS(I), static_cast<int>(k.size())) << "section " << I;
            for (std::size_t p = 0; p < k.size(); ++p) {
                const int j = static_cast<int>(p) + 3;
                EXPECT_EQ(s.geometry.XPT(I, j), k[p].x) << I << ", " << j;
                EXPECT_NEAR(s.geometry.YPT(I, j), k[p].y, 1e-12) << I << ", " << j;
                EXPECT_EQ(s.geometry.RPT(I, j), k[p].r) << I << ", " << j;
                EXPECT_EQ(s.bed.APT(I, j, 1), k[p].material) << I << ", " << j;
            }
            EXPECT_NEAR(section_bed_area(s, I), area[I - 1], 1e-12) << "section " << I;
            EXPECT_EQ(s.geometry.XPT(I, 2), k.front().x);
            EXPECT_EQ(s.geometry.XPT(I, static_cast<int>(k.size()) + 3), k.back().x + 1.0);
        }
        // The working geometry file holds the thinned sections.
        CROSSEC(s);
    }
}

} // namespace
} // namespace torven
