#pragma once
// Stream tubes: the lateral division of every section into tubes of equal conveyance.
#include "driver/model_state.hpp"

namespace torven {

// Divides every section into NSTUBE tubes that each carry the same share of the section
// conveyance, from the cumulative distributions (KCUM, ACUM, PCUM, TCUM) left by the last
// GEOMTRY call of the section. Sets the tube boundaries XT and, per tube, the conveyance,
// area, wetted perimeter, top width, hydraulic radius, the velocity and energy slope of
// its share of QSEC, the lowest bed point THT and the depth DINT at its left boundary.
// With IPRINT > 1 writes the tube thalwegs to .TAL and the tube tables to .DBG.
void STUBE(ModelState& s);

} // namespace torven

namespace torven {

// Applies the bed change DZT of every tube of section I to the section points (lowering
// or raising the points of the tube; an edge tube set for a width change by the
// minimization check moves its bank instead, by the distance DZT) and gives the wet points
// of each tube the tube's bed material. The points change in memory; the caller rewrites
// the working geometry file.
void TUBELOD(ModelState& s, int I);

} // namespace torven
