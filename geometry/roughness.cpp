#include "common/layout.hpp"
#include "geometry/geometry.hpp"

namespace torven {

void ROUGHNS(ModelState& s)
{
    auto& geo = s.geometry;
    auto& opts = s.opts;
    auto& f = s.files;
    for (int I = 1; I <= s.dims.NSEC; ++I) {
        const int N = geo.NPOINTS(I);
        const auto r = geo.RPT.row(I);
        // The roughness of a point belongs to the segment ending at it; points sit two
        // places up (after the header and the left wall).
        for (int j = N + 2; j >= 3; --j) r[j] = r[j - 2];
        r[1] = r[3];
        r[2] = r[3];
        r[N + 3] = r[N + 2];
    }
    const char c = opts.EQROUGH.empty() ? ' ' : opts.EQROUGH[0];
    switch (c) {
    case 'M':
    case 'm': opts.IROUGH = 1; return;
    case 'C':
    case 'c': opts.IROUGH = 2; return;
    case 'D':
    case 'd': opts.IROUGH = 3; return;
    default: break;
    }
    constexpr const char* BAD_EQROUGH = "(/,/,' ERROR: unrecognizable EQROUGH read from record RE.')";
    constexpr const char* STOPPED = "(' TORVEN stopped.')";
    const std::string text = layout(BAD_EQROUGH) + layout(STOPPED);
    f.out.put(text);
    f.dbg.put(text);
    stop_run(1, one_line(text + " It must begin with M (MANNING), C (CHEZY) or D (DARCY)."));
}

} // namespace torven
