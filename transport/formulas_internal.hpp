#pragma once
// Helpers of the bed-load, zone and gravel formulas, shared with their tests.
#include "driver/model_state.hpp"

namespace torven {

// Toffaleti's ratio of mean velocity to grain shear velocity, VR = CVEL/u*', from
// F1 = CVEL/sqrt(g D65 CSLOPE) and F2 = CVEL^3/(g VISC CSLOPE).
double USTAR(double F1, double F2);

// ---- Parker's surface-based gravel formula ----
// Surface statistics of PB on the psi scale into s.parker; returns the shear velocity in m/s.
double PRK_INIT(ModelState& s);
// Geometric mean diameter of the surface, mm (needs s.parker.PSI).
double XDMEAN(ModelState& s);
// 2 to the power of the surface's standard deviation on the psi scale.
double SIG(ModelState& s, double DSG);
// log2 X.
double RLOGTWO(double X);
// Shear velocity in m/s; stores the reference Shields ratio of DSG in s.parker.PHISG0.
double GETVSTAR(ModelState& s, double DSG);
// Straining coefficient omega at s.parker.PHISG0 and s.parker.SIGMA.
double FIND_OMEGA(ModelState& s);
// The cubic through the four points (X[k], Y[k]) evaluated at XP.
double CUBIC_INT(const double* X, const double* Y, double XP);
// Parker's transport function G(phi).
double GG(double PHI);

} // namespace torven
