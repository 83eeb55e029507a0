// Engelund-Hansen, Ackers-White (1973, 1990), Tsinghua, Laursen and Laursen-Madden against
// hand computations from the published forms, their diameter ranges and branch edges, and
// the error function.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "tests/transport/capacity_fixture.hpp"

namespace torven {
namespace {

using test::set_classes;
using test::set_flow;
using test::uniform;

constexpr double G = 32.175;          // ft/s^2
constexpr double SG = 2.65;           // specific gravity of quartz
constexpr double GAMMA_PPM = 62.4 * 86400.0 / 2000.0 * 1e-6; // tons/day per ppm and ft^3/s of water
constexpr double TONS_DAY = 86400.0 / 2000.0;                // lb/s to tons/day

// A sand-bed river: R = 4 ft, S = 0.0005, V = 4 ft/s, 100 ft wide.
void sand_river(ModelState& s) { set_flow(s, 4.0, 0.0005, 4.0, 400.0); }

TEST(Enghans, MatchesThePublishedFormAndItsRange)
{
    ModelState s;
    set_classes(s, {uniform(0.05, 0.1), uniform(0.3, 0.5), uniform(10.0, 0.2), uniform(12.0, 0.2)}, 4);
    sand_river(s);
    ENGHANS(s);
    // Engelund and Hansen (1967): phi = 0.1 theta^2.5 / f', f' = 2 g R S / V^2,
    // q_s = phi sqrt((s-1) g d^3) (ft^2/s of solids), load = SG gamma_w q_s W.
    auto eh = [&](double dmm, double pb) {
        const double d = dmm / 304.8, R = 4.0, S = 0.0005, V = 4.0, W = 100.0;
        const double theta = R * S / ((SG - 1) * d);
        const double phi = 0.1 * std::pow(theta, 2.5) / (2 * G * R * S / (V * V));
        const double qs = phi * std::sqrt((SG - 1) * G * d * d * d);
        // as a weight concentration of the water, in ppm, then to tons/day
        const double ppm = SG * qs * W / (V * 400.0) * 1e6;
        return ppm * 1600.0 * GAMMA_PPM * pb;
    };
    EXPECT_EQ(s.cap.QSI(1), 0.0); // finer than DMINNC
    EXPECT_NEAR(s.cap.QSI(2), eh(0.3, 0.5), 5e-4 * eh(0.3, 0.5));
    EXPECT_NEAR(s.cap.QSI(3), eh(10.0, 0.2), 5e-4 * eh(10.0, 0.2));
    EXPECT_EQ(s.cap.QSI(4), 0.0); // coarser than 10 mm
}

// Ackers and White (1973, J. Hydraul. Div. 99(HY11)), and the 1990 revision (HR Wallingford;
// Ackers 1993, Proc. ICE Water Maritime & Energy 101), for one uniform size, in tons/day.
double ackers_white(double dmm, double nu, double R, double S, double V, double Q, double gammaw, bool revised,
                    double dgr_floor)
{
    const double D = dmm / 304.8;
    double dgr = D * std::cbrt(G * (SG - 1) / (nu * nu));
    dgr = std::max(dgr, dgr_floor);
    double n = 0, m, A = 0.17, C = 0.025;
    if (dgr < 60) {
        const double L = std::log10(dgr);
        n = 1 - 0.56 * L;
        A = 0.23 / std::sqrt(dgr) + 0.14;
        m = revised ? 6.83 / dgr + 1.67 : 9.66 / dgr + 1.34;
        C = revised ? std::pow(10, 2.79 * L - 0.98 * L * L - 3.46) : std::pow(10, 2.86 * L - L * L - 3.53);
    } else {
        m = revised ? 1.78 : 1.5;
    }
    const double ustar = std::sqrt(G * R * S);
    const double fgr = std::pow(ustar, n) / std::sqrt(G * D * (SG - 1)) *
                       std::pow(V / (std::sqrt(32.0) * std::log10(10 * R / D)), 1 - n);
    if (fgr <= A) return 0.0;
    const double ggr = C * std::pow(fgr / A - 1, m);
    const double X = ggr * SG * D / (R * std::pow(ustar / V, n)); // weight of sediment per weight of water
    return X * Q * gammaw * TONS_DAY;
}

TEST(Ackers, BothVersionsMatchThePublishedForms)
{
    const std::vector<double> sizes = {0.2, 0.5, 2.0, 8.0};
    for (bool revised : {false, true}) {
        ModelState s;
        std::vector<test::SizeClass> classes;
        for (double d : sizes) classes.push_back(uniform(d, 0.25));
        set_classes(s, classes, revised ? 10 : 5);
        set_flow(s, 3.0, 0.002, 5.0, 300.0);
        if (revised) ACKERSR(s);
        else ACKERS(s);
        for (int i = 1; i <= 4; ++i) {
            const double hand = 0.25 * ackers_white(sizes[static_cast<std::size_t>(i - 1)], s.part.VISC, 3.0, 0.002, 5.0, 1500.0,
                                                    s.part.GAMMAW, revised, revised ? 0.0 : 1.0);
            ASSERT_GT(hand, 0.0);
            // 5.66 against sqrt(32) in the velocity term is the only difference.
            EXPECT_NEAR(s.cap.QSI(i), hand, 0.01 * hand) << (revised ? "1990 " : "1973 ") << sizes[static_cast<std::size_t>(i - 1)];
        }
    }
}

TEST(Ackers, FinesBelowDgrOneDifferBetweenTheVersions)
{
    ModelState s;
    set_classes(s, {uniform(0.025)}, 5);
    s.part.DMINNC = 0.0;
    set_flow(s, 3.0, 0.002, 5.0, 300.0);
    ASSERT_LT(s.part.DSTAR(1), 1.0);
    ACKERS(s);
    const double v1973 = s.cap.QSI(1);
    EXPECT_NEAR(v1973, ackers_white(0.025, s.part.VISC, 3.0, 0.002, 5.0, 1500.0, s.part.GAMMAW, false, 1.0), 0.01 * v1973);
    ACKERSR(s);
    EXPECT_NE(s.cap.QSI(1), v1973);
    EXPECT_NEAR(s.cap.QSI(1), ackers_white(0.025, s.part.VISC, 3.0, 0.002, 5.0, 1500.0, s.part.GAMMAW, true, 0.0),
                0.01 * s.cap.QSI(1));
}

TEST(Ackers, DgrSixtyTakesTheCoarseConstantsAndTheRevisionIsContinuousThere)
{
    ModelState s;
    set_classes(s, {uniform(3.0, 0.5), uniform(3.0, 0.5)}, 10);
    set_flow(s, 3.0, 0.004, 6.0, 300.0);
    s.part.DSTAR(1) = 60.0;
    s.part.DSTAR(2) = 60.0 * (1.0 - 1e-12);
    const double D = s.part.DFT(1), R = 3.0, V = 6.0;
    // Coarse sediment: n = 0, A = 0.17, C = 0.025; m = 1.5 (1973) or 1.78 (1990).
    const double fgr = V / (5.66 * std::log10(10 * R / D)) / std::sqrt((SG - 1) * G * D);
    for (auto [m, run] : {std::pair{1.5, &ACKERS}, std::pair{1.78, &ACKERSR}}) {
        run(s);
        const double X = 0.025 * std::pow(fgr / 0.17 - 1, m) * SG * D / R;
        EXPECT_NEAR(s.cap.QSI(1), X * 1800.0 * s.part.GAMMAW * 0.5 * TONS_DAY, 1e-9 * s.cap.QSI(1)) << m;
    }
    // Just below Dgr = 60 the revised coefficients give nearly the coarse-sediment load: with
    // 0.98 L^2, C = 0.0253 meets 0.025 (here +3.7 % in all); a full L^2 would give C = 0.0218
    // and a drop of about 10 %.
    ACKERSR(s);
    EXPECT_NEAR(s.cap.QSI(2) / s.cap.QSI(1), 1.0, 0.05);
}

TEST(Tsinghua, LoadFromDischargeSlopeAndWidthSharedByBedShare)
{
    ModelState s;
    set_classes(s, {uniform(0.01, 0.2), uniform(0.3, 0.5), uniform(150.0, 0.3)}, 14);
    s.sedin.TSCOEF = 300.0;
    set_flow(s, 5.0, 0.0002, 3.0, 1000.0);
    const double Q = 3000.0 * std::pow(0.3048, 3), B = 200.0 * 0.3048;
    const double tonnes_s = 300.0 * std::pow(Q, 1.6) * std::pow(0.0002, 1.2) / std::pow(B, 0.6);
    const double tons_day = tonnes_s * 86400.0 * 1000.0 / 907.18474;
    // The silt fraction gets its share only when the cohesive option is switched off by a
    // negative value (smallest diameter 0).
    for (double dminnc : {0.0, 0.0625}) {
        s.part.DMINNC = dminnc;
        TSINGHUA(s);
        const double shares[] = {dminnc == 0.0 ? 0.2 : 0.0, 0.5, 0.3};
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(s.cap.QSI(i), tons_day * shares[i - 1], 1e-5 * tons_day) << i;
    }
}

// Laursen's fall velocity (Rubey's form as the program writes it) and sediment function.
double laursen_w(double d, double nu) { return (std::sqrt(36 * nu * nu + 36.064 * d * d * d) - 6 * nu) / d; }
double laursen_f(double x)
{
    const double l = std::log10(x);
    if (x > 200) return 9680.5 * std::pow(x, 0.2531);
    if (x > 20) return std::pow(10, 3.764 * l - 0.803 * l * l + 0.147);
    if (x > 3) return 4.773 * std::pow(x, 2.304);
    if (x > 0.3) return std::pow(10, 0.855 * l + 0.62 * l * l + 1.2);
    return 10.718 * std::pow(x, 0.243);
}
double madden_f(double x)
{
    return x > 2 ? std::exp(9.64 * std::erf(0.307 * std::log(x)) + 2.12) : std::exp(1.17 * x + 0.094 * x * x + 1.69);
}

// Laursen (1958): concentration in percent by weight, sum over fractions of
// p (d/D)^(7/6) (tau'/tau_c - 1) f(u*/w), tau' = rho V^2/58 (D50/D)^(1/3), tau_c = theta_c (gamma_s - gamma) d.
double laursen_hand(const ModelState& s, int i, double R, double S, double V, double W, double d50mm, bool madden)
{
    const double nu = s.part.VISC, d = s.part.DFT(i), ustar = std::sqrt(G * R * S);
    const double w = laursen_w(d, nu), x = ustar / w;
    const double rel = d / (11.6 * nu / ustar);
    const double theta_c = rel > 0.1 ? 0.04 : rel > 0.03 ? 0.08 : 0.16;
    const double tau_ratio = (V * V / 58.0) * std::pow(d50mm / 304.8 / R, madden ? 0.3333 : 0.3333333) /
                             (theta_c * (SG - 1) * G * d);
    double pct = s.cap.PB(i) * std::pow(d / R, 1.1667) * (tau_ratio - 1) * (madden ? madden_f(x) : laursen_f(x));
    if (madden) pct *= 0.1616 / std::pow(V / std::sqrt(G * R), 0.904);
    return std::max(pct, 0.0) * 1e4 * V * R * W * 0.0027;
}

TEST(Laursen, BothVersionsMatchHandComputations)
{
    for (bool madden : {false, true}) {
        ModelState s;
        // Two equal classes 0.25-0.5 and 0.5-1 mm: D50 = 0.5 mm exactly.
        set_classes(s, {{0.0625, 0.125, 0.0}, {0.25, 0.5, 0.5}, {0.5, 1.0, 0.5}, {128.0, 256.0, 0.0}}, madden ? 12 : 2);
        sand_river(s);
        if (madden) LAURSEN2(s);
        else LAURSEN(s);
        EXPECT_EQ(s.cap.QSI(1), 0.0);
        EXPECT_EQ(s.cap.QSI(4), 0.0);
        for (int i = 2; i <= 3; ++i) {
            const double hand = laursen_hand(s, i, 4.0, 0.0005, 4.0, 100.0, 0.5, madden);
            ASSERT_GT(hand, 0.0);
            EXPECT_NEAR(s.cap.QSI(i), hand, 1e-6 * hand) << madden << " " << i;
        }
    }
}

TEST(Laursen, SedimentFunctionSwitchesBranchAboveShearRatioTwoHundred)
{
    // A fine fraction on a steep flow, with u*/w a hair below and a hair above 200.
    for (double side : {-1.0, 1.0}) {
        ModelState s;
        set_classes(s, {uniform(0.0625)}, 2);
        const double w = laursen_w(s.part.DFT(1), s.part.VISC);
        const double R = 10.0, S = std::pow(200.0 * w * (1 + side * 1e-6), 2) / (G * R);
        set_flow(s, R, S, 12.0, 1000.0);
        LAURSEN(s);
        const double hand = laursen_hand(s, 1, R, S, 12.0, 100.0, 0.0625, false);
        EXPECT_NEAR(s.cap.QSI(1), hand, 1e-6 * hand) << side;
    }
    // The two fitted branches meet at 200 only within a few percent.
    EXPECT_GT(laursen_f(200.0 * (1 + 1e-9)) / laursen_f(200.0), 1.02);
}

TEST(Errorf, DoublePrecisionValues)
{
    // erf to 20 digits (Abramowitz and Stegun, Table 7.1, extended).
    const std::vector<std::pair<double, double>> ref = {
        {0.1, 0.1124629160182848922}, {0.5, 0.5204998778130465377}, {1.0, 0.8427007929497148693},
        {1.5, 0.9661051464753107271}, {2.0, 0.9953222650189527342}, {3.0, 0.9999779095030014146},
    };
    for (auto [x, e] : ref) {
        EXPECT_NEAR(ERRORF(x), e, 4 * std::numeric_limits<double>::epsilon() * e) << x;
        EXPECT_EQ(ERRORF(-x), -ERRORF(x)) << x;
    }
    EXPECT_EQ(ERRORF(0.0), 0.0);
    EXPECT_EQ(ERRORF(7.0), 1.0);
    // Against the Maclaurin series summed in extended precision.
    for (double x = 0.05; x < 2.0; x += 0.05) {
        long double term = x, sum = x;
        const long double x2 = static_cast<long double>(x) * x;
        for (int n = 1; n < 80; ++n) {
            term *= -x2 / n;
            sum += term / (2 * n + 1);
        }
        const double series = static_cast<double>(sum * 2.0L / std::sqrt(3.14159265358979323846264338327950288L));
        EXPECT_NEAR(ERRORF(x), series, 4 * std::numeric_limits<double>::epsilon() * series) << x;
    }
}

} // namespace
} // namespace torven
