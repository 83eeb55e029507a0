// Bed layers: the layer search, the averaging of point layers into a tube and the mixing
// of deposits and scour into the active and storage layers.
#include <cmath>
#include <numeric>

#include <gtest/gtest.h>

#include "bed/bed.hpp"
#include "geometry/section_fixture.hpp"

namespace torven {
namespace {

using test::Pt;

// Two fractions, two layers: the top layer (above elevation 5) holds 30/70, the one below
// 80/20. Active layer of NALT = 10 diameters of the coarse fraction (1 mm).
struct Layers : ::testing::Test {
    ModelState s;
    void SetUp() override
    {
        test::load_sections(s, {{{0, 10, 0.03}, {10, 4, 0.03}, {20, 6, 0.03}, {30, 4, 0.03}, {40, 10, 0.03}}});
        s.dims.NF = 2;
        s.dims.NSTUBE = 2;
        allocate_results(s);
        auto& sed = s.sedin;
        sed.NF = 2;
        sed.NALT = 10;
        sed.DRL.resize(2);
        sed.DRU.resize(2);
        sed.DRL(1) = 0.25, sed.DRU(1) = 0.25;
        sed.DRL(2) = 1.0, sed.DRU(2) = 1.0;
        sed.NLAYER = 2;
        sed.PLAYER.resize(1, 10, 2, 0.0);
        sed.ZLAYB.resize(1, 10, 0.0);
        sed.PLAYER(1, 1, 1) = 0.3, sed.PLAYER(1, 1, 2) = 0.7;
        sed.PLAYER(1, 2, 1) = 0.8, sed.PLAYER(1, 2, 2) = 0.2;
        sed.ZLAYB(1, 1) = 5.0;
        sed.GAMDS.resize(1, 2, 100.0);
        s.hyd.WSEL(1) = 8.0;
        s.tubes.XT(1, 1) = 10.0 / 3.0; // water's edges at x = 3.33 and 36.67
        s.tubes.XT(1, 2) = 20.0;
        s.tubes.XT(1, 3) = 40.0 - 10.0 / 3.0;
        INITSD(s);
    }
    double alth() const { return 10.0 * 1.0 / 304.8; }
};

TEST_F(Layers, LayerOfAnElevation)
{
    const struct {
        int nlayer;
        double z, result;
    } cases[] = {{2, 6.0, 1}, {2, 5.0, 2}, {2, 4.0, 2}, {1, 6.0, 1}, {1, -100.0, 1}};
    for (const auto& c : cases) {
        s.sedin.NLAYER = c.nlayer;
        EXPECT_EQ(FIND_LAYER(s, c.z, 1), c.result) << c.nlayer << " layers, z = " << c.z;
    }
}

TEST_F(Layers, PointsStartWithTheLayerThatHoldsThem)
{
    // Points at 4 ft lie in the lower layer, the point at 6 ft in the upper one.
    EXPECT_DOUBLE_EQ(s.bed.PPT(1, 4, 1), 0.8);
    EXPECT_DOUBLE_EQ(s.bed.PPT(1, 5, 1), 0.3);
    EXPECT_DOUBLE_EQ(s.bed.APT(1, 5, 2), 0.7 * alth());
    EXPECT_DOUBLE_EQ(s.bed.SPT(1, 5, 2), 0.0);
}

TEST_F(Layers, TubeAveragesItsWetPointsByWettedLength)
{
    // Tube 1 holds the points at x = 10 (4 ft, lower layer) and x = 20 (6 ft, upper layer,
    // on the limit). Point 10: the wetted bank up to the left edge, and the whole segment
    // to x = 20, since that point stands on the limit; point 20: half of the segment to
    // its left, nothing beyond the limit.
    const double bank = std::hypot(10.0 - 10.0 / 3.0, 4.0);
    const double seg = std::hypot(10.0, 2.0);
    const double w10 = bank + seg, w20 = 0.5 * seg;
    AVERAGE_TUBE(s, 1, 1);
    const double under1 = (w10 * 0.8 + w20 * 0.3) / (w10 + w20);
    EXPECT_NEAR(s.bed.PUNDER(1, 1), under1, 1e-12);
    EXPECT_NEAR(s.bed.PACTT(1, 1), under1, 1e-12);
    EXPECT_NEAR(s.bed.ATUBE(1, 1) + s.bed.ATUBE(1, 2), alth(), 1e-15);
    // The point on the limit belongs to both tubes: tube 2, the mirror image, sees it too.
    AVERAGE_TUBE(s, 1, 2);
    EXPECT_NEAR(s.bed.PUNDER(1, 1), (w20 * 0.3 + w10 * 0.8) / (w10 + w20), 1e-12);
}

TEST_F(Layers, DryTubeTakesTheLayerAtTheThalweg)
{
    s.hyd.WSEL(1) = 3.0; // below every point
    AVERAGE_TUBE(s, 1, 1);
    EXPECT_DOUBLE_EQ(s.bed.PACTT(1, 1), 0.8); // thalweg 4 ft lies in the lower layer
    EXPECT_DOUBLE_EQ(s.bed.STUBEA(1, 1), 0.0);
    EXPECT_NEAR(s.bed.ATUBE(1, 2), 0.2 * alth(), 1e-15);
}

// Mixing of a bed change dz of fraction K into tube 1, from an active layer 30/70 and a
// storage layer of given thicknesses. Each case checks what the layers hold afterwards.
TEST_F(Layers, MixingKeepsTheActiveLayerAndTheMaterial)
{
    const double A = alth();
    struct Case {
        const char* what;
        int K;
        double dz;
        double storage1, storage2; // storage thicknesses before
        double active1, active2;   // expected active thicknesses after
        double store1, store2;     // expected storage thicknesses after
    };
    const Case cases[] = {
        {"thin deposit of fraction 1", 1, 0.1 * A, 0.0, 0.0, 0.3 * A - 0.03 * A + 0.1 * A, 0.7 * A - 0.07 * A,
         0.03 * A, 0.07 * A},
        {"deposit thicker than the active layer buries it", 1, 1.5 * A, 0.0, 0.0, A, 0.0, 0.3 * A + 0.5 * A, 0.7 * A},
        {"scour without storage refills from the layer below (80/20)", 2, -0.1 * A, 0.0, 0.0, 0.3 * A + 0.08 * A,
         0.7 * A - 0.1 * A + 0.02 * A, 0.0, 0.0},
        {"scour within the storage takes its mix", 2, -0.1 * A, 0.2 * A, 0.2 * A, 0.3 * A + 0.05 * A,
         0.7 * A - 0.1 * A + 0.05 * A, 0.15 * A, 0.15 * A},
        {"scour past the storage takes all of it, then the layer below", 2, -0.2 * A, 0.05 * A, 0.05 * A,
         0.3 * A + 0.05 * A + 0.1 * 0.8 * A, 0.7 * A - 0.2 * A + 0.05 * A + 0.1 * 0.2 * A, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        auto& bed = s.bed;
        bed.ALTH = A;
        bed.ATUBE(1, 1) = 0.3 * A, bed.ATUBE(1, 2) = 0.7 * A;
        bed.PACTT(1, 1) = 0.3, bed.PACTT(1, 2) = 0.7;
        bed.STUBEA(1, 1) = c.storage1, bed.STUBEA(1, 2) = c.storage2;
        bed.SDEP(1) = c.storage1 + c.storage2;
        bed.PUNDER(1, 1) = 0.8, bed.PUNDER(1, 2) = 0.2;
        MIX_LAYERS(s, 1, c.K, c.dz);
        EXPECT_NEAR(bed.ATUBE(1, 1), c.active1, 1e-15) << c.what;
        EXPECT_NEAR(bed.ATUBE(1, 2), c.active2, 1e-15) << c.what;
        EXPECT_NEAR(bed.STUBEA(1, 1), c.store1, 1e-15) << c.what;
        EXPECT_NEAR(bed.STUBEA(1, 2), c.store2, 1e-15) << c.what;
        EXPECT_NEAR(bed.ATUBE(1, 1) + bed.ATUBE(1, 2), A, 1e-15) << c.what;
        EXPECT_NEAR(bed.SDEP(1), bed.STUBEA(1, 1) + bed.STUBEA(1, 2), 1e-15) << c.what;
        EXPECT_NEAR(bed.PACTT(1, 1), bed.ATUBE(1, 1) / A, 1e-12) << c.what;
    }
}

TEST_F(Layers, CoarseFractionCountsSharesFromOnePercent)
{
    const double a[] = {0.995, 0.005}, b[] = {0.5, 0.5}, c[] = {0.0, 0.0};
    EXPECT_EQ(coarse_fraction(a, 2), 1);
    EXPECT_EQ(coarse_fraction(b, 2), 2);
    EXPECT_EQ(coarse_fraction(c, 2), 2);
}

} // namespace
} // namespace torven
