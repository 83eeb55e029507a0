#include <algorithm>
#include <cmath>

#include "geometry/geometry.hpp"

namespace torven {

ScratchStream& geometry_file(ModelState& s)
{
    auto& f = s.files;
    return f.IGEO == 4 ? f.scratch4 : f.geom;
}

namespace {

// A count or a switch read back: the program wrote it whole, so it is taken as it is; anything
// else is rounded.
int whole(double v)
{
    if (v >= -1.0e9 && v <= 1.0e9) {
        const int n = static_cast<int>(v);
        if (n == v) return n;
    }
    return static_cast<int>(std::lround(v));
}

} // namespace

void CROSSEC(ModelState& s)
{
    auto& geo = s.geometry;
    auto& gf = geometry_file(s);
    // The file is written by the program itself, so every record is complete; a value
    // past its end would read as zero.
    auto next = [&gf]() {
        double v = 0.0;
        gf.read(v);
        return v;
    };
    gf.rewind();
    // The stored geometry usually equals what is in memory: what reads back the same is
    // left untouched, and only a section that reads back differently counts as changed.
    for (int I = 1; I <= s.dims.NSEC; ++I) {
        keep_or_set(geo.STA(I), next());
        const int N = whole(next());
        const int iswitch = whole(next());
        const int ityp = whole(next());
        keep_or_set(geo.ISWITCH(I), iswitch);
        keep_or_set(geo.ITYP(I), ityp);
        keep_or_set(geo.ISWITCH0(I), iswitch);
        keep_or_set(geo.ITYP0(I), ityp);
        bool changed = geo.NPOINTS(I) != N;
        keep_or_set(geo.NPOINTS(I), N);
        const auto xr = geo.XPT.row(I);
        const auto yr = geo.YPT.row(I);
        keep_or_set(xr[1], geo.STA(I));
        keep_or_set(yr[1], static_cast<double>(N));
        const double* pts = N > 0 ? gf.read_block(2 * static_cast<std::size_t>(N)) : nullptr;
        for (int j = 3; j <= N + 2; ++j) {
            // (elevation, lateral coordinate) pairs
            const double y = pts ? pts[2 * (j - 3)] : next();
            const double x = pts ? pts[2 * (j - 3) + 1] : next();
            if (y != yr[j] || x != xr[j]) {
                changed = true;
                yr[j] = y;
                xr[j] = x;
            }
        }
        if (changed) points_changed(s, I);
        set_end_walls(s, I);
        const int k = geo.NDIVI(I);
        if (k >= 1 && geo.XDIV(I, k) >= geo.XPT(I, N + 2)) keep_or_set(geo.XDIV(I, k), geo.XPT(I, N + 3));
    }
}

void points_changed(ModelState& s, int I)
{
    auto& geo = s.geometry;
    geo.GEOVER(I) = ++geo.GEOSTAMP;
}

void restore_stamps(ModelState& s, const Array1<long>& stamps)
{
    auto& geo = s.geometry;
    geo.GEOVER = stamps;
    ++geo.GEOSTAMP;
}

void set_end_walls(ModelState& s, int I)
{
    auto& geo = s.geometry;
    const int N = geo.NPOINTS(I);
    keep_or_set(geo.XPT(I, 2), geo.XPT(I, 3));
    keep_or_set(geo.YPT(I, 2), WALL_ELEV);
    keep_or_set(geo.XPT(I, N + 3), geo.XPT(I, N + 2) + 1.0);
    keep_or_set(geo.YPT(I, N + 3), WALL_ELEV);
}

void UPDATE(ModelState& s)
{
    auto& geo = s.geometry;
    auto& gf = geometry_file(s);
    gf.rewind();
    for (int I = 1; I <= s.dims.NSEC; ++I) {
        const int N = geo.NPOINTS(I);
        double* v = gf.write_block(4 + 2 * static_cast<std::size_t>(std::max(N, 0)));
        v[0] = geo.STA(I);
        v[1] = N;
        // The controls a profile adds or passes are its own: the file keeps those given.
        v[2] = geo.ISWITCH0(I);
        v[3] = geo.ITYP0(I);
        const auto x = geo.XPT.row(I);
        const auto y = geo.YPT.row(I);
        for (int j = 3; j <= N + 2; ++j) {
            v[2 * (j - 1)] = y[j];
            v[2 * (j - 1) + 1] = x[j];
        }
    }
}

} // namespace torven
