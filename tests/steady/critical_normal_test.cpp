// Critical and normal depth of prismatic sections against closed forms.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "steady/steady.hpp"
#include "steady/steady_internal.hpp"
#include "tests/steady/channel_fixture.hpp"

namespace torven {
namespace {

using test::Trapezoid;

// Critical depth of a rectangle: q^2 / (g y^3) = 1 with q the discharge per unit width.
// The rectangle's vertical sides are floored to 1e-4 ft slivers by the section geometry,
// so it differs from the ideal rectangle by a few 1e-5 ft; the bisection stops within
// TOL = 1e-4 of the stage or of the dimensionless residual (about 1e-4 y / 3 in depth).
TEST(Critcld, RectangleMatchesClosedForm)
{
    const std::vector<double> discharges = {10.0, 250.0, 1500.0, 6000.0};
    for (double Q : discharges) {
        SCOPED_TRACE("Q = " + std::to_string(Q));
        ModelState s;
        test::load_channel(s, {{20.0, 0.0, 0.03}}, {50.0}, 100.0, Q);
        BOTSLOP(s);
        CRITCLD(s, 0.0001);
        const double yc = std::cbrt(Q * Q / (32.175 * 20.0 * 20.0));
        EXPECT_NEAR(s.hyd.YC(1), yc, 3e-4);
        EXPECT_DOUBLE_EQ(s.hyd.WSEC(1), 50.0 + s.hyd.YC(1));
        // The sequent of a critical stage is itself until the profile says otherwise.
        EXPECT_EQ(s.hyd.WSEQ(1), s.hyd.WSEC(1));
        EXPECT_EQ(s.hyd.YSEQ(1), s.hyd.YC(1));
    }
}

// In a trapezoid the velocity is not uniform: the shallow bank triangles flow slower than
// the bottom strip, so alpha > 1 and critical flow satisfies Q^2 T alpha = g A^3 with that
// alpha. The oracle rebuilds alpha from the three pieces' own conveyances.
TEST(Critcld, TrapezoidSatisfiesCriticalConditionWithItsAlpha)
{
    struct Case {
        Trapezoid t;
        double Q;
    };
    const std::vector<Case> cases = {{{20.0, 2.0, 0.03}, 500.0}, {{5.0, 1.0, 0.02}, 80.0}, {{40.0, 3.0, 0.05}, 3000.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("m = " + std::to_string(c.t.m));
        ModelState s;
        test::load_channel(s, {c.t}, {10.0}, 100.0, c.Q);
        CRITCLD(s, 0.0001);
        const double yc = test::critical_depth(c.t, c.Q);
        EXPECT_GT(test::trapezoid(c.t, yc).alpha, 1.05);
        EXPECT_NEAR(s.hyd.YC(1), yc, 3e-4);
        const double K = test::trapezoid(c.t, s.hyd.YC(1)).K;
        EXPECT_NEAR(s.hyd.SLOPEC(1), std::pow(c.Q / K, 2), 1e-3 * s.hyd.SLOPEC(1));
    }
}

// Uniform flow in a rectangle, Q = 1.486/n A R^(2/3) S^(1/2), for a section paired with
// itself (the first section, and any below a level bed) and for one paired with its
// upstream neighbour of equal shape, whose parallel stage gives the same depth. The
// bisection stops once the slope residual is within 1e-7; as the friction slope varies
// with about y^(-3.3), that leaves the depth within y 1e-7 / (3 S0).
TEST(Normald, RectangleMatchesManning)
{
    const std::vector<double> slopes = {0.0002, 0.001, 0.004};
    const Trapezoid wide{200.0, 0.0, 0.035};
    for (double S0 : slopes) {
        SCOPED_TRACE("S0 = " + std::to_string(S0));
        ModelState s;
        const double Q = 2000.0;
        test::load_channel(s, {wide}, test::sloping_bed(3, 500.0, S0), 500.0, Q);
        BOTSLOP(s);
        CRITCLD(s, 0.0001);
        NORMALD(s);
        const double yn = test::bisect(
            [&](double y) {
                const double A = 200.0 * y, R = A / (200.0 + 2.0 * y);
                return 1.486 / 0.035 * A * std::pow(R, 2.0 / 3.0) * std::sqrt(S0) - Q;
            },
            0.01, 30.0);
        for (int I = 1; I <= 3; ++I) {
            EXPECT_NEAR(s.hyd.YN(I), yn, yn * 1e-7 / (3.0 * S0) + 1e-6) << "section " << I;
            EXPECT_DOUBLE_EQ(s.hyd.WSEN(I), s.geometry.THALWEG(I) + s.hyd.YN(I));
        }
        const double A = 200.0 * yn;
        EXPECT_NEAR(s.hyd.FROUDE(1), Q / A / std::sqrt(32.175 * yn), 1e-3 * s.hyd.FROUDE(1));
    }
}

TEST(Normald, LevelOrAdverseBedHasNoNormalDepth)
{
    ModelState s;
    // Beds: 1-2 level, 2-3 rising, 3-4 falling.
    test::load_channel(s, {{20.0, 2.0, 0.03}}, {10.0, 10.0, 11.0, 10.5}, 100.0, 300.0);
    BOTSLOP(s);
    CRITCLD(s, 0.0001);
    NORMALD(s);
    auto& hyd = s.hyd;
    for (int I : {1, 2, 3}) {
        SCOPED_TRACE(I);
        EXPECT_EQ(hyd.WSEN(I), 99999.0);
        EXPECT_EQ(hyd.YN(I), 999.9);
        EXPECT_EQ(hyd.FROUDE(I), 0.001);
        EXPECT_EQ(hyd.ALPHA(I), 1.0);
    }
    EXPECT_LT(hyd.WSEN(4), 20.0);
    EXPECT_GT(hyd.YN(4), 0.0);
}

// The normal searches in shares, in any order, each presuming a normal depth upstream
// wherever the bed falls, give to the last bit what the sections searched in order give,
// also where the presumption fails. Section 2, narrow, falls so little that no stage up to
// 240 ft over its banks carries the flow uniformly. Section 3 falls little too: balanced
// with itself, as it must be below a section without normal depth, its first trial stage
// already bounds the search, but balanced with narrow section 2 it does not, and the
// search would start from another bracket. The bed is level into section 6.
TEST(Normald, SharesInAnyOrderGiveWhatTheSectionsInOrderGive)
{
    const Trapezoid wide{20.0, 2.0, 0.03}, narrow{2.0, 0.5, 0.03};
    const std::vector<Trapezoid> shapes = {wide, narrow, wide, wide, wide, wide, wide};
    const std::vector<double> bed = {10.0, 10.0 - 1e-11, 10.0 - 1e-11 - 1e-7, 9.9, 9.8, 9.8, 9.7};
    ModelState in_order, shared;
    for (ModelState* s : {&in_order, &shared}) {
        test::load_channel(*s, shapes, bed, 100.0, 300.0);
        BOTSLOP(*s);
        CRITCLD(*s, 0.0001);
    }
    normal_stages(in_order);
    ASSERT_GT(in_order.geometry.BSLOPE(2), 0.0);
    ASSERT_EQ(in_order.hyd.WSEN(2), 99999.0); // no root: the presumption for section 3 fails
    ASSERT_LT(in_order.hyd.WSEN(3), 99999.0);
    ASSERT_EQ(in_order.hyd.WSEN(6), 99999.0); // level bed
    prepare_searches(shared);
    prepare_normal_stages(shared);
    for (const auto& [first, last] : {std::pair{6, 7}, {1, 2}, {5, 5}, {3, 4}}) normal_stages_presumed(shared, first, last);
    correct_normal_stages(shared);
    for (int I = 1; I <= 7; ++I) {
        SCOPED_TRACE(I);
        EXPECT_EQ(shared.hyd.WSEN(I), in_order.hyd.WSEN(I));
        EXPECT_EQ(shared.hyd.YN(I), in_order.hyd.YN(I));
        EXPECT_EQ(shared.hyd.FROUDE(I), in_order.hyd.FROUDE(I));
        EXPECT_EQ(shared.hyd.ALPHA(I), in_order.hyd.ALPHA(I));
        EXPECT_EQ(shared.hyd.AREA(I), in_order.hyd.AREA(I));
    }
}

} // namespace
} // namespace torven
