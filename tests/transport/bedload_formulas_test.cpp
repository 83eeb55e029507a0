// Bed-load and zone formulas: Meyer-Peter and Muller, DuBoys, Garde, Ashida and Michiue,
// Toffaleti. Expected values come from the published relations worked by hand below.
#include <cmath>
#include <numbers>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "driver/model_state.hpp"
#include "transport/formulas_internal.hpp"
#include "transport/transport.hpp"

namespace torven {
namespace {

constexpr double G = 32.175;          // ft/s^2
constexpr double GSUB = 1.65 * 32.175; // ft/s^2, (s - 1) g
constexpr double TONS_DAY = 43.2;     // lb/s to tons/day

class Formula : public ::testing::Test {
protected:
    ModelState s;

    // Fractions of the given diameters (mm) and bed shares; each class has zero width
    // (DRL = DRU = DMM) unless a test sets the limits.
    void fractions(const std::vector<double>& dmm, const std::vector<double>& pb)
    {
        const int nf = static_cast<int>(dmm.size());
        s.sedin.NF = s.dims.NF = nf;
        for (auto* a : {&s.part.DMM, &s.part.DFT, &s.part.FALLV, &s.part.DSTAR, &s.part.TAUCR,
                        &s.part.UCRS, &s.cap.PB, &s.cap.PACT, &s.cap.GAMD, &s.cap.QSI,
                        &s.cap.QSUSP, &s.cap.QBED, &s.sedin.DRL, &s.sedin.DRU})
            a->resize(nf);
        for (int i = 1; i <= nf; ++i) {
            const double d = dmm[static_cast<std::size_t>(i - 1)];
            s.part.DMM(i) = s.sedin.DRL(i) = s.sedin.DRU(i) = d;
            s.part.DFT(i) = d / 304.8;
            s.cap.PB(i) = s.cap.PACT(i) = pb[static_cast<std::size_t>(i - 1)];
            s.cap.GAMD(i) = 93.0;
            s.cap.QSI(i) = -1.0; // a formula must overwrite every fraction
        }
    }
    // A rectangular tube: hydraulic radius = depth.
    void flow(double R, double S, double V, double W)
    {
        s.cap.CRH = R;
        s.cap.CSLOPE = S;
        s.cap.CVEL = V;
        s.cap.CWIDTH = W;
        s.cap.CAREA = R * W;
        s.cap.CQ = V * R * W;
    }
};

// ---------------------------------------------------------------- Meyer-Peter and Muller

using MeyerPeterMuller = Formula;

// The dimensional form of Meyer-Peter and Muller (1948) in English units:
// (kr/kr')^1.5 g_w R S = 0.047 (g_s - g_w) d + 0.25 (g_w/g)^(1/3) ((g_s - g_w)/g_s)^(2/3) q^(2/3),
// q in lb/s per ft, with Strickler's grain coefficient kr' = 26/D90^(1/6) (D90 in m).
// On a flat bed (kr = kr') the capacity follows from the stresses alone.
TEST_F(MeyerPeterMuller, FlatBedMatchesThePublishedDimensionalForm)
{
    fractions({8.0}, {1.0});
    s.sedin.DRL(1) = 4.0;
    s.sedin.DRU(1) = 16.0;
    const double d90mm = 4.0 * std::pow(4.0, 0.9); // log-linear within the one class
    const double R = 3.0, S = 0.005, W = 50.0;
    const double n_grain = std::pow(d90mm / 1000.0, 1.0 / 6.0) / 26.0;
    flow(R, S, 1.486 * std::pow(R, 0.667) * std::sqrt(S) / n_grain, W);
    MEYER(s);

    const double gw = 62.4, gs = 2.65 * 62.4, d = 8.0 / 304.8;
    const double excess = gw * R * S - 0.047 * (gs - gw) * d;
    const double q23 = excess / (0.25 * std::cbrt(gw / 32.2) * std::pow((gs - gw) / gs, 2.0 / 3.0));
    const double expected = std::pow(q23, 1.5) * W * TONS_DAY;
    EXPECT_NEAR(s.cap.QSI(1), expected, 0.005 * expected);
}

TEST_F(MeyerPeterMuller, TreatsSixteenthMillimetreToOneMetreWhateverTheCohesiveLimit)
{
    // D90 near 1000 mm and a fast flow, so that even a one-metre stone moves.
    fractions({0.05, 0.0625, 2.0, 1000.0, 1001.0}, {0.1, 0.1, 0.0, 0.4, 0.4});
    s.part.DMINNC = 1.0;
    flow(20.0, 0.05, 30.0, 10.0);
    MEYER(s);
    EXPECT_EQ(s.cap.QSI(1), 0.0);
    EXPECT_GT(s.cap.QSI(2), 0.0);
    EXPECT_EQ(s.cap.QSI(3), 0.0); // no share in the bed
    EXPECT_GT(s.cap.QSI(4), 0.0);
    EXPECT_EQ(s.cap.QSI(5), 0.0);
}

// The D90 kept from one capacity call to the next follows every change of the composition
// and of the class limits: each call gives what a fresh state gives, bit for bit, and D90
// itself is DIAM's.
TEST_F(MeyerPeterMuller, KeptD90FollowsTheCompositionAndTheLimits)
{
    const std::vector<double> dmm = {0.5, 2.0, 8.0};
    fractions(dmm, {0.2, 0.3, 0.5});
    flow(3.0, 0.005, 6.0, 50.0);
    struct Step {
        std::vector<double> pact;
        double dru3;
    };
    const std::vector<Step> steps = {{{0.2, 0.3, 0.5}, 8.0}, {{0.2, 0.3, 0.5}, 8.0}, {{0.6, 0.3, 0.1}, 8.0},
                                     {{0.6, 0.3, 0.1}, 16.0}, {{0.2, 0.3, 0.5}, 8.0}, {{0.2, 0.3, 0.5}, 8.0}};
    for (const Step& st : steps) {
        for (int k = 1; k <= 3; ++k) s.cap.PACT(k) = st.pact[static_cast<std::size_t>(k - 1)];
        s.sedin.DRU(3) = st.dru3;
        MEYER(s);
        ModelState f;
        f.sedin.NF = f.dims.NF = 3;
        for (auto* a : {&f.part.DMM, &f.part.DFT, &f.cap.PB, &f.cap.PACT, &f.cap.QSI, &f.sedin.DRL, &f.sedin.DRU})
            a->resize(3);
        for (int k = 1; k <= 3; ++k) {
            f.part.DMM(k) = s.part.DMM(k);
            f.part.DFT(k) = s.part.DFT(k);
            f.cap.PB(k) = s.cap.PB(k);
            f.cap.PACT(k) = s.cap.PACT(k);
            f.sedin.DRL(k) = s.sedin.DRL(k);
            f.sedin.DRU(k) = s.sedin.DRU(k);
        }
        f.cap.CRH = s.cap.CRH;
        f.cap.CSLOPE = s.cap.CSLOPE;
        f.cap.CVEL = s.cap.CVEL;
        f.cap.CWIDTH = s.cap.CWIDTH;
        MEYER(f);
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(s.cap.QSI(k), f.cap.QSI(k)) << k << " " << st.dru3;
        EXPECT_EQ(kept_diameter(s, 0.9), DIAM(s.cap.PACT.data(), s.sedin.DRU.data(), s.sedin.DRL.data(), 0.9, 3));
        EXPECT_EQ(kept_diameter(s, 0.5), DIAM(s.cap.PACT.data(), s.sedin.DRU.data(), s.sedin.DRL.data(), 0.5, 3));
    }
}

// ---------------------------------------------------------------- DuBoys and Garde

struct ExcessCase {
    const char* name;
    double taucr_over_tau; // critical stress over the flow's stress
};
void PrintTo(const ExcessCase& c, std::ostream* os) { *os << c.name; }

class ExcessStress : public Formula, public ::testing::WithParamInterface<ExcessCase> {
protected:
    // R S is a power of two, so u*^2 = g R S rounds alike in any order of the product.
    static constexpr double R = 4.0, S = 1.0 / 1024.0, W = 40.0;
    double tau = 0.0;
    void SetUp() override
    {
        fractions({0.5}, {0.6});
        flow(R, S, 3.0, W);
        const double us = std::sqrt(G * R * S);
        tau = 1.94 * us * us;
        s.part.TAUCR(1) = GetParam().taucr_over_tau * tau;
    }
};

// DuBoys (1879) with Straub's coefficient: q = 0.173/d^(3/4) tau (tau - tau_c), ft^3/s per ft,
// d in mm, tau in lb/ft^2.
TEST_P(ExcessStress, DuBoysFollowsStraubsForm)
{
    DUBOYS(s);
    const double tc = s.part.TAUCR(1);
    const double q = tau < tc ? 0.0 : 0.173 / std::pow(0.5, 0.75) * tau * (tau - tc);
    const double expected = q * W * 0.6 * 93.0 * TONS_DAY;
    EXPECT_NEAR(s.cap.QSI(1), expected, 1e-12 * expected);
}

// Garde: q = A u* d (tau - tau_c)^B / ((s - 1) g_w d)^B.
TEST_P(ExcessStress, GardeFollowsItsPowerLawForBothExponents)
{
    for (const double B : {2.0, 1.0}) {
        s.sedin.GARDEA = 40.0;
        s.sedin.GARDEB = B;
        RJGARDE(s);
        const double tc = s.part.TAUCR(1), d = 0.5 / 304.8;
        const double q = tau < tc ? 0.0
                                  : 40.0 * std::sqrt(G * R * S) * d *
                                        std::pow((tau - tc) / (1.65 * s.part.GAMMAW * d), B);
        const double expected = q * W * 0.6 * 93.0 * TONS_DAY;
        EXPECT_NEAR(s.cap.QSI(1), expected, 1e-12 * expected) << "B = " << B;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExcessStress,
                         ::testing::Values(ExcessCase{"AtCritical", 1.0},
                                           ExcessCase{"BelowCritical", 1.3},
                                           ExcessCase{"TwiceCritical", 0.5},
                                           ExcessCase{"StillWaterGrain", 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Formula, DuBoysAndGardeZeroAtTheCriticalStressAndOutsideTheirSizes)
{
    fractions({0.05, 0.5, 100.0, 101.0}, {0.25, 0.25, 0.25, 0.25});
    s.part.DMINNC = 0.0625;
    flow(4.0, 1.0 / 1024.0, 3.0, 40.0);
    const double us = std::sqrt(G / 256.0);
    for (int i = 1; i <= 4; ++i) s.part.TAUCR(i) = 0.01;
    s.part.TAUCR(2) = 1.94 * us * us;
    for (auto formula : {DUBOYS, RJGARDE}) {
        formula(s);
        EXPECT_EQ(s.cap.QSI(1), 0.0); // finer than the cohesive limit
        EXPECT_EQ(s.cap.QSI(2), 0.0); // exactly critical
        EXPECT_GT(s.cap.QSI(3), 0.0);
        EXPECT_EQ(s.cap.QSI(4), 0.0); // coarser than 100 mm
    }
}

// ---------------------------------------------------------------- Ashida and Michiue

// Ashida and Michiue (1972), one fraction of a mixture with median size d50 (ft):
// bed load q_B/sqrt((s-1) g d^3) = 17 tau*e^1.5 (1 - tau*c/tau*)(1 - u*c/u*), with the
// effective shear velocity from V/u*e = 6.0 + 5.75 log10(R/(d50 (1 + 2 tau*50))), the
// critical stress of the median size tau*c50 = 0.05 and the modified Egiazaroff hiding
// relation u*c^2/u*c50^2 = (log10 19/log10(19 d/d50))^2 d/d50 (d/d50 > 0.4) or 0.85;
// suspended load from Lane and Kalinske's reference concentration
// Ca = 0.025 (phi(x0)/x0 - (1 - Phi(x0))), x0 = w/(0.75 u*), at a = 0.05 h, with the
// exponential profile C = Ca exp(-6 w (y - a)/(0.412 u* h)). Returns ft^3/s per ft.
struct AshidaLoad {
    double bed, suspended;
};
AshidaLoad ashida_published(double R, double S, double V, double d50, double d, double w, double p)
{
    const double us = std::sqrt(G * R * S);
    const double tau50 = us * us / (GSUB * d50);
    const double use = V / (6.0 + 5.75 * std::log10(R / (d50 * (1.0 + 2.0 * tau50))));
    const double tau = us * us / (GSUB * d);
    const double taue = use * use / (GSUB * d);
    const double ratio = d / d50;
    const double hide = ratio > 0.4 ? std::pow(std::log10(19.0) / std::log10(19.0 * ratio), 2) * ratio
                                    : 0.85;
    const double ucsq = hide * 0.05 * GSUB * d50;
    const double tauc = ucsq / (GSUB * d);
    double bed = 0.0;
    if (tauc < tau)
        bed = p * 17.0 * std::pow(taue, 1.5) * (1.0 - tauc / tau) * (1.0 - std::sqrt(ucsq) / us) *
              std::sqrt(GSUB * d * d * d);
    const double x0 = w / (0.75 * us);
    const double pdf = std::exp(-x0 * x0 / 2.0) / std::sqrt(2.0 * std::numbers::pi);
    const double ca = p * 0.025 * (pdf / x0 - 0.5 * std::erfc(x0 / std::sqrt(2.0)));
    const double h = R, a = 0.05 * R, k = 6.0 * w / (0.412 * us * h);
    // Integral of V C over a..h.
    const double suspended = V * ca * (1.0 - std::exp(-k * (h - a))) / k;
    return {bed, suspended};
}

double to_tons_day(double ft3s_per_ft, double W)
{
    return ft3s_per_ft * W * 86400.0 / 12.0896; // ft^3 of solids per ton
}

struct AshidaCase {
    const char* name;
    double R, S, V;
    double dmm, w;  // tested fraction, mm and ft/s
    bool bed_at_rest; // the case is meant to have r >= 1
};
void PrintTo(const AshidaCase& c, std::ostream* os) { *os << c.name; }

class Ashida : public Formula, public ::testing::WithParamInterface<AshidaCase> {};

// A mixture of three classes 0.5-1, 1-2 and 2-4 mm, 25/50/25 %: D50 = 1.4142 mm.
TEST_P(Ashida, MatchesThePublishedRelations)
{
    const auto& c = GetParam();
    fractions({std::sqrt(0.5), std::sqrt(2.0), std::sqrt(8.0), c.dmm}, {0.25, 0.5, 0.25, 0.0});
    const double lim[] = {0.5, 1.0, 2.0, 4.0};
    for (int i = 1; i <= 3; ++i) {
        s.sedin.DRL(i) = lim[i - 1];
        s.sedin.DRU(i) = lim[i];
    }
    s.sedin.DRL(4) = s.sedin.DRU(4) = 4.0;
    s.cap.PB(4) = 0.3; // the tested fraction is not in the active layer
    s.part.FALLV(4) = c.w;
    const double W = 30.0;
    flow(c.R, c.S, c.V, W);
    ASHIDA(s);
    const auto q = ashida_published(c.R, c.S, c.V, std::sqrt(2.0) / 304.8, c.dmm / 304.8, c.w, 0.3);
    const double expected = to_tons_day(q.bed + q.suspended, W);
    ASSERT_EQ(q.bed == 0.0, c.bed_at_rest);
    EXPECT_NEAR(s.cap.QSI(4), expected, 1e-5 * expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Ashida,
    // The stone at rest gets a small fall velocity so that its suspended load, the only
    // load it has, is well above rounding.
    ::testing::Values(AshidaCase{"MedianSand", 3.0, 0.001, 4.0, std::sqrt(2.0), 0.45, false},
                      AshidaCase{"FineBelowHidingLimit", 3.0, 0.001, 4.0, 0.3, 0.13, false},
                      AshidaCase{"CoarseHidden", 5.0, 0.003, 7.0, 6.0, 1.0, false},
                      AshidaCase{"CoarseAtRest", 1.0, 0.0002, 1.5, 20.0, 0.12, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The hiding relation meets the constant 0.85 at d = 0.4 D50 (0.843 from the logarithmic
// form), so the bed load of a size just either side of 0.4 D50 is nearly the same.
TEST_F(Formula, AshidaBedLoadIsContinuousAtTheHidingLimit)
{
    const double d50 = 2.0, edge = 0.4 * d50;
    fractions({edge * (1.0 - 1e-9), edge * (1.0 + 1e-9)}, {0.5, 0.5});
    s.sedin.DRL(1) = 1.0;
    s.sedin.DRU(1) = 2.0;
    s.sedin.DRL(2) = 2.0;
    s.sedin.DRU(2) = 4.0;
    s.part.FALLV(1) = s.part.FALLV(2) = 1.0e3; // no suspension
    flow(2.0, 0.002, 5.0, 20.0);
    ASHIDA(s);
    ASSERT_GT(s.cap.QSI(1), 0.0);
    EXPECT_NEAR(s.cap.QSI(2) / s.cap.QSI(1), 1.0, 0.01);
}

// ---------------------------------------------------------------- Toffaleti

// Velocity ratio of Toffaleti's method: below the line X2 < X1 it is X2; above, X1 plus
// a correction read from the table at t = 0.0, 0.1, ..., 1.7, and X1 + 0.40 beyond 1.7.
TEST(ToffaletiVelocityRatio, FollowsTheTwoLinesAndTheCorrectionTable)
{
    const double F1 = 5.0;
    const double X1 = 4.083 * std::log(F1) - 3.76;
    // ln F2 that puts the point at a given t.
    auto lnF2 = [&](double t) { return (X1 + 9.09) / 1.864 + t / 0.43429; };
    struct Case {
        double t, expected;
    };
    const Case cases[] = {
        {0.0, X1},                        // X2 = X1 joins the lines
        {0.05, X1 + 0.185},               // halfway between 0.0 and 0.37
        {0.25, X1 + 0.85},                // halfway between 0.71 and 0.99
        {1.0, X1 + 0.94},                 // on a node
        {1.63, X1 + 0.42 - 0.3 * 0.02},   // 30 % of the way from 0.42 to 0.40
        {1.7, X1 + 0.40},
        {2.5, X1 + 0.40},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(USTAR(F1, std::exp(lnF2(c.t))), c.expected, 1e-9) << "t = " << c.t;
    const double F2 = std::exp(lnF2(-0.5));
    EXPECT_NEAR(USTAR(F1, F2), 1.864 * std::log(F2) - 9.09, 1e-12);
}

class Toffaleti : public Formula {
protected:
    // Water at 20 deg C with the viscosity of Toffaleti's Fahrenheit relation.
    void water()
    {
        s.part.TEMP = 20.0;
        s.part.VISC = (4.994 - 0.926 * std::log(68.0)) * 1e-5;
    }
};

TEST_F(Toffaleti, TreatsSixteenthMillimetreToTenMillimetresWhateverTheCohesiveLimit)
{
    fractions({0.05, 0.0625, 10.0, 10.5, 1.0}, {0.2, 0.2, 0.2, 0.4, 5e-7});
    for (int i = 1; i <= 5; ++i) s.part.FALLV(i) = 0.1;
    s.part.DMINNC = 0.0;
    water();
    flow(6.0, 0.0005, 4.0, 80.0);
    TOFFAL(s);
    EXPECT_EQ(s.cap.QSI(1), 0.0);
    EXPECT_GT(s.cap.QSI(2), 0.0);
    EXPECT_GT(s.cap.QSI(3), 0.0);
    EXPECT_EQ(s.cap.QSI(4), 0.0);
    EXPECT_EQ(s.cap.QSI(5), 0.0); // share below 1e-6
    s.part.DMINNC = 1.0;
    TOFFAL(s);
    EXPECT_GT(s.cap.QSI(2), 0.0);
}

TEST_F(Toffaleti, NoFlowMovesNothing)
{
    fractions({0.3}, {1.0});
    s.part.FALLV(1) = 0.1;
    water();
    flow(3.0, 0.0, 0.0, 10.0);
    TOFFAL(s);
    EXPECT_EQ(s.cap.QSI(1), 0.0);
}

// Each zone's load integrates y^(e-1) over the zone, e the zone's exponent; at e = 0 the
// integral is a logarithm, and the capacity passes smoothly through the flows whose
// fall velocity makes an exponent vanish. Stepping the fall velocity one rounding unit at
// a time across that point, every capacity lies on the curve through its neighbours.
TEST_F(Toffaleti, CapacityIsContinuousWhereAZoneExponentVanishes)
{
    const double tf = 68.0, zv = 0.1198 + 0.00048 * tf;
    const double R = 5.0, S = 0.0004, V = 3.0;
    const double Z0 = S * R * (260.67 - 0.667 * tf);
    struct Case {
        const char* zone;
        double z; // the Rouse-like exponent at which the zone's exponent is 0
    } cases[] = {{"lower", (1.0 + zv) / 0.756}, {"middle", 1.0 + zv}, {"upper", (1.0 + zv) / 1.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        fractions({0.3}, {1.0});
        water();
        flow(R, S, V, 100.0);
        const double w0 = c.z * Z0 / V;
        const auto capacity = [&](double w) {
            s.part.FALLV(1) = w;
            TOFFAL(s);
            return s.cap.QSI(1);
        };
        const double below = capacity(w0 * (1.0 - 1e-7)), above = capacity(w0 * (1.0 + 1e-7));
        ASSERT_GT(below, 0.0);
        const double mid = 0.5 * (below + above);
        double w = w0;
        for (int k = 0; k < 200; ++k) w = std::nextafter(w, 0.0);
        for (int k = 0; k < 400; ++k, w = std::nextafter(w, 1.0)) {
            const double q = capacity(w);
            ASSERT_TRUE(std::isfinite(q)) << "w = " << w;
            ASSERT_NEAR(q, mid, 1e-5 * mid) << "w = " << w;
        }
    }
}

// With R = 22.48 d the lower zone ends where the bed zone does: the lower-zone load has
// no height to spread over and the fraction is given no capacity, rather than NaN.
TEST_F(Toffaleti, LowerZoneOfNoHeightCarriesNothing)
{
    fractions({2.0, 0.3}, {0.5, 0.5});
    s.part.FALLV(1) = 0.6;
    s.part.FALLV(2) = 0.1;
    water();
    const double R = 0.15;
    s.part.DFT(1) = R / 11.24 / 2.0; // about 2 mm
    ASSERT_EQ(R / 11.24, 2.0 * s.part.DFT(1));
    flow(R, 0.01, 3.0, 10.0);
    TOFFAL(s);
    EXPECT_EQ(s.cap.QSI(1), 0.0);
    EXPECT_EQ(s.cap.QSUSP(1), 0.0);
    EXPECT_EQ(s.cap.QBED(1), 0.0);
    EXPECT_TRUE(std::isfinite(s.cap.QSI(2)));
}

// Toffaleti (1969) by hand for one fraction: the lower-zone load from the grain shear
// velocity and the coefficient A, then the load of each zone as the integral of the
// velocity u ~ y^zv times the concentration c ~ y^(-0.756 z), y^(-z), y^(-1.5 z) in the
// lower (2d..R/11.24), middle (..R/2.5) and upper (..R) zones, continuous at the zone
// limits. The integrals are taken numerically here.
struct ToffaletiCase {
    const char* name;
    double R, S, V, dmm, w;
};
void PrintTo(const ToffaletiCase& c, std::ostream* os) { *os << c.name; }

class ToffaletiZones : public Toffaleti, public ::testing::WithParamInterface<ToffaletiCase> {};

double simpson_log(double (*f)(double, const double*), const double* par, double a, double b)
{
    // Integral of f over [a, b] with y = exp(u), many panels.
    const int n = 4000;
    const double ua = std::log(a), h = (std::log(b) - ua) / n;
    double sum = 0.0;
    for (int k = 0; k <= n; ++k) {
        const double y = std::exp(ua + k * h);
        const double wgt = (k == 0 || k == n) ? 1.0 : (k % 2 ? 4.0 : 2.0);
        sum += wgt * f(y, par) * y;
    }
    return sum * h / 3.0;
}

// Load density per unit width and unit height, relative to its value at the bed-zone top.
double zone_density(double y, const double* p)
{
    const double zv = p[0], z = p[1], twod = p[2], rl = p[3], rm = p[4];
    auto c = [&](double yy) {
        if (yy <= rl) return std::pow(yy / twod, -0.756 * z);
        const double cl = std::pow(rl / twod, -0.756 * z);
        if (yy <= rm) return cl * std::pow(yy / rl, -z);
        return cl * std::pow(rm / rl, -z) * std::pow(yy / rm, -1.5 * z);
    };
    return std::pow(y / twod, zv) * c(y);
}

TEST_P(ToffaletiZones, ZoneLoadsIntegrateTheProfiles)
{
    const auto& c = GetParam();
    fractions({c.dmm}, {0.7});
    s.sedin.DRL(1) = c.dmm / std::sqrt(2.0);
    s.sedin.DRU(1) = c.dmm * std::sqrt(2.0);
    s.part.FALLV(1) = c.w;
    water();
    const double W = 100.0;
    flow(c.R, c.S, c.V, W);
    TOFFAL(s);

    // Lower-zone load per unit width.
    const double tf = 68.0, nu = s.part.VISC;
    // The one class, 70 % of the bed, holds the 65 % point: log-linear within it.
    const double d65 = c.dmm / std::sqrt(2.0) * std::pow(2.0, 0.65 / 0.7) / 304.8;
    const double F1 = c.V / std::sqrt(G * d65 * c.S), F2 = std::pow(c.V, 3) / (G * nu * c.S);
    const double vr = USTAR(F1, F2);
    const double x = std::cbrt(1e5 * nu) / (10.0 * c.V / vr);
    double A = x <= 0.5 ? 9.8 * std::pow(x, -1.515)
             : x <= 0.66 ? 41.0 * std::pow(x, 0.55)
             : x <= 0.72 ? 208.0 * std::pow(x, 4.68)
             : x <= 1.3  ? 49.0
                         : 23.5 * std::pow(x, 2.8);
    const double k4 = x * c.S * d65 * 1e5 / G;
    A = k4 <= 0.25 ? std::max(A, 16.0) : k4 <= 0.35 ? 5.2 * A * std::pow(k4, 1.19) : 0.5 * A / std::pow(k4, 1.05);
    const double tc = 1.1 * (0.0508365 + 9.009e-5 * tf);
    const double d = c.dmm / 304.8;
    const double gl = 0.6 / std::pow(tc * A * d / (0.00058 * c.V * c.V), 5.0 / 3.0);

    const double zv = 0.1198 + 0.00048 * tf;
    const double z = std::max(c.V * c.w / (c.S * c.R * (260.67 - 0.667 * tf)), 1.5 * zv);
    const double par[] = {zv, z, 2.0 * d, c.R / 11.24, c.R / 2.5};
    const double lower = simpson_log(zone_density, par, 2.0 * d, c.R / 11.24);
    const double middle = simpson_log(zone_density, par, c.R / 11.24, c.R / 2.5);
    const double upper = simpson_log(zone_density, par, c.R / 2.5, c.R);
    // Per unit width, in tons/day per ft: the lower zone carries gl; the density at the
    // top of the bed zone times 2d is the bed-zone load, capped at 100 lb/ft^3.
    const double scale = gl / lower;
    const double suspended = 0.7 * W * (gl + scale * (middle + upper));
    double bed = 0.7 * W * scale * 2.0 * d;
    const double ub = (1.0 + zv) * c.V * std::pow(2.0 * d / c.R, zv);
    const double cb = scale * 2.0 * d / (43.2 * ub * 2.0 * d);
    if (cb > 100.0) bed *= 100.0 / cb;

    EXPECT_NEAR(s.cap.QSUSP(1), suspended, 1e-5 * suspended);
    EXPECT_NEAR(s.cap.QBED(1), bed, 1e-5 * bed);
    EXPECT_NEAR(s.cap.QSI(1), suspended + bed, 1e-5 * (suspended + bed));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToffaletiZones,
    // The cases reach the three parts of the velocity ratio, four ranges of x, the
    // three ranges of k4, exponents of either sign and the cap on the bed zone.
    ::testing::Values(ToffaletiCase{"DeepFineSand", 12.0, 0.0001, 4.5, 0.15, 0.045},
                      ToffaletiCase{"SteepGravel", 2.0, 0.012, 6.0, 8.0, 1.2},
                      ToffaletiCase{"SteeperGravel", 2.0, 0.03, 6.0, 8.0, 1.2},
                      ToffaletiCase{"SlowFineSand", 4.0, 0.00002, 1.2, 0.1, 0.025},
                      ToffaletiCase{"ShallowFastSilt", 0.3, 0.003, 8.0, 0.07, 0.01}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- Dispatch

TEST_F(Formula, EquationNumbersReachTheirFormulas)
{
    fractions({0.3, 3.0, 30.0}, {0.3, 0.4, 0.3});
    for (int i = 1; i <= 3; ++i) {
        s.part.FALLV(i) = 0.1 * i;
        s.part.TAUCR(i) = 0.01 * i;
    }
    s.part.TEMP = 20.0;
    flow(3.0, 0.004, 6.0, 40.0);
    const std::pair<int, void (*)(ModelState&)> cases[] = {
        {1, MEYER}, {3, TOFFAL}, {8, PARKER}, {11, DUBOYS}, {13, ASHIDA}, {15, RJGARDE}};
    for (const auto& [ised, formula] : cases) {
        formula(s);
        const std::vector<double> direct(s.cap.QSI.begin(), s.cap.QSI.end());
        s.cap.QSI.fill(-1.0);
        s.sedin.ISED = ised;
        capacity_by_formula(s, 0.0001);
        EXPECT_EQ(std::vector<double>(s.cap.QSI.begin(), s.cap.QSI.end()), direct) << "ISED = " << ised;
        EXPECT_GT(direct[1], 0.0) << "ISED = " << ised;
    }
}

} // namespace
} // namespace torven
