#pragma once
// Steady water-surface profiles.
#include <cmath>
#include <limits>
#include <string_view>

#include "driver/model_state.hpp"

namespace torven {

// ---- Section limits ----

// For sections 1..N: lowest and highest surveyed elevations (ZMIN, ZMAX), the thalweg
// (lowest point among those of roughness below 1.0) and the main-channel roughness
// RNMAIN taken at the thalweg. Ties keep the leftmost point; a section without such a
// point keeps its first surveyed point.
void WSELIMT(ModelState& s, int N);

// Thalweg of sections 1..N alone, as in WSELIMT; RNMAIN, ZMIN and ZMAX are kept.
void WSELIMT2(ModelState& s, int N);
// Thalweg of section I from its points, as WSELIMT finds it.
double section_thalweg(const ModelState& s, int I);

// ---- Critical and normal depth ----

// Critical stage of every section (WSEC, YC) by bisection on the critical-flow condition
// Q^2 T alpha = g A^3, with the critical slope SLOPEC; WSEQ and YSEQ start at the
// critical values. TOL bounds both the residual and the last change of the stage.
void CRITCLD(ModelState& s, double TOL);

// Normal stage of every section (WSEN, YN) where a reach parallel to the bed loses as
// much energy as the bed drops, and the Froude number of that flow in FROUDE. A section
// without a positive bed slope, or without a root below 240 ft over its top, gets the
// markers WSEN = 99999.0, YN = 999.9, FROUDE = 0.001 and ALPHA = 1.0.
void NORMALD(ModelState& s);

// ---- Standard-step profile ----

// Directions of one step: downstream (supercritical, I to I+1) and upstream
// (subcritical, I+1 to I).
inline constexpr std::string_view DOWNSTREAM = "DOWNSTREAM";
inline constexpr std::string_view UPSTREAM = "UPSTREAM  ";

// Bed slope of every section toward its upstream neighbour, positive for a bed falling
// downstream; the first section takes the slope of the second.
void BOTSLOP(ModelState& s);

// Water-surface profile of the whole reach for the discharges in QSEC, from the control
// stages in WSEL of the sections flagged by ISWITCH: subcritical reaches are computed
// upstream from their controls, supercritical reaches downstream, critical depth is set
// where the flow passes from sub- to supercritical, and jumps are placed with the
// momentum function. Leaves the section results of GEOMTRY at the final stages, the
// energy grade line, the control list, and (IPRINT >= 0) the results table in the report.
void STEPMTD(ModelState& s);

// True where some profile of the run's time loop may stop its depth searches at the roots
// within their tolerance: a fixed bed, the stage not routed through a pool, one hydraulic
// pass a step, and no step whose boundary values repeat another's (no profile is kept).
// Only then do the first guesses of the searches change results. Makes the plan of the
// kept profiles if it is not made yet.
bool roots_possible(ModelState& s);

// Drops the first guesses of the depth searches (each search then starts without one).
void forget_guesses(ModelState& s);

// One standard step over DX from section IK, whose stage is known, to its neighbour IU
// (IU = IK + 1 DOWNSTREAM, IK - 1 UPSTREAM), searching the stage range of the profile
// type in NDIV steps and then by Newton. Writes WSEL, YDEP and FROUDE of IU. `guess`, a
// stage of IU the caller expects (NaN: none), may save trials of a subcritical step
// upstream; the stage found is the same within the tolerance of the energy balance.
void BACKWTR(ModelState& s, std::string_view DIR, int IU, int IK, double DX, int NDIV,
             double guess = std::numeric_limits<double>::quiet_NaN());

// Reports an unknown friction-slope option and stops the run.
[[noreturn]] void bad_friction_option(ModelState& s);

// Friction loss over DX between sections I1 and I2 whose conveyances at their current
// stages are K1 and K2, with the friction-slope average chosen by IOPTFR (an unknown
// option stops the run).
inline double FRLOSS(ModelState& s, double DX, int I1, int I2, double K1, double K2)
{
    auto& hyd = s.hyd;
    const double Q1 = hyd.QSEC(I1);
    const double Q2 = hyd.QSEC(I2);
    const double Sf1 = (Q1 / K1) * (Q1 / K1);
    const double Sf2 = (Q2 / K2) * (Q2 / K2);
    switch (s.opts.IOPTFR) {
    case 1: return DX * (Sf1 + Sf2) / 2.0;
    case 2: return DX * std::sqrt(Sf1 * Sf2);
    case 3: {
        const double Q = hyd.QSEC(I1 < I2 ? I1 : I2);
        const double Kbar = (K1 + K2) / 2.0;
        return DX * (Q / Kbar) * (Q / Kbar);
    }
    case 4:
        // Without flow both slopes vanish and so does their harmonic mean.
        return Sf1 + Sf2 > 0.0 ? DX * 2.0 * Sf1 * Sf2 / (Sf1 + Sf2) : 0.0;
    default: bad_friction_option(s);
    }
}

// Sequent (conjugate) stage of the stage WSEL(I), of equal momentum function on the
// other side of critical depth, into WSEQ(I) and YSEQ(I).
void SEQUENT(ModelState& s, int I, double TOL);

// Steady water-surface profile of every section for the discharges in QSEC and the
// boundary stages in WSEL.
void STEPMTD(ModelState& s);

} // namespace torven
