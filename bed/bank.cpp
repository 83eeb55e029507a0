// Bank stability at the angles of repose of record AR.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "bed/bed.hpp"

namespace torven {

bool bank_adjustment_on(const ModelState& s) { return s.sedin.ANGABOVE >= 0.0 && s.sedin.ANGBELOW >= 0.0; }

void BANK(ModelState& s)
{
    auto& geo = s.geometry;
    const double tan_dry = std::tan(std::min(s.sedin.ANGABOVE, 89.9 * std::numbers::pi / 180.0));
    const double tan_wet = std::tan(std::min(s.sedin.ANGBELOW, 89.9 * std::numbers::pi / 180.0));
    // The failure and merging of bank segments is not part of this version: a run keeps
    // going while no segment would fail, and stops at the first one that would.
    for (int I = 1; I <= s.dims.NSEC; ++I) {
        const int L = geo.NPOINTS(I) + 2;
        const double ws = s.hyd.WSEL(I);
        for (int j = 3; j < L; ++j) {
            const double dx = geo.XPT(I, j + 1) - geo.XPT(I, j);
            const double dy = std::fabs(geo.YPT(I, j) - geo.YPT(I, j + 1));
            const bool wet = geo.YPT(I, j) <= ws && geo.YPT(I, j + 1) <= ws;
            const bool fails = dx < 0.01 || dy / dx - (wet ? tan_wet : tan_dry) > 0.0001;
            if (!fails) continue;
            constexpr const char* STEEP_BANK =
                "(/,'ERROR: the bank between points',I4,' and',I4,' of station',I5,' is steeper than its',/,"
                "'angle of repose, or its points stand closer than 0.01 ft.')";
            constexpr const char* UNBUILT = "('ERROR: ',A,' is not available in this version.')";
            constexpr const char* STOPPED = "('TORVEN stopped.')";
            const std::string text =
                layout(STEEP_BANK, j - 2, j - 1, I) +
                layout(UNBUILT, "bank failure at the angles of repose (record AR; a negative angle turns it off)") +
                layout(STOPPED);
            s.files.out.put(text);
            s.files.dbg.put(text);
            stop_run();
        }
    }
}

} // namespace torven
