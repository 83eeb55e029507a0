#pragma once
// Cross-section geometry: the working geometry file, the roughness layout, and the
// hydraulic properties of a section at a given stage.
#include "driver/model_state.hpp"

namespace torven {

// Reads every section from the working geometry file (s.files.geom, from its top) into
// STA, NPOINTS, ISWITCH, ITYP, XPT and YPT, and sets the header entry and the end walls.
// A last roughness subdivision reaching the right bank is widened to cover the right wall.
// Leaves RPT alone.
void CROSSEC(ModelState& s);

// Rewrites the working geometry file from the current section points, one record per
// section: STA, N, ISWITCH, ITYP, then (elevation, lateral coordinate) of points 3..N+2.
void UPDATE(ModelState& s);

// Hydraulic properties of section I with the water surface at WS (WS below 0.001 or
// above the end walls means the critical stage WSEC(I); a stage at or below the bed
// is raised to ZMIN(I) + 0.5). Returns the area, hydraulic radius, hydraulic depth and
// conveyance, and stores the section results and the cumulative point distributions
// (ACUM, PCUM, TCUM, KCUM) in s.hyd.
void GEOMTRY(ModelState& s, int I, double& AREA, double& HRAD, double& HDEPTH, double& CONV,
             double WS);

// Top width of section I with the water surface at z, summed over the separate wet
// stretches; 0 when z lies below the lowest point. Writes nothing.
double TOPWIDTH(ModelState& s, int I, double z);

// Moves the point roughness read at j = 1..N to the segments ending at points 3..N+2,
// copies it onto the header and end walls, and decodes EQROUGH into IROUGH (an
// unrecognised equation stops the run).
void ROUGHNS(ModelState& s);

} // namespace torven
