#pragma once
// Sediment transport capacity: the dispatcher, particle parameters and the formulas.
// A formula reads the capacity inputs (s.cap), the particle parameters (s.part), the
// class limits and options of the sediment input (s.sedin), sets QSI of every fraction to
// zero and fills the fractions in its diameter range, in tons/day.
#include <array>

#include "driver/model_state.hpp"

namespace torven {

// ---- Dispatcher ----
// Capacity of tube ITUBE at section ISEC into s.cap.QSI. Under the cohesive option the
// silt and clay fractions are then settled, passed or eroded (CS_TRANSPORT) and the total
// concentration is limited; with_cohesive = false leaves the formula's values alone.
void GETSEDQ(ModelState& s, double DT, int ISEC, int ITUBE, bool with_cohesive = true);
void GETSEDQ1ST(ModelState& s, int ITUBE);
// Diameter finer than fraction F of a distribution of N classes (shares P, limits DU, DL).
double DIAM(const double* P, const double* DU, const double* DL, double F, int N);
// DIAM of the active-layer composition s.cap.PACT over the class limits of the run, to the
// last bit, kept in s.cap for the next call of the same composition, limits and F.
double kept_diameter(ModelState& s, double F);
// That diameter to the power x, kept with it.
double kept_diameter_power(ModelState& s, double F, double x);
// Runs the formula of s.sedin.ISED on the capacity inputs already in s.cap.
void capacity_by_formula(ModelState& s, double CV);
// As capacity_by_formula, but returns false instead of stopping when ISED names no formula.
bool try_capacity_by_formula(ModelState& s, double CV);

// Value of section I weighted with its neighbours by a weight set of records C1 or C2:
// w[0..2] for sections I-1, I, I+1 inside the reach, w[3..4] for the last two sections at
// the downstream end, w[5..6] for the first two at the upstream end.
template <class Value>
double section_weighted(const std::array<double, 7>& w, int nsec, int I, Value value)
{
    if (nsec == 1) return value(1);
    if (I == 1) return w[5] * value(1) + w[6] * value(2);
    if (I == nsec) return w[3] * value(nsec - 1) + w[4] * value(nsec);
    return w[0] * value(I - 1) + w[1] * value(I) + w[2] * value(I + 1);
}

// ---- Cohesive sediment ----
// Finds the silt and clay fractions and sizes the incoming cohesive load.
void CS_SETUP(ModelState& s);
// Deposition, passage or erosion of the cohesive fractions of tube ITUBE at section ISEC,
// over the capacities of the formula in s.cap.QSI, and the protection a clay-rich bed gives
// the coarser fractions.
void CS_TRANSPORT(ModelState& s, int ITUBE, int ISEC);

// ---- Particle parameters ----
// Sizes the per-fraction arrays of s.part and s.cap to NF and sets DMM = sqrt(DRL DRU)
// and DFT = DMM / 304.8. FALLVEL calls it; the bed set-up may call it earlier.
void SET_DIAMETERS(ModelState& s);
void FALLVEL(ModelState& s);
double FVEL(double d_mm, double t_c);
double FVELYR(double d_m, double t_c);

// ---- Concentration formulas ----
void ENGHANS(ModelState& s);
void ACKERS(ModelState& s);
void ACKERSR(ModelState& s);
void YANG(ModelState& s, int VERSION);
void YELLOW1(ModelState& s, double CV);
void TSINGHUA(ModelState& s);
void LAURSEN(ModelState& s);
void LAURSEN2(ModelState& s);
double ERRORF(double x);

// ---- Bed-load and zone formulas ----
void MEYER(ModelState& s);
void DUBOYS(ModelState& s);
void RJGARDE(ModelState& s);
void ASHIDA(ModelState& s);
void TOFFAL(ModelState& s);

// ---- Parker's surface-based gravel formula ----
void PARKER(ModelState& s);

// ---- Consolidation of pool deposits ----
// Consolidation is not available: writes the error to the console, .OUT and .DBG and
// stops the run. IDAM bounds the pool (sections IDAM+1..NSEC), T is the elapsed time of
// the run in days.
[[noreturn]] void CONSLD(ModelState& s, int IDAM, double T);

} // namespace torven
