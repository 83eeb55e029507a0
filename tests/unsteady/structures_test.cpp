// Discharge laws of weirs, radial gates and bridges.
#include <cmath>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "tests/unsteady/network_fixture.hpp"
#include "unsteady/unsteady.hpp"

namespace torven {
namespace {

constexpr double RC = 2.0 / 3.0;

TEST(SubFact, OneUpToTheLimitThenFallingWithTheRatioCappedAt98Percent)
{
    struct Case {
        double R, factor;
    };
    const std::vector<Case> cases = {{0.0, 1.0},
                                     {RC, 1.0},
                                     {0.8, (1.0 - std::pow(0.4, 5)) / RC},
                                     {1.0, (1.0 - std::pow(0.98, 5)) / RC},
                                     {1.5, (1.0 - std::pow(0.98, 5)) / RC}};
    for (const Case& c : cases) EXPECT_NEAR(SUB_FACT(c.R, RC), c.factor, 1e-9) << c.R;
}

// A weir of crest 10 ft, 20 ft long, coefficient 3.0: free flow C L H^1.5 up to a drowned
// ratio of 2/3, the drowned law meeting it there and falling to nothing as the tail water
// rises to the head water.
TEST(WeirQ, FreeAndDrownedLawsMeetAtTwoThirds)
{
    const double ZC = 10.0, L = 20.0, C = 3.0, ZU = 13.0, H = ZU - ZC;
    const double free_q = C * L * std::pow(H, 1.5);
    for (double zd : {5.0, ZC, ZC + RC * H}) EXPECT_NEAR(WEIR_Q(ZC, L, C, ZU, zd, 0.0, 0.0, 0).Q, free_q, 1e-9 * free_q) << zd;
    const double just_drowned = WEIR_Q(ZC, L, C, ZU, ZC + (RC + 1e-7) * H, 0.0, 0.0, 0).Q;
    EXPECT_NEAR(just_drowned, free_q, 1e-4 * free_q);
    double last = free_q;
    for (double r : {0.75, 0.85, 0.95, 0.999}) {
        const double q = WEIR_Q(ZC, L, C, ZU, ZC + r * H, 0.0, 0.0, 0).Q;
        EXPECT_LT(q, last) << r;
        last = q;
    }
    // Stages mode: always the free law.
    EXPECT_NEAR(WEIR_Q(ZC, L, C, ZU, ZC + 0.9 * H, 0.0, 0.0, 1).Q, free_q, 1e-9 * free_q);
    // Energy heads: the approach velocity adds its head to H under the root.
    const double v = 4.0, HE = H + v * v / (2.0 * GRAV_NETWORK);
    EXPECT_NEAR(WEIR_Q(ZC, L, C, ZU, ZC, v, 0.0, 0).Q, C * L * H * std::sqrt(HE), 1e-9 * free_q);
    // No flow below the crest or against the slope of the water surface.
    EXPECT_EQ(WEIR_Q(ZC, L, C, 9.5, 5.0, 0.0, 0.0, 0).Q, 0.0);
    EXPECT_EQ(WEIR_Q(ZC, L, C, 12.0, 12.5, 0.0, 0.0, 0).Q, 0.0);
    // Slopes handed to the solver: twice those of the law.
    const double h = 1e-6;
    const double dq = (WEIR_Q(ZC, L, C, ZU + h, ZC, 0.0, 0.0, 0).Q - WEIR_Q(ZC, L, C, ZU - h, ZC, 0.0, 0.0, 0).Q) / (2 * h);
    EXPECT_NEAR(WEIR_Q(ZC, L, C, ZU, ZC, 0.0, 0.0, 0).DQU, 2.0 * dq, 1e-5 * dq);
}

TEST(WeirZ, InvertsTheWeirLaw)
{
    ModelState s;
    std::ostringstream console;
    s.console.out = &console;
    const double ZC = 10.0, L = 20.0, C = 3.0;
    for (double zd : {8.0, 11.0, 11.9}) {
        for (double Q : {50.0, 200.0}) {
            const double zu = WEIR_Z(s, ZC, L, C, zd, Q, 0);
            EXPECT_NEAR(WEIR_Q(ZC, L, C, zu, zd, 0.0, 0.0, 0).Q, Q, 1e-3 * Q) << zd << " " << Q;
        }
    }
    EXPECT_EQ(WEIR_Z(s, ZC, L, C, 11.0, 0.0, 0), 11.0);
}

// A radial gate 10 ft wide with its sill at 100 ft, opening 1 ft at minute 30 by 0.05 ft a
// minute up to 3 ft.
TEST(GateRadial, OpeningScheduleOrificeAndWeirFlow)
{
    ModelState s;
    std::ostringstream console;
    s.console.out = &console;
    GateParams g;
    g.TSTART = 30.0;
    g.OPEN0 = 1.0;
    g.RATE = 0.05;
    g.OPENMIN = 0.5;
    g.OPENMAX = 3.0;
    g.SILL = 100.0;
    g.WIDTH = 10.0;
    g.CD = 0.6;
    g.CW = 3.0;
    g.HEADMODE = 1;
    EXPECT_DOUBLE_EQ(GATE_OPENING(s, g, 0.25), 1.0);
    EXPECT_DOUBLE_EQ(GATE_OPENING(s, g, 1.0), 1.0 + 0.05 * 30.0);
    EXPECT_DOUBLE_EQ(GATE_OPENING(s, g, 5.0), 3.0);

    // The textbook orifice of area Cd W a: free, Q = Cd W a sqrt(2 g h) with h the head on
    // the centre of the opening, while the tail water stays below the centre; drowned,
    // Q = Cd W a sqrt(2 g (h1 - h2)) with the difference of the two levels, above it. The
    // two meet with the tail water at the centre.
    const double zu = 106.0, a = 1.0, centre = g.SILL + a / 2.0;
    const auto orifice = [&](double head) { return g.CD * g.WIDTH * a * std::sqrt(2.0 * GRAV_NETWORK * head); };
    for (double zd : {95.0, 100.2, centre})
        EXPECT_NEAR(GATERADIAL(s, g, 0.0, zu, zd, 0.0, 0.0).Q, orifice(zu - centre), 1e-9) << zd;
    for (double zd : {centre + 1e-7, 101.0, 103.0, 105.5, 105.99})
        EXPECT_NEAR(GATERADIAL(s, g, 0.0, zu, zd, 0.0, 0.0).Q, orifice(zu - zd), 1e-9) << zd;
    EXPECT_EQ(GATERADIAL(s, g, 0.0, zu, 106.5, 0.0, 0.0).Q, 0.0);
    // Water below the lip passes over the sill as over a weir.
    const double zlow = 100.8;
    EXPECT_NEAR(GATERADIAL(s, g, 0.0, zlow, 99.0, 0.0, 0.0).Q, g.CW * g.WIDTH * std::pow(0.8, 1.5), 1e-9);
    // The stage that passes a discharge.
    for (double Q : {10.0, 80.0, 200.0}) {
        const double z = GATERADIAL_STAGE(s, g, 0.0, 100.2, Q);
        EXPECT_NEAR(GATERADIAL(s, g, 0.0, z, 100.2, 0.0, 0.0).Q, Q, 1e-3 * Q) << Q;
    }
    g.OPENMODE = 0;
    EXPECT_NE(test::stop_message([&] { GATE_OPENING(s, g, 1.0); })
                  .find("ERROR in: gateRadial: error in gate opening input"),
              std::string::npos);
}

// A bridge over a rectangular opening 40 ft wide with its bed at 0 and low chord at 10;
// the deck weir at 12 ft and the road weir at 13 ft.
TEST(Bridge, OpeningFlowAndOvertoppingWeirs)
{
    BridgeParams b;
    b.Y = {0.0, 0.0, 40.0, 40.0};
    b.Z = {10.0, 0.0, 0.0, 10.0};
    b.LOWCHORD = 10.0;
    b.CD = 0.9;
    b.DECK = {12.0, 40.0, 30.0, 1.0};
    b.ROAD = {13.0, 200.0, 2.0, 0.8};
    const double g2 = 2.0 * GRAV_NETWORK;
    // Low flow: the water at the mean of the two stages, no piers.
    EXPECT_NEAR(BRIDGE(b, 6.0, 5.0), 0.9 * 40.0 * 5.5 * std::sqrt(g2 * 1.0), 1e-9);
    // Piers of 6 ft in 40 (ratio 0.15 > 0.09): coefficient x (1.09 - 0.15), area less the piers.
    b.PIERWIDTH = 6.0;
    EXPECT_NEAR(BRIDGE(b, 6.0, 5.0), 0.9 * 0.94 * 40.0 * 5.5 * 0.85 * std::sqrt(g2 * 1.0), 1e-9);
    b.PIERWIDTH = 0.0;
    const double opening = 0.9 * 40.0 * 10.0 * std::sqrt(g2 * 1.0);
    // Below the deck: no overtopping.
    EXPECT_NEAR(BRIDGE(b, 11.5, 10.5), opening, 1e-9);
    // Over the deck with the tail water at 0.76 of the head: the deck weir undiminished
    // (head 1 ft over a deck 30 wide: coefficient 3.02 H^0.015).
    const double zd = 12.0 + 0.76 * 1.0;
    const double weir = 3.02 * std::pow(1.0, 0.015) * 40.0 * std::pow(1.0, 1.5);
    const double low = 0.9 * 40.0 * 10.0 * std::sqrt(g2 * (13.0 - zd));
    EXPECT_NEAR(BRIDGE(b, 13.0, zd), low + weir, 1e-9);
    // Higher tail water drowns the deck weir.
    EXPECT_LT(BRIDGE(b, 13.0, 12.9) - 0.9 * 40.0 * 10.0 * std::sqrt(g2 * 0.1), weir);
}

} // namespace
} // namespace torven
