// Bed-load formulas driven by the excess shear stress (Meyer-Peter and Muller, DuBoys,
// Garde, Ashida and Michiue) and Toffaleti's zone formula, which integrates the load over
// a bed zone and three zones of the depth.
#include <algorithm>
#include <array>
#include <cmath>

#include "transport/formula_support.hpp"
#include "transport/formulas_internal.hpp"
#include "transport/transport.hpp"

namespace torven {

namespace {

constexpr double G_SUB = 1.65 * GRAV_CRIT; // ft/s^2, (s - 1) g of quartz: 53.08875
constexpr double MM_PER_FT = 304.8;
constexpr double EPS = 2.220446e-16;

// Toffaleti's correction of the velocity ratio, at t = 0, 0.1, ..., 1.7.
constexpr std::array<double, 18> USTAR_T{0.0,  0.37, 0.71, 0.99, 1.21, 1.34, 1.41, 1.38, 1.27,
                                         1.11, 0.94, 0.78, 0.65, 0.55, 0.49, 0.45, 0.42, 0.40};

// Integral of y^(e-1) dy from a to b: (b^e - a^e)/e, which tends to ln(b/a) as e tends
// to 0. Written as a^e expm1(e ln(b/a))/e it passes through e = 0 without loss.
double zone_integral(double a, double b, double e)
{
    const double L = std::log(b / a);
    return e == 0.0 ? L : std::pow(a, e) * std::expm1(e * L) / e;
}

} // namespace

void MEYER(ModelState& s)
{
    auto& cap = s.cap;
    auto& part = s.part;
    const int nf = s.dims.NF;
    // The grain roughness of D90 (Strickler: D90 in mm to the power 0.1667) over the flow's
    // Manning n weighs the slope.
    const double n = MANNING_K * std::pow(cap.CRH, 0.667) * std::sqrt(cap.CSLOPE) / cap.CVEL;
    const double ratio = kept_diameter_power(s, 0.9, 0.1667) / n;
    const double drive = std::pow(ratio, 1.5) * cap.CRH * cap.CSLOPE * 0.368;
    for (int i = 1; i <= nf; ++i) {
        cap.QSI(i) = 0.0;
        if (part.DMM(i) < 0.0625 || part.DMM(i) > 1000.0) continue;
        // The critical term 0.047 (s - 1) gamma d, in the formula's units.
        const double excess = drive - 0.0698 * cap.TAUSCALE * part.DMM(i);
        if (excess > 0.0)
            cap.QSI(i) = std::pow(excess, 1.5) * cap.CWIDTH * cap.PB(i) * LBS_TO_TONS_PER_DAY;
    }
}

void DUBOYS(ModelState& s)
{
    auto& cap = s.cap;
    auto& part = s.part;
    const double ustar = tube_shear_velocity(cap);
    const double tau = RHO_WATER * ustar * ustar; // lb/ft^2
    for (int i = 1; i <= s.dims.NF; ++i) {
        cap.QSI(i) = 0.0;
        if (part.DMM(i) < part.DMINNC || part.DMM(i) > 100.0) continue;
        if (part.TAUCR(i) >= tau) continue;
        // Straub's coefficient: ft^3/s per ft of width, diameter in mm.
        const double qs = 0.173 * (tau - part.TAUCR(i)) * tau / std::pow(part.DMM(i), 0.75);
        cap.QSI(i) = cap.CWIDTH * qs * cap.PB(i) * cap.GAMD(i) * LBS_TO_TONS_PER_DAY;
    }
}

void RJGARDE(ModelState& s)
{
    auto& cap = s.cap;
    auto& part = s.part;
    auto& sedin = s.sedin;
    const double ustar = tube_shear_velocity(cap);
    const double tau = RHO_WATER * ustar * ustar; // lb/ft^2
    for (int i = 1; i <= s.dims.NF; ++i) {
        cap.QSI(i) = 0.0;
        if (part.DMM(i) < part.DMINNC || part.DMM(i) > 100.0) continue;
        if (part.TAUCR(i) >= tau) continue;
        const double d = part.DFT(i);
        const double excess = (tau - part.TAUCR(i)) / (1.65 * part.GAMMAW * d);
        const double qs = sedin.GARDEA * ustar * d * cap.PB(i) * std::pow(excess, sedin.GARDEB);
        cap.QSI(i) = cap.CWIDTH * qs * cap.GAMD(i) * LBS_TO_TONS_PER_DAY;
    }
}

void ASHIDA(ModelState& s)
{
    auto& cap = s.cap;
    auto& part = s.part;
    auto& sedin = s.sedin;
    const int nf = s.dims.NF;
    constexpr double LOG10_19 = 1.278754;
    const double d50 =
        DIAM(cap.PACT.data(), sedin.DRU.data(), sedin.DRL.data(), 0.5, nf) / MM_PER_FT;
    const double ustar = tube_shear_velocity(cap);
    const double theta50 = ustar * ustar / (G_SUB * d50);
    // Effective (grain) shear velocity from the resistance law of a plane bed.
    const double ustare =
        cap.CVEL / (6.0 + 5.75 * std::log10(cap.CRH / ((1.0 + 2.0 * theta50) * d50)));
    const double h = cap.CAREA / cap.CWIDTH;
    const double uc50sq = 0.05 * cap.TAUSCALE * G_SUB * d50; // critical u*^2 of the median size
    const double a = 0.05 * h;                // reference level of the suspension
    for (int i = 1; i <= nf; ++i) {
        cap.QSI(i) = 0.0;
        if (part.DMM(i) < part.DMINNC || part.DMM(i) > 100.0) continue;
        if (!(ustar > 0.0)) continue;
        const double d = part.DFT(i);
        const double w = part.FALLV(i);
        const double sgd = G_SUB * d;
        const double taue = ustare * ustare / sgd;
        const double tau = ustar * ustar / sgd;
        // Egiazaroff's hiding relation as modified by Ashida and Michiue: the ratio of
        // the critical u*^2 of size d to that of the median size.
        double xi = 0.85;
        if (d > 0.4 * d50) {
            const double f = LOG10_19 / std::log10(19.0 * d / d50);
            xi = f * f * (d / d50);
        }
        const double r = xi * uc50sq / sgd / tau;
        // 17 tau*'^1.5 (1 - r)(1 - sqrt r) sqrt((s - 1) g d^3), where
        // tau*'^1.5 sqrt((s - 1) g d^3) = tau*' u*' d.
        double qb = 0.0;
        if (r < 1.0)
            qb = std::max(0.0, 17.0 * taue * (1.0 - r) * (1.0 - std::sqrt(r)) * ustare * d * cap.PB(i));
        // Suspension: Lane and Kalinske's reference concentration at a = 0.05 h and an
        // exponential profile above it, integrated to the surface. The integral
        // exp(beta a)(exp(-beta a) - exp(-beta h))/beta is taken as
        // (1 - exp(-beta (h - a)))/beta, which does not overflow for grains that barely
        // suspend.
        const double beta = 6.0 * w / (0.412 * ustar * h);
        const double xi0 = w / (0.75 * ustar);
        const double phi = std::exp(-0.5 * xi0 * xi0) / 2.506628;
        const double tail = 0.5 - 0.5 * ERRORF(xi0 / 1.414214);
        const double ca = (phi / xi0 - tail) * cap.PB(i) * 0.025;
        const double qs = std::max(0.0, ca / beta * cap.CVEL * -std::expm1(-beta * (h - a)));
        cap.QSI(i) = (qb + qs) * cap.CWIDTH / sedin.SEDVOL * 86400.0;
    }
}

double USTAR(double F1, double F2)
{
    const double y = std::log(F2);
    const double x1 = 4.083 * std::log(F1) - 3.76;
    const double x2 = 1.864 * y - 9.09;
    if (x2 < x1) return x2;
    const double t = 0.43429 * (y - (x1 + 9.09) / 1.864);
    if (t >= 1.7) return x1 + 0.4;
    const int k = std::max(1, static_cast<int>(std::ceil(10.0 * t)));
    const double tk = USTAR_T[k - 1];
    return x1 + tk + (USTAR_T[k] - tk) * (10.0 * t - k + 1.0);
}

void TOFFAL(ModelState& s)
{
    auto& cap = s.cap;
    auto& part = s.part;
    auto& sedin = s.sedin;
    const int nf = s.dims.NF;
    for (int i = 1; i <= nf; ++i) {
        cap.QSI(i) = 0.0;
        cap.QSUSP(i) = 0.0;
        cap.QBED(i) = 0.0;
    }
    // Without flow or slope the velocity ratio is undefined and nothing moves.
    if (!(cap.CVEL > 0.0 && cap.CSLOPE > 0.0)) return;

    const double tf = part.TEMP * 1.8 + 32.0;
    const double d65 = DIAM(cap.PB.data(), sedin.DRU.data(), sedin.DRL.data(), 0.65, nf) / MM_PER_FT;
    const double zv = 0.1198 + 0.00048 * tf; // exponent of the velocity profile
    const double cv = 1.0 + zv;
    const double r = cap.CRH;
    const double rl = r / 11.24; // top of the lower zone
    const double rm = r / 2.5;   // top of the middle zone
    const double z0 = cap.CSLOPE * cap.CRH * (260.67 - 0.667 * tf);

    const double f1 = cap.CVEL / std::sqrt(GRAV_CRIT * d65 * cap.CSLOPE);
    const double f2 = cap.CVEL * cap.CVEL * cap.CVEL / (GRAV_CRIT * part.VISC * cap.CSLOPE);
    const double ustarg = cap.CVEL / USTAR(f1, f2); // grain shear velocity
    const double x = std::cbrt(1.0e5 * part.VISC) / std::max(10.0 * ustarg, EPS);

    double A;
    if (x <= 0.5)
        A = 9.8 / std::pow(x, 1.515);
    else if (x <= 0.66)
        A = 41.0 * std::pow(x, 0.55);
    else if (x <= 0.72)
        A = 208.0 * std::pow(x, 4.68);
    else if (x <= 1.3)
        A = 49.0;
    else
        A = 23.5 * std::pow(x, 2.8);
    const double k4 = x * cap.CSLOPE * d65 * 1.0e5 / GRAV_CRIT;
    if (k4 <= 0.25)
        A = std::max(A, 16.0);
    else if (k4 <= 0.35)
        A = 5.2 * A * std::pow(k4, 1.19);
    else
        A = 0.5 * A / std::pow(k4, 1.05);

    const double tc = 1.1 * (0.0508365 + 9.009e-5 * tf);
    for (int i = 1; i <= nf; ++i) {
        const double d = part.DFT(i);
        if (cap.PB(i) < 1.0e-6 || d < 0.00020505 || d > 0.03281) continue;
        const double w = part.FALLV(i);
        const double z = std::max(cap.CVEL * w / z0, 1.5 * zv);
        // Exponents of (velocity x concentration) integrated over the three zones.
        const double el = 1.0 - (0.756 * z - zv);
        const double em = 1.0 - (z - zv);
        const double eu = 1.0 - (1.5 * z - zv);
        // Lower-zone load per unit width, tons/day per ft.
        const double g = 0.6 / std::pow(tc * A * d / (0.00058 * cap.CVEL * cap.CVEL), 1.666667);
        const double twod = 2.0 * d;
        // A lower zone of no height (R = 22.48 d) leaves the concentration undefined.
        const double lower = zone_integral(twod, rl, el);
        if (lower == 0.0) continue;
        const double m = g / lower;
        const double mw = cap.CWIDTH * cap.PB(i) * m;
        double qb = std::pow(twod, el) * mw;
        // The bed zone holds at most 100 lb/ft^3 of sediment.
        const double ub = cv * cap.CVEL * std::pow(twod / r, zv);
        const double cb = std::pow(twod, el) * m / (LBS_TO_TONS_PER_DAY * ub * twod);
        if (cb > 100.0) qb = qb * 100.0 / cb;
        const double ql = g * cap.PB(i) * cap.CWIDTH;
        const double lower_top = std::pow(rl, 0.244 * z); // continuity at the top of the lower zone
        const double qm = zone_integral(rl, rm, em) * lower_top * mw;
        const double qu = zone_integral(rm, r, eu) * lower_top * std::pow(rm, 0.5 * z) * mw;
        cap.QSUSP(i) = ql + qm + qu;
        cap.QBED(i) = qb;
        cap.QSI(i) = std::max(0.0, ql + qm + qu + qb);
    }
}

} // namespace torven
