#pragma once
// Unsteady and network flow: the network model that replaces the steady profile when an
// unsteady option is chosen, its section properties, boundaries, structures and solvers.
// The network state lives in ModelState::net; it is sized once by ZEPUNSTEADYVARIABLE and
// kept for the run.
#include <span>
#include <string_view>

#include "driver/model_state.hpp"

namespace torven {

// Error report of the network model. ROUTINE "FIRST TIME..." opens the error log on the
// report; with the log open the message (and IKIND values V1, V2) goes to the report, and
// also to the console and stops the run when ISEV = -1. With the log closed the message
// and its values go to the report, the diagnostic file and the console, and the run stops.
void ERR_SUB(ModelState& s, std::string_view ROUTINE, std::string_view MESSAGE, int ISEV, int IKIND,
             double V1 = 0.0, double V2 = 0.0);

// Stops the run because the stage of a boundary table, `stage` at `hour`, lies below the
// bed `bed` of network section `cell` (the upstream or the downstream end).
[[noreturn]] void STAGE_BELOW_BED(ModelState& s, std::string_view ROUTINE, bool upstream, int cell, double stage,
                                  double bed, double hour);

// ---- Section properties ----
namespace SECTION_PROPERTIES_MOD {

inline constexpr double EPSP = 2.220446049250313e-15; // machine-small length or area
inline constexpr double ROUGHNESS_STEP = 0.0011;      // a larger roughness change closes a panel

// Clears the properties of a record; QP, WSP, QLATP and ZBOT are kept.
void INIT_PROP(SecProp& REC);
// Adds SUB into TOT: sums of areas, widths, perimeter and conveyance, and the area centroid.
void ADD_PROP(const SecProp& SUB, SecProp& TOT);
// Velocity, friction slope and shear stress of REC from its discharge QP; UCON4 is the
// specific weight of water.
void FLOW_PROP(SecProp& REC, double UCON4);
// Properties of network section K with the water surface at WSP of the whole-section
// record of GRP, whose QP is distributed over the subsections by conveyance. Panels of
// equal roughness are summed; with ISPLIT = 0 the whole section is channel. Also fills the
// segment wetted perimeters WPPT(K, j).
void SECTION_PROPERTIES(ModelState& s, int K, PropGroup& GRP, double YLEFT, double YRIGHT, int ISPLIT);

} // namespace SECTION_PROPERTIES_MOD

namespace FIND_BOTTOM_MOD {
// Bottom elevation ZBOT of network section K (lowest point not flagged) and the mean
// elevation ZMEAN of its points below WS; sets the point flags of the section.
void FIND_BOTTOM(ModelState& s, int K, double WS, double& ZMEAN, double& ZBOT);
} // namespace FIND_BOTTOM_MOD

// Properties of network section K at stage Z into GRP, with its bottom in ZBOT of the
// whole-section record: the evaluation every solver makes of a trial stage.
void section_at(ModelState& s, int K, double Z, PropGroup& GRP);

// ---- Boundary series, lateral inflow, control stages ----

// Value of the table (X(i), Y(i)), i = 1..N, at XV: linear (IMETH >= 2) or the value at the
// table point at or below XV; the end values outside the table.
double BC_INTERP(std::span<const double> Y, std::span<const double> X, double XV, int N, int IMETH);
// J such that XV lies between X(J) and X(J+1) in an ascending or descending table; 0 or N
// outside it.
int LOCATE(std::span<const double> X, double XV, int N);

namespace LATERAL_MOD {
// Lateral inflow QLATP of every network cell at time THOUR (hours) from the lateral tables.
void LATERALF(ModelState& s, double THOUR);
} // namespace LATERAL_MOD

// Normal and critical water-surface elevations of network section I for discharge Q.
double NORMAL_DEPTH1(ModelState& s, int I, double Q);
double CRITICAL_DEPTH1(ModelState& s, int I, double Q);

// ---- Hydraulic structures ----

// Submergence factor of weirs and gates for the submergence ratio R above the limit RC.
double SUB_FACT(double R, double RC);

// Weir of crest ZC, length L and coefficient C between stages ZU and ZD (velocities VU,
// VD): discharge and its derivatives by the two stages. IMODE 0 uses energy heads.
struct StructureFlow {
    double Q = 0.0;   // ft^3/s
    double DQU = 0.0; // ft^2/s, derivative by the upstream stage
    double DQD = 0.0; // ft^2/s, derivative by the downstream stage
};
StructureFlow WEIR_Q(double ZC, double L, double C, double ZU, double ZD, double VU, double VD, int IMODE);
// Upstream stage of a weir that passes Q with the downstream stage ZD.
double WEIR_Z(ModelState& s, double ZC, double L, double C, double ZD, double Q, int IMODE);

// A radial gate: its opening schedule, sill, width and coefficients.
struct GateParams {
    int OPENMODE = 1;     // opening given by a schedule (values below 1 are refused)
    int HEADMODE = 0;     // 0: energy heads, 1: stages on the two sides
    double TSTART = 0.0;  // min, start of the opening schedule
    double OPEN0 = 0.0;   // ft, opening before the schedule starts
    double RATE = 0.0;    // ft/min, rate of opening
    double OPENMIN = 0.0; // ft, smallest opening
    double OPENMAX = 0.0; // ft, largest opening
    double SILL = 0.0;    // ft, sill elevation
    double WIDTH = 0.0;   // ft
    double CD = 0.6;      // -, orifice coefficient
    double CW = 3.0;      // ft^0.5/s, weir coefficient when the gate is clear of the water
};
// Orifice flow of a gate of opening OPEN between stages ZU and ZD (energy heads HU, HD):
// free under the head on the centre of the opening while the tail water HD stays below
// that centre, drowned under the head difference HU - HD above it.
StructureFlow GATE_Q(const GateParams& G, double OPEN, double ZU, double ZD, double HU, double HD);
// Opening of the gate at THOUR (hours).
double GATE_OPENING(ModelState& s, const GateParams& G, double THOUR);
// Discharge of the gate at THOUR between stages ZU and ZD (velocities VU, VD); a water
// surface below the gate lip passes over the sill as a weir.
StructureFlow GATERADIAL(ModelState& s, const GateParams& G, double THOUR, double ZU, double ZD, double VU,
                         double VD);
// Upstream stage at which the gate passes Q at THOUR with the downstream stage ZD.
double GATERADIAL_STAGE(ModelState& s, const GateParams& G, double THOUR, double ZD, double Q);

// A bridge: the ground under its opening, its low chord and two overtopping weirs.
struct BridgeWeir {
    double CREST = 0.0;  // ft
    double LENGTH = 0.0; // ft, across the flow
    double WIDTH = 0.0;  // ft, in the flow direction
    double FACTOR = 1.0; // -, coefficient factor
};
struct BridgeParams {
    std::vector<double> Y;   // ft, lateral coordinates of the opening's ground points
    std::vector<double> Z;   // ft, their elevations
    double LOWCHORD = 0.0;   // ft
    double PIERWIDTH = 0.0;  // ft, total width of the piers in the opening
    double CD = 0.9;         // -, discharge coefficient of the opening
    BridgeWeir DECK, ROAD;   // the deck and the approach weirs
};
// Discharge through the bridge between stages ZU and ZD: the opening plus the weirs.
double BRIDGE(const BridgeParams& B, double ZU, double ZD);

// ---- Solvers ----

namespace THOMP_MOD {
// Tridiagonal solve of rows I1..I2 (A below, B on, C above the diagonal, R right-hand
// side) into X; GAM is work space. Returns 0, or 2 for a zero pivot.
int THOMPSON(const Array1<double>& A, const Array1<double>& B, const Array1<double>& C, const Array1<double>& R,
             Array1<double>& X, int I1, int I2, Array1<double>& GAM);
} // namespace THOMP_MOD

namespace SPARSE_MOD {
// LU decomposition in place with scaled partial pivoting; INDX records the row
// exchanges, D the parity. Errors stop the run through ERR_SUB.
void LUDCMP(ModelState& s, Array2<double>& M, int N, Array1<int>& INDX, double& D);
// Solves the decomposed system for B in place.
void LUSUB(ModelState& s, const Array2<double>& M, int N, const Array1<int>& INDX, Array1<double>& B);
// Dense solve of M X = R (M is overwritten). Returns 0.
int SPARSE(ModelState& s, Array2<double>& M, const Array1<double>& R, Array1<double>& X, int N);
} // namespace SPARSE_MOD

namespace UNSTEADY_FLOW_MOD {

inline constexpr double AMIN = 0.01;  // ft^2, area of the film a drying cell keeps
inline constexpr double RNCEL = 0.01; // Manning value of the celerity cap

// Momentum flux of a cell (BETA Q^2/A with time-weighted face discharges and area) and
// its derivatives by each face discharge and by the cell area at the new time.
struct Flux {
    double FM = 0.0;   // ft^4/s^2
    double VF = 0.0;   // ft/s
    double DFQ1 = 0.0; // ft/s, by the upstream face discharge
    double DFQ2 = 0.0; // ft/s, by the downstream face discharge
    double DFA = 0.0;  // ft^2/s^2, by the cell area
};
Flux FLUX(double QN1, double QN2, double QO1, double QO2, double AN, double AO, double THETA, double BETA);

// Advances the network from PROPOLD to PROPNEW over one hydraulic step of DTH hours
// starting at THOUR (hours), with the boundaries UP and DN of the stream; QMINUP is the
// least upstream inflow (ft^3/s) and IOPT (2 or 3) selects the inertia reduction. Sets
// net.ISTOP: 0 converged, 1 not within net.NEWTON iterations, 2 a stage that holds a
// cell's area not found, 3 the linear system singular.
void UNSTEADY_FLOW(ModelState& s, double THOUR, double DTH, double QMINUP, int IOPT, const BoundaryTable& UP,
                   const BoundaryTable& DN);

// Sets the stage of network section K so that its flow area is AS (ft^2), the properties
// in GRP; false when the stage is not found within 2 MAXITH trials.
bool HOLD_AREA(ModelState& s, int K, double AS, PropGroup& GRP);

} // namespace UNSTEADY_FLOW_MOD

// Steady flow through the network at THOUR for the upstream boundary UP and the downstream
// boundary DN: discharges and water-surface elevations of every section into PROPNEW.
void STEADY_FLOW(ModelState& s, double THOUR, const BoundaryTable& UP, const BoundaryTable& DN);
// Standard-step profile of the single stream upstream from the stage of its last section.
void STEADYFLOW_STANDARDSTEP(ModelState& s, double THOUR);
// Friction slope between two sections from their whole-section records.
double AVE_FRICTION_SLOPE(const SecProp& P1, const SecProp& P2);

// ---- Coupling with the main model ----

namespace ZEPUNSTEADYVARIABLE_MOD {
// Sizes and fills the network model once, after the input is prepared.
void ZEPUNSTEADYVARIABLE(ModelState& s);
} // namespace ZEPUNSTEADYVARIABLE_MOD

namespace ZEPUNSTEADY_MOD {
// Water surface of model step ITIME by the network model: copies the sections in,
// integrates the hydraulic sub-steps, hands water surface, discharge and section
// properties back and prints the unsteady-flow tables. A repeated call for the same step
// starts again from the state at the start of that step.
void ZEPUNSTEADY(ModelState& s, int ITIME);
// Creates the network sections: names, stations, distances and reach lengths.
void CREATE_SECTIONS(ModelState& s);
// Copies the current sections of the main model into the network point arrays.
void COPY_SECTIONS(ModelState& s);
// Writes the scheduled operation that starts at THOUR into the boundary tables.
void OPERATION_SCHEDULE(ModelState& s);
// Water surface, discharge, energy grade and section properties of the network back to
// the main model.
void HAND_BACK(ModelState& s);
} // namespace ZEPUNSTEADY_MOD

} // namespace torven
