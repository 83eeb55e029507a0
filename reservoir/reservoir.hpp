#pragma once
// Reservoir routing at a dam at the downstream end of the reach: the stage-volume table
// of the pool, the discharge along the pool and the stage routed through time.
#include "driver/model_state.hpp"

namespace torven {

// Flow area of section I below elevation z (ft^2); 0 when z lies below the lowest point.
// The depths at the wet points go to DEPW.
double AREAX(ModelState& s, int I, double z);

// Stage-volume table of the pool for the current bed: entries 1..NSEC hold the lowest
// point of each section (raised to the entry below where that lies higher) and the pool
// volume below it; when RSTAGE lies above section 1's lowest point, entry 0 holds RSTAGE
// and the volume of the whole reach below it (IFULL = 0). A pool held at its minimum or
// maximum stage takes the volume of that stage in the new table.
void RCAPACITY(ModelState& s);

// Initial pool volume from RSTAGE; a stage at or below the lowest point of the dam
// section stops the run.
void IRVOLUME(ModelState& s);

// Share of sections I1..I2 in the pool surface: top width at RSTAGE times the reach
// length of the section, over their sum.
void RCOEFFS(ModelState& s, int I1, int I2);

// Outflow at the dam in step N (second discharge series) and the discharge along the
// pool, falling (or rising) from the inflow to the outflow in proportion to each
// section's share of the pool surface. At its minimum stage (or empty) the pool cannot
// release more than its inflow, and at its maximum stage it cannot store: there the dam
// passes the inflow.
void RDISCH(ModelState& s, int N);

// The discharge Q(I) of every pool section I > IDAM for the dam outflow QOUT, from the
// discharge QENTER entering the pool, the lateral inflows and the shares ACOEF that RDISCH
// found.
void pool_discharges(ModelState& s, Array1<double>& Q);

// Routes the pool volume over DT days and converts it into the stage at the dam. The
// volume stays within the volumes of the minimum and maximum stage; water beyond them is
// passed by the dam, and QOUT becomes the mean discharge actually passed.
void HRESERVOIR(ModelState& s, double DT);

// Pool volume at stage z by the stage-volume table (ft^3); 0 at or below the dam
// section's lowest point.
double pool_volume(const ModelState& s, double z);
// Stage at the dam of pool volume v by the stage-volume table (ft).
double pool_stage(const ModelState& s, double v);

// The reservoir routing tables of the step in the report, with the discharge of each
// section in QSECTION.
void reservoir_tables(ModelState& s, const Array1<double>& QSECTION);

} // namespace torven
