#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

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
template <int IROUGH>
inline double conveyance(double a, double R, double r)
{
    if constexpr (IROUGH == 2) return r * a * std::sqrt(R);
    else if constexpr (IROUGH == 3) return a * std::sqrt(EIGHT_GRAV_DW * R / r);
    else return MANNING_K * a * two_thirds_power(R) / r;
}

// Conveyance per unit area of a flow of hydraulic radius R (the mean velocity at unit
// energy slope): a segment's conveyance is its area times this, and its share of the
// kinetic energy K^3/a^2 is K times its square.
template <int IROUGH>
inline double conveyance_per_area(double R, double r)
{
    if constexpr (IROUGH == 2) return r * std::sqrt(R);
    else if constexpr (IROUGH == 3) return std::sqrt(EIGHT_GRAV_DW * R / r);
    else return MANNING_K * two_thirds_power(R) / r;
}

inline double radius(double a, double p) { return p > 0.0 ? a / p : 0.0; }

// Conveyance of a subsection; one without flow area carries nothing (and costs nothing).
template <int IROUGH>
inline double subsection_conveyance(double a, double p, double r)
{
    return a > 0.0 ? conveyance<IROUGH>(a, radius(a, p), r) : 0.0;
}

// The stage a section is evaluated at: a missing stage, or one over the walls, falls back
// to critical depth; a section must hold some water.
inline double working_stage(const ModelState& s, int I, double WS)
{
    double z = WS;
    if (z < 0.001) z = s.hyd.WSEC(I);
    if (z > s.geometry.YPT(I, 2)) z = s.hyd.WSEC(I);
    if (z <= s.geometry.ZMIN(I)) z = s.geometry.ZMIN(I) + 0.5;
    return z;
}

