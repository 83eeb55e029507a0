// Silt and clay. Below a threshold stress the cohesive load settles out of the water it
// arrives in, freely, as flocs or hindered by its own concentration; between the thresholds
// it passes; above them the bed erodes particle by particle and then in mass. A bed rich in
// clay holds its coarser grains.
#include <cmath>
#include <limits>

#include "transport/transport.hpp"

namespace torven {

namespace {

constexpr double SILT_LIMIT_MM = 0.0625; // coarsest cohesive grain
constexpr double CLAY_LIMIT_MM = 0.004;  // coarsest clay grain
// Tons of water per day in one ft^3/s, per lb/ft^3 of specific weight: 86400 / 2000.
constexpr double WATER_TONS_PER_DAY = 43.2;
// lb/h to tons/day: 24 / 2000.
constexpr double LB_PER_HOUR_TO_TPD = 0.012;
constexpr double SPECIFIC_GRAVITY = 2.65;
constexpr double TINY = 2.220446e-16;
// Cohesive share of the active layer below which the bed has nothing cohesive to give.
constexpr double NO_COHESIVE_BED = 1.0e-5;
// Share of a coarse fraction below which the clay does not limit it.
constexpr double NO_FRACTION = 1.0e-6;

// Settling velocity of flocs at concentration C (mg/l), ft/s: it grows with the
// concentration up to CHIND, where the flocs begin to hinder one another; above it the
// velocity follows the hindered law, scaled to meet the flocculated one at CHIND. Where
// the hindered law gives no positive velocity the suspension no longer settles.
double floc_settling(const std::array<double, 6>& ch, double C)
{
    const double chind = ch[1], m = ch[2], n = ch[3], k = ch[4], l = ch[5];
    if (C < chind) return m * std::pow(C, n);
    const double ratio = (1.0 - k * C) / (1.0 - k * chind);
    if (!(ratio > 0.0) || !std::isfinite(ratio)) return 0.0;
    return m * std::pow(chind, n) * std::pow(ratio, l);
}

// Cohesive load that leaves tube J of section I when the stress tau (lb/ft^2) lets it
// settle: the incoming load less what reaches the bed over the travel time through the
// section's reach, at the share 1 - tau/STDEP of the settling that still water would give.
void deposit(ModelState& s, int I, int J, double tau, double cin)
{
    auto& cap = s.cap;
    const auto& coh = s.cohes;
    const auto& part = s.part;
    const auto& ch = s.sedin.CHVAL;
    const int ncoh = coh.ICS2;
    if (!(cin > 0.0)) {
        for (int k = 1; k <= ncoh; ++k) cap.QSI(k) = 0.0;
        return;
    }
    // Concentration by weight, then in mg/l of the mixture.
    const double cw = cin / (part.GAMMAW * s.hyd.QSEC(I) * WATER_TONS_PER_DAY + cin);
    const double cppm = 1.0e6 * cw;
    const double C = SPECIFIC_GRAVITY * cppm / (SPECIFIC_GRAVITY - (SPECIFIC_GRAVITY - 1.0) * 1.0e-6 * cppm);
    const double stdep = s.sedin.COHES(I, 1);
    const double r = stdep > 0.0 ? 1.0 - tau / stdep : 1.0;
    // Settling exposure t r / depth (s/ft): travel time over the reach times the share of
    // settling, per foot of depth the grains fall through. Standing water lets all settle.
    double exposure = 0.0;
    if (r > 0.0) {
        exposure = cap.CVEL > 0.0 && cap.CRH > 0.0 ? s.geometry.DXSEC(I) / cap.CVEL * r / cap.CRH
                                                   : std::numeric_limits<double>::infinity();
    }
    if (C < ch[0]) {
        for (int k = 1; k <= ncoh; ++k) {
            const double x = exposure * part.FALLV(k);
            cap.QSI(k) = x > 0.0 ? coh.QINCS(J, k) * std::exp(-x) : coh.QINCS(J, k);
        }
        return;
    }
    const double ws = floc_settling(ch, C);
    const double settled = ws > 0.0 && exposure > 0.0 ? ws * C * exposure : 0.0;
    const double cout = std::fmax(0.0, C - settled);
    for (int k = 1; k <= ncoh; ++k) cap.QSI(k) = cout > TINY ? coh.QINCS(J, k) * cout / C : 0.0;
}

// Wetted bed area of tube J over the reach of section I, ft^2.
double eroding_area(const ModelState& s, int I, int J)
{
    const auto& tp = s.tubes.TP;
    return s.geometry.DXSEC(I) * section_weighted(s.sedin.C1W, s.dims.NSEC, I, [&](int i) { return tp(i, J); });
}

} // namespace

void CS_SETUP(ModelState& s)
{
    auto& coh = s.cohes;
    auto& part = s.part;
    const int nf = s.dims.NF;
    SET_DIAMETERS(s);
    coh.ICS2 = 1;
    for (int k = 2; k <= nf; ++k)
        if (part.DMM(k) < SILT_LIMIT_MM) coh.ICS2 = k;
    coh.ICLAY = false;
    for (int k = 1; k <= coh.ICS2; ++k)
        if (part.DMM(k) < CLAY_LIMIT_MM) coh.ICLAY = true;
    coh.ICLAY2 = 0;
    if (coh.ICLAY) {
        coh.ICLAY2 = 1;
        for (int k = 2; k <= nf; ++k)
            if (part.DMM(k) < CLAY_LIMIT_MM) coh.ICLAY2 = k;
    }
    coh.QINCS.resize(s.dims.NSTUBE, nf, 0.0);
}

void CS_TRANSPORT(ModelState& s, int ITUBE, int ISEC)
{
    auto& cap = s.cap;
    const auto& coh = s.cohes;
    const auto& sedin = s.sedin;
    const int I = ISEC;
    const int J = ITUBE;
    const int nf = s.dims.NF;
    const int ncoh = coh.ICS2;
    const double stdep = sedin.COHES(I, 1);
    const double stpero = sedin.COHES(I, 2);
    const double stmero = sedin.COHES(I, 3);
    const double ermass = sedin.COHES(I, 4);
    const double erstme = sedin.COHES(I, 5);
    // ERLIM is given in percent of the active layer.
    const double erlim = sedin.COHES(I, 6) / 100.0;
    const double tau = s.part.GAMMAW * cap.CRH * cap.CSLOPE;

    double pclay = 0.0;
    if (coh.ICLAY)
        for (int k = 1; k <= coh.ICLAY2; ++k) pclay += cap.PACT(k);
    // Only a bed that holds clay, at least ERLIM of it, protects its coarser grains.
    const bool clay_protects = coh.ICLAY && pclay > 0.0 && pclay >= erlim;
    double cin = 0.0;
    for (int k = 1; k <= ncoh; ++k) cin += coh.QINCS(J, k);

    const bool settles = tau <= stdep;
    if (settles || tau < stpero) {
        if (settles) deposit(s, I, J, tau, cin);
        else
            for (int k = 1; k <= ncoh; ++k) cap.QSI(k) = coh.QINCS(J, k);
        // The clay holds the coarser bed, and the coarser load settles on it.
        if (clay_protects)
            for (int k = ncoh + 1; k <= nf; ++k) cap.QSI(k) = 0.0;
        return;
    }

    double pcoh = 0.0;
    for (int k = 1; k <= ncoh; ++k) pcoh += cap.PACT(k);
    if (pcoh < NO_COHESIVE_BED) return;
    // Particle erosion grows linearly from STPERO to ERSTME at STMERO; mass erosion goes on
    // from there with the slope ERMASS.
    const double rate = tau >= stmero ? (tau - stmero) * ermass + erstme
                                      : (tau - stpero) * erstme / (stmero - stpero);
    // Each fraction leaves with its own incoming load and its share of what the bed gives
    // up: the eroded mass comes from the bed in the bed's cohesive composition.
    const double eroded = eroding_area(s, I, J) * rate * LB_PER_HOUR_TO_TPD;
    for (int k = 1; k <= ncoh; ++k) cap.QSI(k) = coh.QINCS(J, k) + eroded * cap.PACT(k) / pcoh;
    if (!clay_protects) return;
    // No coarser grain leaves the bed faster, for its share, than the clay around it. The
    // silt leaves the bed at the clay's own rate already; the sand's capacity is held to
    // the clay's outflow per share.
    double qclay = 0.0;
    for (int k = 1; k <= coh.ICLAY2; ++k) qclay += cap.QSI(k);
    const double clay_rate = qclay / pclay;
    for (int k = ncoh + 1; k <= nf; ++k)
        if (cap.PACT(k) > NO_FRACTION && cap.QSI(k) / cap.PACT(k) > clay_rate) cap.QSI(k) = clay_rate * cap.PACT(k);
}

} // namespace torven
