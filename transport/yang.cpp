// Yang's unit-stream-power formulas: the 1973 and 1979 sand formulas with the 1984 gravel
// formula, and the 1996 form for sediment-laden flow.
#include <algorithm>
#include <cmath>

#include "transport/formula_support.hpp"
#include "transport/transport.hpp"

namespace torven {

namespace {

constexpr double MM_PER_FT = 304.8;

// Dimensionless critical velocity Vcr/w by the shear Reynolds number. The smooth-bed
// branch holds only from Re* = 1.2 up; below that Re* is held at 1.2, where the branch
// would otherwise run through a pole at Re* = 10^0.06 and turn negative.
double critical_velocity_ratio(double re)
{
    if (re > 70.0) return 2.05;
    return 2.5 / (std::log10(std::max(re, 1.2)) - 0.06) + 0.66;
}

} // namespace

void YANG(ModelState& s, int VERSION)
{
    auto& cap = s.cap;
    auto& part = s.part;
    const int nf = s.dims.NF;
    clear_capacity(cap, nf);
    const double ustar = tube_shear_velocity(cap);
    if (ustar <= 0.0) return;
    const double nu_mm = part.VISC * MM_PER_FT; // viscosity for diameters in mm
    const double threshold = std::sqrt(cap.TAUSCALE); // the critical velocity goes as the root of the critical shear
    for (int i = 1; i <= nf; ++i) {
        const double d = part.DMM(i);
        const double w = part.FALLV(i);
        if (d < part.DMINNC || d > 100.0 || !(w > 0.0)) continue;
        const double vcr = critical_velocity_ratio(ustar * d / nu_mm) * threshold;
        const double lw = std::log10(d * w / nu_mm);
        const double lu = std::log10(ustar / w);
        double a, b, c, e;
        if (d > 2.0) {
            a = 6.681 - 0.633 * lw;
            b = 2.784 - 0.305 * lw;
            c = -4.816;
            e = 0.282;
        } else if (VERSION == 1973) {
            a = 5.435 - 0.286 * lw;
            b = 1.799 - 0.409 * lw;
            c = -0.457;
            e = 0.314;
        } else {
            a = 5.165 - 0.153 * lw;
            b = 1.78 - 0.36 * lw;
            c = -0.297;
            e = 0.48;
        }
        double y = cap.CVEL * cap.CSLOPE / w;
        if (!(d < 2.0 && VERSION == 1979)) y -= vcr * cap.CSLOPE;
        if (!(y > 0.0)) continue;
        const double conc = std::pow(10.0, a + c * lu + (b - e * lu) * std::log10(y));
        cap.QSI(i) = positive_part(conc * cap.CQ * cap.PB(i) * PPM_CFS_TONS_PER_DAY);
    }
}

void YELLOW1(ModelState& s, double CV)
{
    auto& cap = s.cap;
    auto& part = s.part;
    const int nf = s.dims.NF;
    clear_capacity(cap, nf);
    const double ustar = tube_shear_velocity(cap);
    if (ustar <= 0.0) return;
    const double threshold = std::sqrt(cap.TAUSCALE); // the critical velocity goes as the root of the critical shear
    constexpr double RHO_W = 1000.0;
    constexpr double RHO_S = 2650.0;
    // Density and viscosity of the water-sediment mixture, and the settling hindered by it.
    const double rho_m = (RHO_S - RHO_W) * CV + RHO_W;
    const double G = rho_m / (RHO_S - rho_m);
    const double nu_mm = (RHO_W / rho_m) * part.VISC * std::exp(5.06 * CV) * MM_PER_FT;
    const double hindered = std::pow(1.0 - CV, 7);
    for (int i = 1; i <= nf; ++i) {
        const double d = part.DMM(i);
        if (d < part.DMINNC || d > 100.0) continue;
        const double w = hindered * FVELYR(d * 0.001, part.TEMP) / 0.3048;
        if (!(w > 0.0)) continue;
        const double vcr = critical_velocity_ratio(ustar * d / nu_mm) * threshold;
        const double lw = std::log10(d * w / nu_mm);
        const double lu = std::log10(ustar / w);
        double a, b, c, e;
        double y = cap.CVEL * cap.CSLOPE / w * G;
        if (d < 2.0) {
            a = 5.165 - 0.153 * lw;
            b = 1.78 - 0.36 * lw;
            c = -0.297;
            e = 0.48;
        } else {
            a = 4.988 - 0.114 * lw;
            b = 1.374 - 0.019 * lw;
            c = -3.608;
            e = 0.605;
            y -= vcr * cap.CSLOPE;
        }
        if (!(y > 0.0)) continue;
        const double conc = std::pow(10.0, a + c * lu + (b - e * lu) * std::log10(y));
        cap.QSI(i) = positive_part(conc * cap.CQ * cap.PB(i) * PPM_CFS_TONS_PER_DAY);
    }
}

} // namespace torven
