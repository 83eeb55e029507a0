#pragma once
// Sediment routing and bed evolution: the bed layers of every point and tube, the routing
// of the load through a section by size fraction, the sediment time step over the reach,
// and the operations that change a section's shape.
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
double tube_sources(const ModelState& s, int I, int J, int K);
// The capacity, load and bed tables of section I in the sediment detail file (.SED).
void write_section_tables(ModelState& s, int IT, int I, double DT, bool transmissive);
// The row of the step table (.QDB) for the outflow of the last section.
void write_qdb_row(ModelState& s, int IT, double DT);
// One sediment sub-step of DT days over the whole reach, with its reports.
void TIMESTP(ModelState& s, int IT, double DT);

// ---- Channel shape ----

// Lowers the points of tube M of section I by DZ, not below the lower limit CLOWER;
// A (out) is the area removed.
void DEEPEN(ModelState& s, int I, int M, double& A, double DZ);
// Moves the wet bank of an edge tube of section I outward by DX: tube 1 to the left, not
// past the left constraint, tube NSTUBE to the right, not past the right one (record MR).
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

} // namespace torven
