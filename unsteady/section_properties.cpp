// Section properties of the network model: panels of equal roughness summed into the
// subsections and the whole section, and the bottom of a section.
#include <algorithm>
#include <cmath>

#include "unsteady/unsteady.hpp"

namespace torven {

namespace {

// Conveyance of a panel K = c A^a P^b under the roughness law of the run, and its
// exponents a and b, which give the rate of change with the stage
// dK/dz = K (a T/A + b dP/dz / P) for the panel's top width T.
struct PanelLaw {
    double a, b;
};
inline PanelLaw panel_law(int irough) { return irough == 1 ? PanelLaw{5.0 / 3.0, -2.0 / 3.0} : PanelLaw{1.5, -0.5}; }

inline double panel_conveyance(int irough, double manning, double r, double A, double P)
{
    switch (irough) {
    case 2: return r * A * std::sqrt(A / P);
    case 3: return A * std::sqrt(EIGHT_GRAV_DW * A / (P * r));
    default: return manning / r * A * std::pow(A / P, 2.0 / 3.0);
    }
}

} // namespace

namespace SECTION_PROPERTIES_MOD {

void INIT_PROP(SecProp& REC)
{
    REC.ISTATP = 0;
    REC.KP = REC.RP = REC.DP = REC.VP = REC.TWP = REC.TIP = REC.TAUP = REC.SFP = 0.0;
    REC.AP = REC.AIP = REC.PP = REC.ALFP = REC.BETP = REC.YCP = REC.ZCP = 0.0;
    REC.DKP = REC.DTP = REC.DPP = 0.0;
}

void ADD_PROP(const SecProp& SUB, SecProp& TOT)
{
    const double A = TOT.AP + SUB.AP;
    if (A > 1e-10) {
        // SUB carries first moments of its area; TOT keeps centroids.
        TOT.YCP = (TOT.YCP * TOT.AP + SUB.YCP) / A;
        TOT.ZCP = (TOT.ZCP * TOT.AP + SUB.ZCP) / A;
    }
    TOT.KP += SUB.KP;
    TOT.TWP += SUB.TWP;
    TOT.TIP += SUB.TIP;
    TOT.AP += SUB.AP;
    TOT.AIP += SUB.AIP;
    TOT.PP += SUB.PP;
    TOT.DKP += SUB.DKP;
    TOT.DTP += SUB.DTP;
    if (TOT.PP > 1e-10 && TOT.TWP > 1e-10) {
        TOT.RP = TOT.AP / TOT.PP;
        TOT.DP = TOT.AP / TOT.TWP;
        TOT.ISTATP = 0;
    } else {
        TOT.ISTATP = -1;
    }
}

void FLOW_PROP(SecProp& REC, double UCON4)
{
    if (REC.KP > 1e-10 && REC.AP > 1e-10) {
        REC.VP = REC.QP / REC.AP;
        REC.SFP = (REC.QP / REC.KP) * (REC.QP / REC.KP);
        REC.TAUP = REC.SFP * REC.RP * UCON4;
        REC.ISTATP = 0;
    } else {
        REC.ISTATP = -1;
    }
}

void SECTION_PROPERTIES(ModelState& s, int K, PropGroup& GRP, double YLEFT, double YRIGHT, int ISPLIT)
{
    auto& net = s.net;
    const NetSection& xc = net.XCNET(K);
    const int NP = net.NPTS(K);
    const auto Z = net.YPTU.row(K);
    const auto Y = net.XPTU.row(K);
    const auto RN = net.RPTU.row(K);
    const auto IBLK = net.IBLK.row(K);
    const auto WPPT = net.WPPT.row(K);
    const int irough = s.opts.IROUGH;
    const PanelLaw law = panel_law(irough);
    const double W = GRP(PROP_WHOLE).WSP;

    for (int r = 1; r <= 4; ++r) INIT_PROP(GRP(r));
    SecProp acc; // the panel being built
    for (int j = 1; j <= NP; ++j) WPPT[j] = 0.0;

    // A panel closes into its subsection; its conveyance rate follows from the rates of
    // its area and perimeter.
    const auto close_panel = [&](int into) {
        if (acc.KP > 0.0) acc.DKP = acc.KP * (law.a * acc.TWP / acc.AP + law.b * acc.DPP / acc.PP);
        ADD_PROP(acc, GRP(into));
        INIT_PROP(acc);
    };

    // Adds the wet part of the segment from point i-1 to point i to the panel.
    const auto add_segment = [&](int i) {
        const double dz_full = Z[i] - Z[i - 1];
        const double dx_full = std::fabs(Y[i] - Y[i - 1]) * xc.XCWF;
        const double ZL = std::min(Z[i - 1], W);
        const double ZR = std::min(Z[i], W);
        // Wet fractions of the segment by depth and by the lateral limits.
        double FV;
        if (std::fabs(dz_full) <= 1e-10) FV = Z[i] <= W ? 1.0 : 0.0;
        else FV = std::fabs((ZR - ZL) / dz_full);
        const double YL = std::max(Y[i - 1], YLEFT);
        const double YR = std::min(Y[i], YRIGHT);
        double FH = std::fabs(dx_full) <= EPSP ? 1.0 : std::max(YR - YL, 0.0) / dx_full;
        if (IBLK[i - 1] != 0 && IBLK[i] != 0) FH = 0.0;
        const double F = std::min(FV, FH);
        const double DX = F * dx_full;
        const double DZ = F * dz_full;
        const double DEP = std::max(W - (ZL + ZR) / 2.0, 0.0);
        const double AS = DX * DEP;
        WPPT[i] = std::fabs(DX) + std::fabs(DZ) <= 0.0 ? 0.0 : std::sqrt(DX * DX + DZ * DZ);

        if (WPPT[i] > EPSP) {
            acc.PP += WPPT[i];
            acc.TWP += DX;
            acc.AP += AS;
            const double C = DZ / (6.0 * std::max(DEP, 1e-10)) + 1.0;
            acc.YCP += (C * DX / 2.0 + Y[i - 1]) * AS;
            acc.ZCP += (W - DEP / 2.0) * AS;
            // A segment cut by the water surface widens and lengthens as the stage rises.
            const bool cut = (Z[i - 1] > W) != (Z[i] > W) && std::fabs(dz_full) > 1e-10 && FV <= FH;
            if (cut) {
                acc.DTP += dx_full / std::fabs(dz_full);
                acc.DPP += std::sqrt(dx_full * dx_full + dz_full * dz_full) / std::fabs(dz_full);
            }
            // The panel's conveyance takes the roughness of its latest wet segment.
            if (acc.PP > 1e-10) acc.KP = panel_conveyance(irough, net.UCON[0], RN[i - 1], acc.AP, acc.PP);
        } else {
            acc.AIP += AS;
            acc.TIP += DX;
        }
    };

    for (int i = 2; i <= NP; ++i) {
        // A segment above the water adds nothing, but a roughness change there still
        // closes the panel, so that wet stretches of different roughness stay apart.
        if (!(Z[i - 1] > W && Z[i] > W) || i == xc.IPL || i == xc.IPR || i == NP) add_segment(i);
        // Values written 0.0011 apart stay together whatever the rounding of their binary forms.
        const bool change = std::fabs(RN[i - 1] - RN[i]) > ROUGHNESS_STEP * (1.0 + 1e-9);
        if (ISPLIT == 0) {
            if (i == NP || change) close_panel(PROP_MAIN);
        } else if (i <= xc.IPL) {
            if (i == xc.IPL || i == NP || change) close_panel(PROP_LEFT);
        } else if (i > xc.IPR) {
            if (i == NP || change) close_panel(PROP_RIGHT);
        } else if (i == NP || i == xc.IPR || change) {
            close_panel(PROP_MAIN);
        }
    }

    // The subsections into the whole section, their centroids weighted by area.
    SecProp& whole = GRP(PROP_WHOLE);
    int used = 0;
    for (int r = 1; r <= 3; ++r) {
        SecProp part = GRP(r);
        part.YCP *= part.AP;
        part.ZCP *= part.AP;
        ADD_PROP(part, whole);
        if (GRP(r).KP > 1e-10) ++used;
    }

    if (whole.KP > 1e-10) {
        double S = 0.0;
        for (int r = 1; r <= 3; ++r) {
            GRP(r).QP = whole.QP * GRP(r).KP / whole.KP;
            S += std::pow(GRP(r).KP, 3) / std::max(GRP(r).AP * GRP(r).AP, EPSP);
        }
        double alpha = 1.0;
        if (used > 1) alpha = std::clamp(whole.AP * whole.AP * S / std::pow(whole.KP, 3), 1.0, 1.3);
        whole.ALFP = GRP(PROP_MAIN).ALFP = alpha;
        whole.BETP = GRP(PROP_MAIN).BETP = 1.0;
    }
    for (int r = 1; r <= 4; ++r) FLOW_PROP(GRP(r), net.UCON[3]);
}

} // namespace SECTION_PROPERTIES_MOD

namespace FIND_BOTTOM_MOD {

void FIND_BOTTOM(ModelState& s, int K, double WS, double& ZMEAN, double& ZBOT)
{
    auto& net = s.net;
    const int NP = net.NPTS(K);
    const auto Z = net.YPTU.row(K);
    const auto Y = net.XPTU.row(K);
    const auto IBLK = net.IBLK.row(K);
    const NetSection& xc = net.XCNET(K);
    ZMEAN = 0.0;
    ZBOT = Z[1] + 10000000.0;
    // Points at or beyond the lateral limits do not convey; the obstruction,
    // ineffective-flow, lid and levee lists of the sections are empty.
    for (int j = 1; j <= NP; ++j) IBLK[j] = (Y[j] <= net.YLLIM(K) || Y[j] >= net.YRLIM(K)) ? 1 : 0;
    int n = 0;
    double sum = 0.0;
    for (int j = 1; j <= NP; ++j) {
        if (IBLK[j] != 0) continue;
        ZBOT = std::min(ZBOT, Z[j]);
        if (Z[j] < WS) {
            sum += Z[j];
            ++n;
        }
    }
    ZMEAN = n > 0 ? sum / n : 0.5 * (Z[xc.IPL] + Z[xc.IPR]);
}

} // namespace FIND_BOTTOM_MOD

void section_at(ModelState& s, int K, double Z, PropGroup& GRP)
{
    auto& net = s.net;
    GRP(PROP_WHOLE).WSP = Z;
    double zmean = 0.0, zbot = 0.0;
    FIND_BOTTOM_MOD::FIND_BOTTOM(s, K, Z, zmean, zbot);
    GRP(PROP_WHOLE).ZBOT = zbot;
    const int NP = net.NPTS(K);
    SECTION_PROPERTIES_MOD::SECTION_PROPERTIES(s, K, GRP, net.XPTU(K, 1), net.XPTU(K, NP), 0);
}

} // namespace torven
