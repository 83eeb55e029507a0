// Bank stability at the angles of repose of record AR.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "bed/bed.hpp"
#include "geometry/geometry.hpp"

namespace torven {

namespace {

constexpr double STEEPEST = 89.9 * std::numbers::pi / 180.0; // rad, steepest angle a bank may stand at
constexpr int MAX_PASSES = 250;
constexpr double MERGE_DX = 0.01;  // ft, points nearer than this laterally become one
constexpr double SLOPE_TOL = 0.0001; // a segment this little above its angle stands

void stymied(ModelState& s, int I)
{
    if (s.run.IPRINT <= 1) return;
    constexpr const char* STYMIED = "('WARNING: subroutine BANK stymied at station',I6)";
    s.files.dbg.put(layout(STYMIED, I));
}

// Lateral extent of bed carried by surveyed point j on its outer side: toward point j-1
// (left) or j+1 (right). The end points carry none there; the end walls are no bank.
double span_left(const Geometry& geo, int I, int j) { return j <= 3 ? 0.0 : geo.XPT(I, j) - geo.XPT(I, j - 1); }
double span_right(const Geometry& geo, int I, int j)
{
    return j >= geo.NPOINTS(I) + 2 ? 0.0 : geo.XPT(I, j + 1) - geo.XPT(I, j);
}

// Points j and j+1 become one, at the elevation that keeps the area under the bed line:
// where point j+1 ends the section the merged point takes its place, so that the section
// keeps its ends, otherwise point j's. The merged point keeps the bed material and
// roughness of the one whose elevation it is nearer. False when the merged point would
// stand for no run of bed, so that no elevation keeps the area.
bool merge_points(ModelState& s, int I, int j)
{
    auto& geo = s.geometry;
    const bool at_end = j + 1 == geo.NPOINTS(I) + 2;
    const double x = at_end ? geo.XPT(I, j + 1) : geo.XPT(I, j);
    const double zm = merged_elevation(s, I, j, x);
    if (std::isnan(zm)) return false;
    if (std::fabs(zm - geo.YPT(I, j + 1)) < std::fabs(zm - geo.YPT(I, j))) copy_point_attributes(s, I, j + 1, j);
    geo.XPT(I, j) = x;
    geo.YPT(I, j) = zm;
    remove_point(s, I, j + 1);
    set_end_walls(s, I);
    return true;
}

// The stability passes of section I.
void bank_section(ModelState& s, int I, double tan_dry, double tan_wet)
{
    auto& geo = s.geometry;
    const double ws = s.hyd.WSEL(I);

    // Points out of lateral order are swapped once; such a section waits for the next call.
    bool swapped = false;
    for (int j = 3; j < geo.NPOINTS(I) + 2; ++j) {
        if (geo.XPT(I, j + 1) < geo.XPT(I, j)) {
            std::swap(geo.XPT(I, j), geo.XPT(I, j + 1));
            swapped = true;
        }
    }
    if (swapped) {
        set_end_walls(s, I);
        points_changed(s, I);
        stymied(s, I);
        return;
    }

    for (int pass = 1; pass <= MAX_PASSES; ++pass) {
        bool failed = false;
        const int L = geo.NPOINTS(I) + 2;
        for (int j = 3; j <= L - 1; ++j) {
            const double dx = geo.XPT(I, j + 1) - geo.XPT(I, j);
            if (dx < 0.0) {
                stymied(s, I);
                return;
            }
            if (dx < MERGE_DX) {
                if (!merge_points(s, I, j)) {
                    stymied(s, I);
                    return;
                }
                failed = true;
                break;
            }
            const double y1 = geo.YPT(I, j), y2 = geo.YPT(I, j + 1);
            const double dy = std::fabs(y1 - y2);
            const bool wet = y1 <= ws && y2 <= ws;
            const double tan_phi = wet ? tan_wet : tan_dry;
            if (dy / dx - tan_phi <= SLOPE_TOL) continue;
            // The segment fails: its ends move toward each other until it stands at the
            // angle, the upper one down and the lower one up, each by the share that
            // keeps the area under the bed: a point moving z changes it by z times half
            // the span between its neighbours.
            const double e = dy - tan_phi * dx;
            const double g1 = span_left(geo, I, j), g2 = span_right(geo, I, j + 1);
            const double D = e * (g2 + dx) / (g1 + g2 + 2.0 * dx);
            if (y1 > y2) {
                geo.YPT(I, j) = y1 - D;
                geo.YPT(I, j + 1) = y2 + (e - D);
            } else {
                geo.YPT(I, j) = y1 + D;
                geo.YPT(I, j + 1) = y2 - (e - D);
            }
            points_changed(s, I);
            failed = true;
        }
        if (!failed) return;
    }
    stymied(s, I);
}

} // namespace

bool bank_adjustment_on(const ModelState& s) { return s.sedin.ANGABOVE >= 0.0 && s.sedin.ANGBELOW >= 0.0; }

void BANK(ModelState& s)
{
    const double tan_dry = std::tan(std::min(s.sedin.ANGABOVE, STEEPEST));
    const double tan_wet = std::tan(std::min(s.sedin.ANGBELOW, STEEPEST));
    for (int I = 1; I <= s.dims.NSEC; ++I) bank_section(s, I, tan_dry, tan_wet);
}

} // namespace torven