// Section properties at stage WS. FULL also writes the cumulative distributions of the
// section (ACUM, PCUM, TCUM, KCUM) and the wet-point depths DEPW; WITH_ALPHA (always with
// FULL) adds the segment conveyances and the kinetic-energy coefficient. Both variants do
// the same arithmetic in the same order, so they agree to the last bit.
template <bool FULL, bool WITH_ALPHA, int IROUGH>
SectionProps section_props(std::conditional_t<FULL, ModelState&, const ModelState&> s, int I, double WS)
{
    static_assert(!FULL || WITH_ALPHA);
    const auto& geo = s.geometry;
    const int N = geo.NPOINTS(I);
    const int L = N + 3;
    const auto x = geo.XPT.row(I);
    const auto y = geo.YPT.row(I);
    const auto r = geo.RPT.row(I);
    const double rnmain = geo.RNMAIN(I);
    const double z = working_stage(s, I, WS);

    double moment = 0.0; // depth moment of the wet area
    double width = 0.0;  // top width summed over the separate wet stretches
    double area_left = 0.0, per_left = 0.0;
    double area_main = 0.0, per_main = 0.0;
    double area_right = 0.0, per_right = 0.0;
    double xl = 0.0, xr = 0.0, xleft = 0.0;
    bool past_left = false; // a main-channel segment has been met
    int n = 0;              // wet points so far
    int entries = 0;
    double area = 0.0, wper = 0.0;
    double KT = 0.0, energy = 0.0; // sums of K and of K^3/a^2 over the wet segments

    [[maybe_unused]] auto acum = [&]() {
        if constexpr (FULL) return s.hyd.ACUM.row(I);
        else return 0;
    }();
    [[maybe_unused]] auto pcum = [&]() {
        if constexpr (FULL) return s.hyd.PCUM.row(I);
        else return 0;
    }();
    [[maybe_unused]] auto tcum = [&]() {
        if constexpr (FULL) return s.hyd.TCUM.row(I);
        else return 0;
    }();
    [[maybe_unused]] auto kcum = [&]() {
        if constexpr (FULL) return s.hyd.KCUM.row(I);
        else return 0;
    }();
    if constexpr (FULL) {
        // Points 1 and 2 start the distributions at zero; the segment loop writes 3..L.
        acum[1] = acum[2] = 0.0;
        pcum[1] = pcum[2] = 0.0;
        tcum[1] = tcum[2] = 0.0;
        kcum[1] = kcum[2] = 0.0;
    }

    // Segment geometry first; with FULL, ACUM holds the area of each segment and KCUM its
    // hydraulic radius (DRY for a dry one), and the conveyance loop below then holds the
    // calls of the power function, with little else live across them.
    for (int j = 3; j <= L; ++j) {
        const double xa = x[j - 1], ya = y[j - 1];
        const double xb = x[j], yb = y[j];
        double a, p, tw, R;
        if (yb < z && ya >= z) {
            // Entering the water: the wet part is the triangle below z at the lower end.
            ++n;
            if constexpr (FULL) s.geometry.DEPW(n) = z - yb;
            const double dy = std::max(std::fabs(yb - ya), MIN_SPAN);
            const double dx = std::max(std::fabs(xb - xa), MIN_SPAN);
            const double d = std::fabs(yb - z);
            const double w = std::max(d * dx / dy, MIN_SPAN);
            xl = xb - d * dx / dy;
            a = w * d / 2.0;
            p = (j == 3) ? 0.0 : std::sqrt(d * d + w * w); // the left wall has no friction
            tw = w;
            moment += (2.0 / 3.0) * d * a;
            if (++entries == 1) xleft = xl;
            R = radius(a, p);
        } else if (yb < z && ya < z) {
            // Fully wet: a trapezoid between the two depths.
            ++n;
            const double db = z - yb;
            const double da = z - ya;
            if constexpr (FULL) {
                s.geometry.DEPW(n) = db;
                // Point j-1 is wet, so the segment before counted it, except for a left
                // wall drowned by a stage above the wall top.
                if (n > 1) s.geometry.DEPW(n - 1) = da;
            }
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
            if constexpr (FULL) {
                pcum[j] = pcum[j - 1];
                tcum[j] = tcum[j - 1];
                kcum[j] = DRY;
            }
            continue;
        }
        area += a;
        wper += p;
        if constexpr (FULL) {
            acum[j] = a;
            pcum[j] = pcum[j - 1] + p;
            tcum[j] = tcum[j - 1] + tw;
            kcum[j] = R;
        } else if constexpr (WITH_ALPHA) {
            const double v = conveyance_per_area<IROUGH>(R, r[j]);
            const double K = a * v;
            KT += K;
            if (K > 0.0 && a > 0.0) energy += K * v * v;
        }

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

    if constexpr (FULL) {
        for (int j = 3; j <= L; ++j) {
            if (kcum[j] == DRY) {
                acum[j] = acum[j - 1];
                kcum[j] = kcum[j - 1];
                continue;
            }
            const double a = acum[j];
            const double v = conveyance_per_area<IROUGH>(kcum[j], r[j]);
            const double K = a * v;
            acum[j] = acum[j - 1] + a;
            kcum[j] = kcum[j - 1] + K;
            if (K > 0.0 && a > 0.0) energy += K * v * v;
        }
        KT = kcum[L];
    }

    SectionProps out;
    // An edge still at zero was never found; the ends of the surveyed points stand in.
    out.XLEFT = std::fabs(xl) < NONE ? x[3] : xleft;
    out.XRIGHT = std::fabs(xr) < NONE ? x[N + 2] : xr;
    out.TWIDTH = std::fabs(width) < NONE ? std::fabs(out.XRIGHT - out.XLEFT) : width;
    out.AREA = area;
    out.WPER = wper;
    out.HRAD = wper > 0.0 ? area / wper : 0.0;

    // Section conveyance from the three subsections, each with its own roughness.
    const double k_left = subsection_conveyance<IROUGH>(area_left, per_left, r[3]);
    const double k_main = subsection_conveyance<IROUGH>(area_main, per_main, rnmain);
    const double k_right = subsection_conveyance<IROUGH>(area_right, per_right, r[L]);
    out.CONV = k_left + k_main + k_right;

    // The stage is kept above the bed, so area and width are positive for any surveyed
    // section; the guards below only keep a degenerate section free of NaN.
    out.HDEPTH = out.TWIDTH > 0.0 ? area / out.TWIDTH : 0.0;
    out.YCENT = area > 0.0 ? moment / area : 0.0;

    // Without segment conveyance the velocity distribution is unknown: take it uniform
    // (and, with FULL, leave KCUM unscaled).
    out.HAS_ALPHA = WITH_ALPHA;
    out.ALPHA = 1.0;
    if constexpr (WITH_ALPHA) {
        if (KT > 0.0 && area > 0.0) {
            out.ALPHA = energy / (KT * KT * KT / (area * area));
            if constexpr (FULL) {
                // The segment conveyances give the lateral distribution; the section total
                // comes from the subsections.
                const double scale = out.CONV / KT;
                for (int j = 3; j <= L; ++j) kcum[j] = kcum[j] * scale;
            }
        }
    }
    return out;
}

// The properties with the roughness equation in use fixed at compile time.
template <bool FULL, bool WITH_ALPHA>
SectionProps section_props(std::conditional_t<FULL, ModelState&, const ModelState&> s, int I, double WS)
{
    switch (s.opts.IROUGH) {
    case 2: return section_props<FULL, WITH_ALPHA, 2>(s, I, WS);
    case 3: return section_props<FULL, WITH_ALPHA, 3>(s, I, WS);
    default: return section_props<FULL, WITH_ALPHA, 1>(s, I, WS);
    }
}

} // namespace

