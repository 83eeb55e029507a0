#include <cmath>

#include "geometry/geometry.hpp"
#include "steady/steady.hpp"

namespace torven {

namespace {

// Residual of the critical-flow condition at stage z: 1 - Q^2 T alpha / (g A^3), negative
// below critical depth and positive above it. Leaves the conveyance of the stage in K.
double critical_residual(ModelState& s, int I, double z, double& K)
{
    auto& hyd = s.hyd;
    double A, R, D;
    GEOMTRY(s, I, A, R, D, K, z);
    const double Q = hyd.QSEC(I);
    const double T = A / D;
    return 1.0 - Q * Q * T * hyd.ALPHA(I) / (GRAV_CRIT * A * A * A);
}

} // namespace

void CRITCLD(ModelState& s, double TOL)
{
    auto& hyd = s.hyd;
    auto& geo = s.geometry;
    auto& dbg = s.files.dbg;
    const int iprint = s.run.IPRINT;
    const bool metric = s.opts.METRIC;

    if (iprint >= 1) {
        constexpr const char* HEAD_EN =
            "(/,25X,'  CRITICAL        CRITICAL ',/,25X,' DEPTH (ft)     W.S.ELV.(ft)',/,24X,' ****************************')";
        constexpr const char* HEAD_SI =
            "(/,25X,'  CRITICAL        CRITICAL ',/,25X,'  DEPTH (m)      W.S.ELV.(m)',/,24X,' ****************************')";
        dbg.put(layout(metric ? HEAD_SI : HEAD_EN));
    }
    constexpr const char* TRACE = "(A,ES12.4,2I5)";
    constexpr const char* ROW = "(24X,ES12.4,4X,ES12.5)";
    const double unit = metric ? FT_TO_M : 1.0;

    for (int I = 1; I <= s.dims.NSEC; ++I) {
        double K = 0.0;
        // The section properties take a stage below 0.001 ft as "no stage" and fall back
        // on the critical stage; during the search that must not be the last flow's.
        hyd.WSEC(I) = 0.0;
        // Upper bound: a stage well above the section where the flow is subcritical.
        double zu = 0.0, Fu = -1.0;
        for (int n = 1; n <= 3; ++n) {
            zu = geo.ZMAX(I) + 20.0 * n;
            Fu = critical_residual(s, I, zu, K);
            if (iprint >= 4) {
                dbg.put(layout(TRACE, " IN SUBROUTINE CRITCLD...WSE1, ISTA, KOUNT2 =", zu, I, n));
                dbg.put(layout(TRACE, " IN SUBROUTINE CRITCLD...  F1, ISTA, KOUNT2 =", Fu, I, n));
            }
            if (Fu >= 0.0) break;
        }

        double result = zu;
        if (Fu >= 0.0) {
            double zl = geo.THALWEG(I);
            double zprev = 0.0, zm = zu;
            for (int m = 1; m <= 50; ++m) {
                zm = 0.5 * (zu + zl);
                const double Fm = critical_residual(s, I, zm, K);
                if (iprint >= 4) {
                    dbg.put(layout(TRACE, " IN SUBROUTINE CRITCLD...WSEAV, ISTA, KOUNT =", zm, I, m));
                    dbg.put(layout(TRACE, " IN SUBROUTINE CRITCLD...  FAV, ISTA, KOUNT =", Fm, I, m));
                }
                if (m >= 2 && std::fabs(zm - zprev) <= TOL) {
                    zm = 0.5 * (zu + zprev);
                    break;
                }
                if (std::fabs(Fm) <= TOL) break;
                if (Fu * Fm >= 0.0) {
                    zu = zm;
                    Fu = Fm;
                } else {
                    zl = zm;
                }
                zprev = zm;
            }
            result = zm;
        }

        const double Q = hyd.QSEC(I);
        hyd.WSEC(I) = result;
        hyd.YC(I) = result - geo.THALWEG(I);
        hyd.YSEQ(I) = hyd.YC(I);
        hyd.WSEQ(I) = result;
        hyd.SLOPEC(I) = (Q / K) * (Q / K);
        if (iprint >= 1) dbg.put(layout(ROW, hyd.YC(I) * unit, hyd.WSEC(I) * unit));
    }
}

} // namespace torven
