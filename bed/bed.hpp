#pragma once
// Sediment routing and bed evolution: the bed layers of every point and tube, the routing
// of the load through a section by size fraction, the sediment time step over the reach,
// and the operations that change a section's shape.
#include <string>

#include "driver/model_state.hpp"

namespace torven {

// ---- Bed layers and composition ----

// Sizes the sediment arrays and gives every surveyed point the composition of the input
// layer that holds it, an active layer of ALTH and an empty storage layer. Clears the
// accumulated budget.
void INITSD(ModelState& s);
// The layer of station ISEC that holds elevation Z (1 = top; the last has no bottom).
int FIND_LAYER(const ModelState& s, double Z, int ISEC);
// Coarsest fraction whose share in p(1..nf) reaches 0.01 (the coarsest present one when none
// does); ALTH and DEPMAX are counted in its diameter.
int coarse_fraction(const double* p, int nf);
// Active, storage and underlying composition of tube J of section I, averaged from the wet
// points inside the tube with the wetted bed length of each point as weight; sets ALTH
// and DEPMAX for the tube.
void AVERAGE_TUBE(ModelState& s, int I, int J);
// Mixing rules for a bed change dz (ft, + deposition) of fraction K in tube J.
void MIX_LAYERS(ModelState& s, int J, int K, double dz);

// ---- Routing ----

// Routes one sediment sub-step of DT days through section ISEC, tube by tube and
// fraction by fraction, and finds the bed change of every tube (DZT).
void SEDLOD(ModelState& s, int IT, int ISEC, double DT);
// Sediment entering tube J at section I from a lateral inflow or a tributary, ft^3.
inline double tube_sources(const ModelState& s, int I, int J, int K)
{
    const auto& hydro = s.hydro;
    const auto& loads = s.loads;
    double v = 0.0;
    if (hydro.LATIDX(I) > 0) v += loads.QLATS(I, K) * hydro.LATMX(hydro.LATIDX(I), J);
    if (hydro.TRIBIDX(I) > 0) v += loads.QTRIBS(I, K) / s.dims.NSTUBE;
    return s.sedin.SEDVOL * v;
}
// The capacity, load and bed tables of section I in the sediment detail file (.SED).
void write_section_tables(ModelState& s, int IT, int I, double DT, bool transmissive);
// The row of the step table (.QDB) for the outflow of the last section.
void write_qdb_row(ModelState& s, int IT, double DT);
// The same row for an outflow given by fraction (ft^3 of solids over DT days).
void write_qdb_outflow(ModelState& s, int IT, double DT, const Array1<double>& byfrac);
// One sediment sub-step of DT days over the whole reach, with its reports.
void TIMESTP(ModelState& s, int IT, double DT);

// ---- Automatic step control ----

// Sizes the arrays of the step control and notes the lowest point of every section.
void size_step_control(ModelState& s);
// The profile of a step, or one computed again within it (`renewal`), is in place: the
// tubes' depths and Froude factors it gives, what the bed did since reset; at a step's
// profile the capacities are probed for their sensitivity to the depth when none were yet
// or the discharge has moved.
void step_profile(ModelState& s, bool renewal);
// Pieces the remaining `rest` days of a sub-step take (1: the rest in one), from the pace
// of the bed measured so far; notes the station that calls for them.
int plan_pieces(ModelState& s, double rest);
// True when a piece of dt days, of the `rest` days left of the sub-step, would take some
// tube past the bed-wave limit or the bed change limit since the profile: the profile is
// to be computed again first (counted).
bool renewal_due(ModelState& s, double dt, double rest);
// What the bed of tube J of section I did in the piece of DT days just routed, from the
// bulk volume its points took (ft^3) and its capacity (ft^3 of solids): its bed change
// since the profile, its pace and its capacity thickness.
void note_tube_change(ModelState& s, int I, int J, double DT, double bulk, double capacity);
// A sub-step begins in `pieces` pieces: the sums of its reports start from zero.
void start_pieces(ModelState& s, int pieces);
// The sediment inputs of a whole sub-step (boundary, lateral and tributary loads, tube
// discharges) are kept, and each piece takes its `share` of them.
void keep_substep_inputs(ModelState& s);
void share_inputs(ModelState& s, double share);
// Adds the piece just routed to the sums of its sub-step.
void add_piece_sums(ModelState& s);
// What the control did since the last printed step (from step first_step on), to .OUT
// and .DBG when it did anything; clears those counts.
void step_control_report(ModelState& s, int first_step);
// What the control did over the run, with the stations where it acted.
void step_control_summary(ModelState& s);
// How far the lowest point of section I has moved since the start of the run, and what
// to do about a bed that outruns its steps: lines for the message of a failed run (empty
// without sediment).
std::string bed_change_note(const ModelState& s, int I);

// ---- Channel shape ----

// Lowers the points of tube M of section I by DZ, not below bed_floor; A (out) is the
// area removed.
void DEEPEN(ModelState& s, int I, int M, double& A, double DZ);
// Lateral limits of widening at section I: the left and right constraints of record MR,
// and where a station's record leaves one blank, the section's own end on that side.
void width_limits(const ModelState& s, int I, double& left, double& right);
// Moves the wet bank of an edge tube of section I outward by DX: tube 1 to the left, tube
// NSTUBE to the right, not past width_limits.
// Dry points the bank passes are carried along. A (out) is the area removed, counted from
// the water surface down; 0 for any other tube.
void WIDEN(ModelState& s, int I, int M, double& A, double DX);
// Moves the bank of an edge tube of section I inward by DX, not past the tube's inner
// boundary. A (out) is the area added, counted from the water surface down; 0 for any
// other tube.
void NARROW(ModelState& s, int I, int M, double& A, double DX);
// True unless record AR turned the bank routine off with a negative angle.
bool bank_adjustment_on(const ModelState& s);
// Keeps every bank segment of every section at or below its angle of repose (the one
// below water when both its ends are wet): a steeper segment fails, its upper end moving
// down and its lower end up, keeping the area under the bed, until it stands at the
// angle. Points nearer than 0.01 ft laterally are merged, keeping that area too.
void BANK(ModelState& s);

// ---- Stream-power minimization ----

// The bank of edge tube J (1 or NSTUBE) of section I as scour applied as widening cuts it
// back: from the reference point x0 (the first surveyed point inside the water's edge on
// that side) the bank reaches WB horizontally to the section's end, rising SB per foot,
// and it may retreat R before x0 reaches width_limits.
struct RetreatingBank {
    double WB = 0.0; // ft
    double SB = 0.0; // ft/ft
    double R = 0.0;  // ft
};
RetreatingBank retreating_bank(const ModelState& s, int I, int J);
// Area eroded per foot of reach (ft^2) when the bank retreats b ft: a face as high as the
// tube's hydraulic radius RHW, and the bank above it as far as it reaches.
double bank_area(const RetreatingBank& bank, double RHW, double b);
// Retreat that erodes `target` ft^2 of solids per foot of reach (S the solid share of the
// bank), by bisection from [0, R] (R > 0); a bracket without a root is widened by 500 ft
// at a time, and after three such tries there is none: -1. The left bank stops at a
// residual of 0.001 ft^2, both at a bracket of 0.001 ft.
double bank_retreat(const RetreatingBank& bank, double RHW, double S, double target, bool left_bank);

// Total stream power of the reach for the current profile: the specific weight of water
// times, for every reach I-1..I, the sum of Q^3/K^2 at both ends times DXSEC(I).
void TOTALQS(ModelState& s, double& P);
// For every section, tries the sub-step's net bed change of the section as a width change
// of the two edge tubes (narrowing where the section gains sediment, widening where it
// loses) and as the same area spread vertically over all tubes, each on its own steady
// profile of the current discharges, and flags the edge tubes for the width change
// (INARROW, IWIDEN) when it gives the smaller total stream power; ties stay vertical.
// The trials go to channel 4; the committed geometry, the step's profile and the section
// limits are in place again afterwards. Prints the choice to .DBG at IPRINT >= 2.
void MNCHCK(ModelState& s);

} // namespace torven
