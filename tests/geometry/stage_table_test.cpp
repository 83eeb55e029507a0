// The stage table of a section gives the properties its points give, at every stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "geometry/geometry.hpp"
#include "geometry/section_fixture.hpp"

namespace torven {
namespace {

using test::Pt;
using test::Section;

// The two agree to a few units in the last place, relative to the size of the figure (a
// water edge to the width of the section).
void expect_same(const SectionProps& t, const SectionProps& p, double scale, const std::string& where)
{
    const auto near = [&](double a, double b, double size, const char* what) {
        EXPECT_LE(std::fabs(a - b), 1e-13 * std::max(size, std::fabs(b))) << what << " " << a << " " << b << " " << where;
    };
    near(t.AREA, p.AREA, 0.0, "AREA");
    near(t.WPER, p.WPER, 0.0, "WPER");
    near(t.HRAD, p.HRAD, 0.0, "HRAD");
    near(t.HDEPTH, p.HDEPTH, 0.0, "HDEPTH");
    near(t.CONV, p.CONV, 0.0, "CONV");
    near(t.TWIDTH, p.TWIDTH, scale, "TWIDTH");
    near(t.YCENT, p.YCENT, 0.0, "YCENT");
    near(t.XLEFT, p.XLEFT, scale, "XLEFT");
    near(t.XRIGHT, p.XRIGHT, scale, "XRIGHT");
    near(t.ALPHA, p.ALPHA, 0.0, "ALPHA");
    EXPECT_EQ(t.HAS_ALPHA, p.HAS_ALPHA) << where;
}

// Stages in every band between point elevations, at the points and the stages where a wet
// width outgrows its floor, a hair to either side of them, below the bed, over the top and
// over the walls.
std::vector<double> stages_of(const ModelState& s, int I)
{
    const auto& geo = s.geometry;
    std::vector<double> z = {-1.0, 0.0, 0.0005, geo.ZMIN(I), geo.ZMAX(I) + 20.0, geo.ZMAX(I) + 240.0, 1.0e6};
    const double lo = geo.ZMIN(I) - 1.0, hi = geo.ZMAX(I) + 30.0;
    for (int k = 0; k <= 1000; ++k) z.push_back(lo + (hi - lo) * k / 1000.0);
    for (int j = 3; j <= geo.NPOINTS(I) + 3; ++j) {
        const double y = geo.YPT(I, j), yb = geo.YPT(I, j - 1);
        const double dx = std::max(std::fabs(geo.XPT(I, j) - geo.XPT(I, j - 1)), 1e-4);
        const double floor_top = std::min(y, yb) + 1e-4 * std::max(std::fabs(y - yb), 1e-4) / dx;
        for (const double e : {-1e-9, 0.0, 1e-9, 1e-6})
            for (const double zz : {y, floor_top}) z.push_back(zz + e);
    }
    return z;
}

TEST(StageTable, SameAsThePointsAtEveryStage)
{
    struct Case {
        std::string name;
        Section points;
    };
    const double n1 = 0.03, n2 = 0.06;
    const std::vector<Case> cases = {
        {"compound channel with overbanks, a bar and a low bench",
         {{0, 9, n2}, {10, 6, n2}, {30, 5.5, n2}, {32, 1, n1}, {50, 0, n1}, {52, 1, n1}, {60, 5, n2}, {61, 3.5, n2},
          {80, 6, n2}, {90, 9, n2}}},
        {"compound trapezoid of one roughness",
         {{0, 116, n1}, {20, 113, n1}, {40, 113, n1}, {50, 108, n1}, {110, 108, n1}, {120, 113, n1}, {140, 113, n1},
          {160, 116, n1}}},
        {"vertical banks, an overhang and edges on either side of x = 0",
         {{-40, 12, n2}, {-40, 4, n2}, {-20, 3, n1}, {-5, 0, n1}, {5, 0.5, n1}, {4, 2, n1}, {15, 2, n1}, {15, 7, n2},
          {30, 12, n2}}},
        {"level floor at the lowest point and ends below the top", {{0, 3, n1}, {0.5, 0, n1}, {40, 0, n1}, {41, 2, n1}}},
    };
    for (const int irough : {1, 2, 3}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + ", roughness equation " + std::to_string(irough));
            Section pts = c.points;
            if (irough == 2)
                for (Pt& p : pts) p.r = p.r == n1 ? 60.0 : 30.0;
            if (irough == 3)
                for (Pt& p : pts) p.r = p.r == n1 ? 0.05 : 0.12;
            ModelState s;
            test::load_sections(s, {pts}, irough);
            s.hyd.WSEC(1) = s.geometry.ZMIN(1) + 2.5;
            prepare_stage_tables(s);
            ASSERT_TRUE(stage_table_current(s, 1));
            const double scale = std::fabs(s.geometry.XPT(1, 3)) + std::fabs(s.geometry.XPT(1, pts.size() + 2));
            for (const double z : stages_of(s, 1)) {
                for (const bool alpha : {true, false})
                    expect_same(stage_props(s, 1, z, alpha), SECPROPS(s, 1, z, alpha), scale,
                                "z " + std::to_string(z) + (alpha ? " with alpha" : ""));
                // The conveyance alone is that of the whole, to the last bit.
                EXPECT_EQ(stage_conveyance(s, 1, z), stage_props(s, 1, z, false).CONV) << z;
            }
        }
    }
}

