#include <cmath>
#include <string>

#include "bed/bed.hpp"
#include "driver/driver.hpp"
#include "input/input.hpp"

namespace torven {

// Writes `text` to .OUT and .DBG, then ends the run with `status`; the console line of
// the stop carries the text.
void stop_reporting(ModelState& s, const std::string& text, int status)
{
    report_stop(s, text, {}, status);
}

namespace {

// A computed result that cannot be right stops the run as an error does, with its own
// exit status, so that no run that produced nonsense reports success. `note` (lines that
// end with a line break) says more where the moving bed may have caused it.
[[noreturn]] void internal_fault(ModelState& s, const std::string& what, const std::string& note = {})
{
    constexpr const char* FAULT = "(/,'INTERNAL ERROR: ',A,/,'TORVEN stopped.')";
    constexpr const char* FAULT_NOTE = "(/,'INTERNAL ERROR: ',A,/,A,'TORVEN stopped.')";
    stop_reporting(s, note.empty() ? layout(FAULT, what) : layout(FAULT_NOTE, what, note), INTERNAL_FAULT_STATUS);
}

std::string at_station(const ModelState& s, int i)
{
    return " at station " + std::to_string(i) + " in time step " + std::to_string(s.run.IT) + '.';
}

} // namespace

void watch_report_numbers(ModelState& s)
{
    auto& f = s.files;
    for (TextFile* t : f.reports()) t->watch_numbers(true);
}

void check_water_surface(ModelState& s)
{
    auto& hyd = s.hyd;
    auto& geo = s.geometry;
    int over_walls = 0;
    for (int i = 1; i <= s.dims.NSEC; ++i) {
        const double z = hyd.WSEL(i);
        if (!std::isfinite(z)) internal_fault(s, "the water surface is not a number" + at_station(s, i));
        // Below the lowest point there is no water at all.
        if (z < geo.ZMIN(i) - 1e-6)
            internal_fault(s, "the water surface lies outside the section" + at_station(s, i), bed_change_note(s, i));
        if (z > WALL_ELEV) over_walls = i;
    }
    // The walls at the ends of a section stand at WALL_ELEV. Water above them means the
    // section cannot carry the flow, which comes from the data (a roughness or a discharge
    // far too large): an error the user can mend. A subcritical profile carries the stage
    // upstream, so the station named is the last one over the walls.
    if (over_walls > 0) {
        constexpr const char* OVER_WALLS =
            "(/,'ERROR: the water surface at station',I5,' in time step',I6,' rises above 99999 ft,',/,"
            "'the top of the walls that close the section: the section cannot carry the discharge.',/,"
            "'Check the roughness and the points of the sections and the discharge.',/,'TORVEN stopped.')";
        stop_reporting(s, layout(OVER_WALLS, over_walls, s.run.IT), 1);
    }
}

void check_bed_layers(ModelState& s)
{
    auto& bed = s.bed;
    auto& geo = s.geometry;
    const int nf = s.dims.NF;
    // Round-off may leave a layer a hair below zero; a real fault goes far beyond this.
    constexpr double TOLERANCE = 1e-6; // ft
    for (int i = 1; i <= s.dims.NSEC; ++i)
        for (int j = 3; j <= geo.NPOINTS(i) + 2; ++j)
            for (int k = 1; k <= nf; ++k) {
                const double a = bed.APT(i, j, k), st = bed.SPT(i, j, k);
                if (!(a >= -TOLERANCE) || !(st >= -TOLERANCE))
                    internal_fault(s,
                                   "a bed layer has a negative thickness (size fraction " + std::to_string(k) +
                                       ", point " + std::to_string(j - 2) + ")" + at_station(s, i),
                                   bed_change_note(s, i));
            }
}

void check_report_numbers(ModelState& s)
{
    auto& f = s.files;
    for (TextFile* t : f.reports()) {
        if (t->nonfinite_line().empty()) continue;
        std::string name = t->path();
        const auto slash = name.find_last_of("/\\");
        if (slash != std::string::npos) name.erase(0, slash + 1);
        internal_fault(s, "a number that is not finite reached " + name + " in time step " + std::to_string(s.run.IT) +
                              ":\n" + t->nonfinite_line());
    }
}

} // namespace torven