SectionProps SECPROPS(const ModelState& s, int I, double WS, bool WANT_ALPHA)
{
    return WANT_ALPHA ? section_props<false, true>(s, I, WS) : section_props<false, false>(s, I, WS);
}

void store_props(ModelState& s, int I, const SectionProps& p)
{
    auto& hyd = s.hyd;
    hyd.AREA(I) = p.AREA;
    hyd.WPER(I) = p.WPER;
    hyd.HRAD(I) = p.HRAD;
    hyd.CONV(I) = p.CONV;
    hyd.TWIDTH(I) = p.TWIDTH;
    hyd.YCENT(I) = p.YCENT;
    hyd.XLEFT(I) = p.XLEFT;
    hyd.XRIGHT(I) = p.XRIGHT;
    if (p.HAS_ALPHA) hyd.ALPHA(I) = p.ALPHA;
}

void GEOMTRY(ModelState& s, int I, double& AREA, double& HRAD, double& HDEPTH, double& CONV,
             double WS)
{
    const SectionProps p = section_props<true, true>(s, I, WS);
    store_props(s, I, p);
    AREA = p.AREA;
    HRAD = p.HRAD;
    HDEPTH = p.HDEPTH;
    CONV = p.CONV;
}

void GEOMTRY_TRIAL(ModelState& s, int I, double& AREA, double& HRAD, double& HDEPTH, double& CONV,
                   double WS)
{
    const SectionProps p = section_props<false, true>(s, I, WS);
    store_props(s, I, p);
    AREA = p.AREA;
    HRAD = p.HRAD;
    HDEPTH = p.HDEPTH;
    CONV = p.CONV;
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

// ---- Stage tables ----

namespace torven {

namespace {

constexpr int MAIN = 0, LEFT = 1, RIGHT = 2;

// c (u + e)^n added to the coefficients p[0..n] of a polynomial in u.
inline void add_linear(double* p, double c, double e)
{
    p[0] += c * e;
    p[1] += c;
}
inline void add_square(double* p, double c, double e)
{
    p[0] += c * e * e;
    p[1] += 2.0 * c * e;
    p[2] += c;
}
inline void add_cube(double* p, double c, double e)
{
    p[0] += c * e * e * e;
    p[1] += 3.0 * c * e * e;
    p[2] += 3.0 * c * e;
    p[3] += c;
}

// The band of section I above the stage LO, up to HI, into b: each segment is classified at a
// stage inside the band as GEOMTRY classifies it, and its area, perimeter, depth moment and
// water edges enter the band's polynomials.
void make_band(const ModelState& s, int I, double LO, double HI, StageBand& b)
{
    const int L = s.geometry.NPOINTS(I) + 3;
    const auto edge = s.stage.EDGE.row(I);
    double zr = LO + 0.5 * (HI - LO);
    if (!(zr > LO && zr < HI)) zr = HI;
    const double span = HI - LO;

    const int nwet = b.NWET;
    // Every field of a band starts at zero (false, none).
    static_assert(std::is_trivially_copyable_v<StageBand>);
    std::memset(static_cast<void*>(&b), 0, sizeof b);
    b.LO = LO;
    b.NWET = nwet;
    b.BUILT = true;
    b.REGULAR = true;
    bool past_left = false;
    bool entered = false;
    for (int j = 3; j <= L; ++j) {
        const StageEdge& g = edge[j - 2];
        const double ya = g.YA, yb = g.YB;
        const bool bwet = yb < zr, awet = ya < zr;
        if (!bwet && !(awet && j >= 4)) continue; // dry
        int sub;
        if (g.MAIN) {
            past_left = true;
            sub = MAIN;
        } else {
            sub = past_left ? RIGHT : LEFT;
        }
        double* A = b.S[sub].A;
        double* P = b.S[sub].P;
        b.SUBS |= static_cast<unsigned char>(1u << sub);
        if (bwet && awet) {
            // Drowned: a trapezoid between the two depths.
            const double e = LO - 0.5 * (ya + yb);
            add_linear(A, g.DX, e);
            P[0] += g.PF;
            add_square(b.M, 0.5 * g.DX, e);
            continue;
        }
        // Entering (the lower end at point j) or leaving the water: a triangle below the water
        // surface at the lower end, whose wet width grows with the depth d over that end
        // beyond its floor.
        const bool entering = bwet;
        const double low = entering ? yb : ya;
        const double e = LO - low;
        const bool floored = (zr - low) * g.RUN < MIN_SPAN;
        if (floored && !g.WALL) {
            b.REGULAR = false;
            return;
        }
        const double run = g.RUN;
        double w0, w1;
        if (floored) {
            w0 = MIN_SPAN;
            w1 = 0.0;
            add_linear(A, 0.5 * MIN_SPAN, e);
            add_square(b.M, MIN_SPAN / 3.0, e);
        } else {
            w0 = run * e;
            w1 = run;
            add_square(A, 0.5 * run, e);
            add_cube(b.M, run / 3.0, e);
            if (!g.WALL) add_linear(P, g.Q, e);
        }
        if (entering) {
            const double xl0 = g.XB - run * e, xl1 = -run;
            if (!entered) {
                b.XL[0] = xl0;
                b.XL[1] = xl1;
            }
            entered = true;
            b.XLL[0] = xl0;
            b.XLL[1] = xl1;
        } else {
            b.XR[0] = g.XA + w0;
            b.XR[1] = w1;
            // The stretch from the last left edge to this right edge, whose width keeps
            // its sign over the band.
            const double d0 = b.XR[0] - b.XLL[0], d1 = b.XR[1] - b.XLL[1];
            const double top = d0 + d1 * span;
            const double sign = d0 >= 0.0 && top >= 0.0 ? 1.0 : d0 <= 0.0 && top <= 0.0 ? -1.0 : 0.0;
            if (sign == 0.0) {
                b.REGULAR = false;
                return;
            }
            b.W[0] += sign * d0;
            b.W[1] += sign * d1;
        }
    }
}

// Conveyance per area at unit hydraulic radius of a segment of roughness r.
template <int IROUGH>
inline double conveyance_factor(double r)
{
    if constexpr (IROUGH == 2) return r;
    else if constexpr (IROUGH == 3) return std::sqrt(EIGHT_GRAV_DW / r);
    else return MANNING_K / r;
}

template <int IROUGH>
inline double radius_factor(double R)
{
    if constexpr (IROUGH == 2 || IROUGH == 3) return std::sqrt(R);
    else return two_thirds_power(R);
}

// The segments of section I for its bands and its kinetic-energy coefficient. A segment
// whose ends and roughness are those it had keeps what was made for it (after a change of
// the bed most segments of a section stand where they stood).
template <int IROUGH>
void make_segments(ModelState& s, int I, bool keep)
{
    auto& geo = s.geometry;
    auto& st = s.stage;
    const int N = geo.NPOINTS(I);
    const int L = N + 3;
    const auto x = geo.XPT.row(I);
    const auto y = geo.YPT.row(I);
    const auto r = geo.RPT.row(I);
    const double rnmain = geo.RNMAIN(I);
    const auto edge = st.EDGE.row(I);
    for (int j = 3; j <= L; ++j) {
        StageEdge& g = edge[j - 2];
        const bool kept = keep && g.SET && g.R == r[j];
        if (kept && g.XA == x[j - 1] && g.YA == y[j - 1] && g.XB == x[j] && g.YB == y[j]) {
            // stands as it stood
        } else if (kept && x[j] - x[j - 1] == g.XB - g.XA && y[j] - y[j - 1] == g.YB - g.YA) {
            // Moved as a whole (a level bed lowered or raised): its shape is what it was.
            g.XA = x[j - 1];
            g.YA = y[j - 1];
            g.XB = x[j];
            g.YB = y[j];
        } else {
            g.XA = x[j - 1];
            g.YA = y[j - 1];
            g.XB = x[j];
            g.YB = y[j];
            g.R = r[j];
            const double dy = std::max(std::fabs(g.YB - g.YA), MIN_SPAN);
            const double dx = std::max(std::fabs(g.XB - g.XA), MIN_SPAN);
            g.RUN = dx / dy;
            g.Q = std::sqrt(1.0 + g.RUN * g.RUN);
            g.DX = std::fabs(g.XB - g.XA);
            const double rise = std::fabs(g.YB - g.YA);
            g.PF = std::sqrt(rise * rise + g.DX * g.DX);
            // The hydraulic radius is HS / Q times the depth while partly wet, DX over the
            // length times the height when drowned.
            const double cf = conveyance_factor<IROUGH>(g.R);
            g.V = cf * radius_factor<IROUGH>(0.5 * g.RUN / g.Q);
            g.W = g.PF > 0.0 ? cf * radius_factor<IROUGH>(g.DX / g.PF) : 0.0;
            g.SET = true;
        }
        g.LOWY = std::min(g.YA, g.YB);
        // Roughness values closer than SAME_ROUGHNESS are the main channel's.
        g.MAIN = std::fabs(g.R - rnmain) < SAME_ROUGHNESS;
        g.WALL = j == 3 || j == L;
    }
    // The surveyed segments by lower end, so that those wet in a band come first; of one lower
    // end, from left to right. After a change of the bed the order mostly holds: the order
    // last found is tried first.
    const auto ord = st.SEGORD.row(I);
    const int nseg = N - 1;
    bool same = st.NSEGORD(I) == nseg;
    for (int k = 2; same && k <= nseg; ++k) {
        const double a = edge[ord[k - 1] - 2].LOWY, b = edge[ord[k] - 2].LOWY;
        same = a < b || (a == b && ord[k - 1] < ord[k]);
    }
    if (!same) {
        for (int j = 4; j <= N + 2; ++j) {
            int k = j - 3;
            for (; k > 1 && edge[ord[k - 1] - 2].LOWY > edge[j - 2].LOWY; --k) ord[k] = ord[k - 1];
            ord[k] = j;
        }
        st.NSEGORD(I) = nseg;
    }
    const auto seg = st.SEG.row(I);
    for (int k = 1; k <= nseg; ++k) {
        const StageEdge& e = edge[ord[k] - 2];
        StageSegment& g = seg[k];
        g.YLOW = e.LOWY;
        g.YHIGH = std::max(e.YA, e.YB);
        g.HS = 0.5 * e.RUN;
        g.DX = e.DX;
        g.YMID = 0.5 * (e.YA + e.YB);
        g.V = e.V;
        g.W = e.W;
    }
    const auto kf = st.SUBK.row(I);
    kf[1 + MAIN] = conveyance_factor<IROUGH>(rnmain);
    kf[1 + LEFT] = conveyance_factor<IROUGH>(r[3]);
    kf[1 + RIGHT] = conveyance_factor<IROUGH>(r[N + 3]);
}

// Exponents of the area and the wetted perimeter in the conveyance: A^(5/3) P^(-2/3) for
// Manning, A^(3/2) P^(-1/2) for Chezy and Darcy-Weisbach.
template <int IROUGH>
constexpr double AREA_POWER = IROUGH == 1 ? 5.0 / 3.0 : 1.5;
template <int IROUGH>
constexpr double PERIMETER_POWER = IROUGH == 1 ? 2.0 / 3.0 : 0.5;

// Properties of section I at the working stage z in band b of its table, and with SLOPES
// their rates of change with the stage.
template <int IROUGH, bool WITH_ALPHA, bool SLOPES>
SectionProps band_props(const ModelState& s, int I, const StageBand& b, double z, StageSlopes* slopes)
{
    const auto& geo = s.geometry;
    const int N = geo.NPOINTS(I);
    const double u = z - b.LO;
    double area = 0.0, wper = 0.0, conv = 0.0;
    double darea = 0.0, dconv = 0.0;
    const auto kf = s.stage.SUBK.row(I);
    for (int k = 0; k < 3; ++k) {
        if (!((b.SUBS >> k) & 1u)) continue;
        const StageBand::Subsection& c = b.S[k];
        const double a = c.A[0] + u * (c.A[1] + u * c.A[2]);
        const double p = c.P[0] + u * c.P[1];
        area += a;
        wper += p;
        // A subsection without flow area carries nothing.
        const double K = a > 0.0 ? kf[k + 1] * a * radius_factor<IROUGH>(p > 0.0 ? a / p : 0.0) : 0.0;
        conv += K;
        if constexpr (SLOPES) {
            const double da = c.A[1] + 2.0 * u * c.A[2];
            darea += da;
            if (K != 0.0) dconv += K * (AREA_POWER<IROUGH> * da / a - PERIMETER_POWER<IROUGH> * c.P[1] / p);
        }
    }
    SectionProps out;
    const double xll = b.XLL[0] + u * b.XLL[1];
    const double xr = b.XR[0] + u * b.XR[1];
    const double width = b.W[0] + u * b.W[1];
    out.XLEFT = std::fabs(xll) < NONE ? geo.XPT(I, 3) : b.XL[0] + u * b.XL[1];
    out.XRIGHT = std::fabs(xr) < NONE ? geo.XPT(I, N + 2) : xr;
    out.TWIDTH = std::fabs(width) < NONE ? std::fabs(out.XRIGHT - out.XLEFT) : width;
    out.AREA = area;
    out.WPER = wper;
    out.HRAD = wper > 0.0 ? area / wper : 0.0;
    out.CONV = conv;
    out.HDEPTH = out.TWIDTH > 0.0 ? area / out.TWIDTH : 0.0;
    const double moment = b.M[0] + u * (b.M[1] + u * (b.M[2] + u * b.M[3]));
    out.YCENT = area > 0.0 ? moment / area : 0.0;
    out.HAS_ALPHA = WITH_ALPHA;
    out.ALPHA = 1.0;
    double dalpha = 0.0;
    if constexpr (WITH_ALPHA) {
        const auto seg = s.stage.SEG.row(I);
        double KT = 0.0, energy = 0.0, dKT = 0.0, denergy = 0.0;
        // Segments by lower end: those of one depth (a bank and its mirror image, a level
        // floor at a bank's foot) come together and share the power of it.
        double xlast = -1.0, f = 0.0;
        for (int i = 1; i <= b.NWET; ++i) {
            const StageSegment& g = seg[i];
            const bool drowned = g.YHIGH <= b.LO;
            const double x = z - (drowned ? g.YMID : g.YLOW); // height over the mean, or depth over the lower end
            if (x != xlast) {
                f = radius_factor<IROUGH>(x);
                xlast = x;
            }
            const double a = drowned ? g.DX * x : g.HS * x * x;
            const double v = (drowned ? g.W : g.V) * f;
            const double K = a * v;
            KT += K;
            const bool moves = K > 0.0 && a > 0.0;
            if (moves) energy += K * v * v;
            if constexpr (SLOPES) {
                if (moves) {
                    // ln a rises as 1/x drowned, 2/x partly wet, where ln p rises as 1/x too.
                    const double dlnK = (drowned ? AREA_POWER<IROUGH> : 2.0 * AREA_POWER<IROUGH> - PERIMETER_POWER<IROUGH>) / x;
                    const double dlna = (drowned ? 1.0 : 2.0) / x;
                    dKT += K * dlnK;
                    denergy += K * v * v * (3.0 * dlnK - 2.0 * dlna);
                }
            }
        }
        if (KT > 0.0 && area > 0.0) {
            out.ALPHA = energy * (area * area) / (KT * KT * KT);
            if constexpr (SLOPES)
                if (energy > 0.0) dalpha = out.ALPHA * (denergy / energy + 2.0 * darea / area - 3.0 * dKT / KT);
        }
    }
    if constexpr (SLOPES) {
        slopes->KNOWN = true;
        slopes->AREA = darea;
        slopes->CONV = dconv;
        slopes->TWIDTH = b.W[1];
        slopes->ALPHA = dalpha;
    }
    return out;
}

template <int IROUGH>
SectionProps band_props(const ModelState& s, int I, const StageBand& b, double z, bool alpha, StageSlopes* slopes)
{
    if (slopes != nullptr)
        return alpha ? band_props<IROUGH, true, true>(s, I, b, z, slopes)
                     : band_props<IROUGH, false, true>(s, I, b, z, slopes);
    return alpha ? band_props<IROUGH, true, false>(s, I, b, z, nullptr)
                 : band_props<IROUGH, false, false>(s, I, b, z, nullptr);
}

} // namespace

namespace {

// The arrays of the tables sized for the run (the bands for as many as they held).
void size_stage_tables(ModelState& s)
{
    auto& geo = s.geometry;
    auto& st = s.stage;
    const int NSEC = s.dims.NSEC;
    // A section of N points has at most 2N + 1 bands: N point elevations, and a floor's end
    // on each of its N - 1 sloping segments and its two walls.
    const int most = 2 * (geo.XPT.size2() - 3) + 1;
    if (st.VER.size() == NSEC && st.ZB.size() >= most) return;
    st.BAND.resize(NSEC, 0);
    st.LOW.resize(NSEC, 0);
    st.SUBK.resize(NSEC, 3);
    st.NBAND.resize(NSEC, 0);
    st.SEG.resize(NSEC, geo.XPT.size2());
    st.EDGE.resize(NSEC, geo.XPT.size2());
    st.VER.resize(NSEC, -1);
    st.RNMAIN.resize(NSEC, 0.0);
    st.ZORD.resize(NSEC, most);
    st.NZORD.resize(NSEC, 0);
    st.ZORDN.resize(NSEC, 0);
    st.SEGORD.resize(NSEC, geo.XPT.size2());
    st.NSEGORD.resize(NSEC, 0);
    st.ZB.resize(2 * most, 0.0);
    st.ZB2.resize(2 * most, 0.0);
    st.ZI.resize(most, 0);
    st.ZI2.resize(most, 0);
    st.ROOM.resize(NSEC, 0);
}

// The stages where a segment of section I changes state, in rising order and each once, into
// zb (room for 2N + 1; `val` and `idx` scratch of as many); returns their number. They are
// the point elevations and where the wet width of a partly wet segment outgrows its floor.
// After a change of the bed the stages mostly keep their order: the order last found is
// tried first.
int state_stages(ModelState& s, int I, double* zb, double* val, int* idx)
{
    const auto& geo = s.geometry;
    auto& st = s.stage;
    const int N = geo.NPOINTS(I);
    const int L = N + 3;
    const auto x = geo.XPT.row(I);
    const auto y = geo.YPT.row(I);
    int m = 0;
    for (int j = 3; j <= N + 2; ++j) {
        val[j - 3] = y[j];
        idx[m++] = j - 3;
    }
    for (int j = 3; j <= L; ++j) {
        const int slot = N + j - 3;
        val[slot] = std::numeric_limits<double>::quiet_NaN();
        const double ya = y[j - 1], yb = y[j];
        if (ya == yb) continue;
        const double low = std::min(ya, yb), high = std::max(ya, yb);
        const double dy = std::max(std::fabs(yb - ya), MIN_SPAN);
        const double dx = std::max(std::fabs(x[j] - x[j - 1]), MIN_SPAN);
        const double t = low + MIN_SPAN * dy / dx;
        if (t > low && t < high && t < WALL_ELEV) {
            val[slot] = t;
            idx[m++] = slot;
        }
    }
    const auto ord = st.ZORD.row(I);
    // The order of last time holds if it lists as many sources, each still a stage (a source
    // that is none reads NaN and fails the comparison), in rising order.
    bool same = st.NZORD(I) == m && st.ZORDN(I) == N;
    for (int k = 1; same && k < m; ++k) same = val[ord[k + 1]] >= val[ord[k]];
    if (same && m > 0) same = val[ord[1]] == val[ord[1]];
    if (!same) {
        for (int k = 1; k < m; ++k) {
            const int v = idx[k];
            int i = k;
            for (; i > 0 && val[idx[i - 1]] > val[v]; --i) idx[i] = idx[i - 1];
            idx[i] = v;
        }
        for (int k = 0; k < m; ++k) ord[k + 1] = idx[k];
        st.NZORD(I) = m;
        st.ZORDN(I) = N;
    }
    for (int k = 0; k < m; ++k) zb[k] = val[ord[k + 1]];
    return static_cast<int>(std::unique(zb, zb + m) - zb);
}

// The table of section I, written to its own rows alone (`zb` a scratch of room for twice
// its 2N + 1 stages, `idx` for as many sources), its segments kept where they stand with
// `keep`; false, with the number of bands it needs in ROOM(I), where the tables have room
// for fewer.
bool build_table(ModelState& s, int I, bool all_bands, bool keep, double* zb, int* idx)
{
    auto& geo = s.geometry;
    auto& st = s.stage;
    const int N = geo.NPOINTS(I);
    const int most = 2 * N + 1;
    const int nz = state_stages(s, I, zb, zb + most, idx);
    if (nz > st.BAND.size2()) {
        st.ROOM(I) = nz;
        return false;
    }
    const auto band = st.BAND.row(I);
    const auto low = st.LOW.row(I);
    for (int k = 1; k <= nz; ++k) {
        low[k] = zb[k - 1];
        band[k].LO = zb[k - 1];
        band[k].BUILT = false;
    }
    st.NBAND(I) = nz;
    switch (s.opts.IROUGH) {
    case 2: make_segments<2>(s, I, keep); break;
    case 3: make_segments<3>(s, I, keep); break;
    default: make_segments<1>(s, I, keep); break;
    }
    const auto seg = st.SEG.row(I);
    int wet = 0;
    for (int k = 1; k <= nz; ++k) {
        while (wet < N - 1 && seg[wet + 1].YLOW <= low[k]) ++wet;
        band[k].NWET = wet;
        if (all_bands) make_band(s, I, low[k], k < nz ? low[k + 1] : WALL_ELEV, band[k]);
    }
    st.VER(I) = geo.GEOVER(I);
    st.RNMAIN(I) = geo.RNMAIN(I);
    return true;
}

// Room for `need` bands per section: the tables holding as many as the sections need, room
// for more makes the tables of every section again.
void grow_stage_tables(ModelState& s, int need)
{
    auto& st = s.stage;
    const int room = std::max(need, st.BAND.size2() + st.BAND.size2() / 2);
    st.BAND.resize(s.dims.NSEC, room);
    st.LOW.resize(s.dims.NSEC, room);
    st.VER.fill(-1);
}

} // namespace

void make_stage_table(ModelState& s, int I, bool all_bands)
{
    auto& st = s.stage;
    size_stage_tables(s);
    const bool keep = st.IROUGH == s.opts.IROUGH;
    st.IROUGH = s.opts.IROUGH;
    if (build_table(s, I, all_bands, keep, &st.ZB(1), &st.ZI(1))) return;
    grow_stage_tables(s, st.ROOM(I));
    build_table(s, I, all_bands, keep, &st.ZB(1), &st.ZI(1));
}

bool stage_table_current(const ModelState& s, int I)
{
    const auto& st = s.stage;
    return st.VER.size() == s.dims.NSEC && st.VER(I) == s.geometry.GEOVER(I) && st.IROUGH == s.opts.IROUGH &&
           st.RNMAIN(I) == s.geometry.RNMAIN(I);
}

void prepare_stage_tables(ModelState& s)
{
    auto& st = s.stage;
    auto& helper = s.threads.helper;
    const int NSEC = s.dims.NSEC;
    size_stage_tables(s);
    const bool keep = st.IROUGH == s.opts.IROUGH;
    st.IROUGH = s.opts.IROUGH;
    if (!helper.running()) {
        // One thread: bands are made as they are first asked for.
        for (int I = 1; I <= NSEC; ++I) {
            if (stage_table_current(s, I)) continue;
            if (build_table(s, I, false, keep, &st.ZB(1), &st.ZI(1))) continue;
            grow_stage_tables(s, st.ROOM(I));
            I = 0; // the tables made before are gone: again from the first section
        }
        return;
    }
    // Two threads, which may both ask for the bands of a section: every band made here, the
    // sections shared between the threads, each half with its scratch of its own.
    for (;;) {
        auto half = [&](int k) {
            double* zb = k == 1 ? &st.ZB(1) : &st.ZB2(1);
            int* idx = k == 1 ? &st.ZI(1) : &st.ZI2(1);
            const int first = k == 1 ? 1 : NSEC / 2 + 1, last = k == 1 ? NSEC / 2 : NSEC;
            for (int I = first; I <= last; ++I) {
                st.ROOM(I) = 0;
                if (!stage_table_current(s, I)) build_table(s, I, true, keep, zb, idx);
            }
        };
        helper.for_each(1, 2, 1, half);
        int need = 0;
        for (int I = 1; I <= NSEC; ++I) need = std::max(need, st.ROOM(I));
        if (need == 0) return;
        grow_stage_tables(s, need);
    }
}

namespace {

// The band of section I's table that holds the working stage z (the last whose lower stage
// lies below z: the lowest lies at the lowest point, which z exceeds), made if it was not;
// nullptr where it is irregular.
[[gnu::always_inline]] inline StageBand* band_at(ModelState& s, int I, double z)
{
    const int n = s.stage.NBAND(I);
    const double* low = &s.stage.LOW(I, 1) - 1;
    int k = 1;
    if (n <= 16) {
        // Few bands: counted, each comparison on its own.
        for (int i = 2; i <= n; ++i) k += low[i] < z;
    } else {
        for (int step = std::bit_floor(static_cast<unsigned>(n)); step > 0; step >>= 1)
            k = (k + step <= n && low[k + step] < z) ? k + step : k;
    }
    StageBand& b = s.stage.BAND(I, k);
    if (!b.BUILT) make_band(s, I, low[k], k < n ? low[k + 1] : WALL_ELEV, b);
    return b.REGULAR ? &b : nullptr;
}

// The conveyance of section I at the working stage z in band b, as band_props finds it.
template <int IROUGH>
double band_conveyance(const ModelState& s, int I, const StageBand& b, double z)
{
    const double u = z - b.LO;
    const auto kf = s.stage.SUBK.row(I);
    double conv = 0.0;
    for (int k = 0; k < 3; ++k) {
        if (!((b.SUBS >> k) & 1u)) continue;
        const StageBand::Subsection& c = b.S[k];
        const double a = c.A[0] + u * (c.A[1] + u * c.A[2]);
        const double p = c.P[0] + u * c.P[1];
        conv += a > 0.0 ? kf[k + 1] * a * radius_factor<IROUGH>(p > 0.0 ? a / p : 0.0) : 0.0;
    }
    return conv;
}

} // namespace

SectionProps stage_props(ModelState& s, int I, double WS, bool alpha, StageSlopes* slopes)
{
    if (slopes != nullptr) slopes->KNOWN = false;
    if (!stage_table_current(s, I)) return SECPROPS(s, I, WS, alpha);
    const double z = working_stage(s, I, WS);
    const StageBand* b = band_at(s, I, z);
    if (b == nullptr) return SECPROPS(s, I, WS, alpha);
    // A stage replaced by another does not move with the stage asked for.
    if (z != WS) slopes = nullptr;
    switch (s.opts.IROUGH) {
    case 2: return band_props<2>(s, I, *b, z, alpha, slopes);
    case 3: return band_props<3>(s, I, *b, z, alpha, slopes);
    default: return band_props<1>(s, I, *b, z, alpha, slopes);
    }
}

double stage_conveyance(ModelState& s, int I, double WS)
{
    if (!stage_table_current(s, I)) return SECPROPS(s, I, WS, false).CONV;
    const double z = working_stage(s, I, WS);
    const StageBand* b = band_at(s, I, z);
    if (b == nullptr) return SECPROPS(s, I, WS, false).CONV;
    switch (s.opts.IROUGH) {
    case 2: return band_conveyance<2>(s, I, *b, z);
    case 3: return band_conveyance<3>(s, I, *b, z);
    default: return band_conveyance<1>(s, I, *b, z);
    }
}

} // namespace torven
