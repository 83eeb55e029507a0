// The bed change of a tube in a sub-step on one section: how the wet points of a tube share
// it, where a point stops, the fill of the reservoir option and the width changes, each
// against the area under the bed line worked out by hand.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bed/bed.hpp"
#include "geometry/geometry.hpp"
#include "geometry/section_fixture.hpp"
#include "tubes/tubes.hpp"

namespace torven {
namespace {

constexpr double n = 0.03;

// Area under the bed line of section 1 between its end points.
double bed_area(const ModelState& s)
{
    const auto& geo = s.geometry;
    double a = 0.0;
    for (int j = 3; j < geo.NPOINTS(1) + 2; ++j) a += (geo.XPT(1, j + 1) - geo.XPT(1, j)) * (geo.YPT(1, j) + geo.YPT(1, j + 1)) / 2.0;
    return a;
}

// A channel with a bank rising 5 ft over 10 ft on either side of a flat bed at 100 ft,
// the water at 106 ft and three tubes [9, 25], [25, 35], [35, 51]. The wet points and the
// runs of bed they stand for (half the run to either neighbour):
//   (10, 105) 10 ft, (20, 100) 7.5 ft, (25, 100) 10 ft on the boundary of tubes 1 and 2
//   (2.5 ft to the first, 7.5 ft to the second), (40, 100) 12.5 ft, (50, 105) 10 ft;
// the tubes' bed widths are 20, 7.5 and 22.5 ft. The points at 110 ft are dry.
struct Channel {
    ModelState s;
    explicit Channel(double floor = 0.0, double ceiling = WALL_ELEV, bool fill = false)
    {
        test::load_sections(s, {{{0, 110, n}, {10, 105, n}, {20, 100, n}, {25, 100, n}, {40, 100, n}, {50, 105, n}, {60, 110, n}}});
        s.dims.NSTUBE = 3;
        allocate_results(s);
        s.hyd.WSEL(1) = 106.0;
        const double xt[] = {9.0, 25.0, 35.0, 51.0};
        for (int m = 1; m <= 4; ++m) s.tubes.XT(1, m) = xt[m - 1];
        s.sedin.CLOWER.resize(1, floor);
        s.sedin.CUPPER.resize(1, ceiling);
        s.sedin.IRESDEP = fill;
        for (Array1<double>* a : {&s.work.XSAVE, &s.work.DYPT}) a->resize(s.dims.MAXPTS + 3, 0.0);
    }
    double y(int j) const { return s.geometry.YPT(1, j); }
};

TEST(TubeChange, EachWetPointTakesTheSameThicknessOverItsShare)
{
    // A point on a tube boundary rises by the tube's thickness over the part of its run
    // that lies in the tube; points held by the water surface, the deposition limit or
    // the scour floor stop there, and the area the tube takes falls by what they could
    // not. Moves that take less than the points' room are all scaled alike.
    struct Case {
        const char* what;
        double floor, ceiling;
        int tube;
        double area, taken;      // asked for, and what the points take
        bool held;
        double scaled;           // area the change is made for (0: taken)
        std::vector<double> dy;  // rise of the surveyed points 1..7
    };
    const Case cases[] = {
        {"deposit in tube 1, 0.2 ft over 20 ft", 0, WALL_ELEV, 1, 4.0, 4.0, false, 0, {0, 0.2, 0.2, 0.05, 0, 0, 0}},
        {"deposit in tube 2 on the shared point", 0, WALL_ELEV, 2, 1.5, 1.5, false, 0, {0, 0, 0, 0.15, 0, 0, 0}},
        {"scour in tube 3", 0, WALL_ELEV, 3, -4.5, -4.5, false, 0, {0, 0, 0, 0, -0.2, -0.2, 0}},
        // 2 ft asked: the bank point rises 1 ft to the water, 10 + 7.5 * 2 + 2.5 * 2 = 30 ft^2
        {"the water surface holds the bank point", 0, WALL_ELEV, 1, 40.0, 30.0, true, 0, {0, 1, 2, 0.5, 0, 0, 0}},
        // 5 ft asked: the bank point above 104 ft stays, the others rise 4 ft: 7.5 * 4 + 2.5 * 4
        {"a deposition limit at 104 ft", 0, 104.0, 1, 100.0, 40.0, true, 0, {0, 0, 4, 1, 0, 0, 0}},
        // 2 ft asked: the bed point stops 0.5 ft down, the bank point goes 2 ft: -6.25 - 20
        {"a scour floor at 99.5 ft", 99.5, WALL_ELEV, 3, -45.0, -26.25, true, 0, {0, 0, 0, 0, -0.5, -2, 0}},
        {"half of what the points could take", 0, WALL_ELEV, 1, 40.0, 30.0, true, 15.0, {0, 0.5, 1, 0.25, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Channel ch(c.floor, c.ceiling);
        const double width[] = {20.0, 7.5, 22.5};
        EXPECT_NEAR(tube_bed_width(ch.s, 1, c.tube), width[c.tube - 1], 1e-12);
        const double before = bed_area(ch.s);
        const std::vector<double> y0 = {ch.y(3), ch.y(4), ch.y(5), ch.y(6), ch.y(7), ch.y(8), ch.y(9)};
        bool held = !c.held;
        const double room = plan_vertical_change(ch.s, 1, c.tube, c.area, 1.0, held);
        EXPECT_NEAR(room, c.taken, 1e-12);
        EXPECT_EQ(held, c.held);
        for (int j = 3; j <= 9; ++j) EXPECT_EQ(ch.y(j), y0[static_cast<std::size_t>(j - 3)]) << "planned only";
        const double take = c.scaled != 0.0 ? c.scaled : c.taken;
        make_planned_change(ch.s, 1, take / room);
        for (int j = 3; j <= 9; ++j)
            EXPECT_NEAR(ch.y(j) - y0[static_cast<std::size_t>(j - 3)], c.dy[static_cast<std::size_t>(j - 3)], 1e-12) << "point " << j - 2;
        EXPECT_NEAR(bed_area(ch.s) - before, take, 1e-12);
        EXPECT_NEAR(section_bed_area(ch.s, 1) - before, take, 1e-12);
    }
    // A tube without a wet point takes nothing.
    Channel dry;
    dry.s.hyd.WSEL(1) = 99.0;
    bool held = false;
    EXPECT_EQ(tube_bed_width(dry.s, 1, 1), 0.0);
    EXPECT_EQ(plan_vertical_change(dry.s, 1, 1, 4.0, 1.0, held), 0.0);
    EXPECT_TRUE(held);
}

TEST(TubeChange, ReservoirDepositFillsTheTubeToTheLevelThatHoldsIt)
{
    // Under the reservoir option the deposit raises the lowest wet points of the tube to a
    // level: in tube 3, 12.5 (z - 100) below the bank point at 105 ft and 12.5 (z - 100) +
    // 10 (z - 105) above it, up to the water at 106 ft, 85 ft^2 in all; in tube 1,
    // 7.5 (z - 100) + 2.5 (z - 100) up to 105 ft, the shared point rising over its part.
    struct Case {
        const char* what;
        int tube;
        double area, room, level;
        std::vector<double> y; // the surveyed points 1..7 afterwards
    };
    const double z80 = (80.0 + 1250.0 + 1050.0) / 22.5;
    const Case cases[] = {
        {"below the bank point", 3, 12.5, 12.5, 101.0, {110, 105, 100, 100, 101, 105, 110}},
        {"above the bank point", 3, 80.0, 80.0, z80, {110, 105, 100, 100, z80, z80, 110}},
        {"more than the tube holds below the water", 3, 100.0, 85.0, 106.0, {110, 105, 100, 100, 106, 106, 110}},
        {"over a point shared with the next tube", 1, 8.0, 8.0, 100.8, {110, 105, 100.8, 100.2, 100, 105, 110}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Channel ch(0.0, WALL_ELEV, true);
        const double before = bed_area(ch.s);
        EXPECT_NEAR(fill_room(ch.s, 1, c.tube, c.area), c.room, 1e-12);
        EXPECT_NEAR(fill_change(ch.s, 1, c.tube, c.room), c.level, 1e-9);
        for (int j = 3; j <= 9; ++j) EXPECT_NEAR(ch.y(j), c.y[static_cast<std::size_t>(j - 3)], 1e-9) << "point " << j - 2;
        EXPECT_NEAR(bed_area(ch.s) - before, c.room, 1e-9);
    }
}

// The channel of the width changes: banks rising 5 ft over 10 ft to the water at 5 ft
// from a bed of 20 ft, a dry point 5 ft above either bank, tubes [10, 25], [25, 35],
// [35, 50], constraints far beyond the section's ends.
struct Banks {
    ModelState s;
    Banks()
    {
        test::load_sections(s, {{{0, 10, n}, {10, 5, n}, {20, 0, n}, {40, 0, n}, {50, 5, n}, {60, 10, n}}});
        s.dims.NSTUBE = 3;
        allocate_results(s);
        s.hyd.WSEL(1) = 5.0;
        const double xt[] = {10.0, 25.0, 35.0, 50.0};
        for (int m = 1; m <= 4; ++m) s.tubes.XT(1, m) = xt[m - 1];
        s.tubes.TR(1, 1) = s.tubes.TR(1, 3) = 2.0;
        s.outc.MRCON.resize(1, 4, 0.0);
        s.outc.MRCON(1, 1) = -1000.0;
        s.outc.MRCON(1, 2) = 1000.0;
        s.work.XSAVE.resize(s.dims.MAXPTS + 3, 0.0);
    }
    double x(int j) const { return s.geometry.XPT(1, j); }
};

TEST(TubeChange, BankMovesTheAreaAskedForOrAsMuchAsItCan)
{
    // Moving a bank's wet points d ft out (or in) moves its whole face, under the water and
    // the dry slope above it: 7.5 d ft^2. The bank stops where it would carry the section's
    // end point along (the left bank at d = 10, 75 ft^2), and the narrowing one at the
    // tube's inner side; the area it moves is never more than asked.
    struct Case {
        const char* what;
        int tube;
        double area, moved, dx;
        std::vector<double> x; // lateral coordinates afterwards
    };
    const Case cases[] = {
        {"widen left", 1, -15.0, -15.0, 2.0, {0, 8, 18, 40, 50, 60}},
        {"widen right", 3, -15.0, -15.0, 2.0, {0, 10, 20, 42, 52, 60}},
        {"narrow right", 3, 15.0, 15.0, 2.0, {0, 10, 20, 38, 48, 60}},
        {"widen left up to the section's end", 1, -1000.0, -75.0, 10.0, {0, 0, 10, 40, 50, 60}},
        {"widen right up to the section's end", 3, -1000.0, -75.0, 10.0, {0, 10, 20, 50, 60, 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Banks b;
        const double before = bed_area(b.s);
        double dx = 0.0;
        const double moved = bank_change(b.s, 1, c.tube, c.area, dx);
        EXPECT_NEAR(moved, c.moved, 1e-9);
        EXPECT_NEAR(dx, c.dx, 1e-9);
        EXPECT_NEAR(bed_area(b.s) - before, moved, 1e-12);
        for (int j = 3; j <= 8; ++j) EXPECT_NEAR(b.x(j), c.x[static_cast<std::size_t>(j - 3)], 1e-9) << "point " << j - 2;
        EXPECT_EQ(b.x(3), 0.0);
        EXPECT_EQ(b.x(8), 60.0);
    }
    // Narrowing as far as it goes: the bank's two wet points pile up just inside the tube's
    // inner side at 25 ft, the face then running from the dry point at (0, 10) to 5 ft at
    // 25 ft: 25 * 7.5 - 100 = 87.5 ft^2 less the sliver the piled points leave.
    Banks b;
    const double before = bed_area(b.s);
    double dx = 0.0;
    const double moved = bank_change(b.s, 1, 1, 1000.0, dx);
    EXPECT_NEAR(moved, 87.5, 0.1);
    EXPECT_NEAR(bed_area(b.s) - before, moved, 1e-12);
    for (int j : {4, 5}) {
        EXPECT_LT(b.x(j), 25.0) << "point " << j - 2;
        EXPECT_GT(b.x(j), 24.98) << "point " << j - 2;
    }
    // A middle tube has no bank, and nothing asked moves nothing.
    for (const auto& [tube, area] : {std::pair{2, -15.0}, std::pair{1, 0.0}}) {
        Banks m;
        const long version = m.s.geometry.GEOVER(1);
        EXPECT_EQ(bank_change(m.s, 1, tube, area, dx), 0.0);
        EXPECT_EQ(dx, 0.0);
        EXPECT_EQ(m.s.geometry.GEOVER(1), version);
    }
}

} // namespace
} // namespace torven
