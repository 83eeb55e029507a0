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

// ---- The bed change of a tube in a sediment sub-step ----
// The routing asks each tube for a change of its section's bed as an area, ft^2 (+ for
// deposition): the change of the area under every level above the points, which times the
// reach length of the section is the bulk volume the routing books. These routines find
// how much of it the points can take and move them by exactly that, so that the budget
// books what the points hold. The points change in memory; the caller rewrites the
// working geometry file.

// Area under the bed line of section I between its end points, ft^2 (the integral of the
// bed elevation across the section).
double section_bed_area(const ModelState& s, int I);
// Bed width of tube J of section I as its wet points carry it, ft: each point below the
// water surface inside the tube stands for half the run to either neighbour, and a point
// on the boundary between two tubes gives each the half on its side.
double tube_bed_width(const ModelState& s, int I, int J);
// Vertical change of tube J when the routing asks for a thickness dz over `width` ft of
// bed, an area dz * width: every wet point of the tube takes the thickness
// dz * width / tube_bed_width over its share, held at the bed floor when it is lowered
// and at the bed ceiling or the water surface when it is raised. The moves are kept in
// DYPT, not made; the area they move is returned. `held` tells whether some point was
// held (or the tube has no wet point); when none was, the area is dz * width.
double plan_vertical_change(ModelState& s, int I, int J, double dz, double width, bool& held);
// Makes the moves of the last plan of section I, each times `factor` (at most 1, so that
// every point stays within its room): the area moved is the plan's times the factor.
void make_planned_change(ModelState& s, int I, double factor);
// Deposition under the reservoir deposition option: the wet points of tube J are raised
// to the level that holds the deposit, none above the bed ceiling or the water surface.
// fill_room is the part of `area` that fits; fill_change raises the points by it and
// returns the level.
double fill_room(const ModelState& s, int I, int J, double area);
double fill_change(ModelState& s, int I, int J, double area);
// Width change of edge tube J (1 or NSTUBE) of section I: the bank advances (area > 0,
// NARROW) or retreats (area < 0, WIDEN) over the distance dx that moves as much of `area`
// as it can without passing it and without moving the section's end points. Returns the
// area moved, 0 when the bank cannot move.
double bank_change(ModelState& s, int I, int J, double area, double& dx);
// Puts the bed material of every tube of section I, as the routing left it, on the wet
// points of the tube (a point on a boundary takes the later tube's); a tube filled to a
// level (FILLZ) puts it only on the points at or below the level.
void TUBELOD(ModelState& s, int I);

} // namespace torven
