/*
 * Lowers the surveyed points inside one stream tube, held at the section's bed floor, and sums the
 * area removed in the same left-to-right walk; a tube that holds no point gives zero and skips
 * points_changed.
 */
#include <algorithm>

#include "bed/bed.hpp"
#include "geometry/geometry.hpp"

namespace torven {

void DEEPEN(ModelState& s, int I, int M, double& A, double DZ)
{
    auto& geo = s.geometry;
    auto& tub = s.tubes;
    const int N = geo.NPOINTS(I);
    const double xl = tub.XT(I, M), xr = tub.XT(I, M + 1);
    const double zlower = bed_floor(s, I);
    A = 0.0;
    bool first = true, changed = false;
    double xp = 0.0, z0p = 0.0, z1p = 0.0;
    for (int j = 3; j <= N + 2; ++j) {
        const double x = geo.XPT(I, j);
        if (x < xl || x > xr) continue;
        const double z0 = geo.YPT(I, j);
        // Never below the lower limit, and a point already under it stays where it is.
        const double z1 = std::min(z0, std::max(z0 - DZ, zlower));
        if (z1 != z0) changed = true;
        geo.YPT(I, j) = z1;
        if (first) {
            // In tube 1 the cut tapers to nothing at the point before, hence a triangle; elsewhere
            // the full cut reaches back to xl.
            A += M == 1 ? (z0 - z1) * (x - geo.XPT(I, j - 1)) / 2.0 : (z0 - z1) * (x - xl);
            first = false;
        } else {
            A += (x - xp) * ((z0 + z0p) - z1 - z1p) / 2.0;
        }
        const double xn = geo.XPT(I, j + 1);
        if (x < xr && xr < xn) A += (z0 - z1) * (xr - x);
        xp = x;
        z0p = z0;
        z1p = z1;
    }
    A = std::max(A, 0.0);
    if (changed) points_changed(s, I);
}

} // namespace torven
