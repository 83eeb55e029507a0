#include <algorithm>
#include <cmath>

#include "geometry/geometry.hpp"

namespace torven {

namespace {

// Smallest width and rise of a segment cut by the water surface, so that a vertical or
// level segment still yields a finite edge and a sliver of area.
constexpr double MIN_SPAN = 0.0001;
// Roughness values closer than this belong to the same (main-channel) material.
constexpr double SAME_ROUGHNESS = 1.0e-7;
// Edges and widths below this are taken as never found.
constexpr double NONE = 1.0e-7;
// Hydraulic radius that marks a dry segment between the two loops over the segments.
constexpr double DRY = -1.0;

// Conveyance of a flow area `a` of hydraulic radius `R` and roughness `r` under the
// roughness equation in use (1 Manning n, 2 Chezy C, 3 Darcy-Weisbach f).
inline double conveyance(int irough, double a, double R, double r)
{
    switch (irough) {
    case 2: return r * a * std::sqrt(R);
    case 3: return a * std::sqrt(EIGHT_GRAV_DW * R / r);
    default: return MANNING_K * a * std::pow(R, 2.0 / 3.0) / r;
    }
}

inline double radius(double a, double p) { return p > 0.0 ? a / p : 0.0; }

} // namespace

void GEOMTRY(ModelState& s, int I, double& AREA, double& HRAD, double& HDEPTH, double& CONV,
             double WS)
{
    auto& geo = s.geometry;
    auto& hyd = s.hyd;
    const auto& opts = s.opts;
    const int irough = opts.IROUGH;
    const int N = geo.NPOINTS(I);
    const int L = N + 3;
    const auto x = geo.XPT.row(I);
    const auto y = geo.YPT.row(I);
    const auto r = geo.RPT.row(I);
    const auto acum = hyd.ACUM.row(I);
    const auto pcum = hyd.PCUM.row(I);
    const auto tcum = hyd.TCUM.row(I);
    const auto kcum = hyd.KCUM.row(I);
    const double rnmain = geo.RNMAIN(I);

    // A missing stage, or one over the walls, falls back to critical depth; a section
    // must hold some water.
    double z = WS;
    if (z < 0.001) z = hyd.WSEC(I);
    if (z > y[2]) z = hyd.WSEC(I);
    if (z <= geo.ZMIN(I)) z = geo.ZMIN(I) + 0.5;

    // Points 1 and 2 start the distributions at zero; the segment loop writes 3..L.
    acum[1] = acum[2] = 0.0;
    pcum[1] = pcum[2] = 0.0;
    tcum[1] = tcum[2] = 0.0;
    kcum[1] = kcum[2] = 0.0;
    hyd.XLEFT(I) = 0.0;
    hyd.XRIGHT(I) = 0.0;

    double moment = 0.0; // depth moment of the wet area
    double width = 0.0;  // top width summed over the separate wet stretches
    double area_left = 0.0, per_left = 0.0;
    double area_main = 0.0, per_main = 0.0;
    double area_right = 0.0, per_right = 0.0;
    double xl = 0.0, xr = 0.0;
    bool past_left = false; // a main-channel segment has been met
    int n = 0;              // wet points so far
    int entries = 0;

    // Segment geometry first, with ACUM holding the area of each segment and KCUM its
    // hydraulic radius (DRY for a dry one); the conveyance loop below then holds the calls
    // of the power function, with little else live across them.
    for (int j = 3; j <= L; ++j) {
        const double xa = x[j - 1], ya = y[j - 1];
        const double xb = x[j], yb = y[j];
        double a, p, tw, R;
        if (yb < z && ya >= z) {
            // Entering the water: the wet part is the triangle below z at the lower end.
            ++n;
            geo.DEPW(n) = z - yb;
            const double dy = std::max(std::fabs(yb - ya), MIN_SPAN);
            const double dx = std::max(std::fabs(xb - xa), MIN_SPAN);
            const double d = std::fabs(yb - z);
            const double w = std::max(d * dx / dy, MIN_SPAN);
            xl = xb - d * dx / dy;
            a = w * d / 2.0;
            p = (j == 3) ? 0.0 : std::sqrt(d * d + w * w); // the left wall has no friction
            tw = w;
            moment += (2.0 / 3.0) * d * a;
            if (++entries == 1) hyd.XLEFT(I) = xl;
            R = radius(a, p);
        } else if (yb < z && ya < z) {
            // Fully wet: a trapezoid between the two depths.
            ++n;
            const double db = z - yb;
            const double da = z - ya;
            geo.DEPW(n) = db;
            // Point j-1 is wet, so the segment before counted it, except for a left wall
            // drowned by a stage above the wall top.
            if (n > 1) geo.DEPW(n - 1) = da;
            const double dx = std::fabs(xb - xa);
            const double dy = std::fabs(yb - ya);
            a = (db + da) * dx / 2.0;
            p = std::sqrt(dy * dy + dx * dx);
            tw = dx;
            moment += (db + da) * a / 4.0;
            R = (a > 0.0 && p > 0.0) ? a / p : 0.0;
        } else if (ya < z && j >= 4) {
            // Leaving the water: the triangle below z at the upper end closes a wet stretch.
            const double dy = std::max(std::fabs(yb - ya), MIN_SPAN);
            const double dx = std::max(std::fabs(xb - xa), MIN_SPAN);
            const double d = std::fabs(z - ya);
            const double w = std::max(d * dx / dy, MIN_SPAN);
            xr = xa + w;
            width += std::fabs(xl - xr);
            a = w * d / 2.0;
            p = (j == L) ? 0.0 : std::sqrt(d * d + w * w); // the right wall has no friction
            tw = w;
            moment += (2.0 / 3.0) * a * d;
            R = radius(a, p);
        } else {
            // Dry: the distributions carry over (from the zeros of point 2 at j = 3).
            pcum[j] = pcum[j - 1];
            tcum[j] = tcum[j - 1];
            kcum[j] = DRY;
            continue;
        }
        acum[j] = a;
        pcum[j] = pcum[j - 1] + p;
        tcum[j] = tcum[j - 1] + tw;
        kcum[j] = R;

        // Overbanks are told apart by the main-channel roughness: everything left of the
        // first main-channel segment is left overbank, anything else after it right.
        const double rj = r[j];
        if (std::fabs(rj - rnmain) < SAME_ROUGHNESS) {
            past_left = true;
            area_main += a;
            per_main += p;
        } else if (!past_left) {
            area_left += a;
            per_left += p;
        } else {
            area_right += a;
            per_right += p;
        }
    }

    double energy = 0.0; // sum of K^3/a^2 over the wet segments
    for (int j = 3; j <= L; ++j) {
        if (kcum[j] == DRY) {
            acum[j] = acum[j - 1];
            kcum[j] = kcum[j - 1];
            continue;
        }
        const double a = acum[j];
        const double K = conveyance(irough, a, kcum[j], r[j]);
        acum[j] = acum[j - 1] + a;
        kcum[j] = kcum[j - 1] + K;
        if (K > 0.0 && a > 0.0) energy += K * K * K / (a * a);
    }

    // An edge still at zero was never found; the ends of the surveyed points stand in.
    if (std::fabs(xl) < NONE) hyd.XLEFT(I) = x[3];
    if (std::fabs(xr) < NONE) xr = x[N + 2];
    hyd.XRIGHT(I) = xr;
    const double KT = kcum[L];
    hyd.TWIDTH(I) = width;
    if (std::fabs(width) < NONE) hyd.TWIDTH(I) = std::fabs(hyd.XRIGHT(I) - hyd.XLEFT(I));

    AREA = acum[L];
    const double wper = pcum[L];
    hyd.WPER(I) = wper;
    HRAD = wper > 0.0 ? AREA / wper : 0.0;

    // Section conveyance from the three subsections, each with its own roughness.
    const double k_left = conveyance(irough, area_left, radius(area_left, per_left), r[3]);
    const double k_main = conveyance(irough, area_main, radius(area_main, per_main), rnmain);
    const double k_right = conveyance(irough, area_right, radius(area_right, per_right), r[L]);
    CONV = k_left + k_main + k_right;

    // The stage is kept above the bed, so area and width are positive for any surveyed
    // section; the guards below only keep a degenerate section free of NaN.
    HDEPTH = hyd.TWIDTH(I) > 0.0 ? AREA / hyd.TWIDTH(I) : 0.0;
    hyd.HRAD(I) = HRAD;
    hyd.AREA(I) = AREA;
    hyd.CONV(I) = CONV;
    hyd.YCENT(I) = AREA > 0.0 ? moment / AREA : 0.0;

    // Without segment conveyance the velocity distribution is unknown: take it uniform
    // and leave KCUM unscaled.
    if (KT > 0.0 && AREA > 0.0) {
        hyd.ALPHA(I) = energy / (KT * KT * KT / (AREA * AREA));
        // The segment conveyances give the lateral distribution; the section total
        // comes from the subsections.
        const double scale = CONV / KT;
        for (int j = 3; j <= L; ++j) kcum[j] = kcum[j] * scale;
    } else {
        hyd.ALPHA(I) = 1.0;
    }
}

double TOPWIDTH(ModelState& s, int I, double z)
{
    auto& geo = s.geometry;
    if (geo.ZMIN(I) > z) return 0.0;
    const int L = geo.NPOINTS(I) + 3;
    const auto x = geo.XPT.row(I);
    const auto y = geo.YPT.row(I);
    double width = 0.0;
    double xl = 0.0;
    for (int j = 3; j <= L; ++j) {
        const double xa = x[j - 1], ya = y[j - 1];
        const double xb = x[j], yb = y[j];
        if (yb < z && ya >= z) {
            const double dy = std::max(std::fabs(yb - ya), MIN_SPAN);
            const double dx = std::max(std::fabs(xb - xa), MIN_SPAN);
            const double d = std::fabs(yb - z);
            xl = xb - d * dx / dy;
        } else if (yb >= z && ya < z && j >= 4) {
            const double dy = std::max(std::fabs(yb - ya), MIN_SPAN);
            const double dx = std::max(std::fabs(xb - xa), MIN_SPAN);
            const double d = std::fabs(z - ya);
            const double w = std::max(d * dx / dy, MIN_SPAN);
            width += std::fabs(xl - (xa + w));
        }
    }
    return width;
}

} // namespace torven
