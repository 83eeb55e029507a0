#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "tubes/tubes.hpp"

namespace torven {

namespace {

// A target conveyance that comes within this of the cumulative conveyance at a point puts
// the boundary on the point (the single-precision value of 1e-7).
constexpr double ON_POINT = static_cast<double>(1.0e-7f);

using Row = Array2<double>::RowView<const double>;

// Bed elevation at the lateral coordinate xb on the segment from point j to point j+1 of a
// section of N surveyed points, where x[j] < xb <= x[j+1]. A boundary standing on a point
// takes the lowest of the points at that coordinate, so on a vertical bank it is the foot.
double bed_at(Row x, Row y, int N, int j, double xb)
{
    if (xb < x[j + 1]) return y[j + 1] + (xb - x[j + 1]) * (y[j + 1] - y[j]) / (x[j + 1] - x[j]);
    double zb = y[j + 1];
    for (int k = j; k >= 3 && EQUALS(x[k], xb); --k) zb = std::min(zb, y[k]);
    for (int k = j + 2; k <= N + 2 && EQUALS(x[k], xb); ++k) zb = std::min(zb, y[k]);
    return zb;
}

// The whole section as its only tube.
void single_tube(ModelState& s, int I)
{
    auto& tub = s.tubes;
    auto& hyd = s.hyd;
    tub.TK(I, 1) = hyd.CONV(I);
    tub.TA(I, 1) = hyd.AREA(I);
    tub.TV(I, 1) = hyd.QSEC(I) / hyd.AREA(I);
    tub.TP(I, 1) = hyd.WPER(I);
    tub.TW(I, 1) = hyd.TWIDTH(I);
    tub.TR(I, 1) = hyd.HRAD(I);
    tub.XT(I, 1) = hyd.XLEFT(I);
    tub.XT(I, 2) = hyd.XRIGHT(I);
    tub.TS(I, 1) = std::pow(hyd.QSEC(I) / hyd.CONV(I), 2);
}

// Boundaries where the cumulative conveyance reaches m/NSTUBE of the section total; each
// tube takes what lies between its boundaries, interpolated linearly within a segment.
void equal_conveyance_tubes(ModelState& s, int I)
{
    auto& tub = s.tubes;
    auto& hyd = s.hyd;
    auto& geo = s.geometry;
    const int nt = s.dims.NSTUBE;
    const int L = geo.NPOINTS(I) + 3;
    const Row x = std::as_const(geo.XPT).row(I);
    const Row kcum = std::as_const(hyd.KCUM).row(I);
    const Row acum = std::as_const(hyd.ACUM).row(I);
    const Row pcum = std::as_const(hyd.PCUM).row(I);
    const Row tcum = std::as_const(hyd.TCUM).row(I);
    const double KT = hyd.CONV(I);
    const double q = hyd.QSEC(I) / nt; // discharge of one tube

    tub.XT(I, 1) = hyd.XLEFT(I);
    double sk = 0.0, sa = 0.0, sp = 0.0, st = 0.0; // sums over the tubes to the left
    int j = 3; // the boundaries move right with m, so each scan resumes where the last stopped
    for (int m = 1; m <= nt; ++m) {
        // Share of the segment from j-1 to j that lies right of the boundary.
        double f = 0.0;
        if (m == nt) {
            // The last tube reaches the right end, so that wet parts that carry no
            // conveyance (a drowned vertical bank, water against the wall) still count.
            j = L;
        } else {
            const double kb = static_cast<double>(m) / nt * KT;
            while (j < L && !(kb < kcum[j] + ON_POINT)) ++j;
            // A boundary on a point stands exactly there.
            if (kcum[j] - kb >= ON_POINT) f = (kcum[j] - kb) / (kcum[j] - kcum[j - 1]);
        }
        const double K = kcum[j] - f * (kcum[j] - kcum[j - 1]);
        const double A = acum[j] - f * (acum[j] - acum[j - 1]);
        const double P = pcum[j] - f * (pcum[j] - pcum[j - 1]);
        const double T = tcum[j] - f * (tcum[j] - tcum[j - 1]);
        tub.XT(I, m + 1) = m == nt ? hyd.XRIGHT(I) : x[j] - f * (x[j] - x[j - 1]);

        tub.TK(I, m) = K - sk;
        tub.TA(I, m) = A - sa;
        tub.TP(I, m) = P - sp;
        tub.TW(I, m) = T - st;
        sk += tub.TK(I, m);
        sa += tub.TA(I, m);
        sp += tub.TP(I, m);
        st += tub.TW(I, m);
        tub.TR(I, m) = tub.TA(I, m) / tub.TP(I, m);
        tub.TV(I, m) = q / tub.TA(I, m);
        tub.TS(I, m) = std::pow(q / tub.TK(I, m), 2);
    }
}

// Lowest bed point of every tube, and the water depth at every interior boundary.
void tube_thalwegs(ModelState& s, int I)
{
    auto& tub = s.tubes;
    auto& hyd = s.hyd;
    auto& geo = s.geometry;
    const int nt = s.dims.NSTUBE;
    const int N = geo.NPOINTS(I);
    const Row x = std::as_const(geo.XPT).row(I);
    const Row y = std::as_const(geo.YPT).row(I);

    // Each tube but the last: its points up to the right boundary, and the bed at both
    // boundaries (tube 1 starts at the water's edge, where the bed is no lower).
    double zleft = WALL_ELEV;
    for (int m = 1; m < nt; ++m) {
        const double xl = tub.XT(I, m), xb = tub.XT(I, m + 1);
        double zmin = zleft, zb = WALL_ELEV;
        for (int j = 3; j <= N + 2; ++j) {
            if (xl <= x[j] && x[j] <= xb) zmin = std::min(zmin, y[j]);
            if (x[j] < xb && xb <= x[j + 1]) {
                zb = bed_at(x, y, N, j, xb);
                break;
            }
        }
        tub.DINT(I, m + 1) = hyd.WSEL(I) - zb;
        tub.THT(I, m) = std::min(zmin, zb);
        zleft = zb;
    }
    // Tube 1 shows the depth at its right boundary; a single tube has no interface.
    tub.DINT(I, 1) = nt > 1 ? tub.DINT(I, 2) : 0.0;

    // The last tube: the bed at its left boundary and every point right of it.
    const double xb = tub.XT(I, nt);
    double zmin = zleft;
    for (int j = 3; j <= N + 2; ++j)
        if (x[j] >= xb) zmin = std::min(zmin, y[j]);
    tub.THT(I, nt) = zmin;
}

// The tube thalweg table of .TAL and the tube tables of .DBG.
void write_tube_tables(ModelState& s)
{
    auto& tub = s.tubes;
    auto& geo = s.geometry;
    auto& f = s.files;
    const int nsec = s.dims.NSEC;
    const int nt = s.dims.NSTUBE;
    const bool metric = s.opts.METRIC;
    const double lf = metric ? FT_TO_M : 1.0;
    const double af = metric ? FT2_TO_M2 : 1.0;
    const double kf = metric ? CFS_TO_CMS : 1.0;
    const double sf = metric ? PSF_TO_PA : 1.0;
    std::vector<LayoutArg> row;
    row.reserve(static_cast<std::size_t>(nt) + 3);

    constexpr const char* THALWEG_HEAD_EN = "(20X,'Thalweg of each stream tube (ft)',/,5X,'STA#.      (ft)       Total       TUBE-1      TUBE-2      TUBE-3      TUBE-4      TUBE-5',/,80('-'))";
    constexpr const char* THALWEG_HEAD_SI = "(20X,'Thalweg of each stream tube (m)',/,5X,'STA#.      (m)        Total       TUBE-1      TUBE-2      TUBE-3      TUBE-4      TUBE-5',/,80('-'))";
    f.tal.put(layout(metric ? THALWEG_HEAD_SI : THALWEG_HEAD_EN));
    constexpr const char* THALWEG_ROW = "(5X,I6,7(ES12.5))";
    for (int i = 1; i <= nsec; ++i) {
        row.clear();
        row.emplace_back(i);
        row.emplace_back(geo.STA(i) * lf);
        row.emplace_back(geo.THALWEG(i) * lf);
        for (int m = 1; m <= nt; ++m) row.emplace_back(tub.THT(i, m) * lf);
        f.tal.put(format_layout(THALWEG_ROW, row));
    }

    constexpr const char* CONV_HEAD = "(/,13X,'CONVEYANCE TABLE FOR INDIVIDUAL STREAM TUBES',/,5X,'STA.     TUBE-1      TUBE-2      TUBE-3      TUBE-4      TUBE-5',/,80('-'))";
    f.dbg.put(layout(CONV_HEAD));
    constexpr const char* CONV_ROW = "(5X,I4,5(ES12.4))";
    for (int i = 1; i <= nsec; ++i) {
        row.clear();
        row.emplace_back(i);
        for (int m = 1; m <= nt; ++m) row.emplace_back(tub.TK(i, m) * kf);
        f.dbg.put(format_layout(CONV_ROW, row));
    }

    for (int m = 1; m <= nt; ++m) {
        constexpr const char* TUBE_HEAD_EN = "(/,18X,'*** STREAM HYDRAULICS FOR TUBE NO.',I3,' ***',/,'  STA.   AREA        WETTED    TOP WIDTH   DEPTH AT      TUBE','        TUBE',/,'   #    (ft^2)     PERIM (ft)    (ft)     INTFACE',' (ft) START (ft)  END (ft)',/,78('-'))";
        constexpr const char* TUBE_HEAD_SI = "(/,18X,'*** STREAM HYDRAULICS FOR TUBE NO.',I3,' ***',/,'  STA.   AREA        WETTED    TOP WIDTH   DEPTH AT      TUBE','        TUBE',/,'   #     (m^2)      PERIM (m)     (m)     ','INTFACE (m)  START (m)    END (m)',/,78('-'))";
        f.dbg.put(layout(metric ? TUBE_HEAD_SI : TUBE_HEAD_EN, m));
        constexpr const char* TUBE_ROW = "(I4,6(ES12.3))";
        for (int i = 1; i <= nsec; ++i)
            f.dbg.put(layout(TUBE_ROW, i, tub.TA(i, m) * af, tub.TP(i, m) * lf, tub.TW(i, m) * lf,
                             tub.DINT(i, m) * lf, tub.XT(i, m) * lf, tub.XT(i, m + 1) * lf));

        constexpr const char* SHEAR_HEAD_EN = "(/,'  STA. HYDRAULIC    VELOCITY   FRICTION    SHEAR VEL','   SHEAR STRS',/,'   #   RADIUS (ft)   (ft/s)    SLOPE (-)','    (ft/s)     (lb/ft^2)',/,67('-'))";
        constexpr const char* SHEAR_HEAD_SI = "(/,'  STA. HYDRAULIC    VELOCITY   FRICTION    SHEAR VEL','   SHEAR STRS',/,'   #   RADIUS (m)    (m/s)     SLOPE (-)','     (m/s)        (Pa)',/,67('-'))";
        f.dbg.put(layout(metric ? SHEAR_HEAD_SI : SHEAR_HEAD_EN));
        constexpr const char* SHEAR_ROW = "(I4,5ES12.3)";
        for (int i = 1; i <= nsec; ++i) {
            const double ustar = std::sqrt(GRAV_CRIT * tub.TR(i, m) * tub.TS(i, m));
            const double tau = RHO_WATER * ustar * ustar;
            f.dbg.put(layout(SHEAR_ROW, i, tub.TR(i, m) * lf, tub.TV(i, m) * lf, tub.TS(i, m), ustar * lf, tau * sf));
        }
    }
    f.dbg.line("");
}

} // namespace

void STUBE(ModelState& s)
{
    const auto& dims = s.dims;
    for (int I = 1; I <= dims.NSEC; ++I) {
        if (dims.NSTUBE == 1) single_tube(s, I);
        else equal_conveyance_tubes(s, I);
        tube_thalwegs(s, I);
    }
    if (s.run.IPRINT > 1) write_tube_tables(s);
}

} // namespace torven
