/*
 * Scans the surveyed points of each cross section for its lowest and highest bed and its thalweg.
 * WSELIMT hands all results to keep_or_set, while WSELIMT2 recomputes the thalweg alone through
 * section_thalweg.
 */
#include "steady/steady.hpp"

namespace torven {

void WSELIMT(ModelState& s, int N)
{
    auto& geo = s.geometry;
    for (int I = 1; I <= N; ++I) {
        // Points occupy indices 3 to NPOINTS + 2.
        const int L = geo.NPOINTS(I) + 2;
        const auto y = geo.YPT.row(I);
        const auto r = geo.RPT.row(I);
        // Point 3 seeds the thalweg whatever its roughness, so it stands if no later point
        // qualifies.
        double zmin = y[3], zmax = y[3], thalweg = y[3], rnmain = r[3];
        for (int j = 4; j <= L; ++j) {
            if (y[j] < zmin) zmin = y[j];
            if (y[j] > zmax) zmax = y[j];
            // Only points of roughness below 1.0 can hold the thalweg; the strict test keeps
            // the leftmost of equally low points.
            if (r[j] < 1.0 && y[j] < thalweg) {
                thalweg = y[j];
                rnmain = r[j];
            }
        }
        keep_or_set(geo.ZMIN(I), zmin);
        keep_or_set(geo.ZMAX(I), zmax);
        keep_or_set(geo.THALWEG(I), thalweg);
        keep_or_set(geo.RNMAIN(I), rnmain);
    }
}

// Repeats WSELIMT's selection rule; change both together or their thalwegs will differ.
double section_thalweg(const ModelState& s, int I)
{
    const auto& geo = s.geometry;
    const int L = geo.NPOINTS(I) + 2;
    const auto y = geo.YPT.row(I);
    const auto r = geo.RPT.row(I);
    double thalweg = y[3];
    for (int j = 4; j <= L; ++j)
        if (r[j] < 1.0 && y[j] < thalweg) thalweg = y[j];
    return thalweg;
}

void WSELIMT2(ModelState& s, int N)
{
    auto& geo = s.geometry;
    // Assigns directly, leaving ZMIN, ZMAX and RNMAIN untouched.
    for (int I = 1; I <= N; ++I) geo.THALWEG(I) = section_thalweg(s, I);
}

} // namespace torven
