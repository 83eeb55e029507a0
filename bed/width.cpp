// Width changes at the banks: the edge tubes of a section move outward (WIDEN) or inward
// (NARROW), and the area of the change is returned.
#include <algorithm>
#include <cmath>

#include "bed/bed.hpp"
#include "geometry/geometry.hpp"

namespace torven {

namespace {

constexpr double LEFT_LIMIT_STEP = 0.001;                    // ft, spacing of points held at the left widening limit
constexpr double LIMIT_STEP = static_cast<double>(0.0001f);  // ft, spacing of the other points held at a limit
constexpr double PUSH_STEP = 0.0005;                         // ft, spacing of the points a moving bank carries along

// The surveyed points lo..hi of section I lying between a and b, each end inclusive or not.
// False when there is none.
bool points_between(const Geometry& geo, int I, double a, bool with_a, double b, bool with_b, int& lo, int& hi)
{
    lo = 0;
    hi = -1;
    for (int j = 3; j <= geo.NPOINTS(I) + 2; ++j) {
        const double x = geo.XPT(I, j);
        const bool inside = (with_a ? x >= a : x > a) && (with_b ? x <= b : x < b);
        if (!inside) continue;
        if (lo == 0) lo = j;
        hi = j;
    }
    return lo > 0;
}

// Moves each point j = lo..hi of section I from x to place(x, j),
// never backward and never out of order, and returns the area between the old and the new
// bank line, counted by elevation: from the water surface down to the outermost moved
// point, trapezoids between moved neighbours, and a triangle to the first point that
// stays on the inner side. The bank is on the left when outer_left, else on the right;
// the area is that removed by an outward move and that added by an inward one.
template <class Place>
double shift_bank(ModelState& s, int I, int lo, int hi, bool outer_left, bool rightward, Place place)
{
    auto& geo = s.geometry;
    const double ws = s.hyd.WSEL(I);
    double A = 0.0, wprev = 0.0, xprev = 0.0;
    bool moved = false;
    for (int j = lo; j <= hi; ++j) {
        const double x0 = geo.XPT(I, j);
        double x1 = place(x0, j);
        x1 = rightward ? std::max(x1, x0) : std::min(x1, x0);
        if (j > lo) x1 = std::max(x1, xprev);
        geo.XPT(I, j) = x1;
        moved = moved || x1 != x0;
        const double w = std::fabs(x1 - x0);
        const double y = geo.YPT(I, j);
        if (j == lo) {
            if (outer_left) A += (ws - y) * w / 2.0;
            else if (j > 3) A += (y - geo.YPT(I, j - 1)) * w / 2.0;
        } else {
            const double rise = y - geo.YPT(I, j - 1);
            A += (w + wprev) * (outer_left ? -rise : rise) / 2.0;
        }
        wprev = w;
        xprev = x1;
    }
    const double yhi = geo.YPT(I, hi);
    if (!outer_left) A += (ws - yhi) * wprev / 2.0;
    else if (hi < geo.NPOINTS(I) + 2) A += (yhi - geo.YPT(I, hi + 1)) * wprev / 2.0;
    if (moved) {
        set_end_walls(s, I);
        points_changed(s, I);
    }
    return std::max(A, 0.0);
}

// Points beside a moved bank that it passed are carried along, stacked just beyond it:
// leftward from point `from` (exclusive) or rightward.
void carry_left(ModelState& s, int I, int from)
{
    auto& geo = s.geometry;
    bool moved = false;
    for (int j = from - 1; j >= 3 && geo.XPT(I, j) > geo.XPT(I, j + 1); --j) {
        geo.XPT(I, j) = geo.XPT(I, j + 1) - PUSH_STEP;
        moved = true;
    }
    set_end_walls(s, I);
    if (moved) points_changed(s, I);
}
void carry_right(ModelState& s, int I, int from)
{
    auto& geo = s.geometry;
    bool moved = false;
    for (int j = from + 1; j <= geo.NPOINTS(I) + 2 && geo.XPT(I, j) < geo.XPT(I, j - 1); ++j) {
        geo.XPT(I, j) = geo.XPT(I, j - 1) + PUSH_STEP;
        moved = true;
    }
    set_end_walls(s, I);
    if (moved) points_changed(s, I);
}

} // namespace

void width_limits(const ModelState& s, int I, double& left, double& right)
{
    const auto& geo = s.geometry;
    const auto& outc = s.outc;
    left = geo.XPT(I, 3);
    right = geo.XPT(I, geo.NPOINTS(I) + 2);
    if (outc.MRCON.size1() < I) return;
    const bool set = outc.MRSET.size1() >= I;
    if (!set || outc.MRSET(I, 1) == 1) left = outc.MRCON(I, 1);
    if (!set || outc.MRSET(I, 2) == 1) right = outc.MRCON(I, 2);
}

void WIDEN(ModelState& s, int I, int M, double& A, double DX)
{
    auto& geo = s.geometry;
    auto& tub = s.tubes;
    const int nt = s.dims.NSTUBE;
    A = 0.0;
    if (!(DX > 0.0) || (M != 1 && M != nt)) return;
    double cleft, cright;
    width_limits(s, I, cleft, cright);
    int lo, hi;
    if (M == 1) {
        // The wet bank of the first tube moves left, not past the left constraint.
        const double xedge = tub.XT(I, 1);
        const double XL = std::max(xedge - DX, cleft);
        if (XL >= xedge || !points_between(geo, I, xedge, true, tub.XT(I, 2), false, lo, hi)) return;
        A = shift_bank(s, I, lo, hi, true, false, [&](double x, int j) {
            const double xn = x - DX;
            return xn < XL ? XL + (j - lo + 1) * LEFT_LIMIT_STEP : xn;
        });
        carry_left(s, I, lo);
    } else {
        // The wet bank of the last tube moves right, not past the right constraint.
        const double xedge = tub.XT(I, nt + 1);
        const double XR = std::min(xedge + DX, cright);
        if (XR <= xedge || !points_between(geo, I, tub.XT(I, nt), true, xedge, true, lo, hi)) return;
        A = shift_bank(s, I, lo, hi, false, true, [&](double x, int j) {
            const double xn = x + DX;
            return xn > XR ? XR - std::max(101 - (j - lo + 1), 0) * LIMIT_STEP : xn;
        });
        carry_right(s, I, hi);
    }
}

void NARROW(ModelState& s, int I, int M, double& A, double DX)
{
    auto& geo = s.geometry;
    auto& tub = s.tubes;
    const int nt = s.dims.NSTUBE;
    A = 0.0;
    if (!(DX > 0.0) || (M != 1 && M != nt)) return;
    int lo, hi;
    if (M == 1) {
        // The bank of the first tube moves right, not past the tube's inner boundary.
        const double xin = tub.XT(I, 2);
        if (!points_between(geo, I, tub.XT(I, 1), true, xin, true, lo, hi)) return;
        A = shift_bank(s, I, lo, hi, true, true, [&](double x, int j) {
            const double xn = x + DX;
            return xn > xin ? xin - std::max(101 - (j - lo + 1), 0) * LIMIT_STEP : xn;
        });
        carry_right(s, I, hi);
    } else {
        // The bank of the last tube moves left, not past the tube's inner boundary; the
        // points are ranked from the right.
        const double xin = tub.XT(I, nt);
        if (!points_between(geo, I, xin, false, tub.XT(I, nt + 1), true, lo, hi)) return;
        A = shift_bank(s, I, lo, hi, false, false, [&](double x, int j) {
            const double xn = x - DX;
            return xn < xin ? xin + std::max(101 - (hi - j + 1), 0) * LIMIT_STEP : xn;
        });
        carry_left(s, I, lo);
    }
}

} // namespace torven
