// The bed change of a tube in a sediment sub-step, applied to the points of its section:
// how much of the change the routing asks for the points can take, the change itself, and
// the bed material of the tubes put on their points afterwards.
#include <algorithm>
#include <cmath>

#include "bed/bed.hpp"
#include "geometry/geometry.hpp"
#include "tubes/tubes.hpp"

namespace torven {

namespace {

// Bisection steps that leave a bracket of a fill level or a bank's move at round-off.
constexpr int BISECTIONS = 64;

// One point's part in the bed of a tube: its share of the tube's bed width, the full
// width it stands for (half the run to either neighbour) and how far it may move.
struct PointPart {
    double share = 0.0; // ft, 0 when the point takes no part
    double hat = 0.0;   // ft
    double down = 0.0;  // ft, room to scour, to the bed floor
    double up = 0.0;    // ft, room to rise, to the bed ceiling or the water surface
};

// The points of tube J of section I, read once for a change of the tube. A wet point
// (below the water surface) inside the tube stands for the half of its run to either
// neighbour; a point on the boundary between two tubes gives each the half on its side;
// the end points of the section stand for the half run inward only. The points lie left
// to right, so those of the tube are the run from `first` to `last`.
struct TubeBed {
    const Geometry& geo;
    int I, N, first, last;
    bool left_edge, right_edge; // the tube is the first, the last
    double xl, xr, ws, floor, cap;

