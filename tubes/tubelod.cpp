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
    auto& loads = s.loads;
    const bool resdep = s.sedin.IRESDEP;
    const bool minim = s.outc.IMINIM;
    const int nt = s.dims.NSTUBE;
    for (int J = 1; J <= nt; ++J) {
        double D = loads.DZT(I, J);
        double A = 0.0;
        const double W = tub.XT(I, J + 1) - tub.XT(I, J);
        const bool edge = J == 1 || J == nt;
        // With the reservoir deposition option the deposit fills the tube to a level, and
        // only the points at or below that level take the tube's material.
        bool below_level = false;
        if (D < 0.0) {
            D = -D;
            if (minim && loads.IWIDEN(I, J) == 1) {
                // D is the bank's retreat; where the bank cannot move, the same area comes
                // off the tube's bed.
                WIDEN(s, I, J, A, D);
                if (!(A > 0.0)) {
                    if (edge) D = W > 0.0 ? D * tub.TR(I, J) / W : 0.0;
                    DEEPEN(s, I, J, A, D);
                }
            } else {
                DEEPEN(s, I, J, A, D);
            }
        } else if (minim && loads.INARROW(I, J) == 1) {
            // D is the bank's advance; where the bank cannot move, the same area goes onto
            // the tube's bed.
            NARROW(s, I, J, A, D);
            if (!(A > 0.0)) {
                if (edge) {
                    D *= tub.TR(I, J);
                    if (!resdep) D = W > 0.0 ? D / W : 0.0;
                }
                RAISE(s, I, J, A, D);
                below_level = resdep;
            }
        } else {
            if (resdep) D *= W;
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
