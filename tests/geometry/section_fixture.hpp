#pragma once
// Small sections for the geometry tests, laid out as CROSSEC and ROUGHNS leave them, with
// the channel limits of WSELIMT.
#include <algorithm>
#include <vector>

#include "driver/driver.hpp"
#include "steady/steady.hpp"

namespace torven::test {

// A surveyed point and the roughness of the segment ending at it.
struct Pt {
    double x, y, r;
};
using Section = std::vector<Pt>;

inline void load_sections(ModelState& s, const std::vector<Section>& sections, int irough = 1)
{
    auto& geo = s.geometry;
    s.dims.NSEC = static_cast<int>(sections.size());
    s.dims.MAXPTS = 0;
    for (const Section& sec : sections) s.dims.MAXPTS = std::max(s.dims.MAXPTS, static_cast<int>(sec.size()));
    s.opts.IROUGH = irough;
    allocate_stations(s);
    allocate_results(s);
    for (int I = 1; I <= s.dims.NSEC; ++I) {
        const Section& sec = sections[static_cast<std::size_t>(I - 1)];
        const int N = static_cast<int>(sec.size());
        geo.STA(I) = 1000.0 * I;
        geo.NPOINTS(I) = N;
        geo.XPT(I, 1) = geo.STA(I);
        geo.YPT(I, 1) = N;
        for (int k = 0; k < N; ++k) {
            geo.XPT(I, k + 3) = sec[static_cast<std::size_t>(k)].x;
            geo.YPT(I, k + 3) = sec[static_cast<std::size_t>(k)].y;
            geo.RPT(I, k + 3) = sec[static_cast<std::size_t>(k)].r;
        }
        geo.XPT(I, 2) = geo.XPT(I, 3);
        geo.YPT(I, 2) = WALL_ELEV;
        geo.XPT(I, N + 3) = geo.XPT(I, N + 2) + 1.0;
        geo.YPT(I, N + 3) = WALL_ELEV;
        geo.RPT(I, 1) = geo.RPT(I, 2) = geo.RPT(I, 3);
        geo.RPT(I, N + 3) = geo.RPT(I, N + 2);
    }
    WSELIMT(s, s.dims.NSEC);
}

} // namespace torven::test
