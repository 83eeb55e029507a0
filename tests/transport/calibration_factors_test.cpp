// The calibration factors of the transport formulas: a capacity factor per fraction and a
// factor on the critical shear stress, for every equation.
#include <gtest/gtest.h>

#include "capacity_fixture.hpp"

namespace torven {
namespace {

using test::SizeClass;

// Sand, coarse sand and fine gravel under a strong flow, so that every formula moves every
// class it treats.
void strong_flow(ModelState& s, int ised, double tau_scale = 1.0)
{
    s.cap.TAUSCALE = tau_scale;
    test::set_classes(s, {SizeClass{0.25, 0.5, 0.4}, SizeClass{1.0, 2.0, 0.3}, SizeClass{4.0, 8.0, 0.3}}, ised);
    test::set_flow(s, 4.0, 0.002, 6.0, 800.0);
}

std::vector<double> capacity(ModelState& s)
{
    capacity_by_formula(s, 0.0001);
    return {s.cap.QSI.begin(), s.cap.QSI.end()};
}

TEST(CalibrationFactors, CapacityFactorScalesItsFractionAloneInEveryEquation)
{
    for (int ised = 1; ised <= 15; ++ised) {
        ModelState s;
        strong_flow(s, ised);
        const std::vector<double> base = capacity(s);
        ASSERT_GT(base[1], 0.0) << "ISED = " << ised;
        s.cap.QSSCALE.resize(3, 1.0);
        s.cap.QSSCALE(2) = 2.5;
        s.cap.QSSCALE(3) = 0.0;
        const std::vector<double> scaled = capacity(s);
        EXPECT_EQ(scaled[0], base[0]) << "ISED = " << ised;
        EXPECT_EQ(scaled[1], 2.5 * base[1]) << "ISED = " << ised;
        EXPECT_EQ(scaled[2], 0.0) << "ISED = " << ised;
        if (ised == 3) {
            // The zone formula's parts follow its total.
            EXPECT_DOUBLE_EQ(s.cap.QSUSP(2) + s.cap.QBED(2), scaled[1]);
        }
    }
}

TEST(CalibrationFactors, HigherCriticalShearCarriesLessAndEnoughOfItStopsTheBedLoad)
{
    struct Case {
        int ised;
        bool stops; // a threshold of motion far above the flow's shear leaves no load at all
    };
    // Equations 3, 4 and 14 have no critical shear stress: the input refuses the factor.
    const Case cases[] = {{1, true},  {2, true},  {5, true},   {6, false}, {7, false}, {8, false},
                          {9, false}, {10, true}, {11, true}, {12, true}, {13, false}, {15, true}};
    for (const Case& c : cases) {
        std::vector<double> totals;
        for (double f : {0.5, 1.0, 2.0, 1000.0}) {
            ModelState s;
            strong_flow(s, c.ised, f);
            const std::vector<double> q = capacity(s);
            totals.push_back(q[0] + q[1] + q[2]);
        }
        EXPECT_GT(totals[0], totals[1]) << "ISED = " << c.ised;
        EXPECT_GT(totals[1], totals[2]) << "ISED = " << c.ised;
        EXPECT_GE(totals[2], totals[3]) << "ISED = " << c.ised;
        if (c.stops) {
            EXPECT_EQ(totals[3], 0.0) << "ISED = " << c.ised;
        }
    }
}

TEST(CalibrationFactors, CriticalShearOfTheParticlesTakesTheFactor)
{
    ModelState a, b;
    strong_flow(a, 11);
    strong_flow(b, 11, 1.5);
    for (int k = 1; k <= 3; ++k) EXPECT_DOUBLE_EQ(b.part.TAUCR(k), 1.5 * a.part.TAUCR(k));
}

} // namespace
} // namespace torven
