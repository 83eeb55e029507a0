// Fall velocities of the size fractions and the properties of the water at the step's
// temperature: viscosity, specific weight, dimensionless diameter, critical shear stress and
// the critical shear velocity for suspension.
#include <algorithm>
#include <cmath>

#include "transport/transport.hpp"

namespace torven {

namespace {

// Fall velocity of quartz grains (cm/s) by diameter (mm, column 1) at 0, 10, 20, 30 and
// 40 deg C (columns 2..6). Row 1 only anchors the search from below.
constexpr int FALLTAB_ROWS = 13;
constexpr double FALLTAB[FALLTAB_ROWS][6] = {
    {0.00001, 0.001, 0.001, 0.001, 0.001, 0.001},
    {0.06, 0.24, 0.32, 0.4, 0.49, 0.57},
    {0.1, 0.6, 0.76, 0.92, 1.1, 1.26},
    {0.2, 1.8, 2.2, 2.5, 2.85, 3.2},
    {0.4, 4.6, 5.3, 5.8, 6.3, 6.7},
    {0.8, 9.5, 10.5, 11.0, 11.6, 12.0},
    {1.5, 16.1, 16.9, 17.5, 17.9, 18.1},
    {2.0, 19.9, 20.3, 20.7, 21.1, 21.5},
    {3.0, 25.3, 25.6, 25.9, 26.2, 26.5},
    {7.0, 39.5, 39.5, 39.5, 39.5, 39.5},
    {8.0, 41.5, 41.5, 41.5, 41.5, 41.5},
    {9.0, 43.5, 43.5, 43.5, 43.5, 43.5},
    {10.0, 45.0, 45.0, 45.0, 45.0, 45.0},
};

constexpr double FT_PER_MM = 1.0 / 304.8;
constexpr double MACHINE_EPS = 2.220446e-16;
// Submerged specific weight of quartz, (s - 1) rho g = 1.65 x 1.94 x 32.175 lb/ft^3.
constexpr double GAMMA_SUBMERGED = 102.992;
// Stokes' (s - 1) g D^2 / 18 with D in mm, ft^3/s per mm^2.
constexpr double STOKES_MM = 3.1746e-5;

// Kinematic viscosity of water, m^2/s, at t deg C.
double viscosity_si(double t) { return 1.792e-6 / (1.0 + 0.0337 * t + 0.000221 * t * t); }

} // namespace

void SET_DIAMETERS(ModelState& s)
{
    auto& part = s.part;
    auto& cap = s.cap;
    auto& sedin = s.sedin;
    const int nf = s.dims.NF;
    for (Array1<double>* a : {&part.DMM, &part.DFT, &part.FALLV, &part.DSTAR, &part.TAUCR, &part.UCRS,
                              &cap.PB, &cap.PACT, &cap.GAMD, &cap.QSI, &cap.QSUSP, &cap.QBED})
        if (a->size() != nf) a->resize(nf, 0.0);
    for (int i = 1; i <= nf; ++i) {
        part.DMM(i) = std::sqrt(sedin.DRL(i) * sedin.DRU(i));
        part.DFT(i) = part.DMM(i) * FT_PER_MM;
    }
}

double FVEL(double d_mm, double t_c)
{
    // Temperatures from 40 deg C up hold the 40 deg C column: the table ends there and
    // extrapolating the log-log interpolation beyond it has no support.
    const double tt = std::clamp(t_c / 10.0, 0.0, 4.0);
    int it = static_cast<int>(tt);
    double ft = tt - it;
    if (it == 4) {
        it = 3;
        ft = 1.0;
    }
    int row = 1;
    while (FALLTAB[row - 1][0] < d_mm && row < FALLTAB_ROWS) ++row;
    const int k = std::max(row - 1, 1);
    const double* lo = FALLTAB[k - 1];
    const double* hi = FALLTAB[k];
    const double fd = (std::log10(d_mm) - std::log10(lo[0])) / (std::log10(hi[0]) - std::log10(lo[0]));
    const int c1 = it + 1; // 0-based columns of the colder and warmer temperatures
    const int c2 = it + 2;
    const double v1 = fd * std::log10(hi[c1]) + (1.0 - fd) * std::log10(lo[c1]);
    const double v2 = fd * std::log10(hi[c2]) + (1.0 - fd) * std::log10(lo[c2]);
    return std::pow(10.0, ft * v2 + (1.0 - ft) * v1);
}

double FVELYR(double d_m, double t_c)
{
    constexpr double DELTA = 1.65; // relative submerged density of quartz
    constexpr double G = 9.8;      // m/s^2
    const double nu = viscosity_si(t_c);
    const double dm = 1000.0 * d_m;
    // Zanke-type linear law of the medium sands, cm/s turned into m/s.
    auto medium = [&](double d) { return 0.01 * (6.77 * DELTA * d + (DELTA / 1.92) * (t_c / 26.0 - 1.0)); };
    if (dm <= 0.1) return (DELTA / 18.0) * G * d_m * d_m / nu;
    if (dm < 0.15) {
        const double w1 = DELTA * 5.444444e-9 / nu; // Stokes at 0.1 mm
        const double w2 = medium(dm);
        return w1 + (dm - 0.1) / 0.05 * (w2 - w1);
    }
    if (dm <= 1.5) return medium(dm);
    return 1.068 * std::sqrt(DELTA * G * d_m);
}

void FALLVEL(ModelState& s)
{
    auto& part = s.part;
    auto& run = s.run;
    auto& files = s.files;
    const int ised = s.sedin.ISED;
    const int nf = s.dims.NF;
    SET_DIAMETERS(s);

    part.TEMP = (run.TEMPF - 32.0) / 1.8;
    const double T = part.TEMP;
    if (ised == 3) {
        part.VISC = run.TEMPF < 61.0 ? (5.925 - 1.152 * std::log(run.TEMPF)) * 1.0e-5
                                     : (4.994 - 0.926 * std::log(run.TEMPF)) * 1.0e-5;
    } else {
        part.VISC = 10.76 * viscosity_si(T);
    }
    const double rho = 999.842594 + 6.793952e-2 * T - 9.095290e-3 * T * T + 1.001685e-4 * T * T * T -
                       1.120083e-6 * T * T * T * T + 6.536332e-9 * T * T * T * T * T;
    part.GAMMAW = 0.062428 * rho;

    const double visc = part.VISC;
    for (int i = 1; i <= nf; ++i) {
        const double d = part.DMM(i);
        if (d < 0.0625) {
            part.FALLV(i) = STOKES_MM * d * d / visc;
        } else if (ised == 3) {
            // Rubey's law; grains of 1 mm and more settle at the impact limit F = 0.79.
            const double D = part.DFT(i);
            double F = 0.79;
            if (d < 1.0) {
                const double r = 36.0 * visc * visc / (GRAV_SUBMERGED * D * D * D);
                F = std::sqrt(2.0 / 3.0 + r) - std::sqrt(r);
            }
            part.FALLV(i) = F * std::sqrt(GRAV_SUBMERGED * D);
        } else if (d <= 10.0) {
            part.FALLV(i) = FVEL(d, T) / 30.48;
        } else {
            part.FALLV(i) = 3.6089 * std::sqrt(0.0161865 * d);
        }
    }

    const double dstar_scale = std::cbrt(GRAV_SUBMERGED / (visc * visc));
    for (int i = 1; i <= nf; ++i) {
        const double dstar = part.DFT(i) * dstar_scale;
        // Shields curve of Soulsby and Whitehouse.
        const double theta = 0.3 / (1.0 + 1.2 * dstar) + 0.055 * (1.0 - std::exp(-0.02 * dstar));
        part.TAUCR(i) = theta * GAMMA_SUBMERGED * part.DFT(i) * s.cap.TAUSCALE;
        part.DSTAR(i) = std::max(dstar, MACHINE_EPS);
        // Threshold of suspension of van Rijn.
        part.UCRS(i) = part.DSTAR(i) > 10.0 ? 0.4 * part.FALLV(i) : 4.0 * part.FALLV(i) / part.DSTAR(i);
    }

    if (run.IPRINT < 3) return;
    const bool metric = s.opts.METRIC;
    constexpr const char* TITLE = "(/,19X,'SEDIMENT PARTICLE PARAMETERS')";
    constexpr const char* HEAD = "(' SIZE    PARTICLE   FALL VELCTY   DSTAR',7X,'TAUCR',7X,'U*CR,S')";
    constexpr const char* UNITS_SI = "(' CLASS   DIAM (mm)     (m/s)       (-)        (Pa)','        (m/s)')";
    constexpr const char* UNITS_EN = "(' CLASS   DIAM (mm)    (ft/s)       (-)      (lb/ft^2)','     (ft/s)')";
    constexpr const char* RULE = "(67('-'))";
    files.dbg.put(layout(TITLE) + layout(HEAD) + layout(metric ? UNITS_SI : UNITS_EN) + layout(RULE));
    constexpr const char* ROW = "(I4,2X,5ES12.4)";
    for (int i = 1; i <= nf; ++i) {
        const double v = metric ? FT_TO_M : 1.0;
        const double tau = metric ? PSF_TO_PA : 1.0;
        files.dbg.put(layout(ROW, i, part.DMM(i), part.FALLV(i) * v, part.DSTAR(i), part.TAUCR(i) * tau,
                             part.UCRS(i) * v));
    }
}

} // namespace torven
