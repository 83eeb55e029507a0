// Point editing: insertion, points for empty stream tubes, and deposition in a tube.
#include <algorithm>
#include <cmath>

#include "geometry/geometry.hpp"
#include "input/input.hpp"

namespace torven {

namespace {

// Relative tolerance of the fill-level search on its residual area.
constexpr double FILL_EQUAL = 2.220446049250313e-16;
// Bracket width, relative to the level, at which the fill-level search stops.
constexpr double FILL_TOL = static_cast<double>(0.0001f);

// Lateral extent of tube M: the first tube starts at the first surveyed point, the last
// ends at the last one.
void tube_extent(const ModelState& s, int I, int M, double& xa, double& xb)
{
    const auto& geo = s.geometry;
    xa = M == 1 ? geo.XPT(I, 3) : s.tubes.XT(I, M);
    xb = M == s.dims.NSTUBE ? geo.XPT(I, geo.NPOINTS(I) + 2) : s.tubes.XT(I, M + 1);
}

} // namespace

void copy_point_attributes(ModelState& s, int I, int from, int to)
{
    auto& bed = s.bed;
    s.geometry.RPT(I, to) = s.geometry.RPT(I, from);
    if (bed.PPT.size1() < I) return;
    for (int k = 1; k <= bed.PPT.size3(); ++k) {
        bed.PPT(I, to, k) = bed.PPT(I, from, k);
        bed.APT(I, to, k) = bed.APT(I, from, k);
        bed.SPT(I, to, k) = bed.SPT(I, from, k);
    }
}

void remove_point(ModelState& s, int I, int J)
{
    auto& geo = s.geometry;
    const int N = geo.NPOINTS(I);
    for (int j = J; j <= N + 2; ++j) {
        geo.XPT(I, j) = geo.XPT(I, j + 1);
        geo.YPT(I, j) = geo.YPT(I, j + 1);
        copy_point_attributes(s, I, j + 1, j);
    }
    geo.NPOINTS(I) = N - 1;
    geo.YPT(I, 1) = N - 1;
    // The end walls keep the roughness of the surveyed segments next to them.
    geo.RPT(I, 1) = geo.RPT(I, 2) = geo.RPT(I, 3);
    geo.RPT(I, N + 2) = geo.RPT(I, N + 1);
    points_changed(s, I);
}

double merged_elevation(const ModelState& s, int I, int j, double x)
{
    const auto& geo = s.geometry;
    const int last = geo.NPOINTS(I) + 2;
    const auto px = geo.XPT.row(I);
    const auto py = geo.YPT.row(I);
    // The three segments about the two points, and the runs from x to the neighbours.
    double area = (px[j + 1] - px[j]) * (py[j] + py[j + 1]) / 2.0;
    double a = 0.0, b = 0.0, ya = 0.0, yb = 0.0;
    if (j > 3) {
        area += (px[j] - px[j - 1]) * (py[j - 1] + py[j]) / 2.0;
        a = x - px[j - 1];
        ya = py[j - 1];
    }
    if (j + 1 < last) {
        area += (px[j + 2] - px[j + 1]) * (py[j + 1] + py[j + 2]) / 2.0;
        b = px[j + 2] - x;
        yb = py[j + 2];
    }
    if (!(a + b > 2.220446049250313e-16 * (px[std::min(j + 2, last)] - px[std::max(j - 1, 3)]))) return std::nan("");
    return (2.0 * area - a * ya - b * yb) / (a + b);
}

void INSRTPT(ModelState& s, int I, int J, double X, double Y)
{
    auto& geo = s.geometry;
    const int N = geo.NPOINTS(I);
    for (int j = N + 3; j >= J; --j) {
        geo.XPT(I, j + 1) = geo.XPT(I, j);
        geo.YPT(I, j + 1) = geo.YPT(I, j);
        copy_point_attributes(s, I, j, j + 1);
    }
    geo.XPT(I, J) = X;
    geo.YPT(I, J) = Y;
    geo.NPOINTS(I) = N + 1;
    geo.YPT(I, 1) = N + 1;
    points_changed(s, I);
}

void ADDPTS(ModelState& s)
{
    auto& geo = s.geometry;
    auto& tub = s.tubes;
    const int nt = s.dims.NSTUBE;
    if (nt <= 1) return;
    bool inserted = false;
    for (int I = 1; I <= s.dims.NSEC; ++I) {
        int from = 3; // the tubes lie left to right, so each search resumes where the last ended
        for (int m = 1; m <= nt; ++m) {
            const double xl = tub.XT(I, m), xr = tub.XT(I, m + 1);
            const int N = geo.NPOINTS(I);
            bool has_point = false;
            for (int j = from; j <= N + 2 && geo.XPT(I, j) <= xr; ++j) {
                if (geo.XPT(I, j) >= xl) {
                    has_point = true;
                    from = j;
                    break;
                }
            }
            if (has_point) continue;
            if (N + 3 >= s.dims.MAXPTS) {
                if (s.run.IPRINT > 2) {
                    constexpr const char* TOO_MANY =
                        "(/,' WARNING: attempt to add points failed; too many points in station',I4,/)";
                    s.files.dbg.put(layout(TOO_MANY, I));
                }
                break;
            }
            // The segment that holds the whole tube, from point p to point p + 1.
            int p = 0;
            for (int j = 3; j < N + 2; ++j) {
                if (geo.XPT(I, j) < xl && xl < geo.XPT(I, j + 1)) {
                    p = j;
                    break;
                }
            }
            if (p == 0) continue;
            if (!inserted) {
                // Insertions start from the committed geometry.
                READDAT(s);
                inserted = true;
            }
            const double X = 0.5 * (xl + xr);
            const double x0 = geo.XPT(I, p), y0 = geo.YPT(I, p);
            const double Y = y0 + (X - x0) * (geo.YPT(I, p + 1) - y0) / (geo.XPT(I, p + 1) - x0);
            INSRTPT(s, I, p + 1, X, Y);
            from = p + 1;
        }
    }
    if (inserted) UPDATE(s);
}

void THINPTS(ModelState& s)
{
    auto& geo = s.geometry;
    constexpr double CLOSE = 0.005; // ft, points nearer than this in both coordinates are one
    // Point k goes and point k+1 takes its place at x, at the elevation that keeps the area
    // under the bed line: a point that goes takes no sediment with it. False when no
    // elevation does.
    const auto merge_into_next = [&](int I, int k, double x) {
        double z = merged_elevation(s, I, k, x);
        if (std::isnan(z)) {
            // Three points on one vertical stand for no run of bed: any elevation keeps it.
            if (geo.XPT(I, k + 1) != geo.XPT(I, k) || x != geo.XPT(I, k)) return false;
            z = geo.YPT(I, k + 1);
        }
        geo.XPT(I, k + 1) = x;
        geo.YPT(I, k + 1) = z;
        remove_point(s, I, k);
        return true;
    };
    READDAT(s);
    bool removed = false;
    for (int I = 1; I <= s.dims.NSEC; ++I) {
        // A vertical stack at the left end keeps its two lowest entries; the section keeps
        // its end.
        while (geo.NPOINTS(I) >= 3 && std::fabs(geo.XPT(I, 3) - geo.XPT(I, 4)) < CLOSE &&
               std::fabs(geo.XPT(I, 3) - geo.XPT(I, 5)) < CLOSE && merge_into_next(I, 3, geo.XPT(I, 3)))
            removed = true;
    }
    if (removed) {
        UPDATE(s);
        READDAT(s);
    }
    removed = false;
    for (int I = 1; I <= s.dims.NSEC; ++I) {
        // A point that goes is tested again against the one that takes its place.
        for (int k = 3; k <= geo.NPOINTS(I) + 1 && geo.NPOINTS(I) > 2;) {
            if (std::fabs(geo.XPT(I, k) - geo.XPT(I, k + 1)) <= CLOSE &&
                std::fabs(geo.YPT(I, k) - geo.YPT(I, k + 1)) <= CLOSE) {
                // The segment from the point before keeps its roughness; the first point
                // keeps the section's end.
                const double roughness = geo.RPT(I, k + 1);
                geo.RPT(I, k + 1) = geo.RPT(I, k);
                if (merge_into_next(I, k, k == 3 ? geo.XPT(I, k) : geo.XPT(I, k + 1))) {
                    removed = true;
                    continue;
                }
                geo.RPT(I, k + 1) = roughness;
            }
            ++k;
        }
    }
    if (removed) UPDATE(s);
}

double bed_floor(const ModelState& s, int I)
{
    const auto& outc = s.outc;
    double z = s.sedin.CLOWER.size() >= I ? s.sedin.CLOWER(I) : 0.0;
    if (outc.MRSET.size1() >= I && outc.MRSET(I, 3) == 1) z = std::max(z, outc.MRCON(I, 3));
    return z;
}

double bed_ceiling(const ModelState& s, int I)
{
    const auto& outc = s.outc;
    double z = s.sedin.CUPPER.size() >= I ? s.sedin.CUPPER(I) : WALL_ELEV;
    if (outc.MRSET.size1() >= I && outc.MRSET(I, 4) == 1) z = std::min(z, outc.MRCON(I, 4));
    return z;
}

void RAISEPTS(ModelState& s, int I, int M, double Z)
{
    auto& geo = s.geometry;
    const double xl = s.tubes.XT(I, M), xr = s.tubes.XT(I, M + 1);
    bool changed = false;
    for (int j = 3; j <= geo.NPOINTS(I) + 2; ++j) {
        const double x = geo.XPT(I, j);
        if (x < xl || x > xr || geo.YPT(I, j) >= Z) continue;
        geo.YPT(I, j) = Z;
        changed = true;
    }
    if (changed) points_changed(s, I);
}

double AREAT(const ModelState& s, int I, int M, double Z)
{
    const auto& geo = s.geometry;
    const int N = geo.NPOINTS(I);
    const auto x = geo.XPT.row(I);
    const auto y = geo.YPT.row(I);
    double xa, xb;
    tube_extent(s, I, M, xa, xb);
    double area = 0.0;
    for (int j = 3; j < N + 2; ++j) {
        const double x0 = std::max(x[j], xa), x1 = std::min(x[j + 1], xb);
        if (!(x1 > x0)) continue;
        const double run = x[j + 1] - x[j];
        const auto bed_at = [&](double xx) { return y[j] + (xx - x[j]) * (y[j + 1] - y[j]) / run; };
        const double d0 = Z - bed_at(x0), d1 = Z - bed_at(x1);
        if (d0 >= 0.0 && d1 >= 0.0) area += 0.5 * (d0 + d1) * (x1 - x0);
        else if (d0 > 0.0) area += 0.5 * d0 * (x1 - x0) * d0 / (d0 - d1);
        else if (d1 > 0.0) area += 0.5 * d1 * (x1 - x0) * d1 / (d1 - d0);
    }
    return area;
}

void RAISE(ModelState& s, int I, int M, double& A, double& DZ)
{
    auto& geo = s.geometry;
    auto& tub = s.tubes;
    const int N = geo.NPOINTS(I);
    const int nt = s.dims.NSTUBE;
    const double xl = tub.XT(I, M), xr = tub.XT(I, M + 1);
    const double zupper = bed_ceiling(s, I);
    A = 0.0;
    if (s.sedin.IRESDEP) {
        const double target = DZ;
        const double AU = AREAT(s, I, M, zupper);
        if (AU <= 0.0) {
            DZ = zupper;
            return;
        }
        if (target >= AU) {
            RAISEPTS(s, I, M, zupper);
            A = AU;
            DZ = zupper;
            return;
        }
        double zlow = geo.YPT(I, 3);
        for (int j = 4; j <= N + 2; ++j) {
            const double x = geo.XPT(I, j);
            if (x >= xl && x <= xr) zlow = std::min(zlow, geo.YPT(I, j));
        }
        const double AL = AREAT(s, I, M, zlow);
        if (AL >= target) {
            DZ = zlow;
            return;
        }
        // Fill level by the Anderson-Bjorck regula falsi between the lowest bed point and
        // the upper limit.
        double z1 = zupper, f1 = AU - target, z0 = zlow, f0 = AL - target;
        double level = z0;
        for (int it = 0; it < 50; ++it) {
            const double z2 = z1 - f1 * (z1 - z0) / (f1 - f0);
            const double f2 = AREAT(s, I, M, z2) - target;
            if (std::fabs(f2) <= FILL_EQUAL * target) {
                level = z2;
                break;
            }
            if (f1 * f2 >= 0.0) {
                const double r = f2 / f1;
                f0 *= r >= 1.0 ? 0.5 : 1.0 - r;
            } else {
                z0 = z1;
                f0 = f1;
            }
            z1 = z2;
            f1 = f2;
            if (std::fabs(z2 - z0) < FILL_TOL * std::fabs(z2)) {
                if (std::fabs(f2) <= std::fabs(f0)) z0 = z2;
                level = z0;
                break;
            }
            level = z0;
        }
        // The area deposited is what the raised points took from the space below the level.
        const double before = AREAT(s, I, M, level);
        RAISEPTS(s, I, M, level);
        A = std::max(0.0, before - AREAT(s, I, M, level));
        DZ = level;
        return;
    }

    const double ws = s.hyd.WSEL(I);
    const double xlast = tub.XT(I, nt + 1);
    bool first = true, changed = false;
    double xp = 0.0, z0p = 0.0, z1p = 0.0;
    for (int j = 3; j <= N + 2; ++j) {
        const double x = geo.XPT(I, j);
        if (x < xl || x > xr) continue;
        const double z0 = geo.YPT(I, j);
        double z1 = z0 + DZ;
        // The bed never rises out of the water, nor above the upper limit.
        if (z1 > ws) z1 = z0;
        z1 = std::min(z1, std::max(z0, zupper));
        if (z1 != z0) changed = true;
        geo.YPT(I, j) = z1;
        if (first) {
            A += M == 1 ? (z1 - z0) * (x - geo.XPT(I, j - 1)) / 2.0 : (z1 - z0) * (x - xl);
            first = false;
        } else {
            A += (x - xp) * (z1 + z1p - z0 - z0p) / 2.0;
        }
        const double xn = geo.XPT(I, j + 1);
        if (x < xr && xr < xn) A += (z1 - z0) * (xr - x);
        if (x < xlast && xlast < xn) A += (z1 - z0) * (xn - x) / 2.0;
        xp = x;
        z0p = z0;
        z1p = z1;
    }
    A = std::max(A, 0.0);
    if (changed) points_changed(s, I);
}

} // namespace torven