// Points that move leave the table behind: the properties come from the points until it is
// made again, and then from the table of the new points.
TEST(StageTable, MovedPointsAreNotAnsweredFromTheOldTable)
{
    ModelState s;
    test::load_sections(s, {{{0, 10, 0.03}, {10, 2, 0.03}, {20, 0, 0.03}, {30, 2, 0.03}, {40, 10, 0.03}}});
    prepare_stage_tables(s);
    const SectionProps before = stage_props(s, 1, 3.0, true);
    for (int j = 4; j <= 6; ++j) s.geometry.YPT(1, j) -= 0.5;
    points_changed(s, 1);
    EXPECT_FALSE(stage_table_current(s, 1));
    const SectionProps moved = SECPROPS(s, 1, 3.0, true);
    EXPECT_GT(moved.AREA, before.AREA);
    EXPECT_EQ(stage_props(s, 1, 3.0, true).AREA, moved.AREA);
    prepare_stage_tables(s);
    EXPECT_TRUE(stage_table_current(s, 1));
    EXPECT_NEAR(stage_props(s, 1, 3.0, true).AREA, moved.AREA, 1e-13 * moved.AREA);
}

// The rates of change of area, conveyance, top width and kinetic-energy coefficient with the
// stage are those of the properties themselves: central differences over 1e-5 ft agree
// to within the curvature, at stages inside the bands of a compound channel, for each
// roughness equation.
TEST(StageTable, RatesOfChangeMatchDifferences)
{
    for (const int irough : {1, 2, 3}) {
        SCOPED_TRACE(irough);
        const double r1 = irough == 1 ? 0.03 : irough == 2 ? 60.0 : 0.05;
        const double r2 = irough == 1 ? 0.06 : irough == 2 ? 30.0 : 0.12;
        ModelState s;
        test::load_sections(s, {{{0, 9, r2}, {10, 6, r2}, {30, 5.5, r2}, {32, 1, r1}, {50, 0, r1}, {52, 1, r1},
                                 {60, 5, r2}, {61, 3.5, r2}, {80, 6, r2}, {90, 9, r2}}},
                            irough);
        prepare_stage_tables(s);
        int checked = 0;
        for (double z = 0.1; z < 30.0; z += 0.1) {
            const double h = 1e-5;
            bool near_point = false;
            for (int j = 3; j <= 12; ++j) near_point = near_point || std::fabs(z - s.geometry.YPT(1, j)) < 0.01;
            if (near_point) continue;
            StageSlopes d;
            const SectionProps p = stage_props(s, 1, z, true, &d);
            ASSERT_TRUE(d.KNOWN) << z;
            const SectionProps up = stage_props(s, 1, z + h, true), down = stage_props(s, 1, z - h, true);
            const auto rate = [&](double a, double b, double size) { return std::fabs(a - b) <= 1e-6 * size; };
            EXPECT_PRED3(rate, d.AREA, (up.AREA - down.AREA) / (2 * h), p.TWIDTH) << z;
            EXPECT_PRED3(rate, d.CONV, (up.CONV - down.CONV) / (2 * h), p.CONV / p.HDEPTH) << z;
            EXPECT_PRED3(rate, d.TWIDTH, (up.TWIDTH - down.TWIDTH) / (2 * h), p.TWIDTH / p.HDEPTH) << z;
            EXPECT_PRED3(rate, d.ALPHA, (up.ALPHA - down.ALPHA) / (2 * h), p.ALPHA / p.HDEPTH) << z;
            ++checked;
        }
        EXPECT_GT(checked, 200);
        // A stage the properties replace (at or below the bed) has no rate of change.
        StageSlopes d;
        stage_props(s, 1, -1.0, true, &d);
        EXPECT_FALSE(d.KNOWN);
    }
}

} // namespace
} // namespace torven
