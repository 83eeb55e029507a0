// Transport capacity of one stream tube at one section: the hydraulic variables the
// formulas read, the choice of formula, and the limit on the total concentration.
#include <cmath>

#include "transport/transport.hpp"

namespace torven {

namespace {

constexpr double SECONDS_PER_DAY = 86400.0;
// ppm x ft^3/s to tons/day.
constexpr double PPM_CFS_TO_TPD = 0.002696;
// Largest total concentration by weight, ppm.
constexpr double CONC_LIMIT_PPM = 800000.0;

[[noreturn]] void bad_equation(ModelState& s)
{
    constexpr const char* BAD_ISED = "(/,/,' ERROR: bad sediment equation number.')";
    constexpr const char* STOPPED = "(' TORVEN stopped.')";
    s.files.out.put(layout(BAD_ISED) + layout(STOPPED));
    stop_run(1, one_line(layout(BAD_ISED)));
}

// Weighted tube hydraulics of section I: the capacity of a tube may look at its neighbours
// upstream and downstream through the weights of record C2.
void weight_hydraulics(ModelState& s, int I, int J, bool with_width)
{
    auto& cap = s.cap;
    auto& tubes = s.tubes;
    auto weighted = [&](const Array2<double>& X) {
        return section_weighted(s.sedin.C2W, s.dims.NSEC, I, [&](int i) { return X(i, J); });
    };
    cap.CRH = weighted(tubes.TR);
    cap.CSLOPE = weighted(tubes.TS);
    cap.CVEL = weighted(tubes.TV);
    cap.CAREA = weighted(tubes.TA);
    if (with_width) cap.CWIDTH = weighted(tubes.TW);
    else cap.CWIDTH = cap.CRH > 0.0 ? cap.CAREA / cap.CRH : 0.0;
    cap.CQ = cap.CVEL * cap.CAREA;
}

// Wash-load value of the current time step (records SP, S1).
double step_wash_load(const ModelState& s)
{
    const auto& washr = s.sedin.WASHR;
    const int it = s.run.IT;
    if (it < 1 || it > static_cast<int>(washr.size())) return 0.0;
    return washr[static_cast<std::size_t>(it - 1)];
}

} // namespace

bool try_capacity_by_formula(ModelState& s, double CV)
{
    switch (s.sedin.ISED) {
    case 1: MEYER(s); return true;
    case 2: LAURSEN(s); return true;
    case 3: TOFFAL(s); return true;
    case 4: ENGHANS(s); return true;
    case 5: ACKERS(s); return true;
    case 6: YANG(s, 1973); return true;
    case 7: YANG(s, 1979); return true;
    case 8: PARKER(s); return true;
    case 9: YELLOW1(s, CV); return true;
    case 10: ACKERSR(s); return true;
    case 11: DUBOYS(s); return true;
    case 12: LAURSEN2(s); return true;
    case 13: ASHIDA(s); return true;
    case 14: TSINGHUA(s); return true;
    case 15: RJGARDE(s); return true;
    default: return false;
    }
}

void capacity_by_formula(ModelState& s, double CV)
{
    auto& cap = s.cap;
    if (!try_capacity_by_formula(s, CV)) bad_equation(s);
    // The calibration factor of each fraction (--params), on the formula's capacity and on
    // the zone formula's parts of it.
    if (cap.QSSCALE.empty()) return;
    for (int k = 1; k <= s.dims.NF; ++k) {
        const double f = cap.QSSCALE(k);
        cap.QSI(k) *= f;
        if (!cap.QSUSP.empty()) cap.QSUSP(k) *= f;
        if (!cap.QBED.empty()) cap.QBED(k) *= f;
    }
}

void GETSEDQ(ModelState& s, double DT, int ISEC, int ITUBE, bool with_cohesive)
{
    auto& cap = s.cap;
    auto& sedin = s.sedin;
    auto& hyd = s.hyd;
    auto& loads = s.loads;
    const int I = ISEC;
    const int J = ITUBE;
    const int nf = s.dims.NF;

    double CV = 0.0;
    if (sedin.ISED == 9) {
        // Volumetric concentration of the sediment arriving in this tube, wash load included.
        const double loadin = I == 1 ? loads.QSUPT(J) : loads.QSOUT(I - 1, J);
        const double water = hyd.QSEC(I) * DT * SECONDS_PER_DAY;
        CV = water > 0.0 ? (1.0 + step_wash_load(s)) * loadin * sedin.SEDVOL / water : 0.0001;
        if (CV < 0.0) CV = 0.0001;
        if (CV >= 1.0) CV = 0.9999;
    }
    weight_hydraulics(s, I, J, false);
    capacity_by_formula(s, CV);

    if (sedin.ICOHES > 0 && with_cohesive) {
        CS_TRANSPORT(s, J, I);
        double tot = 0.0;
        for (int k = 1; k <= nf; ++k) tot += cap.QSI(k);
        const double q = hyd.QSEC(I);
        const double c = q > 0.0 ? tot / (q * PPM_CFS_TO_TPD) : 0.0;
        if (c > CONC_LIMIT_PPM) {
            const double f = CONC_LIMIT_PPM / c;
            for (int k = 1; k <= nf; ++k) cap.QSI(k) *= f;
        }
    }
}

void GETSEDQ1ST(ModelState& s, int ITUBE)
{
    if (s.sedin.ISED == 9) {
        constexpr const char* NO_EQUIL_9 = "(/,/,' ERROR: equilibrium condition at 1st cross section',/,"
                                           "'        cannot be used with ISED = 9 in record SE.')";
        constexpr const char* STOPPED = "(' TORVEN stopped.')";
        s.files.out.put(layout(NO_EQUIL_9) + layout(STOPPED));
        stop_run(1, one_line(layout(NO_EQUIL_9)));
    }
    weight_hydraulics(s, 1, ITUBE, true);
    capacity_by_formula(s, 0.0);
}

double DIAM(const double* P, const double* DU, const double* DL, double F, int N)
{
    constexpr double TIE = 2.220446e-16;
    const double target = 100.0 * F;
    double cprev = 0.0;
    double c = 0.0;
    for (int k = 1; k <= N; ++k) {
        cprev = c;
        c += 100.0 * P[k - 1];
        if (std::fabs(c - target) < TIE) return DU[k - 1];
        if (c > target) {
            const double lo = k == 1 ? std::log10(DL[0]) : std::log10(DU[k - 2]);
            const double hi = std::log10(DU[k - 1]);
            const double logd = lo + (target - cprev) / (c - cprev) * (hi - lo);
            return std::pow(10.0, logd);
        }
    }
    // The shares never reach the wanted fraction: the coarsest limit is the best bound.
    return DU[N - 1];
}

double kept_diameter(ModelState& s, double F)
{
    auto& cap = s.cap;
    const auto& sedin = s.sedin;
    const int nf = s.dims.NF;
    const double* p = cap.PACT.data();
    const double* du = sedin.DRU.data();
    const double* dl = sedin.DRL.data();
    bool same = cap.DKEYF == F && cap.DKEY.size() == 3 * nf;
    for (int k = 0; same && k < nf; ++k)
        same = cap.DKEY(k + 1) == p[k] && cap.DKEY(nf + k + 1) == du[k] && cap.DKEY(2 * nf + k + 1) == dl[k];
    if (same) return cap.DKEPT;
    if (cap.DKEY.size() != 3 * nf) cap.DKEY.resize(3 * nf);
    for (int k = 0; k < nf; ++k) {
        cap.DKEY(k + 1) = p[k];
        cap.DKEY(nf + k + 1) = du[k];
        cap.DKEY(2 * nf + k + 1) = dl[k];
    }
    cap.DKEYF = F;
    cap.DKEPT = DIAM(p, du, dl, F, nf);
    cap.DPOWX = 0.0;
    return cap.DKEPT;
}

double kept_diameter_power(ModelState& s, double F, double x)
{
    auto& cap = s.cap;
    const double d = kept_diameter(s, F);
    if (cap.DPOWX != x) {
        cap.DPOW = std::pow(d, x);
        cap.DPOWX = x;
    }
    return cap.DPOW;
}

} // namespace torven
