// The working geometry file: reading it into the point layout and writing it back.
#include <vector>

#include <gtest/gtest.h>

#include "driver/driver.hpp"
#include "geometry/geometry.hpp"

namespace torven {
namespace {

// Two sections of 3 and 4 points in the record layout of the file.
const std::vector<double> RECORDS = {
    1500.25, 3, 1, 0, /* (y, x) */ 12.5, -3.1, 2.0, 4.75, 13.0, 9.5,
    2710.0,  4, 0, 1, /* (y, x) */ 20.1, 0.0,  18.7, 0.1, 18.9, 55.3, 21.4, 60.0,
};

void prepare(ModelState& s)
{
    s.dims.NSEC = 2;
    s.dims.MAXPTS = 5;
    allocate_stations(s);
    s.geometry.RPT.fill(0.07);
    // Section 1's last subdivision ends short of the right bank, section 2's beyond it.
    s.geometry.NDIVI(1) = 2;
    s.geometry.XDIV(1, 1) = 1.0;
    s.geometry.XDIV(1, 2) = 9.0;
    s.geometry.NDIVI(2) = 1;
    s.geometry.XDIV(2, 1) = 60.0;
}

TEST(Crossec, ReadsPointsAndClosesTheEnds)
{
    ModelState s;
    prepare(s);
    for (double v : RECORDS) s.files.geom.write(v);
    CROSSEC(s);
    const auto& geo = s.geometry;
    EXPECT_EQ(geo.NPOINTS(1), 3);
    EXPECT_EQ(geo.NPOINTS(2), 4);
    EXPECT_EQ(geo.ISWITCH(1), 1);
    EXPECT_EQ(geo.ITYP(2), 1);
    EXPECT_EQ(geo.STA(2), 2710.0);
    // Header, walls and the surveyed points of section 2.
    const std::vector<double> x = {2710.0, 0.0, 0.0, 0.1, 55.3, 60.0, 61.0};
    const std::vector<double> y = {4, WALL_ELEV, 20.1, 18.7, 18.9, 21.4, WALL_ELEV};
    for (int j = 1; j <= 7; ++j) {
        EXPECT_EQ(geo.XPT(2, j), x[static_cast<std::size_t>(j - 1)]) << "j=" << j;
        EXPECT_EQ(geo.YPT(2, j), y[static_cast<std::size_t>(j - 1)]) << "j=" << j;
    }
    EXPECT_EQ(geo.XPT(1, 2), -3.1);
    EXPECT_EQ(geo.XPT(1, 6), 10.5);
    EXPECT_EQ(geo.YPT(1, 6), WALL_ELEV);
    EXPECT_EQ(geo.XDIV(1, 2), 9.0);  // short of the bank at 9.5: kept
    EXPECT_EQ(geo.XDIV(2, 1), 61.0); // at the bank: moved onto the right wall
    EXPECT_EQ(geo.RPT(2, 4), 0.07);  // roughness is not the file's business
}

TEST(Crossec, UpdateWritesWhatCrossecReads)
{
    ModelState s;
    prepare(s);
    for (double v : RECORDS) s.files.geom.write(v);
    s.files.geom.write(-1.0); // stale tail of a longer earlier file
    CROSSEC(s);
    s.geometry.YPT(2, 4) = 17.95; // the bed has scoured
    // A profile made section 2 a critical control and passed section 1's in a jump
    // search: the file keeps the controls as given.
    s.geometry.ISWITCH(1) = 0;
    s.geometry.ISWITCH(2) = 1;
    s.geometry.ITYP(1) = 1;
    UPDATE(s);

    std::vector<double> expected = RECORDS;
    expected[16] = 17.95;
    std::vector<double> written;
    double v;
    s.files.geom.rewind();
    while (s.files.geom.read(v)) written.push_back(v);
    EXPECT_EQ(written, expected);

    ModelState t;
    prepare(t);
    for (double w : written) t.files.geom.write(w);
    CROSSEC(t);
    for (int I = 1; I <= 2; ++I)
        for (int j = 1; j <= s.geometry.NPOINTS(I) + 3; ++j) {
            EXPECT_EQ(t.geometry.XPT(I, j), s.geometry.XPT(I, j));
            EXPECT_EQ(t.geometry.YPT(I, j), s.geometry.YPT(I, j));
        }
}

} // namespace
} // namespace torven
