#pragma once
// Cross-section geometry: the working geometry file, the roughness layout, and the
// hydraulic properties of a section at a given stage.
#include <bit>
#include <cmath>
#include <cstdint>

#include "driver/model_state.hpp"

namespace torven {

// Cube roots of 1, 2 and 4, for the cube root of a power of two.
inline constexpr double CBRT_OF_POWER_OF_TWO[3] = {1.0, 1.2599210498948731648, 1.5874010519681994748};

// R^(2/3), the radius factor of Manning's conveyance, in less than half the time of the
// library's power function: the cube root of the mantissa from a polynomial (within
// 1.7e-6), scaled by the cube root of the power of two and squared, then one Halley step
// on z^3 = R^2, which cubes the error. Within 5e-16 of the exact value (a unit or two in
// the last place) from 1e-100 to 1e100, far beyond any hydraulic radius; 0 for 0, and the
// library's power elsewhere.
inline double two_thirds_power(double R)
{
    if (!(R > 1e-100 && R < 1e100)) return R == 0.0 ? 0.0 : std::pow(R, 2.0 / 3.0);
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(R);
    const int e = static_cast<int>(bits >> 52) - 1023; // R is positive and normal
    const double f = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull); // [1, 2)
    const int q = (e + 1200) / 3 - 400; // e = 3q + rem, rem 0..2
    const int rem = e - 3 * q;
    // Chebyshev fit of the cube root on [1, 2), in the pairs of Estrin's scheme.
    const double f2 = f * f;
    const double c = (0.47514693623890252999 + 0.83174314424793097742 * f) +
                     f2 * ((-0.46029772676962090378 + 0.1966547970136007771 * f) +
                           f2 * (-0.048318320681661139681 + 0.0050729533252774918054 * f));
    const double y = c * CBRT_OF_POWER_OF_TWO[rem] * std::bit_cast<double>(static_cast<std::uint64_t>(q + 1023) << 52);
    const double z = y * y;
    const double z3 = z * z * z;
    const double R2 = R * R;
    return z * (z3 + 2.0 * R2) / (2.0 * z3 + R2);
}

// The geometry channel selected by IGEO: the working geometry file (7) or the trial copy
// of the minimization check (4).
ScratchStream& geometry_file(ModelState& s);

// Reads every section from the selected geometry channel (from its top) into
// STA, NPOINTS, ISWITCH, ITYP (and their given copies ISWITCH0, ITYP0), XPT and YPT, and
// sets the header entry and the end walls.
// A last roughness subdivision reaching the right bank is widened to cover the right wall.
// Leaves RPT alone.
void CROSSEC(ModelState& s);

// Marks the points of section I as changed (GEOVER takes a new stamp), so that results
// cached for the section are recomputed. Every routine that moves, adds or removes points
// calls it.
void points_changed(ModelState& s, int I);

// Gives every section back the stamp it had (`stamps`), once its points have been read back
// as they were then: what was kept for those points is good again. The count of stamps
// moves on all the same, so that whatever was brought up to date for the stamps of the
// moment (a count unchanged since meaning no stamp has moved) is brought up to date again.
void restore_stamps(ModelState& s, const Array1<long>& stamps);

// Closes section I with its end walls at elevation WALL_ELEV: the left one vertical at the
// first surveyed point, the right one leaning one foot out from the last so that its
// segment keeps a width.
void set_end_walls(ModelState& s, int I);

// Rewrites the selected geometry channel from the current section points, one record per
// section: STA, N, the given control switch and type (ISWITCH0, ITYP0: not the controls
// the last profile made), then (elevation, lateral coordinate) of points 3..N+2.
void UPDATE(ModelState& s);

// Hydraulic properties of section I with the water surface at WS (WS below 0.001 or
// above the end walls means the critical stage WSEC(I); a stage at or below the bed
// is raised to ZMIN(I) + 0.5). Returns the area, hydraulic radius, hydraulic depth and
// conveyance, and stores the section results and the cumulative point distributions
// (ACUM, PCUM, TCUM, KCUM) in s.hyd.
void GEOMTRY(ModelState& s, int I, double& AREA, double& HRAD, double& HDEPTH, double& CONV,
             double WS);

// The properties GEOMTRY gives for section I at WS, to the last bit, without writing
// anything: for trial stages, whose point distributions nobody reads. Without WANT_ALPHA the
// segment conveyances are skipped, and so is ALPHA (HAS_ALPHA false).
SectionProps SECPROPS(const ModelState& s, int I, double WS, bool WANT_ALPHA);

// ---- Stage tables ----
// Between the stages where its segments change state, each property of a section is a
// polynomial of the stage: the stage table of a section holds those polynomials, so that its
// properties at a stage come from a few products instead of a pass over its points. They are
// SECPROPS's to a few units in the last place.

