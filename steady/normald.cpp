#include <cmath>

#include "geometry/geometry.hpp"
#include "steady/steady.hpp"

namespace torven {

namespace {

constexpr double NO_NORMAL_STAGE = 99999.0; // ft, WSEN of a section without normal depth
constexpr double NO_NORMAL_DEPTH = 999.9;   // ft, YN of a section without normal depth
constexpr double NO_NORMAL_FROUDE = 0.001;  // FROUDE of a section without normal depth

// Energy balance of uniform flow at stage z of section I: the bed slope less the loss
// gradient over one reach with the water surface parallel to the bed. With `self` the
// section is its own partner (friction slope only); otherwise the upstream neighbour
// stands at the parallel stage and the eddy loss between the two counts too.
double uniform_residual(ModelState& s, int I, double z, bool self)
{
    auto& hyd = s.hyd;
    auto& geo = s.geometry;
    double A1, R1, D1, K1;
    GEOMTRY(s, I, A1, R1, D1, K1, z);
    if (self) {
        const double HF = FRLOSS(s, geo.DXNEXT(I), I, I, K1, K1);
        return geo.BSLOPE(I) - HF / geo.DXNEXT(I);
    }
    const int P = I - 1;
    const double DX = geo.DXNEXT(P);
    double A2, R2, D2, K2;
    GEOMTRY(s, P, A2, R2, D2, K2, z + geo.BSLOPE(I) * DX);
    const double HF = FRLOSS(s, DX, P, I, K2, K1);
    double CE = 0.0;
    if ((A1 - A2) / A2 > 0.001) CE = 0.3;
    else if ((A2 - A1) / A1 > 0.001) CE = 0.1;
    const double V1 = hyd.QSEC(I) / A1;
    const double V2 = hyd.QSEC(P) / A2;
    const double HE = CE * std::fabs(hyd.ALPHA(P) * V2 * V2 - hyd.ALPHA(I) * V1 * V1) / TWO_GRAV_NORMAL;
    return geo.BSLOPE(I) - (HF + HE) / DX;
}

} // namespace

void NORMALD(ModelState& s)
{
    auto& hyd = s.hyd;
    auto& geo = s.geometry;
    auto& dbg = s.files.dbg;
    const int iprint = s.run.IPRINT;
    const bool metric = s.opts.METRIC;
    const double unit = metric ? FT_TO_M : 1.0;
    const double unit_area = metric ? FT2_TO_M2 : 1.0;

    if (iprint >= 1) {
        constexpr const char* BOX =
            "(/,/,18X,'    *************************************',/,18X,'    *   NORMAL DEPTH PROPERTIES TABLE   *',/,18X,'    *************************************')";
        constexpr const char* HEAD = "(/,2X,'STA.  BOTTOM     BOTTOM      FLOW     NORM FLOW','  FROUDE   NORMAL     NORMAL')";
        constexpr const char* UNITS_EN =
            "(3X,'ID  ELEVATION   SLOPE       AREA     VELOCITY','     N0.    DEPTH     W.S.ELV.',/,9X,'(ft)',17X,'(ft^2)     (ft/s)',14X,'(ft)       (ft)',/,80('*'))";
        constexpr const char* UNITS_SI =
            "(3X,'ID  ELEVATION   SLOPE       AREA     VELOCITY','     N0.    DEPTH     W.S.ELV.',/,10X,'(m)',18X,'(m^2)      (m/s)',14X,'(m)        (m)',/,80('*'))";
        dbg.put(layout(BOX));
        dbg.put(layout(HEAD));
        dbg.put(layout(metric ? UNITS_SI : UNITS_EN));
    }
    constexpr const char* ROW = "(I4,ES12.5,3(ES11.3),F7.3,ES11.3,ES12.5)";
    constexpr const char* ROW_NO_ROOT = "(I4,ES12.5,3(ES11.3),F7.3,ES11.3,ES12.5,2X,'*')";
    constexpr const char* TRACE_START = "(A,2(ES12.4))";
    constexpr const char* TRACE_VALUE = "(A,ES12.4)";
    constexpr const char* TRACE_BISECT = "(A,I5,2(ES12.4))";

    // A section is its own partner until a section with a falling bed has been met
    // upstream of it: before that there is no reach above it to balance against.
    bool falling_bed_above = false;
    for (int I = 1; I <= s.dims.NSEC; ++I) {
        if (I > 1 && geo.BSLOPE(I - 1) > 0.0) falling_bed_above = true;
        const bool self_only = !falling_bed_above;

        auto no_normal_depth = [&](const char* row) {
            hyd.WSEN(I) = NO_NORMAL_STAGE;
            hyd.YN(I) = NO_NORMAL_DEPTH;
            hyd.ALPHA(I) = 1.0;
            hyd.FROUDE(I) = NO_NORMAL_FROUDE;
            // The table shows a huge area and a vanishing velocity for such a section.
            if (iprint >= 1)
                dbg.put(layout(row, I, geo.THALWEG(I) * unit, geo.BSLOPE(I), 99999.0 * unit_area, 0.001 * unit,
                               hyd.FROUDE(I), hyd.YN(I) * unit, hyd.WSEN(I) * unit));
        };

        if (geo.BSLOPE(I) <= 0.0) {
            no_normal_depth(ROW);
            continue;
        }

        // Lower bound at the thalweg, where the loss of so shallow a flow always exceeds
        // the bed drop.
        double zl = geo.THALWEG(I);
        double Gl = -0.1;
        if (iprint >= 4) dbg.put(layout(TRACE_START, " In subroutine normald... WSEL2, G1(START) = ", zl, Gl));

        double zu = 0.0, Gu = -1.0;
        for (int n = 1; n <= 3; ++n) {
            zu = geo.ZMAX(I) + 80.0 * n;
            const bool self = self_only || hyd.WSEN(I - 1) == NO_NORMAL_STAGE;
            Gu = uniform_residual(s, I, zu, self);
            if (iprint >= 4) {
                dbg.put(layout(TRACE_VALUE, " In subroutine NORMALD... WSEU2 = ", zu));
                dbg.put(layout(TRACE_VALUE, " In subroutine NORMALD... G1   = ", Gu));
            }
            if (Gu >= 0.0) break;
        }
        if (Gu < 0.0) {
            no_normal_depth(ROW_NO_ROOT);
            continue;
        }

        const bool self = self_only || geo.BSLOPE(I - 1) <= 0.0;
        double zm = 0.5 * (zl + zu);
        double zprev = zm;
        for (int kount = 1; kount <= 500; ++kount) {
            const double G = uniform_residual(s, I, zm, self);
            if (iprint >= 4) dbg.put(layout(TRACE_BISECT, " IN SUBROUTINE NORMALD... KOUNT, GAV, WSE2 =", kount, G, zm));
            if (std::fabs(G) <= 1.0e-7 || (kount >= 2 && std::fabs(zm - zprev) <= 1.0e-7)) break;
            if (Gl * G > 0.0) {
                zl = zm;
                Gl = G;
            } else {
                zu = zm;
            }
            zprev = zm;
            zm = 0.5 * (zl + zu);
        }

        double A, R, D, K;
        GEOMTRY(s, I, A, R, D, K, zm);
        hyd.WSEN(I) = zm;
        hyd.YN(I) = zm - geo.THALWEG(I);
        const double V = hyd.QSEC(I) / A;
        hyd.FROUDE(I) = V / std::sqrt(GRAV_CRIT * D / hyd.ALPHA(I));
        if (iprint >= 1)
            dbg.put(layout(ROW, I, geo.THALWEG(I) * unit, geo.BSLOPE(I), A * unit_area, V * unit, hyd.FROUDE(I),
                           hyd.YN(I) * unit, hyd.WSEN(I) * unit));
    }
}

} // namespace torven
