#include "bed/bed.hpp"
#include "geometry/geometry.hpp"
#include "tubes/tubes.hpp"

namespace torven {

void TUBELOD(ModelState& s, int I)
{
    auto& geo = s.geometry;
    auto& tub = s.tubes;
    auto& bed = s.bed;
    const int nf = s.dims.NF;
    const bool resdep = s.sedin.IRESDEP;
    for (int J = 1; J <= s.dims.NSTUBE; ++J) {
        double D = s.loads.DZT(I, J);
        double A = 0.0;
        // With the reservoir deposition option the deposit fills the tube to a level, and
        // only the points at or below that level take the tube's material.
        bool below_level = false;
        if (D < 0.0) {
            DEEPEN(s, I, J, A, -D);
        } else {
            if (resdep) D *= tub.XT(I, J + 1) - tub.XT(I, J);
            RAISE(s, I, J, A, D);
            below_level = resdep;
        }
        const int N = geo.NPOINTS(I);
        const double ws = s.hyd.WSEL(I);
        const double xl = tub.XT(I, J), xr = tub.XT(I, J + 1);
        for (int j = 3; j <= N + 2; ++j) {
            const double x = geo.XPT(I, j), y = geo.YPT(I, j);
            if (y > ws || (below_level && y > D) || x < xl || x > xr) continue;
            for (int k = 1; k <= nf; ++k) {
                bed.PPT(I, j, k) = bed.PACTT(J, k);
                bed.APT(I, j, k) = bed.ATUBE(J, k);
                bed.SPT(I, j, k) = bed.STUBEA(J, k);
            }
        }
    }
}

} // namespace torven
