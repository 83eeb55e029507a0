// Parker's (1990) surface-based bed-load relation for gravel mixtures. It works in SI
// units on the psi scale of the bed-surface composition PB and strains the transport
// function by omega, a tabulated function of the surface Shields number.
#include <array>
#include <cmath>

#include "transport/formulas_internal.hpp"
#include "transport/transport.hpp"

namespace torven {

namespace {

constexpr double SUBMERGED_SG = 1.65;  // -, (s - 1) of quartz
constexpr double TAU_REF = 0.0386;     // -, reference Shields number of the surface mean size
constexpr double HIDING_EXP = 0.0951;  // -, exponent of the relative size in phi_i
constexpr double LOW_EXP = 14.2;       // -, exponent of G below phi = 1
constexpr double W_REF = 0.00218;      // -, reference dimensionless transport rate W*
constexpr double M_PER_FT = 0.3048;
// m^2/s of solids per ft of width to tons/day per lb/ft^3 of water: 3.281^2 ft^2/m^2,
// specific gravity 2.65 and 86400/2000.
constexpr double M2S_TO_TONS_DAY = 1232.373;
constexpr double DFT_MIN = 0.00020505; // ft, 0.0625 mm
constexpr double DFT_MAX = 3.281;      // ft, 1000 mm

// Reference Shields ratio phi_sg0 and the straining functions omega0 and sigma0 of it.
constexpr int NTAB = 36;
constexpr std::array<double, NTAB> PHI_TAB{
    0.6684, 0.7639, 0.8601, 0.9096, 0.9615, 1.0,   1.055, 1.108, 1.197, 1.302, 1.407, 1.529,
    1.641,  1.702,  1.832,  1.937,  2.044,  2.261, 2.499, 2.732, 2.993, 3.477, 4.075, 4.469,
    5.016,  6.158,  7.821,  10.06,  14.38,  19.97, 25.79, 38.57, 68.74, 91.95, 231.2, 2320.0};
constexpr std::array<double, NTAB> OMEGA0_TAB{
    1.011,  1.011,  1.01,   1.008,  1.004,  0.9997, 0.9903, 0.9789, 0.9567, 0.9273, 0.8964, 0.8604,
    0.8287, 0.8123, 0.7796, 0.7554, 0.7326, 0.6928, 0.6585, 0.6345, 0.615,  0.5877, 0.564,  0.5523,
    0.5395, 0.5209, 0.5045, 0.4917, 0.479,  0.4712, 0.4668, 0.462,  0.4578, 0.4564, 0.4541, 0.4527};
constexpr std::array<double, NTAB> SIGMA0_TAB{
    0.8157, 0.8157, 0.8182, 0.8233, 0.8333, 0.8439, 0.8621, 0.8825, 0.9214, 0.9723, 1.025, 1.083,
    1.13,   1.153,  1.196,  1.225,  1.25,   1.287,  1.313,  1.333,  1.352,  1.38,   1.403, 1.414,
    1.426,  1.444,  1.458,  1.469,  1.48,   1.486,  1.49,   1.493,  1.497,  1.498,  1.499, 1.5};

} // namespace

double RLOGTWO(double X)
{
    return std::log2(X);
}

double XDMEAN(ModelState& s)
{
    auto& cap = s.cap;
    auto& parker = s.parker;
    double psibar = 0.0;
    for (int i = 1; i <= s.dims.NF; ++i) psibar += cap.PB(i) * parker.PSI(i);
    return std::exp2(-psibar);
}

double SIG(ModelState& s, double DSG)
{
    auto& cap = s.cap;
    auto& parker = s.parker;
    const double psibar = -RLOGTWO(DSG);
    double var = 0.0;
    for (int i = 1; i <= s.dims.NF; ++i) {
        const double dev = parker.PSI(i) - psibar;
        var += cap.PB(i) * dev * dev;
    }
    return std::exp2(std::sqrt(var));
}

double GETVSTAR(ModelState& s, double DSG)
{
    auto& cap = s.cap;
    auto& parker = s.parker;
    const double ustar = std::sqrt(GRAV_PARKER * cap.CRH * cap.CSLOPE * M_PER_FT);
    const double tau_sg = ustar * ustar / ((DSG / 1000.0) * GRAV_PARKER * SUBMERGED_SG);
    parker.PHISG0 = tau_sg / (TAU_REF * s.cap.TAUSCALE);
    return ustar;
}

double PRK_INIT(ModelState& s)
{
    auto& part = s.part;
    auto& parker = s.parker;
    const int nf = s.dims.NF;
    if (parker.PSI.size() != nf) {
        parker.PSI.resize(nf);
        parker.DELTA.resize(nf);
    }
    for (int i = 1; i <= nf; ++i) parker.PSI(i) = -RLOGTWO(part.DMM(i));
    parker.DSG = XDMEAN(s);
    parker.SIGMA = RLOGTWO(SIG(s, parker.DSG));
    for (int i = 1; i <= nf; ++i) parker.DELTA(i) = part.DMM(i) / parker.DSG;
    return GETVSTAR(s, parker.DSG);
}

double CUBIC_INT(const double* X, const double* Y, double XP)
{
    // Newton's divided differences of the four points.
    const double d01 = (Y[1] - Y[0]) / (X[1] - X[0]);
    const double d12 = (Y[2] - Y[1]) / (X[2] - X[1]);
    const double d23 = (Y[3] - Y[2]) / (X[3] - X[2]);
    const double d012 = (d12 - d01) / (X[2] - X[0]);
    const double d123 = (d23 - d12) / (X[3] - X[1]);
    const double d0123 = (d123 - d012) / (X[3] - X[0]);
    return Y[0] + (XP - X[0]) * (d01 + (XP - X[1]) * (d012 + (XP - X[2]) * d0123));
}

double FIND_OMEGA(ModelState& s)
{
    auto& parker = s.parker;
    const double phi = parker.PHISG0;
    double omega0 = 0.0;
    double sigma0 = 0.0;
    if (phi <= PHI_TAB[1]) {
        omega0 = OMEGA0_TAB[1];
        sigma0 = SIGMA0_TAB[1];
    } else if (phi > PHI_TAB[NTAB - 2]) {
        // Beyond the last interior row: the straight line through the last two rows.
        const double f = (phi - PHI_TAB[NTAB - 2]) / (PHI_TAB[NTAB - 1] - PHI_TAB[NTAB - 2]);
        omega0 = OMEGA0_TAB[NTAB - 2] + f * (OMEGA0_TAB[NTAB - 1] - OMEGA0_TAB[NTAB - 2]);
        sigma0 = SIGMA0_TAB[NTAB - 2] + f * (SIGMA0_TAB[NTAB - 1] - SIGMA0_TAB[NTAB - 2]);
    } else {
        // PHI_TAB[k] < phi <= PHI_TAB[k+1]; the cubic runs through rows k-1..k+2.
        int k = 1;
        while (phi > PHI_TAB[k + 1]) ++k;
        omega0 = CUBIC_INT(&PHI_TAB[k - 1], &OMEGA0_TAB[k - 1], phi);
        sigma0 = CUBIC_INT(&PHI_TAB[k - 1], &SIGMA0_TAB[k - 1], phi);
    }
    return 1.0 + (parker.SIGMA / sigma0) * (omega0 - 1.0);
}

double GG(double PHI)
{
    // On a very wide surface (sigma > sigma0/(1 - omega0)) omega turns negative and strains
    // phi to zero or below: nothing moves then.
    if (PHI <= 0.0) return 0.0;
    if (PHI < 1.0) return std::pow(PHI, LOW_EXP);
    if (PHI < 1.59) {
        const double e = PHI - 1.0;
        return std::exp(LOW_EXP * e - 9.28 * e * e);
    }
    return 5474.0 * std::pow(1.0 - 0.853 / PHI, 4.5);
}

void PARKER(ModelState& s)
{
    auto& cap = s.cap;
    auto& part = s.part;
    auto& parker = s.parker;
    // Without a drop of the energy line along the flow there is no shear to move the bed.
    if (!(cap.CRH * cap.CSLOPE > 0.0)) {
        for (int i = 1; i <= s.dims.NF; ++i) cap.QSI(i) = 0.0;
        return;
    }
    const double ustar = PRK_INIT(s);
    const double omega = FIND_OMEGA(s);
    const double load_scale = W_REF * ustar * ustar * ustar / (GRAV_PARKER * SUBMERGED_SG);
    for (int i = 1; i <= s.dims.NF; ++i) {
        cap.QSI(i) = 0.0;
        if (part.DFT(i) < DFT_MIN || part.DFT(i) > DFT_MAX) continue;
        const double phi = omega * parker.PHISG0 * std::pow(parker.DELTA(i), -HIDING_EXP);
        const double q = load_scale * GG(phi) * cap.PB(i); // m^2/s of solids
        cap.QSI(i) = cap.CWIDTH * q * part.GAMMAW * M2S_TO_TONS_DAY;
    }
}

} // namespace torven