// Makes the stage table of section I for its present points: every band of it with
// `all_bands`, else the bands as they are first asked for.
void make_stage_table(ModelState& s, int I, bool all_bands = true);
// True when the stage table of section I was made for its present points.
bool stage_table_current(const ModelState& s, int I);
// Makes the stage table of every section whose points have changed since its last; with
// the helper thread running every band of it, so that the searches of either thread only
// read them.
void prepare_stage_tables(ModelState& s);
// Rates of change of section properties with the stage.
struct StageSlopes {
    bool KNOWN = false;   // false: the rates could not be had (the properties came from the points)
    double AREA = 0.0;    // ft^2/ft, of the area (the wet width)
    double CONV = 0.0;    // ft^3/s/ft, of the conveyance
    double TWIDTH = 0.0;  // ft/ft, of the top width
    double ALPHA = 0.0;   // 1/ft, of the kinetic-energy coefficient (when it was computed)
};

// The properties of SECPROPS from the stage table of section I; from the points themselves
// (SECPROPS) where the table is not current, or where a segment with friction is wet over
// less than its floor width of 0.0001 ft. With `slopes`, also their rates of change with the
// stage where the table gives them (KNOWN). Writes nothing else but the table's bands it
// makes on first use.
SectionProps stage_props(ModelState& s, int I, double WS, bool WANT_ALPHA, StageSlopes* slopes = nullptr);
// The conveyance of stage_props alone.
double stage_conveyance(ModelState& s, int I, double WS);

// Writes properties of section I into its section results (AREA, WPER, HRAD, CONV, TWIDTH,
// YCENT, XLEFT, XRIGHT, and ALPHA when it was computed), as GEOMTRY leaves them.
void store_props(ModelState& s, int I, const SectionProps& p);

// GEOMTRY for a trial stage: the same results, bit for bit, except the cumulative point
// distributions ACUM, PCUM, TCUM, KCUM and the depths DEPW, which it leaves alone.
void GEOMTRY_TRIAL(ModelState& s, int I, double& AREA, double& HRAD, double& HDEPTH, double& CONV,
                   double WS);

// Top width of section I with the water surface at z, summed over the separate wet
// stretches; 0 when z lies below the lowest point. Writes nothing.
double TOPWIDTH(ModelState& s, int I, double z);

// ---- Point editing and tube deposition ----
// The bed material of the points (s.bed, when the sediment arrays exist) travels with them.

// Copies the roughness and bed material of point `from` of section I onto point `to`.
void copy_point_attributes(ModelState& s, int I, int from, int to);
// Removes point J of section I: the entries after it, the right wall included, move one
// place down with their roughness and bed material.
void remove_point(ModelState& s, int I, int J);
// Inserts the point (X, Y) at index J of section I; the entries from J on move one place
// up and the new point keeps the roughness and bed material that entry J had.
void INSRTPT(ModelState& s, int I, int J, double X, double Y);
// Elevation at which points j and j+1 of section I, made one point at lateral coordinate x,
// keep the area under the bed line (x is that of point j or j+1; at an end of the section
// the end's own). NaN when the merged point would stand for no run of bed.
double merged_elevation(const ModelState& s, int I, int j, double x);
// Gives every stream tube of every section at least one point (with more than one tube):
// a tube without one gets a point at its centre on the bed line. Rewrites the working
// geometry file when it added any.
void ADDPTS(ModelState& s);
// Removes redundant points from the committed geometry of every section: a leading
// vertical stack is cut to two points, and of two points within 0.005 ft of each other in
// both coordinates the left one goes. The point that takes a removed one's place moves to
// the elevation that keeps the area under the bed line, and the section keeps its ends.
// Rewrites the working geometry file when it removed any.
void THINPTS(ModelState& s);
// Lowest elevation the bed of section I may scour to: the scour limit of record LM and,
// where given, the lower constraint of record MR, whichever is higher.
double bed_floor(const ModelState& s, int I);
// Highest elevation deposition may raise the bed of section I to: the deposition limit of
// record LM and the upper constraint of record MR, whichever is lower.
double bed_ceiling(const ModelState& s, int I);
// Raises every point of tube M of section I to at least Z.
void RAISEPTS(ModelState& s, int I, int M, double Z);
// Area between level Z and the bed of tube M of section I, where the bed lies below Z.
double AREAT(const ModelState& s, int I, int M, double Z);
// Deposition in tube M of section I. Without the reservoir deposition option DZ is a
// thickness (no point rises above the water surface or bed_ceiling) and A the area added;
// with it DZ is the area to deposit, the tube fills to the level that holds it (at most
// bed_ceiling), DZ returns that level and A the area deposited.
void RAISE(ModelState& s, int I, int M, double& A, double& DZ);

// Moves the point roughness read at j = 1..N to the segments ending at points 3..N+2,
// copies it onto the header and end walls, and decodes EQROUGH into IROUGH (an
// unrecognised equation stops the run).
void ROUGHNS(ModelState& s);

} // namespace torven
