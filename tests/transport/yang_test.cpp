// Yang's unit-stream-power formulas against hand computations from the published forms,
// the 2 mm switch between sand and gravel, the critical-velocity branch, and the 1996 form.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "tests/transport/capacity_fixture.hpp"

namespace torven {
namespace {

using test::set_classes;
using test::set_flow;
using test::uniform;

constexpr double G = 32.175;

// Critical velocity of Yang (1973): Vcr/w = 2.5/(log Re* - 0.06) + 0.66 for 1.2 < Re* < 70,
// 2.05 from 70 on.
double vcr_ratio(double re) { return re >= 70 ? 2.05 : 2.5 / (std::log10(re) - 0.06) + 0.66; }

// log10 of the concentration (ppm by weight), all lengths in ft.
//  1973 sand (Yang 1973, J. Hydraul. Div. 99(HY10)):
//    5.435 - 0.286 log(wd/nu) - 0.457 log(u*/w) + (1.799 - 0.409 log(wd/nu) - 0.314 log(u*/w)) log(VS/w - VcrS/w)
//  1979 sand (Yang 1979, J. Hydraul. Div. 105(HY9)):
//    5.165 - 0.153 log(wd/nu) - 0.297 log(u*/w) + (1.780 - 0.360 log(wd/nu) - 0.480 log(u*/w)) log(VS/w)
//  1984 gravel (Yang 1984, J. Hydraul. Eng. 110(12)):
//    6.681 - 0.633 log(wd/nu) - 4.816 log(u*/w) + (2.784 - 0.305 log(wd/nu) - 0.282 log(u*/w)) log(VS/w - VcrS/w)
enum class Form { sand1973, sand1979, gravel1984 };
double yang_tons_day(Form f, double d, double w, double nu, double R, double S, double V, double Q, double pb,
                     bool critical, double re_floor = 0.0)
{
    const double ustar = std::sqrt(G * R * S);
    const double lw = std::log10(w * d / nu), lu = std::log10(ustar / w);
    double y = V * S / w;
    if (critical) y -= vcr_ratio(std::max(ustar * d / nu, re_floor)) * S;
    if (y <= 0) return 0.0;
    const double ly = std::log10(y);
    double lc;
    switch (f) {
    case Form::sand1973: lc = 5.435 - 0.286 * lw - 0.457 * lu + (1.799 - 0.409 * lw - 0.314 * lu) * ly; break;
    case Form::sand1979: lc = 5.165 - 0.153 * lw - 0.297 * lu + (1.780 - 0.360 * lw - 0.480 * lu) * ly; break;
    default: lc = 6.681 - 0.633 * lw - 4.816 * lu + (2.784 - 0.305 * lw - 0.282 * lu) * ly; break;
    }
    // ppm by weight of the water to tons/day: 62.4 lb/ft^3 x 86400 s / 2000 lb x 1e-6.
    return std::pow(10.0, lc) * Q * pb * 0.0027;
}

class Yang : public ::testing::Test {
protected:
    // 0.3, 1, 2, 2.5 and 8 mm, an equal fifth each, in a river R = 4 ft, S = 0.001, V = 5 ft/s.
    void SetUp() override
    {
        set_classes(s, {uniform(0.3, 0.2), uniform(1.0, 0.2), uniform(2.0, 0.2), uniform(2.5, 0.2), uniform(8.0, 0.2)}, 6);
        set_flow(s, 4.0, 0.001, 5.0, 400.0);
    }
    double hand(int i, Form f, bool critical, double R = 4.0, double S = 0.001, double V = 5.0, double re_floor = 0.0)
    {
        return yang_tons_day(f, s.part.DFT(i), s.part.FALLV(i), s.part.VISC, R, S, V, V * 400.0, s.cap.PB(i), critical,
                             re_floor);
    }
    ModelState s;
};

TEST_F(Yang, SandAndGravelFormsOfBothVersions)
{
    struct Case {
        int version, i;
        Form form;
        bool critical;
    } cases[] = {
        {1973, 1, Form::sand1973, true},  {1973, 2, Form::sand1973, true}, {1973, 3, Form::sand1973, true},
        {1973, 4, Form::gravel1984, true}, {1973, 5, Form::gravel1984, true},
        {1979, 1, Form::sand1979, false}, {1979, 2, Form::sand1979, false},
        // Exactly 2 mm keeps the 1979 sand coefficients but with the critical term.
        {1979, 3, Form::sand1979, true},
        {1979, 4, Form::gravel1984, true}, {1979, 5, Form::gravel1984, true},
    };
    for (int version : {1973, 1979}) {
        YANG(s, version);
        for (const Case& c : cases) {
            if (c.version != version) continue;
            const double h = hand(c.i, c.form, c.critical);
            ASSERT_GT(h, 0.0) << version << " " << c.i;
            EXPECT_NEAR(s.cap.QSI(c.i), h, 1e-9 * h) << version << " fraction " << c.i;
        }
    }
}

TEST_F(Yang, The1979SandFormulaHasNoCriticalVelocity)
{
    // A stream power below the 1973 threshold: V S/w < Vcr S/w for 1 mm sand.
    set_flow(s, 1.0, 0.0001, 0.5, 100.0);
    YANG(s, 1973);
    EXPECT_EQ(s.cap.QSI(2), 0.0);
    YANG(s, 1979);
    EXPECT_GT(s.cap.QSI(2), 0.0);
    EXPECT_NEAR(s.cap.QSI(2), hand(2, Form::sand1979, false, 1.0, 0.0001, 0.5) / 4.0, 1e-9 * s.cap.QSI(2));
    EXPECT_EQ(s.cap.QSI(3), 0.0); // 2 mm carries the critical term, 2.5 mm is gravel
    EXPECT_EQ(s.cap.QSI(4), 0.0);
}

TEST_F(Yang, SmoothBedsHoldTheShearReynoldsNumberAtItsLowerLimit)
{
    // Fine sand under a weak shear: Re* = u* d/nu near 1, where the critical-velocity branch
    // has its pole (10^0.06 = 1.148). The branch is held at Re* = 1.2.
    ModelState f;
    set_classes(f, {uniform(0.07)}, 6);
    for (double S : {0.00002, 0.000035, 0.00005}) {
        set_flow(f, 2.0, S, 3.0, 200.0);
        const double ustar = std::sqrt(G * 2.0 * S);
        const double re = ustar * f.part.DFT(1) / f.part.VISC;
        ASSERT_LT(re, 1.2);
        YANG(f, 1973);
        const double h = yang_tons_day(Form::sand1973, f.part.DFT(1), f.part.FALLV(1), f.part.VISC, 2.0, S, 3.0, 600.0,
                                       1.0, true, 1.2);
        ASSERT_GT(h, 0.0);
        EXPECT_NEAR(f.cap.QSI(1), h, 1e-9 * h) << S;
    }
}

// Yang (1996) for sediment-laden flow, hand-computed from the program's form: fall velocity
// hindered by (1 - CV)^7, mixture density and viscosity, stream power times
// rho_m/(rho_s - rho_m).
double yellow_hand(const ModelState& s, double dmm, double cv, double R, double S, double V, double Q, double pb)
{
    const double rho_m = 1650.0 * cv + 1000.0;
    const double g = rho_m / (2650.0 - rho_m);
    const double nu = 1000.0 / rho_m * s.part.VISC * std::exp(5.06 * cv);
    const double w = std::pow(1 - cv, 7) * FVELYR(dmm / 1000.0, s.part.TEMP) / 0.3048;
    const double d = dmm / 304.8, ustar = std::sqrt(G * R * S);
    const double lw = std::log10(w * d / nu), lu = std::log10(ustar / w);
    double y = V * S / w * g, lc;
    if (dmm < 2.0) {
        lc = 5.165 - 0.153 * lw - 0.297 * lu;
        y = std::log10(y);
        lc += (1.78 - 0.36 * lw - 0.48 * lu) * y;
    } else {
        y -= vcr_ratio(ustar * d / nu) * S;
        lc = 4.988 - 0.114 * lw - 3.608 * lu + (1.374 - 0.019 * lw - 0.605 * lu) * std::log10(y);
    }
    return std::pow(10.0, lc) * Q * pb * 0.0027;
}

TEST_F(Yang, SedimentLadenFlow)
{
    for (double cv : {0.0001, 0.05}) {
        YELLOW1(s, cv);
        const double d[] = {0.3, 1.0, 2.0, 2.5, 8.0};
        for (int i = 1; i <= 5; ++i) {
            const double h = yellow_hand(s, d[i - 1], cv, 4.0, 0.001, 5.0, 2000.0, 0.2);
            ASSERT_GT(h, 0.0);
            EXPECT_NEAR(s.cap.QSI(i), h, 1e-9 * h) << cv << " " << d[i - 1];
        }
    }
    // Silt gets a capacity only when the cohesive option is switched off by a negative
    // value (smallest diameter 0); coarser than 100 mm gets none.
    for (double dminnc : {0.0625, 0.0}) {
        ModelState t;
        set_classes(t, {uniform(0.03, 0.5), uniform(120.0, 0.5)}, 9);
        set_flow(t, 4.0, 0.001, 5.0, 400.0);
        t.part.DMINNC = dminnc;
        YELLOW1(t, 0.01);
        EXPECT_EQ(t.cap.QSI(1) > 0.0, dminnc == 0.0) << dminnc;
        EXPECT_EQ(t.cap.QSI(2), 0.0) << dminnc;
    }
}

TEST_F(Yang, NoShearNoLoad)
{
    set_flow(s, 4.0, 0.0, 5.0, 400.0);
    for (int version : {1973, 1979}) {
        YANG(s, version);
        EXPECT_EQ(test::total(s), 0.0);
    }
    YELLOW1(s, 0.01);
    EXPECT_EQ(test::total(s), 0.0);
}

} // namespace
} // namespace torven
