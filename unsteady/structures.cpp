// Discharge laws of the structures a network face can carry: weirs, radial gates and
// bridges.
#include <algorithm>
#include <cmath>

#include "unsteady/unsteady.hpp"

namespace torven {

namespace {

constexpr double SMALL_HEAD = 0.01;          // ft, least head in the derivatives
constexpr double FREE_LIMIT = 2.0 / 3.0;     // submergence ratio up to which a weir flows free

inline double energy(double z, double v, int IMODE) { return IMODE == 0 ? z + v * v / (2.0 * GRAV_NETWORK) : z; }

} // namespace

double SUB_FACT(double R, double RC)
{
    if (R <= RC) return 1.0;
    const double X = std::min((R - RC) / (1.0 - RC), 0.98);
    return (1.0 - std::pow(X, 5)) / RC;
}

StructureFlow WEIR_Q(double ZC, double L, double C, double ZU, double ZD, double VU, double VD, int IMODE)
{
    StructureFlow w;
    const double HU = energy(ZU, VU, IMODE);
    const double HD = energy(ZD, VD, IMODE);
    if (HU <= ZC || ZU <= ZC || (ZU <= ZD && IMODE != 1)) return w;
    const double R = (ZD - ZC) / (ZU - ZC);
    if (R <= FREE_LIMIT || IMODE != 0) {
        const double H = ZU - ZC;
        const double HE = HU - ZC;
        w.Q = C * L * H * std::sqrt(HE);
        w.DQU = w.Q * (0.5 / std::max(HE, SMALL_HEAD) + 1.0 / H);
    } else {
        const double DH = std::max(HU - HD, 0.0);
        const double HDN = ZD - ZC;
        w.Q = C * L * SUB_FACT(R, FREE_LIMIT) * HDN * std::sqrt(3.0 * DH);
        w.DQU = 0.5 * w.Q / std::max(DH, SMALL_HEAD);
        w.DQD = w.Q / HDN - 0.5 * w.Q / std::max(DH, SMALL_HEAD);
    }
    // The solver is handed twice the slopes of the law, which shortens the corrections of
    // a face that carries a weir.
    w.DQU *= 2.0;
    w.DQD *= 2.0;
    return w;
}

double WEIR_Z(ModelState& s, double ZC, double L, double C, double ZD, double Q, int IMODE)
{
    if (Q < 1e-10) return ZD;
    const double Z0 = ZC + std::pow(Q / (C * L), 2.0 / 3.0);
    if (IMODE != 0 || (ZD - ZC) / (Z0 - ZC) <= FREE_LIMIT) return Z0;
    double Z = Z0;
    for (int pass = 1;; ++pass) {
        const double R = (ZD - ZC) / (Z - ZC);
        const double q = Q / (C * L * SUB_FACT(R, FREE_LIMIT) * (ZD - ZC));
        const double ZN = q * q / 3.0 + ZD;
        const double D = ZN - Z;
        Z = 0.5 * (ZN + Z);
        if (std::fabs(D) <= 0.0001) break;
        if (pass > 3000) ERR_SUB(s, "weir", "wse did not converge", -1, 0);
    }
    return Z;
}

StructureFlow GATE_Q(const GateParams& G, double OPEN, double ZU, double ZD, double HU, double HD)
{
    StructureFlow g;
    if (OPEN <= 0.0 || ZU <= ZD) return g;
    // The orifice: free, under the head on the centre of the opening, while the tail water
    // stays below that centre; drowned, under the difference of the two heads, once it
    // stands above it. The two laws meet with the tail water at the centre.
    const double centre = G.SILL + 0.5 * OPEN;
    const bool drowned = HD > centre;
    const double H = HU - (drowned ? HD : centre);
    if (H <= 0.0) return g;
    g.Q = G.CD * G.WIDTH * OPEN * std::sqrt(2.0 * GRAV_NETWORK * H);
    g.DQU = 0.5 * g.Q / std::max(H, SMALL_HEAD);
    if (drowned) g.DQD = -g.DQU;
    return g;
}

double GATE_OPENING(ModelState& s, const GateParams& G, double THOUR)
{
    if (G.OPENMODE < 1) ERR_SUB(s, "gateRadial", "error in gate opening input", -1, 0);
    const double minutes = THOUR * 60.0;
    double open = G.OPEN0;
    if (minutes >= G.TSTART) open += G.RATE * (minutes - G.TSTART);
    return std::clamp(open, G.OPENMIN, G.OPENMAX);
}

StructureFlow GATERADIAL(ModelState& s, const GateParams& G, double THOUR, double ZU, double ZD, double VU,
                         double VD)
{
    const double open = GATE_OPENING(s, G, THOUR);
    const int mode = G.HEADMODE == 0 ? 0 : 1;
    // Below the gate lip the water passes over the sill as over a weir.
    if (ZU < G.SILL + open) return WEIR_Q(G.SILL, G.WIDTH, G.CW, ZU, ZD, VU, VD, mode);
    return GATE_Q(G, open, ZU, ZD, energy(ZU, VU, mode), energy(ZD, VD, mode));
}

double GATERADIAL_STAGE(ModelState& s, const GateParams& G, double THOUR, double ZD, double Q)
{
    const double lo0 = std::max(ZD, G.SILL);
    if (Q < 1e-10) return lo0;
    const auto q = [&](double z) { return GATERADIAL(s, G, THOUR, z, ZD, 0.0, 0.0).Q; };
    double lo = lo0, hi = lo0 + 1.0;
    int it = 0;
    while (q(hi) < Q) {
        lo = hi;
        hi = lo0 + 2.0 * (hi - lo0);
        if (++it > 3000) ERR_SUB(s, "gateRadial", "steady flow wse did not converge", -1, 0);
    }
    for (it = 0; hi - lo > 0.0001; ++it) {
        const double mid = 0.5 * (lo + hi);
        if (q(mid) < Q) lo = mid;
        else hi = mid;
        if (it > 3000) ERR_SUB(s, "gateRadial", "steady flow wse did not converge", -1, 0);
    }
    return 0.5 * (lo + hi);
}

double BRIDGE(const BridgeParams& B, double ZU, double ZD)
{
    double Q = 0.0;
    // Flow through the opening, with the water at the mean of the two stages up to the
    // low chord; piers blocking more than 9 % of the width reduce the coefficient.
    const double zw = std::min(0.5 * (ZU + ZD), B.LOWCHORD);
    double area = 0.0, width = 0.0;
    for (std::size_t j = 1; j < B.Y.size(); ++j) {
        const double dx = std::fabs(B.Y[j] - B.Y[j - 1]);
        const double d1 = std::max(zw - B.Z[j - 1], 0.0);
        const double d2 = std::max(zw - B.Z[j], 0.0);
        if (d1 <= 0.0 && d2 <= 0.0) continue;
        // Share of the segment under water, for a segment that the water surface cuts.
        const double wet = (d1 > 0.0 && d2 > 0.0) ? 1.0 : std::max(d1, d2) / std::fabs(B.Z[j] - B.Z[j - 1]);
        area += 0.5 * (d1 + d2) * dx * wet;
        width += dx * wet;
    }
    if (area > 0.0 && width > 0.0 && ZU > ZD) {
        const double ratio = std::min(B.PIERWIDTH / width, 1.0);
        double cd = B.CD;
        if (ratio > 0.09) cd *= 1.09 - ratio;
        Q += cd * area * (1.0 - ratio) * std::sqrt(2.0 * GRAV_NETWORK * (ZU - ZD));
    }
    for (const BridgeWeir* w : {&B.DECK, &B.ROAD}) {
        const double H = ZU - w->CREST;
        if (H <= 0.0) continue;
        const double S = (ZD - w->CREST) / H;
        double sub = 1.0;
        if (S > 0.96) sub = 1.0 - std::pow(S - 0.76, 3) * (400.0 * S - 350.0);
        else if (S > 0.76) sub = 1.0 - std::pow(S - 0.76, 3) * (133.0 * S - 93.74);
        const double hw = w->WIDTH > 0.0 ? H / w->WIDTH : 0.0;
        const double cw = hw <= 0.15 ? 3.02 * std::pow(H, 0.015) : 0.27 * hw + 3.0195;
        Q += cw * w->LENGTH * std::max(sub, 0.0) * w->FACTOR * std::pow(H, 1.5);
    }
    return Q;
}

} // namespace torven
