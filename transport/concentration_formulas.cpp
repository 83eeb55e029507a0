// Total-load formulas that give a concentration from the flow and the grain size:
// Engelund and Hansen, Ackers and White (1973 and its 1990 revision), the Tsinghua
// University formula, Laursen (1958) and Laursen-Madden (1993).
#include <algorithm>
#include <cmath>

#include "transport/formula_support.hpp"
#include "transport/transport.hpp"

namespace torven {

namespace {

constexpr double SG_SEDIMENT = 2.65;
constexpr double MM_PER_FT = 304.8;
// 58 (s - 1) g: grain shear rho V^2 / 58 against the critical stress, in velocity terms.
constexpr double LAURSEN_SHEAR = 3079.147;

// Ackers and White, with the coefficients of 1973 or of the 1990 revision.
void ackers_white(ModelState& s, bool revised)
{
    auto& cap = s.cap;
    auto& part = s.part;
    const int nf = s.dims.NF;
    clear_capacity(cap, nf);
    const double ustar = tube_shear_velocity(cap);
    if (ustar <= 0.0) return;
    // The mobility number at the threshold of motion goes as the square root of the
    // critical shear stress.
    const double threshold = std::sqrt(cap.TAUSCALE);
    for (int i = 1; i <= nf; ++i) {
        const double dmm = part.DMM(i);
        if (dmm < part.DMINNC || dmm > 100.0) continue;
        const double D = part.DFT(i);
        const double dgr = revised ? part.DSTAR(i) : std::max(part.DSTAR(i), 1.0);
        double C, n, m, A;
        if (dgr < 60.0) {
            const double L = std::log10(dgr);
            // The revision's 0.98 on L^2 makes C meet the coarse-sediment 0.025 at Dgr = 60.
            C = revised ? std::pow(10.0, 2.79 * L - 0.98 * L * L - 3.46) : std::pow(10.0, 2.86 * L - L * L - 3.53);
            n = 1.0 - 0.56 * L;
            m = revised ? 6.83 / dgr + 1.67 : 9.66 / dgr + 1.34;
            A = 0.23 / std::sqrt(dgr) + 0.14;
        } else {
            C = 0.025;
            n = 0.0;
            m = revised ? 1.78 : 1.5;
            A = 0.17;
        }
        // Mobility number: shear velocity for the fines (n = 1), the mean velocity over a
        // rough-turbulent log law for the coarse (n = 0).
        const double fgr = std::pow(ustar, n) / std::sqrt(GRAV_SUBMERGED * D) *
                           std::pow(cap.CVEL / (5.66 * std::log10(10.0 * cap.CRH / D)), 1.0 - n);
        const double excess = fgr / (A * threshold) - 1.0;
        if (!(excess > 0.0)) continue;
        const double X = C * std::pow(excess, m) * (SG_SEDIMENT * D / cap.CRH) * std::pow(cap.CVEL / ustar, n);
        cap.QSI(i) = positive_part(X * cap.CQ * part.GAMMAW * cap.PB(i) * LBS_TO_TONS_PER_DAY);
    }
}

// Laursen's concentration, percent by weight, as a sum over the fractions; Madden's
// revision changes the sediment-discharge function, the shear exponent and adds a Froude
// factor.
void laursen(ModelState& s, bool madden)
{
    auto& cap = s.cap;
    auto& part = s.part;
    auto& sedin = s.sedin;
    const int nf = s.dims.NF;
    clear_capacity(cap, nf);
    const double ustar = tube_shear_velocity(cap);
    if (ustar <= 0.0) return;
    const double visc = part.VISC;
    const double sublayer = 11.6 * visc / ustar;
    const double d50 = DIAM(cap.PACT.data(), sedin.DRU.data(), sedin.DRL.data(), 0.5, nf);
    const double grain_shear = std::pow(d50 / (MM_PER_FT * cap.CRH), madden ? 0.3333 : 0.3333333);
    double froude_factor = 1.0;
    if (madden) {
        const double froude = cap.CVEL / std::sqrt(GRAV_CRIT * cap.CAREA / cap.CWIDTH);
        froude_factor = 0.1616 / std::pow(froude, 0.904);
    }
    for (int i = 1; i <= nf; ++i) {
        const double dmm = part.DMM(i);
        if (dmm < part.DMINNC || dmm > 100.0) continue;
        const double d = part.DFT(i);
        const double w = (std::sqrt(36.0 * visc * visc + 36.064 * d * d * d) - 6.0 * visc) / d;
        const double x = ustar / w;
        double f;
        if (madden) {
            f = x > 2.0 ? std::exp(9.64 * ERRORF(0.307 * std::log(x)) + 2.12)
                        : std::exp(1.17 * x + 0.094 * x * x + 1.69);
        } else {
            const double lx = std::log10(x);
            if (x > 200.0) f = 9680.5 * std::pow(x, 0.2531);
            else if (x > 20.0) f = std::pow(10.0, 3.764 * lx - 0.803 * lx * lx + 0.147);
            else if (x > 3.0) f = 4.773 * std::pow(x, 2.304);
            else if (x > 0.3) f = std::pow(10.0, 0.855 * lx + 0.62 * lx * lx + 1.2);
            else f = 10.718 * std::pow(x, 0.243);
        }
        // Critical Shields value by the grain's size against the viscous sublayer.
        const double rel = d / sublayer;
        const double theta_c = (rel > 0.1 ? 0.04 : (rel > 0.03 ? 0.08 : 0.16)) * cap.TAUSCALE;
        const double r = cap.CVEL * cap.CVEL / (theta_c * d * LAURSEN_SHEAR) * grain_shear;
        const double C = positive_part((r - 1.0) * std::pow(d / cap.CRH, 1.1667) * cap.PB(i) * f * 10000.0 *
                                       froude_factor);
        cap.QSI(i) = C * cap.CRH * cap.CVEL * cap.CWIDTH * PPM_CFS_TONS_PER_DAY;
    }
}

} // namespace

void ENGHANS(ModelState& s)
{
    auto& cap = s.cap;
    auto& part = s.part;
    const int nf = s.dims.NF;
    constexpr double COEF = 8579.9; // 0.05 s/(s-1) 10^6 / sqrt((s-1) g), ppm
    clear_capacity(cap, nf);
    const double rs = cap.CRH * cap.CSLOPE;
    if (!(rs > 0.0)) return;
    for (int i = 1; i <= nf; ++i) {
        const double dmm = part.DMM(i);
        if (dmm < part.DMINNC || dmm > 10.0) continue;
        const double C = COEF * cap.CVEL * std::pow(rs, 1.5) / (part.DFT(i) * cap.CRH);
        cap.QSI(i) = positive_part(C * cap.CQ * cap.PB(i) * 0.002696);
    }
}

void ACKERS(ModelState& s) { ackers_white(s, false); }

void ACKERSR(ModelState& s) { ackers_white(s, true); }

void TSINGHUA(ModelState& s)
{
    auto& cap = s.cap;
    const int nf = s.dims.NF;
    constexpr double CFS_TO_M3S = 0.02831685;
    constexpr double FT_TO_METRE = 0.3048;
    constexpr double TONNES_PER_S_TO_TONS_PER_DAY = 95239.58;
    clear_capacity(cap, nf);
    const double q = cap.CQ * CFS_TO_M3S;
    const double b = cap.CWIDTH * FT_TO_METRE;
    if (!(q > 0.0 && b > 0.0 && cap.CSLOPE > 0.0)) return;
    const double qs = s.sedin.TSCOEF * std::pow(q, 1.6) * std::pow(cap.CSLOPE, 1.2) / std::pow(b, 0.6);
    for (int i = 1; i <= nf; ++i)
        if (s.part.DMM(i) >= s.part.DMINNC) cap.QSI(i) = positive_part(qs * TONNES_PER_S_TO_TONS_PER_DAY * cap.PB(i));
}

void LAURSEN(ModelState& s) { laursen(s, false); }

void LAURSEN2(ModelState& s) { laursen(s, true); }

// The C library's erf is correctly rounded to within an ulp or so over the whole line
// (glibc states a bound of 1 ulp), which is all the Laursen-Madden function needs.
double ERRORF(double x) { return std::erf(x); }

} // namespace torven
