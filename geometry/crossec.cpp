#include <cmath>

#include "geometry/geometry.hpp"

namespace torven {

ScratchStream& geometry_file(ModelState& s)
{
    auto& f = s.files;
    return f.IGEO == 4 ? f.scratch4 : f.geom;
}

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
    for (int I = 1; I <= s.dims.NSEC; ++I) {
        geo.STA(I) = next();
        const int N = static_cast<int>(std::lround(next()));
        geo.ISWITCH(I) = static_cast<int>(std::lround(next()));
        geo.ITYP(I) = static_cast<int>(std::lround(next()));
        geo.ISWITCH0(I) = geo.ISWITCH(I);
        geo.ITYP0(I) = geo.ITYP(I);
        // The stored geometry usually equals what is in memory; only a section that reads
        // back differently counts as changed.
        bool changed = geo.NPOINTS(I) != N;
        geo.NPOINTS(I) = N;
        geo.XPT(I, 1) = geo.STA(I);
        geo.YPT(I, 1) = N;
        for (int j = 3; j <= N + 2; ++j) {
            const double y = next();
            const double x = next();
            changed = changed || y != geo.YPT(I, j) || x != geo.XPT(I, j);
            geo.YPT(I, j) = y;
            geo.XPT(I, j) = x;
        }
        if (changed) points_changed(s, I);
        set_end_walls(s, I);
        const int k = geo.NDIVI(I);
        if (k >= 1 && geo.XDIV(I, k) >= geo.XPT(I, N + 2)) geo.XDIV(I, k) = geo.XPT(I, N + 3);
    }
}

void points_changed(ModelState& s, int I)
{
    auto& geo = s.geometry;
    geo.GEOVER(I) = ++geo.GEOSTAMP;
}

void set_end_walls(ModelState& s, int I)
{
    auto& geo = s.geometry;
    const int N = geo.NPOINTS(I);
    geo.XPT(I, 2) = geo.XPT(I, 3);
    geo.YPT(I, 2) = WALL_ELEV;
    geo.XPT(I, N + 3) = geo.XPT(I, N + 2) + 1.0;
    geo.YPT(I, N + 3) = WALL_ELEV;
}

void UPDATE(ModelState& s)
{
    auto& geo = s.geometry;
    auto& gf = geometry_file(s);
    gf.rewind();
    for (int I = 1; I <= s.dims.NSEC; ++I) {
        const int N = geo.NPOINTS(I);
        gf.write(geo.STA(I));
        gf.write(N);
        // The controls a profile adds or passes are its own: the file keeps those given.
        gf.write(geo.ISWITCH0(I));
        gf.write(geo.ITYP0(I));
        for (int j = 3; j <= N + 2; ++j) {
            gf.write(geo.YPT(I, j));
            gf.write(geo.XPT(I, j));
        }
    }
}

} // namespace torven