    TubeBed(const ModelState& s, int I_, int J)
        : geo(s.geometry), I(I_), N(s.geometry.NPOINTS(I_)), first(0), last(-1), left_edge(J == 1),
          right_edge(J == s.dims.NSTUBE), xl(s.tubes.XT(I_, J)), xr(s.tubes.XT(I_, J + 1)), ws(s.hyd.WSEL(I_)),
          floor(bed_floor(s, I_)), cap(std::min(bed_ceiling(s, I_), s.hyd.WSEL(I_)))
    {
        for (int j = 3; j <= N + 2; ++j) {
            const double x = geo.XPT(I, j);
            if (x < xl) continue;
            if (x > xr) break;
            if (first == 0) first = j;
            last = j;
        }
    }
    PointPart part(int j) const
    {
        PointPart p;
        const double x = geo.XPT(I, j), y = geo.YPT(I, j);
        if (!(y < ws)) return p;
        const double left = j > 3 ? 0.5 * (x - geo.XPT(I, j - 1)) : 0.0;
        const double right = j < N + 2 ? 0.5 * (geo.XPT(I, j + 1) - x) : 0.0;
        const bool left_here = left_edge || xl < x;
        const bool right_here = right_edge || x < xr;
        p.share = (left_here ? left : 0.0) + (right_here ? right : 0.0);
        p.hat = left + right;
        p.down = std::max(0.0, y - floor);
        p.up = std::max(0.0, cap - y);
        return p;
    }
    // Bed width of the tube, ft: the shares of its points (part(j).share of each).
    double width() const
    {
        double w = 0.0;
        for (int j = first; j <= last; ++j) {
            const double x = geo.XPT(I, j);
            if (!(geo.YPT(I, j) < ws)) continue;
            const double left = j > 3 ? 0.5 * (x - geo.XPT(I, j - 1)) : 0.0;
            const double right = j < N + 2 ? 0.5 * (geo.XPT(I, j + 1) - x) : 0.0;
            w += ((left_edge || xl < x) ? left : 0.0) + ((right_edge || x < xr) ? right : 0.0);
        }
        return w;
    }
};

// Thickness a point takes of a vertical change of thickness t, held by its room.
double held_thickness(const PointPart& p, double t)
{
    return std::clamp(t, -p.down, p.up);
}

// Area under the fill level z of the points of the tube: each wet point up to z, held at
// its room, over its share.
double fill_area(const TubeBed& tb, double z)
{
    double a = 0.0;
    for (int j = tb.first; j <= tb.last; ++j) {
        const PointPart p = tb.part(j);
        if (p.share > 0.0) a += p.share * std::clamp(z - tb.geo.YPT(tb.I, j), 0.0, p.up);
    }
    return a;
}

// Moves every point of section I up by its DYPT.
void raise_points(ModelState& s, int I)
{
    auto& geo = s.geometry;
    bool changed = false;
    for (int j = 3; j <= geo.NPOINTS(I) + 2; ++j) {
        if (s.work.DYPT(j) == 0.0) continue;
        geo.YPT(I, j) += s.work.DYPT(j);
        changed = true;
    }
    if (changed) points_changed(s, I);
}

} // namespace

double section_bed_area(const ModelState& s, int I)
{
    const auto& geo = s.geometry;
    double a = 0.0;
    for (int j = 3; j < geo.NPOINTS(I) + 2; ++j)
        a += (geo.XPT(I, j + 1) - geo.XPT(I, j)) * (geo.YPT(I, j) + geo.YPT(I, j + 1)) / 2.0;
    return a;
}

double tube_bed_width(const ModelState& s, int I, int J)
{
    return TubeBed(s, I, J).width();
}

double plan_vertical_change(ModelState& s, int I, int J, double dz, double width, bool& held)
{
    const TubeBed tb(s, I, J);
    Array1<double>& dy = s.work.DYPT;
    for (int j = 3; j <= tb.N + 2; ++j) dy(j) = 0.0;
    held = false;
    const double bed = tb.width();
    if (!(bed > 0.0)) {
        held = dz != 0.0;
        return 0.0;
    }
    // Every point's move is found before any is made: a point's room is its own, but its
    // run is its neighbours'.
    const double t = dz * (width / bed);
    double room = 0.0;
    for (int j = tb.first; j <= tb.last; ++j) {
        const PointPart p = tb.part(j);
        if (!(p.share > 0.0)) continue;
        const double c = held_thickness(p, t);
        if (c != t) held = true;
        room += p.share * c;
        dy(j) = c * (p.share == p.hat ? 1.0 : p.share / p.hat);
    }
    return held ? room : dz * width;
}

void make_planned_change(ModelState& s, int I, double factor)
{
    if (factor != 1.0)
        for (int j = 3; j <= s.geometry.NPOINTS(I) + 2; ++j) s.work.DYPT(j) *= factor;
    raise_points(s, I);
}

double fill_room(const ModelState& s, int I, int J, double area)
{
    return std::min(area, fill_area(TubeBed(s, I, J), WALL_ELEV));
}

double fill_change(ModelState& s, int I, int J, double area)
{
    const TubeBed tb(s, I, J);
    const auto& geo = s.geometry;
    // The level lies between the lowest point of the tube and the highest it may reach.
    double lo = WALL_ELEV, hi = -WALL_ELEV;
    for (int j = tb.first; j <= tb.last; ++j) {
        const PointPart p = tb.part(j);
        if (!(p.share > 0.0)) continue;
        lo = std::min(lo, geo.YPT(I, j));
        hi = std::max(hi, geo.YPT(I, j) + p.up);
    }
    if (!(area > 0.0) || lo > hi) return lo;
    double alo = 0.0, ahi = fill_area(tb, hi);
    for (int k = 0; k < BISECTIONS && ahi > area; ++k) {
        const double mid = 0.5 * (lo + hi);
        const double a = fill_area(tb, mid);
        if (a <= area) {
            lo = mid;
            alo = a;
        } else {
            hi = mid;
            ahi = a;
        }
    }
    // Within the last bracket the area under the level is a straight line.
    const double level = ahi > alo ? lo + (area - alo) * (hi - lo) / (ahi - alo) : hi;
    Array1<double>& dy = s.work.DYPT;
    for (int j = 3; j <= tb.N + 2; ++j) dy(j) = 0.0;
    for (int j = tb.first; j <= tb.last; ++j) {
        const PointPart p = tb.part(j);
        if (p.share > 0.0) dy(j) = std::clamp(level - geo.YPT(I, j), 0.0, p.up) * p.share / p.hat;
    }
    raise_points(s, I);
    return level;
}

double bank_change(ModelState& s, int I, int J, double area, double& dx)
{
    auto& geo = s.geometry;
    const int nt = s.dims.NSTUBE;
    dx = 0.0;
    if (area == 0.0 || (J != 1 && J != nt)) return 0.0;
    const int N = geo.NPOINTS(I);
    Array1<double>& saved = s.work.XSAVE;
    for (int j = 2; j <= N + 3; ++j) saved(j) = geo.XPT(I, j);
    const long version = geo.GEOVER(I);
    const double before = section_bed_area(s, I);
    const bool narrow = area > 0.0;
    const auto restore = [&] {
        for (int j = 2; j <= N + 3; ++j) geo.XPT(I, j) = saved(j);
        geo.GEOVER(I) = version;
    };
    // Area the bank moves over a distance d; the section keeps its ends, so a move that
    // would carry an end point along is no move at all.
    const auto moved = [&](double d) {
        restore();
        double A = 0.0;
        if (narrow) NARROW(s, I, J, A, d);
        else WIDEN(s, I, J, A, d);
        if (geo.XPT(I, 3) != saved(3) || geo.XPT(I, N + 2) != saved(N + 2)) return std::nan("");
        return section_bed_area(s, I) - before;
    };
    const auto fits = [&](double a) { return narrow ? a >= 0.0 && a <= area : a <= 0.0 && a >= area; };
    // A first distance as if the whole area came off a face as high as the tube is deep,
    // doubled while the move still fits, then halved between the last that fits and the
    // first that does not. Beyond a few times the section's width every point that can
    // move stands at its limit.
    const double far = 4.0 * (saved(N + 2) - saved(3)) + 1.0;
    double lo = 0.0, hi = std::min(std::fabs(area) / std::max(s.tubes.TR(I, J), 0.01), far);
    bool bracketed = false;
    for (;;) {
        if (!fits(moved(hi))) {
            bracketed = true;
            break;
        }
        lo = hi;
        if (hi >= far) break;
        hi = std::min(2.0 * hi, far);
    }
    if (bracketed)
        for (int k = 0; k < BISECTIONS; ++k) {
            const double mid = 0.5 * (lo + hi);
            (fits(moved(mid)) ? lo : hi) = mid;
        }
    const double a = lo > 0.0 ? moved(lo) : 0.0;
    if (a == 0.0) {
        restore();
        return 0.0;
    }
    dx = lo;
    return a;
}

void TUBELOD(ModelState& s, int I)
{
    auto& geo = s.geometry;
    auto& tub = s.tubes;
    auto& bed = s.bed;
    const int nf = s.dims.NF;
    const double ws = s.hyd.WSEL(I);
    for (int J = 1; J <= s.dims.NSTUBE; ++J) {
        // A tube filled to a level under the reservoir deposition option puts its material
        // only on the points at or below that level.
        const double level = s.work.FILLZ(J);
        const double xl = tub.XT(I, J), xr = tub.XT(I, J + 1);
        for (int j = 3; j <= geo.NPOINTS(I) + 2; ++j) {
            const double x = geo.XPT(I, j), y = geo.YPT(I, j);
            if (y > ws || y > level || x < xl || x > xr) continue;
            for (int k = 1; k <= nf; ++k) {
                bed.PPT(I, j, k) = bed.PACTT(J, k);
                bed.APT(I, j, k) = bed.ATUBE(J, k);
                bed.SPT(I, j, k) = bed.STUBEA(J, k);
            }
        }
    }
}

} // namespace torven
